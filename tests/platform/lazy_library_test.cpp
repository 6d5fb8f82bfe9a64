/*
 * Tests LazyTable, which loads a shared library on the first Get and binds every function named by
 * a table macro into a struct. Get then returns the same table each time, or nullptr, and in that
 * case Failure names the library and the reason. A StandIn points the table at another library
 * path while it lives, and the earlier binding returns after it ends.
 */
#include "platform/lazy_library.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

// The stand-in sound library's exports, declared as a library's header would declare them.
extern "C" std::int32_t MaSound_Initialize();
extern "C" std::int32_t MaSound_EmuInitialize(std::int32_t rate, std::int32_t channels, std::int32_t flags,
                                              std::int32_t* out);
extern "C" const char* FakeMa_Log();
extern "C" void FakeMa_Reset();

namespace korvan {
namespace {

// The list macro names each export; the struct that KORVAN_LAZY_TABLE generates has one callable
// member for each name.
#define KORVAN_FAKE_FUNCTIONS(F) F(MaSound_Initialize) F(FakeMa_Log) F(FakeMa_Reset)
KORVAN_LAZY_TABLE(FakeFunctions, KORVAN_FAKE_FUNCTIONS);
// The plain stand-in has no emulator entry points.
#define KORVAN_EMULATOR_FUNCTIONS(F) F(MaSound_Initialize) F(MaSound_EmuInitialize)
KORVAN_LAZY_TABLE(EmulatorFunctions, KORVAN_EMULATOR_FUNCTIONS);

const std::string kPlain = std::string(KORVAN_BINARY_DIR) + "/tests/fake_masound/fake_masound_plain.so";
// A name no installed library is expected to carry, so loading fails.
const std::string kAbsent = "libkorvan-absent.so.0";

TEST(LazyTable, BindsTheFunctionsOnceAndCallsThem) {
  LazyTable<FakeFunctions> library(kPlain);
  const FakeFunctions* fake = library.Get();
  ASSERT_NE(fake, nullptr) << library.Failure();
  EXPECT_EQ(library.Failure(), "");
  // A second Get returns the same pointer and does not load the library again.
  EXPECT_EQ(library.Get(), fake);
  fake->FakeMa_Reset();
  EXPECT_EQ(fake->MaSound_Initialize(), 0);
  EXPECT_EQ(std::string(fake->FakeMa_Log()), "Initialize()\n");
}

TEST(LazyTable, FailureNamesTheLibraryAndWhy) {
  LazyTable<FakeFunctions> absent(kAbsent);
  EXPECT_EQ(absent.Get(), nullptr);
  EXPECT_NE(absent.Failure().find("the library " + kAbsent + " cannot be loaded"), std::string::npos)
      << absent.Failure();
  EXPECT_NE(absent.Failure().find("cannot open shared object file"), std::string::npos) << absent.Failure();
  // Tried once: it stays failed.
  EXPECT_EQ(absent.Get(), nullptr);

  // This library loads but lacks one listed function, so the whole table fails and Failure names
  // that function.
  LazyTable<EmulatorFunctions> lacking(kPlain);
  EXPECT_EQ(lacking.Get(), nullptr);
  EXPECT_EQ(lacking.Failure(), "the library " + kPlain + " has no function MaSound_EmuInitialize");
}

TEST(LazyTable, StandInAnswersForTheTableWhileItLives) {
  LazyTable<FakeFunctions> library(kPlain);
  const FakeFunctions* bound = library.Get();
  ASSERT_NE(bound, nullptr) << library.Failure();
  {
    // While missing lives, the table reports the absent library's failure in place of the bound
    // one.
    LazyTable<FakeFunctions>::StandIn missing(library, kAbsent);
    EXPECT_EQ(library.Get(), nullptr);
    EXPECT_NE(library.Failure().find(kAbsent), std::string::npos) << library.Failure();
  }
  EXPECT_EQ(library.Get(), bound);
  EXPECT_EQ(library.Failure(), "");
}

}  // namespace
}  // namespace korvan
