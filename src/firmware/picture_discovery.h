// The picture finders: the main-menu icon tables, the table of 8-byte picture records, a scan
// of the whole image for picture headers, and the porting of another described firmware's
// pictures by looking for the same bytes in the open image.
#pragma once

#include <filesystem>
#include <string_view>

#include "firmware/discovery_framework.h"

namespace korvan {

// The title of the group that holds pictures found by a scan or ported from another firmware;
// porting takes the pictures of the other description's group of this title.
inline constexpr std::string_view kPictureGroupTitle = "Raw pictures";

// The icon records and their pointer are matched in the image's own byte order.
DiscoveryReport DiscoverIconTables(const DiscoveryContext& ctx);
DiscoveryReport DiscoverPictureTable(const DiscoveryContext& ctx, std::string_view matchId);
DiscoveryReport ScanPictureHeaders(const DiscoveryContext& ctx);
// Asks for the other firmware's file when `file` is empty. `quiet` leaves out the final box.
DiscoveryReport PortPictures(const DiscoveryContext& ctx, const std::filesystem::path& file, bool quiet);

}  // namespace korvan
