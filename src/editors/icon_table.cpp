/*
 * Reads `iconstable` lines and the icon records they point to, and writes icon entries back into
 * the image. SetupIconEntry fills a CurrentIcon from a record and decodes its pixels. ApplyIcon
 * either rewrites only the position or places the encoded pixels in a moved block whose payload
 * ends in an IconTrailer holding the first geometry. That trailer is passed from block to block on
 * each later apply, and RestoreIcon frees the block and writes the kept geometry back. Alongside
 * are the small-icon copy, the title rules of the `lang` attribute and a few placement helpers for
 * the page.
 */
#include "editors/icon_table.h"

#include <algorithm>
#include <cstdlib>

#include "core/markup.h"
#include "firmware/moved_blocks.h"
#include "pictures/bmp_file.h"
#include "pictures/brightness.h"
#include "pictures/picture_codecs.h"
#include "pictures/picture_limits.h"
#include "pictures/resample.h"
#include "platform/text.h"

namespace korvan {

namespace {

// Keeps empty pieces: "" gives one empty piece and "a,b," gives "a", "b", "". A missing separator
// is clamped to the text's end, and the loop stops once `at` passes it.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t end = std::min(text.find(separator, at), text.size());
    out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

std::optional<std::uint64_t> HexField(std::string_view text) {
  const auto v = HexDigitsValue(text);
  return v ? std::optional<std::uint64_t>(*v) : std::nullopt;
}

// At most nine digits, so the value stays below 10^9 and cannot overflow. Signs, blanks and empty
// text are all rejected.
std::optional<std::int64_t> Decimal(std::string_view text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  std::int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

// Covers every field ReadIconRecord reads and WriteIconGeometry writes: five u16 fields, the depth
// byte and the u32 pixel pointer. After it passes, their reads are dereferenced without further
// checks.
bool RecordInside(const FirmwareImage& image, const IconsTableLine& t, std::uint64_t record) {
  const std::uint64_t fields[] = {t.ofsLeft, t.ofsTop, t.ofsWidth, t.ofsHeight, t.ofsSize};
  for (std::uint64_t f : fields)
    if (!image.InsideUsed(record + f, 2)) return false;
  return image.InsideUsed(record + t.ofsBpp, 1) && image.InsideUsed(record + t.ofsPtr, 4);
}

IconApplyResult FailedIconApply(std::string why) {
  IconApplyResult r;
  r.status = Status::Fail(std::move(why));
  return r;
}

// Out-of-range values saturate instead of wrapping: -5 becomes 0 and 70000 becomes 65535.
std::uint16_t U16(int v) { return static_cast<std::uint16_t>(std::clamp(v, 0, 0xFFFF)); }

}  // namespace

// With duplicate codes in the list, the first entry wins; the same holds for CodeOf with duplicate
// depths.
int IconsTableLine::BitsOf(std::uint8_t code) const {
  for (const IconDepth& d : depths)
    if (d.code == code) return d.bits;
  return 0;
}

std::optional<std::uint8_t> IconsTableLine::CodeOf(int bits) const {
  for (const IconDepth& d : depths)
    if (d.bits == bits) return d.code;
  return std::nullopt;
}

// Each `bpp` item is "bits=hexcode", so "16=2" gives 16 bits stored as code 0x02. Items without
// '=', with non-decimal bits, with bad hex or with a code above 0xFF are skipped silently.
IconsTableLine ReadIconsTable(std::string_view line) {
  IconsTableLine t;
  t.ofs = GetTagNumber(line, "ofs");
  t.reclen = GetTagNumber(line, "reclen");
  t.count = GetTagNumber(line, "count");
  t.ofsPtr = GetTagNumber(line, "ofsptr");
  t.ofsLeft = GetTagNumber(line, "ofsleft");
  t.ofsTop = GetTagNumber(line, "ofstop");
  t.ofsWidth = GetTagNumber(line, "ofswidth");
  t.ofsHeight = GetTagNumber(line, "ofsheight");
  t.ofsSize = GetTagNumber(line, "ofssize");
  t.ofsBpp = GetTagNumber(line, "ofsbpp");
  t.type = GetTagAttr(line, "type");
  const std::string bpp = GetTagAttr(line, "bpp");
  for (std::string_view item : Split(bpp, ',')) {
    const std::size_t eq = item.find('=');
    if (eq == std::string_view::npos) continue;
    const auto bits = Decimal(item.substr(0, eq));
    const auto code = HexField(item.substr(eq + 1));
    if (!bits || !code || *code > 0xFF) continue;
    t.depths.push_back({static_cast<int>(*bits), static_cast<std::uint8_t>(*code)});
  }
  t.lang = GetTagAttr(line, "lang");
  t.back = GetTagAttr(line, "back");
  t.antenna = GetTagAttr(line, "antenna");
  t.battery = GetTagAttr(line, "battery");
  return t;
}

std::optional<IconRecord> ReadIconRecord(const FirmwareImage& image, const IconsTableLine& t, std::uint64_t record) {
  if (!RecordInside(image, t, record)) return std::nullopt;
  IconRecord r;
  r.geometry.left = *image.ImageReadU16(record + t.ofsLeft);
  r.geometry.top = *image.ImageReadU16(record + t.ofsTop);
  r.geometry.width = *image.ImageReadU16(record + t.ofsWidth);
  r.geometry.height = *image.ImageReadU16(record + t.ofsHeight);
  r.geometry.size = *image.ImageReadU16(record + t.ofsSize);
  r.geometry.depthCode = *image.ImageReadU8(record + t.ofsBpp);
  r.pixels = *image.ImageReadU32(record + t.ofsPtr);
  return r;
}

bool WriteIconGeometry(FirmwareImage& image, const IconsTableLine& t, std::uint64_t record, const IconGeometry& g) {
  if (!RecordInside(image, t, record)) return false;
  image.ImageWriteU16(record + t.ofsLeft, g.left);
  image.ImageWriteU16(record + t.ofsTop, g.top);
  image.ImageWriteU16(record + t.ofsWidth, g.width);
  image.ImageWriteU16(record + t.ofsHeight, g.height);
  image.ImageWriteU16(record + t.ofsSize, g.size);
  const std::uint8_t code = g.depthCode;
  image.ImageWriteBytes(record + t.ofsBpp, std::span<const std::uint8_t>(&code, 1));
  return true;
}

// The five u16 values go to offsets 0, 2, 4, 6 and 8 in the image's byte order, and the depth code
// goes to offset 10. Bytes 11 to 15 stay zero from the value-initialised array.
std::array<std::uint8_t, IconTrailer::kSize> IconTrailer::Encode(const FirmwareImage& order) const {
  std::array<std::uint8_t, kSize> out{};
  const std::uint16_t values[] = {initial.left, initial.top, initial.width, initial.height, initial.size};
  for (std::size_t i = 0; i < 5; ++i) order.BufferWriteU16(out, values[i], 2 * i);
  out[10] = initial.depthCode;
  return out;
}

// The trailer is the last kSize bytes of the block's data, matching ApplyIcon, which appends it
// after the padded pixels. Freed blocks and data regions shorter than a trailer give nullopt.
std::optional<IconTrailer> ReadIconTrailer(const FirmwareImage& image, std::uint64_t data) {
  const auto block = MovedBlockOfData(image, data);
  if (!block || block->freed() || block->length < IconTrailer::kSize) return std::nullopt;
  const std::uint64_t at = block->dataEnd() - IconTrailer::kSize;
  IconTrailer t;
  t.initial.left = *image.ImageReadU16(at);
  t.initial.top = *image.ImageReadU16(at + 2);
  t.initial.width = *image.ImageReadU16(at + 4);
  t.initial.height = *image.ImageReadU16(at + 6);
  t.initial.size = *image.ImageReadU16(at + 8);
  t.initial.depthCode = *image.ImageReadU8(at + 10);
  return t;
}

// 18-bit pixels take three bytes, so 10x10 at 18 bits is 300 bytes and 10x10 at 16 bits is 200.
// Because of the integer division, depths below 8 give 0 bytes.
std::uint64_t IconByteSize(int width, int height, int depth) {
  if (width <= 0 || height <= 0 || depth <= 0) return 0;
  const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
  return depth == 18 ? pixels * 3 : pixels * std::uint64_t(depth / 8);
}

IconSetup SetupIconEntry(const FirmwareImage& image, std::string_view line, std::uint32_t item, std::string title) {
  IconSetup s;
  // Item 0 is rejected before RecordOf, where `item - 1` would wrap around.
  if (item == 0) {
    s.error = IconSetupError::NoItem;
    return s;
  }
  CurrentIcon& icon = s.icon;
  icon.table = ReadIconsTable(line);
  icon.item = item;
  icon.record = icon.table.RecordOf(item);
  const auto record = ReadIconRecord(image, icon.table, icon.record);
  if (!record) {
    s.error = IconSetupError::RecordOutside;
    return s;
  }
  icon.dataOffset = record->pixels;
  // Only the start of the pixels is checked here; the decoder is handed the used bytes as its
  // bounds.
  if (icon.dataOffset >= image.usedEnd()) {
    s.error = IconSetupError::DataOutside;
    return s;
  }
  const IconGeometry& g = record->geometry;
  icon.initial = g;
  icon.newLeft = g.left;
  icon.newTop = g.top;
  icon.newWidth = g.width;
  icon.newHeight = g.height;
  icon.byteSize = g.size;
  icon.depth = icon.table.BitsOf(g.depthCode);
  icon.ptrSlot = icon.record + icon.table.ofsPtr;
  icon.title = std::move(title);
  icon.shown = true;
  // A size the picture limits refuse still sets the entry up without an error, just with an empty
  // picture.
  if (PictureSizeAllowed(g.width, g.height)) {
    s.picture = Bitmap(g.width, g.height);
    const PictureDecodeResult d =
        DecodeRawPixels(image.usedBytes(), icon.dataOffset, s.picture, g.width, g.height, icon.depth, false);
    s.transparentSeen = d.transparentSeen;
  }
  return s;
}

std::string IconSetupErrorText(IconSetupError error) {
  switch (error) {
    case IconSetupError::RecordOutside:
    case IconSetupError::DataOutside: return "The icon's data lies outside the image.";
    // A missing item and success both produce no box text.
    case IconSetupError::None:
    case IconSetupError::NoItem: break;
  }
  return {};
}

Status SaveIconPicture(const Bitmap& picture, const std::filesystem::path& file) { return WriteBmp24(file, picture); }

// Brightness is applied after the resample, so it acts on the final preview pixels.
Bitmap IconPreview(const Bitmap& icon, int width, int height, bool stretch, int brightness) {
  Bitmap preview;
  if (stretch && PictureSizeAllowed(width, height)) {
    preview = Bitmap(width, height);
    // A stretch that cannot be made leaves the picture as it stands, as with stretching off,
    // so the preview (and what Apply writes from it) is never a blank.
    if (!ResampleInto(ResampleFilter::Lanczos3, preview, icon)) preview = icon;
  } else {
    preview = icon;
  }
  ApplyBrightness(preview, brightness);
  return preview;
}

std::vector<std::uint8_t> EncodeIconPixels(const Bitmap& preview, int width, int height, int depth,
                                           std::optional<std::uint32_t> transparent) {
  const std::uint64_t size = IconByteSize(width, height, depth);
  // Unsupported depths, and encodings that fail, still return IconByteSize zero bytes, so a caller
  // always gets a buffer of the expected length.
  if (depth != 8 && depth != 16 && depth != 18 && depth != 24) return std::vector<std::uint8_t>(size, 0);
  // The codec handles transparency only at 16 bits; the 18-bit marker is written below.
  PictureEncodeResult r = EncodeRawPixels(preview, width, height, depth, false, depth == 16 ? transparent : std::nullopt);
  if (!r.status.ok) return std::vector<std::uint8_t>(size, 0);
  // The phone's 18-bit transparent marker is the whole pixel set.
  if (depth == 18 && transparent) {
    // Only the low 24 bits of the key take part in the comparison.
    const std::uint32_t key = *transparent & 0xFFFFFF;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        if (!preview.contains(x, y) || preview.Pixel(x, y) != key) continue;
        // Three bytes per pixel, row by row with no padding: pixel (2,1) at width 4 starts at (4 +
        // 2) x 3 = 18.
        const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
        r.bytes[at] = r.bytes[at + 1] = r.bytes[at + 2] = 0xFF;
      }
  }
  // Pads or cuts the codec's output to exactly IconByteSize bytes.
  r.bytes.resize(size, 0);
  return r.bytes;
}

IconApplyResult ApplyIcon(FirmwareImage& image, CurrentIcon& icon, const Bitmap& preview, const IconApplyInput& in) {
  if (!icon.shown) return FailedIconApply("No icon is shown.");
  const auto record = ReadIconRecord(image, icon.table, icon.record);
  if (!record) return FailedIconApply("The icon's record lies outside the image.");
  // A zero size, from a non-positive side or a depth below 8, keeps the previous byte size.
  if (const std::uint64_t size = IconByteSize(in.width, in.height, in.depth); size != 0) icon.byteSize = size;
  icon.newLeft = in.left;
  icon.newTop = in.top;
  icon.newWidth = in.width;
  icon.newHeight = in.height;
  icon.depth = in.depth;
  // The very first geometry survives every later apply: it travels from trailer to trailer.
  if (const auto trailer = ReadIconTrailer(image, icon.dataOffset)) icon.initial = trailer->initial;

  // The comparison is against the first geometry from the trailer, so a size that only matches the
  // current record still takes the moved-block path. The record's fields were checked by
  // ReadIconRecord above, so these two writes stay inside.
  if (in.replaceInPlace && !in.pictureChanged && in.brightness == 100 && in.width == icon.initial.width &&
      in.height == icon.initial.height) {
    image.ImageWriteU16(icon.record + icon.table.ofsLeft, U16(in.left));
    image.ImageWriteU16(icon.record + icon.table.ofsTop, U16(in.top));
    IconApplyResult r;
    r.positionOnly = true;
    return r;
  }

  // The record's size field is u16, so anything larger is refused before any byte is written.
  if (icon.byteSize > 0xFFFF) return FailedIconApply("The icon is too large for its record.");
  if (!PictureSizeAllowed(in.width, in.height)) return FailedIconApply("The icon's size is not supported.");
  std::vector<std::uint8_t> payload = EncodeIconPixels(preview, in.width, in.height, in.depth, in.transparent);
  // The zero padding comes first and the trailer after it, so the trailer ends up as the payload's
  // last kSize bytes, where ReadIconTrailer looks for it.
  payload.resize(AlignUp16(icon.byteSize), 0);
  const auto trailer = IconTrailer{icon.initial}.Encode(image);
  payload.insert(payload.end(), trailer.begin(), trailer.end());
  // The pointer slot and the current data offset go to the allocator. On failure its message is
  // returned and the record is left untouched.
  const MovedBlockAllocation placed = AllocMovedBlock(image, payload, icon.ptrSlot, icon.dataOffset, SlotKind::Offset);
  if (!placed) return FailedIconApply(placed.status.message);
  // Keeping the new offset and slot means the next apply reads this block's trailer and carries
  // the same initial geometry forward.
  icon.dataOffset = placed->payload;
  icon.ptrSlot = placed->slot;
  IconGeometry g;
  g.left = U16(in.left);
  g.top = U16(in.top);
  g.width = U16(in.width);
  g.height = U16(in.height);
  g.size = static_cast<std::uint16_t>(icon.byteSize);
  // A depth missing from the `bpp` list keeps the code the record already had.
  g.depthCode = icon.table.CodeOf(in.depth).value_or(record->geometry.depthCode);
  WriteIconGeometry(image, icon.table, icon.record, g);
  IconApplyResult r;
  r.movedBlock = true;
  return r;
}

// The trailer must be read before the block is freed, because ReadIconTrailer rejects freed
// blocks. The geometry is written only after the free succeeds, so a refusal changes nothing.
Status RestoreIcon(FirmwareImage& image, const IconsTableLine& table, std::uint64_t record) {
  const auto rec = ReadIconRecord(image, table, record);
  if (!rec) return Status::Fail("The icon's record lies outside the image.");
  const auto trailer = ReadIconTrailer(image, rec->pixels);
  if (!trailer) return Status::Fail("The icon is not in a moved block.");
  if (!FreeMovedBlock(image, rec->pixels, SlotKind::Offset))
    return Status::Fail("The icon's moved block no longer belongs to its record.");
  WriteIconGeometry(image, table, record, trailer->initial);
  return Status::Ok();
}

std::uint64_t PositionAllIcons(FirmwareImage& image, const IconsTableLine& table, int left, int top) {
  std::uint64_t written = 0;
  // The count comes from the description: records only move on, so the first one outside ends
  // the table, and without a record length every record is the first.
  for (std::uint64_t i = 0; i < table.count; ++i) {
    const std::uint64_t record = table.ofs + table.reclen * i;
    if (!image.InsideUsed(record + table.ofsLeft, 2) || !image.InsideUsed(record + table.ofsTop, 2)) break;
    // Values outside 0..65535 are clamped by U16 rather than wrapped.
    image.ImageWriteU16(record + table.ofsLeft, U16(left));
    image.ImageWriteU16(record + table.ofsTop, U16(top));
    ++written;
    if (table.reclen == 0) break;
  }
  return written;
}

std::optional<SmallIconsTable> ReadSmallIconsTable(std::string_view line) {
  // An empty line means the image has no small-icon table.
  if (line.empty()) return std::nullopt;
  SmallIconsTable t;
  t.ofs = GetTagNumber(line, "ofs");
  t.width = static_cast<int>(LeadingDecimal(GetTagAttr(line, "width"), 0xFFFF));
  t.height = static_cast<int>(LeadingDecimal(GetTagAttr(line, "height"), 0xFFFF));
  t.bpp = static_cast<int>(LeadingDecimal(GetTagAttr(line, "bpp"), 64));
  return t;
}

Status WriteSmallIconCopy(FirmwareImage& image, const SmallIconsTable& small, std::uint32_t item, const Bitmap& preview) {
  // Item 0 is refused so that `item - 1` cannot wrap; item 3 reads its pointer at ofs + 8.
  if (item == 0 || !PictureSizeAllowed(small.width, small.height))
    return Status::Fail("The small-icon table has no usable size.");
  const std::uint64_t slot = small.ofs + 4ull * (item - 1);
  const auto pointer = image.InsideUsed(slot, 4) ? image.ImageReadU32(slot) : std::nullopt;
  // The stored u32 is a device address; it is converted to an image offset here, and nullopt when
  // it maps outside.
  const auto data = pointer ? image.PointerToOffset(*pointer) : std::nullopt;
  // Plain values from here on: the encoding below runs between the lookup and the write.
  const bool pointed = data.has_value();
  const std::uint64_t at = data.value_or(0);
  if (preview.empty()) return Status::Fail("There is no picture to copy.");
  Bitmap scaled(small.width, small.height);
  if (Status s = ResampleInto(ResampleFilter::Lanczos3, scaled, preview); !s) return s;
  PictureEncodeResult e = EncodeRawPixels(scaled, small.width, small.height, small.bpp, false, std::nullopt);
  if (!e.status.ok) return e.status;
  // The bounds check needs the encoded byte count, so it comes after encoding. No byte has been
  // written before it.
  if (!pointed || !image.InsideUsed(at, e.bytes.size())) return Status::Fail("The small icon lies outside the image.");
  image.ImageWriteBytes(at, e.bytes);
  return Status::Ok();
}

std::optional<IconTitleIndex> IconTitleFor(std::string_view lang, std::uint32_t item) {
  const std::vector<std::string_view> parts = Split(lang, ';');
  // parts[0] is the table part and is skipped. For "t;10-19=2,100" and item 12, the rule gives
  // string 100 + 12 - 10 = 102 with prefix 2.
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const std::string_view rule = parts[i];
    const std::size_t dash = rule.find('-'), eq = rule.find('='), comma = rule.find(',');
    // A rule needs '-', '=' and ',' in that order; malformed rules are skipped rather than ending
    // the search.
    if (dash == std::string_view::npos || eq == std::string_view::npos || comma == std::string_view::npos ||
        !(dash < eq && eq < comma))
      continue;
    const auto from = Decimal(rule.substr(0, dash));
    const auto to = Decimal(rule.substr(dash + 1, eq - dash - 1));
    const auto prefix = Decimal(rule.substr(eq + 1, comma - eq - 1));
    const auto first = Decimal(rule.substr(comma + 1));
    if (!from || !to || !prefix || !first) continue;
    if (*from <= item && item <= *to) return IconTitleIndex{*first + item - *from, *prefix};
  }
  return std::nullopt;
}

// For a 240-wide screen and a 60-wide icon the result is 90. A side wider than the screen gives a
// negative value, such as (100 - 105) / 2 = -2.
int CenteredPosition(int screenSide, int side) { return (screenSide - side) / 2; }

// Other source depths, such as 32 bits, keep the depth passed in.
int IconDepthOfSource(int sourceBits, int depth) {
  if (sourceBits == 8) return 8;
  if (sourceBits == 16 || sourceBits == 24) return 16;
  return depth;
}

// Only a 60x60 picture gets a fixed position (34,14); for any other size left and top stay unset.
IconLoadPlace IconPlaceOfLoaded(const Bitmap& picture) {
  IconLoadPlace place{picture.width, picture.height, std::nullopt, std::nullopt};
  if (picture.width == 60 && picture.height == 60) {
    place.left = 34;
    place.top = 14;
  }
  return place;
}

std::string IconTitleCaption(std::string_view title, const std::optional<std::string>& prefix) {
  const std::string caption(Trim(title, TrimSet::Blanks));
  // Only blanks are trimmed; the prefix is put in front as given.
  return prefix ? *prefix + ": " + caption : caption;
}

ResourceNodeId SmallIconTwin(const ResourceTreeModel& tree, ResourceNodeId smallIcons, const CurrentIcon& icon) {
  const ResourceNode* small = tree.Node(smallIcons);
  // Only big-icon tables have twins. The child at `item - 1` of the small-icons node is the twin,
  // after checking that item is between 1 and the child count.
  if (!icon.table.bigIcons() || small == nullptr || icon.item < 1 || icon.item > small->children.size()) return kNoNode;
  return small->children[icon.item - 1];
}

}  // namespace korvan
