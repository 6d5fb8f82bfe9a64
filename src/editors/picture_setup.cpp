/*
 * Turns one picture line of the description, plus its table line where it has one, into the
 * CurrentImage state that the image page renders and edits. SetupImgPicture reads the declared
 * offset or a table record, settles the format and depth, checks the "09" guess against the data,
 * expands the frame lists and sizes the per-frame slot cache. SetupImgTableEntry handles a line
 * whose `ofs` is an array of u32 pointers. Failures come back in PictureSetup.error, with the
 * state only partly filled.
 */
#include "editors/picture_setup.h"

#include <algorithm>
#include <cmath>

#include "core/markup.h"
#include "editors/resource_text.h"
#include "firmware/moved_blocks.h"

namespace korvan {

namespace {

// Negative results clamp to 0.
int NumberInt(std::string_view line, std::string_view name) {
  const std::int32_t v = ParseNumber(GetTagAttr(line, name));
  return v < 0 ? 0 : v;
}

int DecimalAttr(std::string_view line, std::string_view name) {
  return static_cast<int>(DecimalValue(GetTagAttr(line, name)));
}

// A table depth that is a plain number (not a format name such as "09", "MF04" or "030B").
bool IsDepthNumber(std::string_view text) {
  // "09" is all digits but names the palette format, so it is excluded explicitly.
  if (text.empty() || text == "09") return false;
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The data a pointer slot leads to, as an image offset; nullopt when the slot or the address
// is unusable.
std::optional<std::uint64_t> PointedData(const FirmwareImage& image, std::uint64_t slot) {
  // Checking InsideUsed first is what lets the optional read below be dereferenced directly.
  if (!image.InsideUsed(slot, 4)) return std::nullopt;
  return image.PointerToOffset(*image.ImageReadU32(slot));
}

int ClampFrame(int frame, int frameCount) {
  if (frame < 0) return 0;
  if (frameCount <= 0) return 0;
  return std::min(frame, frameCount - 1);
}

// Reads the record of a table: fields, pointer and size. False when the record is outside.
bool ReadRecord(const FirmwareImage& image, CurrentImage& p, const PictureTableGeometry& t, std::uint64_t record) {
  // The field offsets are stored even when a read fails, so the state shows where the record was
  // looked for.
  p.widthField = record + t.ofsWidth;
  p.heightField = record + t.ofsHeight;
  p.ptrSlot = record + t.ofsPtr;
  const auto w = image.InsideUsed(p.widthField, 2) ? image.ImageReadU16(p.widthField) : std::nullopt;
  const auto h = image.InsideUsed(p.heightField, 2) ? image.ImageReadU16(p.heightField) : std::nullopt;
  const auto data = PointedData(image, p.ptrSlot);
  if (!w || !h || !data) return false;
  p.width = *w;
  p.height = *h;
  p.dataOffset = p.origDataOffset = *data;
  return true;
}

PictureTableGeometry TableGeometry(std::string_view tableLine) {
  PictureTableGeometry t;
  t.ofs = GetTagNumber(tableLine, "ofs");
  t.reclen = GetTagNumber(tableLine, "reclen");
  t.ofsWidth = GetTagNumber(tableLine, "ofswidth");
  t.ofsHeight = GetTagNumber(tableLine, "ofsheight");
  t.ofsPtr = GetTagNumber(tableLine, "ofsptr");
  return t;
}

PatchNotice CheckPatch(const FirmwareImage& image, std::string_view line) {
  PatchNotice n;
  const std::uint64_t patchOfs = GetTagNumber(line, "patchofs");
  const std::vector<std::uint8_t> data = HexToBytes(GetTagAttr(line, "patchdata"));
  const std::string title = GetTagAttr(line, "patchtitle");
  if (patchOfs != 0 && !data.empty()) {
    const auto have = image.View(patchOfs, data.size());
    // The patch counts as present only when every byte at patchofs, inside the used area, matches
    // patchdata.
    const bool same = have && image.InsideUsed(patchOfs, data.size()) && std::equal(data.begin(), data.end(), have->begin());
    if (!same) n = {PatchNoticeKind::Mismatch, title};
  } else if (patchOfs == 0 && data.empty() && !title.empty()) {
    n = {PatchNoticeKind::NeedsPatch, title};
  }
  return n;
}

}  // namespace

bool DataInMovedBlock(const FirmwareImage& image, std::uint64_t offset) {
  // Offsets below 16 leave no room for the 16-byte lead, so they count as not moved.
  return offset >= 16 && image.ImageMatchAt(offset - 16, "MBLK");
}

std::uint64_t ImageFrameSize(const CurrentImage& p) {
  // "09" pictures keep the frame size already held in the state instead of one computed from the
  // dimensions.
  if (p.format == PictureFormat::Pal09) return p.frameSize;
  if (p.width <= 0 || p.height <= 0) return 0;
  const std::uint64_t w = static_cast<std::uint64_t>(p.width), h = static_cast<std::uint64_t>(p.height);
  if (p.bpp <= 0) return 0;
  // 1-bit pictures are stored in pages of 8 rows: a last part page still takes whole bytes.
  if (p.bpp == 1) return w * ((h + 7) / 8);
  // 18-bit pixels take 24 bits. Example: 10x10 at 18 bpp gives 300 bytes; at 1 bpp it gives 10 x 2
  // = 20.
  const std::uint64_t b = p.bpp == 18 ? 24 : static_cast<std::uint64_t>(p.bpp);
  return w * h * b / 8;
}

std::vector<std::uint64_t> ExpandFrames(std::string_view text, std::uint64_t base, std::uint64_t frameSize) {
  std::vector<std::uint64_t> out;
  std::size_t pos = 0;
  // Items are comma-separated, each "offset" or "offset:count", and the frame cap stops both
  // loops. pos may equal the size, so a trailing empty item is looked at and skipped. Example:
  // "0x100:3" with frameSize 0x40 gives base+0x100, base+0x140 and base+0x180.
  while (pos <= text.size() && out.size() < kMaxPictureFrames) {
    std::size_t comma = text.find(',', pos);
    if (comma == std::string_view::npos) comma = text.size();
    const std::string_view item = text.substr(pos, comma - pos);
    if (!item.empty()) {
      const std::size_t colon = item.find(':');
      // The offset is cut to 32 bits before base is added.
      const std::uint64_t ofs = static_cast<std::uint32_t>(ParseNumber(item.substr(0, colon)));
      std::int64_t n = 1;
      // A count of zero or less adds no frames for the item.
      if (colon != std::string_view::npos) n = DecimalValue(item.substr(colon + 1));
      for (std::int64_t k = 1; k <= n && out.size() < kMaxPictureFrames; ++k)
        out.push_back(base + ofs + static_cast<std::uint64_t>(k - 1) * frameSize);
    }
    pos = comma + 1;
  }
  return out;
}

int DeriveTableDepth(const FirmwareImage& image, std::uint64_t dataOffset, std::uint64_t nextSlot, int width,
                     int height) {
  // Derives bits per pixel from the distance to the next record's picture; 0 means no depth could
  // be derived.
  if (width <= 0 || height <= 0) return 0;
  const auto nextData = PointedData(image, nextSlot);
  if (!nextData) return 0;
  // Each picture counts where it lay before it was moved.
  const std::uint64_t self = EarlierDataOffset(image, dataOffset).value_or(dataOffset);
  const std::uint64_t next = EarlierDataOffset(image, *nextData).value_or(*nextData);
  // The next picture must lie after this one, else no depth is derived.
  if (self >= next) return 0;
  // Example: 2400 bytes to the next picture for a 30x40 picture gives 16 bits; results above 64
  // are capped at 64.
  const double bits = static_cast<double>(next - self) * 8.0 / width / height;
  const double rounded = std::nearbyint(bits);
  return rounded > 64 ? 64 : static_cast<int>(rounded);
}

RestoreButtonState RestoreButtonFor(const FirmwareImage& image, const CurrentImage& p) {
  RestoreButtonState s;
  // Table entries and run-length pictures show the restore caption, which is enabled only when
  // their data sits in a moved block.
  if (p.isTableEntry || RunLengthFormat(p.format)) {
    s.restoreCaption = true;
    s.enabled = DataInMovedBlock(image, p.dataOffset);
  }
  return s;
}

PictureSetup SetupImgPicture(const PictureSetupInput& in) {
  PictureSetup out;
  const FirmwareImage& image = *in.image;
  const DescriptionLines& lines = *in.lines;
  if (in.line >= lines.size()) {
    out.error = PictureSetupError::NoLine;
    return out;
  }
  const std::string& line = lines[in.line];
  CurrentImage& p = out.picture;
  p.isTableEntry = false;
  p.ptrSlot = 0;

  const std::string indexText = GetTagAttr(line, "index");
  const std::string indexesText = GetTagAttr(line, "indexes");
  std::string tableLine;
  std::string tableBpp;
  if (!indexText.empty() || !indexesText.empty()) {
    // Item 0, an item past the end and the picture's own line cannot be its table.
    if (in.item == 0 || in.item >= lines.size() || in.item == in.line) {
      out.error = PictureSetupError::NoTable;
      return out;
    }
    tableLine = lines[in.item];
    tableBpp = GetTagAttr(tableLine, "bpp");
  }
  PictureTableGeometry table = tableLine.empty() ? PictureTableGeometry{} : TableGeometry(tableLine);

  if (!indexText.empty()) {
    // The index is cut to 32 bits, and the record lies at ofs + index x reclen.
    const std::uint64_t index = static_cast<std::uint32_t>(ParseNumber(indexText));
    if (tableBpp == "09") p.format = PictureFormat::Pal09;
    p.isTableEntry = true;
    if (!ReadRecord(image, p, table, table.ofs + index * table.reclen)) {
      out.error = PictureSetupError::OutsideImage;
      return out;
    }
  } else {
    const std::string ofs = GetTagAttr(line, "ofs");
    // `ofs` wins over `offset` when both are present.
    p.dataOffset = static_cast<std::uint32_t>(ParseNumber(ofs.empty() ? GetTagAttr(line, "offset") : ofs));
    p.origDataOffset = p.dataOffset;
    p.width = NumberInt(line, "width");
    p.height = NumberInt(line, "height");
  }

  p.declWidth = p.width;
  p.declHeight = p.height;
  p.frameCount = NumberInt(line, "count");
  p.bpp = DecimalAttr(line, "bpp");
  // A numeric table depth overrides the line's own bpp for single entries.
  if (p.isTableEntry && IsDepthNumber(tableBpp)) p.bpp = static_cast<int>(DecimalValue(tableBpp));
  p.declBpp = p.bpp;
  p.title = in.caption;
  // A frame to reselect carries over from the caller; it is clamped once the frame count is known.
  p.currentFrame = in.reselectFrame >= 0 ? in.reselectFrame : 0;
  p.invclock = DecimalAttr(line, "invclock");
  p.hasFrameTable = false;
  p.frameTable.clear();
  p.align = static_cast<std::uint32_t>(ParseNumber(GetTagAttr(line, "align")));
  const std::string type = GetTagAttr(line, "type");
  p.swap = GetTagAttr(line, "swap") == "1";
  p.areafrom = static_cast<std::uint32_t>(ParseNumber(GetTagAttr(line, "areafrom")));
  // The run-length formats outrank "09"; the data tells MF04 and "030B" apart when it is read.
  if (type == "030B" || tableBpp == "030B")
    p.format = PictureFormat::Rle030B;
  else if (type == "MF04" || tableBpp == "MF04")
    p.format = PictureFormat::MF04;
  else if (type == "09" || tableBpp == "09")
    p.format = PictureFormat::Pal09;
  else
    p.format = PictureFormat::Raw;

  if (!indexesText.empty()) {
    p.indexTable = table;
    // "09" tables keep the line's bpp, and run-length formats ignore a numeric depth.
    if (tableBpp != "09") {
      const std::int32_t depth = ParseNumber(tableBpp);
      if (depth > 0 && !RunLengthFormat(p.format)) p.bpp = depth;
    }
    p.isTableEntry = true;
    p.hasIndexes = true;
    std::size_t pos = 0;
    // Pieces parse like frame items: empty ones are skipped, and the list stops at
    // kMaxPictureFrames.
    while (pos <= indexesText.size() && p.indexList.size() < kMaxPictureFrames) {
      std::size_t comma = indexesText.find(',', pos);
      if (comma == std::string::npos) comma = indexesText.size();
      const std::string_view piece = std::string_view(indexesText).substr(pos, comma - pos);
      if (!piece.empty()) p.indexList.push_back(static_cast<std::uint32_t>(ParseNumber(piece)));
      pos = comma + 1;
    }
    // With indexes, the frame count is the number of listed indexes, whatever `count` said.
    p.frameCount = static_cast<int>(p.indexList.size());
    p.currentFrame = ClampFrame(p.currentFrame, p.frameCount);
    // An empty list, or an unreadable record for the current frame, fails the whole setup.
    if (p.indexList.empty() ||
        !ReadRecord(image, p, table, table.ofs + std::uint64_t{p.indexList[p.currentFrame]} * table.reclen)) {
      out.error = PictureSetupError::OutsideImage;
      return out;
    }
  }

  // "09" check: data that does not start with 9 is raw 16-bit, or in a table as deep as the
  // distance to the next record's picture says.
  if (p.format == PictureFormat::Pal09 && image.ImageReadU8(p.dataOffset).value_or(9) != 9 &&
      p.dataOffset < image.usedEnd()) {
    // An unreadable byte reads as 9, so data the image cannot supply keeps the "09" format.
    p.format = PictureFormat::Raw;
    p.bpp = 16;
    if (p.isTableEntry) {
      // The next record's pointer slot lies one reclen on from this one.
      const std::uint64_t reclen = p.hasIndexes ? p.indexTable.reclen : table.reclen;
      const int derived = DeriveTableDepth(image, p.dataOffset, p.ptrSlot + reclen, p.width, p.height);
      if (derived > 0) p.bpp = derived;
    }
    p.declBpp = p.bpp;
  }

  const std::string mono = GetTagAttr(line, "mono");
  const std::size_t x = mono.find('x');
  // "mono" is "WxH" in decimal; without an x, both values stay unchanged.
  if (!mono.empty() && x != std::string::npos) {
    p.monoWidth = static_cast<int>(DecimalValue(std::string_view(mono).substr(0, x)));
    p.monoHeight = static_cast<int>(DecimalValue(std::string_view(mono).substr(x + 1)));
  }
  // This is checked after the table reads because they can change dataOffset.
  if (p.dataOffset >= image.usedEnd()) {
    out.error = PictureSetupError::OutsideImage;
    return out;
  }

  // The frame size must be known before the frame list is expanded, since each listed count steps
  // by it.
  p.frameSize = ImageFrameSize(p);
  const std::string frames = GetTagAttr(line, "frames");
  if (!frames.empty()) {
    p.hasFrameTable = true;
    p.frameTable = ExpandFrames(frames, p.dataOffset, p.frameSize);
    p.frameCount = static_cast<int>(p.frameTable.size());
  }
  if (!p.hasIndexes) p.currentFrame = ClampFrame(p.currentFrame, p.frameCount);
  // One cache entry per frame, at least one, all 0, so ResolveCurrentFrame searches each frame's
  // slot once.
  p.slotCache.assign(static_cast<std::size_t>(std::max(p.frameCount, 1)), 0);
  p.selected = true;
  // Patch checking is skipped when the caller asks, which leaves the notice at its default.
  if (!in.skipPatchWarnings) out.patch = CheckPatch(image, line);
  return out;
}

std::string PictureSetupErrorText(PictureSetupError error) {
  switch (error) {
    case PictureSetupError::OutsideImage: return "The picture lies outside the image.";
    case PictureSetupError::NoTable:
    case PictureSetupError::NoLine: return "The picture's table is missing from the description.";
    case PictureSetupError::None:
    case PictureSetupError::NoItem: break;
  }
  return {};
}

PictureSetup SetupImgTableEntry(const PictureSetupInput& in) {
  PictureSetup out;
  const FirmwareImage& image = *in.image;
  if (in.line >= in.lines->size()) {
    out.error = PictureSetupError::NoLine;
    return out;
  }
  const std::string& line = (*in.lines)[in.line];
  CurrentImage& p = out.picture;
  if (in.item == 0) {
    out.error = PictureSetupError::NoItem;
    return out;
  }
  // Item numbers are 1-based: item 1 reads the u32 at ofs, and item 2 the one at ofs + 4.
  const std::uint64_t slot = GetTagNumber(line, "ofs") + 4ull * (in.item - 1);
  // The slot's value is taken as an image offset as it stands, without PointerToOffset. A slot
  // outside the used area is itself used as the data offset, and the used-end check below then
  // decides.
  p.dataOffset = image.InsideUsed(slot, 4) ? *image.ImageReadU32(slot) : slot;
  if (p.dataOffset >= image.usedEnd()) {
    out.error = PictureSetupError::OutsideImage;
    return out;
  }
  p.width = p.declWidth = NumberInt(line, "width");
  p.height = p.declHeight = NumberInt(line, "height");
  p.frameCount = 0;
  p.bpp = p.declBpp = DecimalAttr(line, "bpp");
  p.title = in.caption;
  p.currentFrame = 0;
  p.frameSize = ImageFrameSize(p);
  p.slotCache.assign(1, 0);
  p.selected = true;
  return out;
}

}  // namespace korvan
