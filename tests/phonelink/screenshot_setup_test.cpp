// Which frame Korvan expects of a phone, from the library's screenshot entries or the defaults,
// and where the window puts it.
#include <gtest/gtest.h>

#include "phonelink/screenshot_capture.h"

namespace korvan {
namespace {

DescriptionLibrary Library() {
  DescriptionLibrary library;
  library.files.push_back({"a.rxt",
                           {"<screenshot>", " <phone model=\"SGH-X100,SGH-E700\" path=\"/a\" width=\"128\" height=\"160\" bpp=\"16\">",
                            "; <phone model=\"SGH-E700\" path=\"/comment\" width=\"1\" height=\"1\" bpp=\"16\">"}});
  // The section opened in a.rxt goes on here; the later entry wins.
  library.files.push_back({"b.rxt",
                           {" <phone model=\"SGH-E700\" path=\"/b\" width=\"0xB0\" height=\"220\" bpp=\"18\" mode=\"PIMS\">",
                            "</screenshot>",
                            " <phone model=\"SGH-X100\" path=\"/outside\" width=\"1\" height=\"1\" bpp=\"16\">",
                            "<screenshot>",
                            " <phone model=\"SGH-BIG\" path=\"/c\" width=\"320\" height=\"240\" bpp=\"16\">",
                            " <phone model=\"SGH-B24\" path=\"/c\" width=\"128\" height=\"160\" bpp=\"24\">",
                            " <phone model=\"SGH-NOPATH\" width=\"128\" height=\"128\" bpp=\"16\">",
                            "</screenshot>"}});
  return library;
}

TEST(ScreenshotSetup, EntriesDefaultsWarningsAndLimits) {
  const DescriptionLibrary library = Library();
  struct Case {
    const char* model;
    bool pimsMode;
    const char* path;
    int width, height, bpp;
    bool pims;
    std::size_t warnings;
    bool error;
  };
  const Case cases[] = {
      {"SGH-X100", false, "/a", 128, 160, 16, false, 0, false},
      {"SGH-E700", true, "/b", 176, 220, 18, true, 0, false},     // later entry, hex width
      {"SGH-E700", false, "/b", 176, 220, 18, true, 1, false},    // wants PIMS mode
      {"SGH-X100", true, "/a", 128, 160, 16, false, 1, false},    // does not want it
      {"SGH-X600", false, "/user", 128, 160, 16, false, 1, false},  // first built-in list
      {"SGH-D500", false, "/user", 176, 220, 16, false, 1, false},  // second built-in list
      {"SGH-Q7", false, "/user", 128, 128, 16, false, 1, false},    // neither
      {"SGH-BIG", false, "/c", 320, 240, 16, false, 0, true},       // wider than the area
      {"SGH-B24", false, "/c", 128, 160, 24, false, 0, true},       // no such frame depth
      {"SGH-NOPATH", false, "/user", 128, 128, 16, false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + (c.pimsMode ? " pims" : ""));
    const ScreenshotSetup s = ScreenshotSetupFor(library, c.model, c.pimsMode);
    EXPECT_EQ(s.model.path, c.path);
    EXPECT_EQ(s.model.width, c.width);
    EXPECT_EQ(s.model.height, c.height);
    EXPECT_EQ(s.model.bpp, c.bpp);
    EXPECT_EQ(s.model.pims, c.pims);
    EXPECT_EQ(s.warnings.size(), c.warnings);
    EXPECT_EQ(!s.error.empty(), c.error) << s.error;
  }
}

TEST(ScreenshotSetup, PanelCentresTheFrameInTheScreenArea) {
  const ShotPanelRect a = ShotPanelFor(176, 220);
  EXPECT_EQ(a.left, 40);
  EXPECT_EQ(a.top, 106);
  EXPECT_EQ(a.width, 178);
  EXPECT_EQ(a.height, 222);
  const ShotPanelRect b = ShotPanelFor(240, 320);
  EXPECT_EQ(b.left, 8);
  EXPECT_EQ(b.top, 56);
  const ShotPanelRect c = ShotPanelFor(127, 127);
  EXPECT_EQ(c.left, 64);  // 113 div 2 + 8
  EXPECT_EQ(c.top, 152);
}

}  // namespace
}  // namespace korvan
