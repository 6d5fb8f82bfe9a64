/*
 * Tests DynamicLibrary on a fake shared object from the build tree. It covers symbol lookup,
 * moving ownership, closing, and the failures for a missing file and for a file that is not a
 * library.
 */
#include "platform/dynamic_library.h"

#include <gtest/gtest.h>

#include <string>

namespace korvan {
namespace {

// KORVAN_BINARY_DIR comes from the build, which places the fake library under tests/fake_masound.
const std::string kFake = std::string(KORVAN_BINARY_DIR) + "/tests/fake_masound/fake_masound_plain.so";

TEST(DynamicLibraryTest, ResolvesExportedNamesOnly) {
  DynamicLibrary lib;
  ASSERT_TRUE(lib.Open(kFake)) << lib.Error();
  EXPECT_NE(lib.Symbol("MaSound_Initialize"), nullptr);
  // The fake exports only the first name, and a null name yields null instead of a lookup.
  EXPECT_EQ(lib.Symbol("MaSound_EmuInitialize"), nullptr);
  EXPECT_EQ(lib.Symbol(nullptr), nullptr);
  DynamicLibrary moved = std::move(lib);
  // After a move the source is closed and resolves nothing, while the target keeps the open
  // handle.
  EXPECT_FALSE(lib.IsOpen());
  EXPECT_TRUE(moved.IsOpen());
  EXPECT_EQ(lib.Symbol("MaSound_Initialize"), nullptr);
  moved.Close();
  EXPECT_FALSE(moved.IsOpen());
}

TEST(DynamicLibraryTest, MissingOrInvalidLibraryFails) {
  DynamicLibrary lib;
  EXPECT_FALSE(lib.Open("/nonexistent/lib.so"));
  EXPECT_FALSE(lib.Error().empty());
  // Not a shared object.
  EXPECT_FALSE(lib.Open(std::string(KORVAN_SOURCE_DIR) + "/CMakeLists.txt"));
  EXPECT_FALSE(lib.IsOpen());
}

}  // namespace
}  // namespace korvan
