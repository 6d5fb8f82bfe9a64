/*
 * Checks RecentFiles through its public calls. Add puts a path first and moves an existing copy
 * up. SetItems stores a list unchanged. TrimForMenu drops later duplicates by exact text and then
 * keeps five. Remove deletes every copy of a path.
 */
#include "core/recent_files.h"

#include <gtest/gtest.h>

namespace korvan {
namespace {

using Paths = std::vector<std::filesystem::path>;

TEST(RecentFilesRules, AddPutsNewestFirstAndMovesDuplicates) {
  RecentFiles recent;
  recent.Add("A");
  recent.Add("B");
  // Adding "A" again moves it ahead of "B" instead of making a second entry.
  recent.Add("A");
  EXPECT_EQ(recent.Items(), (Paths{"A", "B"}));
}

TEST(RecentFilesRules, SixFilesKeepTheLastFiveNewestFirst) {
  RecentFiles recent;
  // Each Add puts its path first, so before trimming the list runs from "6" down to "1" and the
  // trim drops only "1".
  for (const char* p : {"1", "2", "3", "4", "5", "6"}) recent.Add(p);
  recent.TrimForMenu();
  EXPECT_EQ(recent.Items(), (Paths{"6", "5", "4", "3", "2"}));
}

struct TrimCase {
  const char* what;
  Paths in;
  Paths out;
};

TEST(RecentFilesRules, TrimDropsLaterDuplicatesThenCapsAtFive) {
  // In the fifth case the eight entries give six distinct ones, so the cap of five then drops only
  // "6".
  const TrimCase cases[] = {
      {"empty", {}, {}},
      {"same path twice in the settings", {"/a.bin", "/b.bin", "/a.bin"}, {"/a.bin", "/b.bin"}},
      {"case matters", {"/a.bin", "/A.bin"}, {"/a.bin", "/A.bin"}},
      {"exact text, not path equality", {"/x//a.bin", "/x/a.bin"}, {"/x//a.bin", "/x/a.bin"}},
      {"duplicates removed before the cap",
       {"1", "1", "2", "2", "3", "4", "5", "6"},
       {"1", "2", "3", "4", "5"}},
      {"ampersand and tab are ordinary text", {"R&D.bin", "a\tb.bin", "R&D.bin"}, {"R&D.bin", "a\tb.bin"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RecentFiles recent;
    recent.SetItems(c.in);
    EXPECT_EQ(recent.Items(), c.in) << "SetItems keeps the list as read";
    recent.TrimForMenu();
    EXPECT_EQ(recent.Items(), c.out);
  }
}

TEST(RecentFilesRules, RemoveTakesEveryCopy) {
  RecentFiles recent;
  recent.SetItems({"a", "b", "a", "c"});
  recent.Remove("a");
  EXPECT_EQ(recent.Items(), (Paths{"b", "c"}));
  recent.Remove("missing");
  EXPECT_EQ(recent.Items(), (Paths{"b", "c"}));
}

}  // namespace
}  // namespace korvan
