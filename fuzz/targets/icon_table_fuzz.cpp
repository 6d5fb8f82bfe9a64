// Icon tables reached from an `iconstable` line: an entry set up (record, pixels, geometry), its
// title rule, the move of every icon, an apply into a moved block and the restore. Input: see
// described_input.h; the choice byte picks the item (1 + low 4 bits) and the new geometry.
// Nothing past the used end gets into what is read; a set-up entry's record and pixels start
// inside the used bytes and its picture has the record's size; every depth of the list has a
// code byte; moving the icons changes only their left and top fields; an apply that fails
// changes no byte; an applied entry reads back with the geometry written, and its restore gives
// back the image as it was (when the record's fields do not overlap and the image holds no moved
// block of its own).
#include <algorithm>
#include <string>
#include <vector>

#include "described_input.h"
#include "editors/icon_table.h"
#include "fuzz_support.h"

using namespace korvan;
using namespace korvan::fuzz;

namespace {

constexpr std::uint64_t kMaxDecodedPixels = 1u << 16;

struct Reading {
  IconSetupError error = IconSetupError::None;
  IconGeometry initial;
  std::uint64_t dataOffset = 0;
  int depth = 0;
  Bitmap picture;
  bool transparent = false;
  bool operator==(const Reading&) const = default;
};

Reading Read(const FirmwareImage& image, const std::string& line, std::uint32_t item) {
  const IconSetup s = SetupIconEntry(image, line, item, "Icon");
  Reading r{s.error, s.icon.initial, s.icon.dataOffset, s.icon.depth, s.picture, s.transparentSeen};
  if (s.error != IconSetupError::None) return r;
  const IconsTableLine& t = s.icon.table;
  FUZZ_CHECK(s.icon.record == t.RecordOf(item) && image.InsideUsed(s.icon.record + t.ofsPtr, 4));
  FUZZ_CHECK(s.icon.dataOffset < image.usedEnd());
  FUZZ_CHECK(Consistent(s.picture));
  if (!s.picture.empty()) FUZZ_CHECK(s.picture.width == s.icon.initial.width && s.picture.height == s.icon.initial.height);
  return r;
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> Fields(const IconsTableLine& t) {
  return {{t.ofsLeft, 2}, {t.ofsTop, 2}, {t.ofsWidth, 2}, {t.ofsHeight, 2}, {t.ofsSize, 2}, {t.ofsBpp, 1}, {t.ofsPtr, 4}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  const DescribedInput d = DescribedInput::Read(in);
  const std::string line = d.Line("<iconstable");
  const std::uint32_t item = 1 + (d.choice & 15);

  const IconsTableLine table = ReadIconsTable(line);
  for (const IconDepth& depth : table.depths) FUZZ_CHECK(table.CodeOf(depth.bits).has_value());
  if (const auto title = IconTitleFor(table.lang, item)) FUZZ_CHECK(title->string >= 0 && title->prefix >= 0);

  FirmwareImage image, other;
  d.Build(image, 0);
  d.Build(other, 0xA5);
  // A picture as large as the limits allow decodes for seconds from a few bytes; the picture
  // codecs' own targets cover those, this one the table.
  if (const auto record = ReadIconRecord(image, table, table.RecordOf(item));
      record && std::uint64_t{record->geometry.width} * record->geometry.height > kMaxDecodedPixels)
    return 0;
  const Reading reading = Read(image, line, item);
  FUZZ_CHECK(Read(other, line, item) == reading);

  // Every icon moved: only the left and top fields of records inside change.
  {
    const std::vector<std::uint8_t> before = UsedCopy(other);
    const std::uint64_t moved = PositionAllIcons(other, table, 3, 5);
    FUZZ_CHECK(moved <= table.count && other.usedEnd() == before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
      if (before[i] == other.bytes()[i]) continue;
      bool field = false;
      // Records past the used bytes cannot have changed; with no record length all are the first.
      const std::uint64_t records = std::min<std::uint64_t>(table.count, table.reclen ? before.size() / table.reclen + 1 : 1);
      for (std::uint64_t k = 0; k < records && !field; ++k) {
        const std::uint64_t record = table.ofs + table.reclen * k;
        for (std::uint64_t f : {table.ofsLeft, table.ofsTop}) field = field || (i >= record + f && i < record + f + 2);
      }
      FUZZ_CHECK(field);
    }
  }
  if (reading.error != IconSetupError::None) return 0;

  IconSetup s = SetupIconEntry(image, line, item, "Icon");
  const std::vector<std::uint8_t> before = UsedCopy(image);
  const bool ownBlock = HoldsMovedBlockMagic(image);
  static constexpr int kDepths[4] = {8, 16, 18, 24};
  IconApplyInput apply;
  apply.left = d.choice;
  apply.top = 7;
  apply.width = 1 + (d.choice >> 4);
  apply.height = 1 + (d.choice & 7);
  apply.depth = kDepths[(d.choice >> 2) & 3];
  apply.pictureChanged = true;
  Bitmap picture(apply.width, apply.height, 0x336699);
  picture.SetPixel(0, 0, 0xFFFFFF);
  const IconApplyResult r = ApplyIcon(image, s.icon, IconPreview(picture, apply.width, apply.height, false, 100), apply);
  if (!r.status.ok) {
    FUZZ_CHECK(UsedCopy(image) == before && image.usedEnd() == before.size());
    return 0;
  }
  FUZZ_CHECK(r.movedBlock && !r.positionOnly);
  if (!SpansApart(Fields(table)) || ownBlock) return 0;
  const auto record = ReadIconRecord(image, table, s.icon.record);
  FUZZ_CHECK(record && record->geometry.width == apply.width && record->geometry.height == apply.height &&
             record->geometry.left == apply.left && record->pixels == s.icon.dataOffset);
  const auto trailer = ReadIconTrailer(image, record->pixels);
  FUZZ_CHECK(trailer && trailer->initial == reading.initial);
  FUZZ_CHECK(RestoreIcon(image, table, s.icon.record).ok);
  FUZZ_CHECK(image.usedEnd() == before.size() && UsedCopy(image) == before);
  return 0;
}
