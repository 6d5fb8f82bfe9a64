// The melody, font and menu finders: the table of SMAF/MIDI melody pointers (an `mmftable` with
// one `mmf` per melody), the font table in one of its four layouts (a `fonttable` line) and the
// records of the phone's main menu (a `menus` element with its `menuitem` lines).
#pragma once

#include <string_view>

#include "firmware/discovery_framework.h"

namespace korvan {

DiscoveryReport DiscoverMelodyTable(const DiscoveryContext& ctx, std::string_view matchId);
DiscoveryReport DiscoverFontTable(const DiscoveryContext& ctx, std::string_view matchId);
// Reads the main language table's offset from ctx.anchors (none: the table offsets are written as 0).
DiscoveryReport DiscoverMenus(const DiscoveryContext& ctx);

}  // namespace korvan
