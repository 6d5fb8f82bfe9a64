/*
 * Exercises CommandTable, which maps the menu tags from menu_state.h to one handler each. Register
 * refuses a second handler or an empty one and returns false. Run reports whether a handler ran,
 * and Unregister frees a tag for a new handler. Check takes the tags that should have handlers and
 * lists those without one and those registered twice. Text joins the two lists into one message,
 * which is empty when nothing is wrong.
 */
#include "core/command_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/menu_state.h"

namespace korvan {
namespace {

TEST(CommandTable, RunsTheOneHandlerOfATag) {
  CommandTable table;
  std::vector<std::string> log;
  EXPECT_TRUE(table.Register(kTagOpenFirmware, [&] { log.push_back("open"); }));
  EXPECT_TRUE(table.Register(kTagSaveFirmware, [&] { log.push_back("save"); }));
  EXPECT_TRUE(table.Run(kTagSaveFirmware));
  EXPECT_TRUE(table.Run(kTagOpenFirmware));
  EXPECT_FALSE(table.Run(kTagSaveFirmwareAs));  // no handler: nothing runs
  EXPECT_EQ(log, (std::vector<std::string>{"save", "open"}));
}

TEST(CommandTable, ASecondHandlerIsRefusedAndReported) {
  CommandTable table;
  std::vector<std::string> log;
  EXPECT_TRUE(table.Register(kTagThemeExport, [&] { log.push_back("first"); }));
  EXPECT_FALSE(table.Register(kTagThemeExport, [&] { log.push_back("second"); }));
  table.Run(kTagThemeExport);
  EXPECT_EQ(log, std::vector<std::string>{"first"});
  const CommandCheck check = table.Check({kTagThemeExport});
  EXPECT_FALSE(check.ok());
  EXPECT_TRUE(check.missing.empty());
  EXPECT_EQ(check.duplicates, std::vector<int>{kTagThemeExport});
  // A refused duplicate is remembered, so Check reports it even though the first handler stays in
  // place.
  EXPECT_EQ(check.Text(), "commands registered twice: " + std::to_string(kTagThemeExport));
}

TEST(CommandTable, CheckNamesEveryTagWithoutAHandler) {
  CommandTable table;
  // An empty std::function is refused, and the tag then counts as missing in Check.
  EXPECT_FALSE(table.Register(kTagPhoneMode, nullptr));  // an empty handler is none
  table.Register(kTagConnectionSettings, [] {});
  table.Register(kTagClosePhoneLink, [] {});
  table.Register(kTagClosePhoneLink, [] {});
  const CommandCheck check = table.Check({kTagPhoneMode, kTagConnectionSettings, kTagScreenshot});
  EXPECT_EQ(check.missing, (std::vector<int>{kTagPhoneMode, kTagScreenshot}));
  EXPECT_EQ(check.duplicates, std::vector<int>{kTagClosePhoneLink});
  // Missing tags come first, in the order they were passed, then "; " and the duplicates.
  EXPECT_EQ(check.Text(), "commands without a handler: " + std::to_string(kTagPhoneMode) + ", " +
                              std::to_string(kTagScreenshot) + "; commands registered twice: " +
                              std::to_string(kTagClosePhoneLink));
  // missing concerns only the tags passed in; the duplicate of kTagClosePhoneLink is still
  // reported in duplicates.
  EXPECT_TRUE(table.Check({kTagConnectionSettings, kTagClosePhoneLink}).missing.empty());

  CommandTable whole;
  whole.Register(kTagAbout, [] {});
  EXPECT_TRUE(whole.Check({kTagAbout}).ok());
  EXPECT_EQ(whole.Check({kTagAbout}).Text(), "");
}

TEST(CommandTable, AnUnregisteredTagCanTakeANewHandler) {
  CommandTable table;
  int runs = 0;
  table.Register(kTagDiscoverMenus, [&] { runs += 1; });
  table.Unregister(kTagDiscoverMenus);
  EXPECT_FALSE(table.Has(kTagDiscoverMenus));
  EXPECT_FALSE(table.Run(kTagDiscoverMenus));
  // After Unregister, the new handler is accepted without being counted as a duplicate.
  EXPECT_TRUE(table.Register(kTagDiscoverMenus, [&] { runs += 10; }));
  table.Run(kTagDiscoverMenus);
  EXPECT_EQ(runs, 10);
  EXPECT_TRUE(table.Check({kTagDiscoverMenus}).ok());
}

TEST(CommandTable, AHandlerMayTakeItselfOutWhileItRuns) {
  CommandTable table;
  std::string seen;
  // The handler removes its own entry while it runs and then reads its captured copy; Run must
  // keep the callable alive until it returns, which is what this test checks.
  table.Register(kTagExit, [&, text = std::string("still here")] {
    table.Unregister(kTagExit);
    seen = text;  // its own state outlives the table's entry
  });
  EXPECT_TRUE(table.Run(kTagExit));
  EXPECT_EQ(seen, "still here");
  EXPECT_FALSE(table.Has(kTagExit));
}

}  // namespace
}  // namespace korvan
