// The language table finder: locates the firmware's string tables (main, messages, keys and
// browser) on big-endian, "C100" and "D500" images by strings every such firmware carries and the
// pointer chains that lead from them to the language records, and adds `langtable` elements with
// one `lang` child per language to the current description.
#pragma once

#include <string_view>

#include "firmware/discovery_framework.h"

namespace korvan {

// An empty match id stands for the image's own id: elements are copied from a description whose
// id equals it exactly (the current one too, so a second run copies the first run's elements).
DiscoveryReport DiscoverLangTables(const DiscoveryContext& ctx, std::string_view matchId);

}  // namespace korvan
