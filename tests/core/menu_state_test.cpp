#include "core/menu_state.h"

#include <gtest/gtest.h>

#include <set>

namespace korvan {
namespace {

struct MenuCase {
  const char* what;
  MenuFlags flags;
  std::set<int> disabled;  // every other tag is enabled
};

const std::set<int> kNeedImage = {12, 13, 14, 15, 19, 21, 22, 23, 24, 25, 26, 27,
                                  28, 29, 30, 31, 32, 33, 36, 37};
const std::set<int> kNeedPhone = {43, 44, 46, 47, 49};

std::set<int> Union(std::set<int> a, const std::set<int>& b) {
  a.insert(b.begin(), b.end());
  return a;
}

TEST(MenuStateTable, EnabledTagsFollowTheFlags) {
  MenuFlags none;
  MenuFlags raw{.imageOpen = true};
  MenuFlags srec{.imageOpen = true, .sRecordImage = true};
  MenuFlags tfs{.imageOpen = true, .tfsImage = true};
  MenuFlags tfsAlone{.tfsImage = true};
  MenuFlags phone{.phoneMode = true};
  MenuFlags rawPhone{.imageOpen = true, .phoneMode = true};
  MenuFlags srecNoImage{.sRecordImage = true};
  MenuFlags tfsSrec{.imageOpen = true, .tfsImage = true, .sRecordImage = true};

  std::set<int> tfsDisabled = Union(kNeedImage, kNeedPhone);
  for (int tag : {12, 13, 15}) tfsDisabled.erase(tag);

  const MenuCase cases[] = {
      {"nothing open", none, Union(kNeedImage, kNeedPhone)},
      {"raw image", raw, Union({19}, kNeedPhone)},
      {"S-record image", srec, kNeedPhone},
      {"TFS image", tfs, tfsDisabled},
      {"TFS flag alone", tfsAlone, tfsDisabled},
      {"phone only", phone, kNeedImage},
      {"raw image and phone", rawPhone, {19}},
      {"S-record flag without an image", srecNoImage, Union(kNeedImage, kNeedPhone)},
      {"TFS image never exports S-records", tfsSrec, tfsDisabled},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const MenuState state = UpdateMenuState(c.flags);
    ASSERT_EQ(state.enabledByTag.size(), AllMenuTags().size());
    for (int tag : AllMenuTags()) {
      ASSERT_TRUE(state.enabledByTag.count(tag)) << tag;
      EXPECT_EQ(state.enabledByTag.at(tag), c.disabled.count(tag) == 0) << "tag " << tag;
    }
  }
}

TEST(MenuStateTable, TagListHasEveryItemOnce) {
  const auto& tags = AllMenuTags();
  const std::set<int> unique(tags.begin(), tags.end());
  EXPECT_EQ(unique.size(), tags.size());
  const std::set<int> expected = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
                                  26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 40, 41, 42, 43,
                                  44, 45, 46, 47, 48, 49, 50, 51, 70, 71, 72, 75, 76, 128};
  EXPECT_EQ(unique, expected);
}

}  // namespace
}  // namespace korvan
