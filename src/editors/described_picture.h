// Drawing raw pictures named by description lines onto a phone-screen preview.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/bitmap.h"
#include "firmware/firmware_image.h"

namespace korvan {

// Frame `frame` (1-based) of the raw picture an `img` line describes (`ofs`, `width`, `height`,
// `bpp`), drawn at (x, y) onto `target` at its own size; parts outside the target are clipped.
// False when nothing could be drawn.
bool DrawDescribedPicture(const FirmwareImage& image, std::string_view line, int x, int y, int frame, Bitmap& target);

// The description line of the tree node whose caption path below the root is `path`.
using TreePathLookup = std::function<std::optional<std::string>(std::string_view path)>;

// A spec "tree path;frame;x,y": the node's picture drawn with DrawDescribedPicture. No node:
// nothing is drawn.
bool DrawPreviewPart(const FirmwareImage& image, std::string_view spec, const TreePathLookup& lookup, Bitmap& target);

}  // namespace korvan
