// Icon tables: records that place a small raw picture at a stored position on the phone screen.
// Reading an entry, writing it back into a moved block whose payload ends with a trailer that
// keeps the entry's first geometry (so that it can be restored), moving it in place, and the
// resampled copy for the twin small-icon table. Every record, pointer and size comes from the
// image or the description and is checked against the used bytes.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bitmap.h"
#include "firmware/firmware_image.h"
#include "firmware/resource_tree.h"
#include "platform/status.h"

namespace korvan {

// One item of the `bpp` list: a depth in bits and the code byte the record stores for it.
struct IconDepth {
  int bits = 0;
  std::uint8_t code = 0;
};

// An `iconstable` line.
struct IconsTableLine {
  std::uint64_t ofs = 0;
  std::uint64_t reclen = 0;
  std::uint64_t count = 0;
  std::uint64_t ofsPtr = 0;
  std::uint64_t ofsLeft = 0;
  std::uint64_t ofsTop = 0;
  std::uint64_t ofsWidth = 0;
  std::uint64_t ofsHeight = 0;
  std::uint64_t ofsSize = 0;
  std::uint64_t ofsBpp = 0;
  std::string type;  // "bigicons", "smallicons", "groupicons"
  std::vector<IconDepth> depths;
  std::string lang;
  std::string back, antenna, battery;  // preview parts: "tree path;frame;x,y"
  bool bigIcons() const { return type == "bigicons"; }
  // Record of item n (1-based).
  std::uint64_t RecordOf(std::uint64_t item) const { return ofs + reclen * (item - 1); }
  // The depth of a code (0 when the list has none), and the code of a depth.
  int BitsOf(std::uint8_t code) const;
  std::optional<std::uint8_t> CodeOf(int bits) const;
};
IconsTableLine ReadIconsTable(std::string_view line);

// The geometry a record holds (and an icon trailer keeps).
struct IconGeometry {
  std::uint16_t left = 0, top = 0, width = 0, height = 0, size = 0;
  std::uint8_t depthCode = 0;
  friend bool operator==(const IconGeometry&, const IconGeometry&) = default;
};

// A record read from the image: the geometry and the pixel pointer (an image offset as it stands).
struct IconRecord {
  IconGeometry geometry;
  std::uint32_t pixels = 0;
};
// Nullopt when any field lies outside the used bytes.
std::optional<IconRecord> ReadIconRecord(const FirmwareImage& image, const IconsTableLine& table, std::uint64_t record);
// Writes the geometry's six fields; false (nothing written) when any of them is outside.
bool WriteIconGeometry(FirmwareImage& image, const IconsTableLine& table, std::uint64_t record, const IconGeometry& g);

// The last 16 bytes of a moved block this editor writes: the geometry before the first change,
// u16 values in the image byte order, then the code byte and five zeros.
struct IconTrailer {
  static constexpr std::size_t kSize = 16;
  IconGeometry initial;
  std::array<std::uint8_t, kSize> Encode(const FirmwareImage& order) const;
};
// The trailer of the live moved block whose payload starts at `data`; nullopt when the data is
// not in one or the payload is shorter than a trailer.
std::optional<IconTrailer> ReadIconTrailer(const FirmwareImage& image, std::uint64_t data);

// The page's state for the shown entry.
struct CurrentIcon {
  bool shown = false;
  IconGeometry initial;
  IconsTableLine table;  // the field offsets and the depth list
  int newLeft = 0, newTop = 0, newWidth = 0, newHeight = 0;
  std::uint64_t byteSize = 0;
  std::uint64_t ptrSlot = 0;
  std::uint64_t dataOffset = 0;
  int depth = 0;
  std::uint64_t record = 0;
  std::string title;  // Windows-1251
  std::filesystem::path sourceFile;
  bool pasted = false;
  std::uint32_t item = 0;  // 1-based
  std::int64_t titleLanguage = -1;
};

// A picture loaded into the entry: the depth its own bits suggest (8 at 8 bits, 16 at 16 or 24
// bits; else `depth` as it is), and, for an icon not stretched, the size it brings (a 60x60
// picture at 34,14).
int IconDepthOfSource(int sourceBits, int depth);
struct IconLoadPlace {
  int width = 0, height = 0;
  std::optional<int> left, top;
};
IconLoadPlace IconPlaceOfLoaded(const Bitmap& picture);
// The caption of an entry titled `title` (Windows code page): trimmed, after the prefix string
// and ": " when the entry has a prefix.
std::string IconTitleCaption(std::string_view title, const std::optional<std::string>& prefix);
// The small icons' node that stands for the big icon `icon` (its twin), or kNoNode.
ResourceNodeId SmallIconTwin(const ResourceTreeModel& tree, ResourceNodeId smallIcons, const CurrentIcon& icon);

// The byte size of a picture: width x height x 3 at 18 bits, else x depth / 8.
std::uint64_t IconByteSize(int width, int height, int depth);

enum class IconSetupError { None, NoItem, RecordOutside, DataOutside };
struct IconSetup {
  IconSetupError error = IconSetupError::None;
  CurrentIcon icon;
  Bitmap picture;  // the decoded pixels, width x height
  bool transparentSeen = false;
};
// Selecting item `item` of the table `line`: the record, its pixels and the geometry both as the
// initial and as the new values.
IconSetup SetupIconEntry(const FirmwareImage& image, std::string_view line, std::uint32_t item, std::string title);
// The error box's text of a failed set-up (UTF-8); empty when there is nothing to say.
std::string IconSetupErrorText(IconSetupError error);
// The icon's file as the page saves it: a 24-bit BMP of the picture.
Status SaveIconPicture(const Bitmap& picture, const std::filesystem::path& file);

// The shown picture: the icon resampled to width x height (Lanczos) when stretching, else a copy,
// then brightened.
Bitmap IconPreview(const Bitmap& icon, int width, int height, bool stretch, int brightness);

// The pixel bytes written for a preview at a depth: 24, 18, 16 and 8 bits as the raw codec writes
// them, a pixel equal to `transparent` as all ones (18 and 16 bits); any other depth zero bytes.
std::vector<std::uint8_t> EncodeIconPixels(const Bitmap& preview, int width, int height, int depth,
                                           std::optional<std::uint32_t> transparent);

struct IconApplyInput {
  int left = 0, top = 0, width = 0, height = 0;
  int depth = 0;
  bool replaceInPlace = false;
  bool pictureChanged = false;  // loaded from a file or pasted
  int brightness = 100;
  std::optional<std::uint32_t> transparent;
};
struct IconApplyResult {
  Status status;
  bool positionOnly = false;  // only left and top were written
  bool movedBlock = false;
};
// Writes the entry back: only the position into the record when nothing but the position may
// have changed and `replaceInPlace`, else the pixels and a trailer into a moved block (the pointer
// slot gets the payload's offset) and the whole record. A failure changes nothing.
IconApplyResult ApplyIcon(FirmwareImage& image, CurrentIcon& icon, const Bitmap& preview, const IconApplyInput& in);

// Gives the record its initial geometry from the trailer and frees the block (the slot gets the
// earlier offset back). Refused, with nothing changed, when the data is not in a moved block.
Status RestoreIcon(FirmwareImage& image, const IconsTableLine& table, std::uint64_t record);

// Writes left and top into each of the table's `count` records that lies inside (one record when
// the records have no length); the number written.
std::uint64_t PositionAllIcons(FirmwareImage& image, const IconsTableLine& table, int left, int top);

// The small-icon table (an `imgtable` of type "smallicons"): entry n's u32 at ofs + 4(n - 1)
// holds the device address of its pixels.
struct SmallIconsTable {
  std::uint64_t ofs = 0;
  int width = 0, height = 0, bpp = 0;
};
std::optional<SmallIconsTable> ReadSmallIconsTable(std::string_view line);
// The preview resampled to the small table's size and written over entry `item`'s pixels. Written
// in place: nothing keeps the earlier pixels. Refused when the entry lies outside the used bytes.
Status WriteSmallIconCopy(FirmwareImage& image, const SmallIconsTable& small, std::uint32_t item, const Bitmap& preview);

// The title rule of a `lang` attribute: "table;from-to=prefix,first;...". The first rule whose
// range holds the item gives the string index first + item - from.
struct IconTitleIndex {
  std::int64_t string = 0;
  std::int64_t prefix = 0;
};
std::optional<IconTitleIndex> IconTitleFor(std::string_view lang, std::uint32_t item);

// The left (or top) that centres a side on the screen, rounding toward zero.
int CenteredPosition(int screenSide, int side);

}  // namespace korvan
