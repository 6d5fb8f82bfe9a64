#include "core/about_model.h"

#include <gtest/gtest.h>

namespace korvan {
namespace {

TEST(AboutModelList, FiltersCutsAndSorts) {
  const std::vector<std::string> gate = {"X10", "E70", "D50"};
  struct Case {
    std::vector<std::string> ids;
    std::vector<std::string> models;
  };
  const Case cases[] = {
      {{}, {}},
      {{"X100XXJC1"}, {"X100XXJC1"}},
      {{"x100jc1"}, {"x100jc1"}},                      // the gate compares upper-cased
      {{"Q100AB"}, {}},                                // family not supported
      {{"X1"}, {}},                                    // too short for a family
      {{"E700XXOGM", "E700xxogm"}, {}},                // "OGM" endings in any case
      {{"D500XX.bin", "D500YY.BIN"}, {"D500XX", "D500YY"}},
      {{"X10.bin"}, {"X10"}},
      {{"E700B", "x100A", "X100a", "D500C"}, {"D500C", "E700B", "x100A", "X100a"}},  // case-blind, stable
      {{"X100A", "X100A"}, {"X100A", "X100A"}},        // two files, one model: listed twice
  };
  for (const Case& c : cases) EXPECT_EQ(BuildAboutModelList(c.ids, gate), c.models);
}

TEST(AboutModelList, EmptyGateListsNothing) {
  EXPECT_TRUE(BuildAboutModelList({"X100A"}, {}).empty());
}

}  // namespace
}  // namespace korvan
