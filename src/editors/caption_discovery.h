// The finders that work on strings: the table of network operator names, and the captions that
// icon tables, melodies and the language table take from the firmware's own strings in the
// current language.
#pragma once

#include <array>
#include <string_view>

#include "firmware/discovery_framework.h"

namespace korvan {

// The texts the caption finder looks for among the strings of the current language, as the
// phones' English menus show them: the first of five main-menu captions that follow each other
// in the string table, the first entry of each of those five menus, and a caller group's name.
enum CaptionString : std::size_t {
  kMenuCaption,       // prefixes the first icon group; the next four strings prefix the others
  kFirstMenuEntry,    // the first icon group's first caption
  kSecondMenuEntry,
  kThirdMenuEntry,
  kFourthMenuEntry,
  kFifthMenuEntry,
  kCallerGroup,       // the group icons are captioned from the string before it on
  kCaptionStringCount
};
inline constexpr std::array<std::string_view, kCaptionStringCount> kCaptionStrings = {
    "Call Records", "Missed Calls", "Call Diverting", "Ring Tone", "Text Messages", "WAP Browser", "Friends",
};

// Strings 0 to this index of the current language are read.
inline constexpr std::int64_t kCaptionStringLimit = 2000;

// Finds the operator-name list and adds a `langlist` line (without closing tag). Lists in the
// first 64 KiB are ignored.
DiscoveryReport DiscoverLangList(const DiscoveryContext& ctx);

// Reads the strings of the main language table in the current language and writes the `lang`
// rules of the big and group icon tables, the bell melodies and (on "C100" images) the
// Arabesque melodies, and the `aka` mirror of the first language table. The summary goes to the
// clipboard. `wrote` is set only by the icon and mirror branches (the tree then needs a reopen);
// the melody branches change the description without it.
DiscoveryReport DiscoverCaptions(const DiscoveryContext& ctx);

}  // namespace korvan
