#include "firmware/firmware_table.h"

#include <gtest/gtest.h>

namespace korvan {
namespace {

TEST(FirmwareTable, ModelAndVersionCodes) {
  struct Case {
    const char* id;
    const char* model;
  };
  for (const Case& c : {Case{"DMOA100E_XY", "DMOA100E"}, Case{"DMO12X", "DMO12"}, Case{"DM12", "DM12"},
                        Case{"DMO", "DMO0"}, Case{"D5", "D500"}, Case{"DMO100NXEW1", "DMO100N"}, Case{"", "0000"}}) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(ModelCode(c.id), c.model);
  }
  EXPECT_EQ(NormaliseVersionCode("DMOA100XXEB1_x"), "XX5B1");
  EXPECT_EQ(NormaliseVersionCode("DMOA100XXWB1"), "XX3B1");
  EXPECT_EQ(NormaliseVersionCode("E700XXD1_a"), "0XXD1");  // the five before the first "_"
  EXPECT_EQ(NormaliseVersionCode("AB"), "AB");
  EXPECT_EQ(NormaliseVersionCode("_x"), "");
}

TEST(FirmwareTable, RowsMarksProfilesAndOrder) {
  std::vector<DescriptionFile> files(2);
  files[0].lines = {
      "<bin id=\"DMOA100XXEB1\" author=\"vk\">", " <img title=\"a\">", " <fonttable ofs=\"1\">", "</bin>",
      "<bin id=\"DMOA100XXDB1\" author=\"pm\">", " <langtable type=\"main\">", " ;<menus >", "</bin>",
      "<bin id=\"\">", " <menus keys=\"\">", "</bin>",
      "<bin id=\"XYZ100\">", " <menus keys=\"\">", "</bin>",
      " <mmf ofs=\"1\">",  // outside a bin: marks nothing
  };
  files[1].lines = {"<bin id=\"dmo200\">", " <langlist ofs=\"1\">", " <mmftable title=\"M\">", " <menus keys=\"\">", "</bin>",
                    "<filemanager model=\"X,DMOA100\">"};
  const FirmwareTable t = BuildFirmwareTable(files);
  ASSERT_EQ(t.rows.size(), 3u);
  EXPECT_EQ(t.models, 2u);
  EXPECT_EQ(t.profiled, 1u);
  // Same model: D (4) sorts before E (5) in the third place of the version code.
  EXPECT_EQ(t.rows[0].id, "DMOA100XXDB1");
  EXPECT_EQ(t.rows[1].id, "DMOA100XXEB1");
  EXPECT_EQ(t.rows[2].id, "dmo200");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(t.rows[static_cast<std::size_t>(i)].number, i + 1);
  const auto& e = t.rows[1];
  EXPECT_TRUE(e.marks[kMarkProfile]);
  EXPECT_TRUE(e.marks[kMarkPictures]);
  EXPECT_TRUE(e.marks[kMarkFonts]);
  EXPECT_FALSE(e.marks[kMarkMelodies]);
  EXPECT_TRUE(t.rows[0].marks[kMarkLanguages]);
  EXPECT_FALSE(t.rows[0].marks[kMarkMenus]);  // a comment line
  const auto& low = t.rows[2];
  EXPECT_FALSE(low.marks[kMarkProfile]);
  EXPECT_TRUE(low.marks[kMarkLangList]);
  EXPECT_TRUE(low.marks[kMarkMelodies]);
  EXPECT_TRUE(low.marks[kMarkMenus]);
  EXPECT_EQ(low.model, "dmo200");
}

}  // namespace
}  // namespace korvan
