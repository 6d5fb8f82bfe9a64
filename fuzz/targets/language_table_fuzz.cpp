// Language tables reached from `langtable` and `langlist` lines: one language of the first table
// listed as the string page lists it, the first string list, then a string of the main table
// replaced in a moved block and in place. Input: see described_input.h; the choice byte picks
// the language (low 2 bits) and the string.
// Nothing past the used end gets into a listing; every row's entry lies inside the used bytes
// and its text is the string that entry points at; no listing holds more rows than entries fit
// into the used bytes; a replaced string reads back as written, and freeing its moved block gives
// back the image as it was (when the image holds no moved block of its own).
#include <algorithm>
#include <string>
#include <vector>

#include "described_input.h"
#include "editors/language_table.h"
#include "firmware/moved_blocks.h"
#include "fuzz_support.h"

using namespace korvan;
using namespace korvan::fuzz;

namespace {

std::vector<std::string> Texts(const StringListing& l) {
  std::vector<std::string> out = {l.reachable ? "reachable" : "unreachable"};
  for (const StringEntry& e : l.rows) out.push_back(std::to_string(e.entry) + "=" + e.text);
  return out;
}

void CheckRows(const FirmwareImage& image, const StringListing& l, const PhoneTextMode& mode, std::uint64_t passes,
               std::uint32_t entryLength) {
  FUZZ_CHECK(l.rows.size() <= passes * (image.usedEnd() / entryLength + 1));
  for (const StringEntry& e : l.rows) {
    FUZZ_CHECK(image.InsideUsed(e.entry, 4) && StringOffsetAt(image, e.entry).has_value());
    FUZZ_CHECK(PhoneTextToAnsi(mode, StoredBytesAt(image, e.entry), false) == e.text);
  }
}

std::vector<std::string> Read(const FirmwareImage& image, const DescribedInput& d, std::int64_t language) {
  std::vector<std::string> out;
  const std::string tableLine = d.Line("<langtable");
  if (!tableLine.empty()) {
    const LanguageTable t = ReadLanguageTable(tableLine);
    FUZZ_CHECK(t.recordLength > 0 && t.entryLength > 0);
    const PhoneTextMode mode{image.modeC100(), t.forceUtf, t.oldVariant};
    const StringListing l = ListLanguageStrings(image, t, language, mode);
    CheckRows(image, l, mode, 2, t.entryLength);
    out = Texts(l);
  }
  const std::string listLine = d.Line("<langlist");
  if (!listLine.empty()) {
    const LangList list = ReadLangList(listLine);
    FUZZ_CHECK(list.recordLength > 0);
    const PhoneTextMode mode{image.modeC100(), false, false};
    const StringListing l = ListLangList(image, list, mode);
    CheckRows(image, l, mode, 1, list.recordLength);
    for (std::string& t : Texts(l)) out.push_back(std::move(t));
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  const DescribedInput d = DescribedInput::Read(in);
  const std::int64_t language = d.choice & 3;

  FirmwareImage image, other;
  d.Build(image, 0);
  d.Build(other, 0xA5);
  FUZZ_CHECK(Read(other, d, language) == Read(image, d, language));

  // The main table as the tree build takes it: the last main `langtable`.
  LangStringContext ctx;
  for (const std::string& l : d.lines) {
    if (!HasTag(l, "<langtable")) continue;
    const LanguageTable t = ReadLanguageTable(l);
    if (t.main) ctx.main = {t.ofs, t.recordLength, t.entryLength, t.forceUtf};
  }
  ctx.mode = {image.modeC100(), ctx.main.forceUtf, false};
  const std::int64_t index = d.choice >> 2;
  const auto entry = LangStringEntry(image, ctx.main, language, index);
  FUZZ_CHECK(LangStringEntry(other, ctx.main, language, index) == entry);
  if (!entry) {
    FUZZ_CHECK(GetLangString(image, ctx, language, index, false).empty());
    return 0;
  }
  FUZZ_CHECK(image.InsideUsed(*entry, 4));
  const std::vector<std::uint8_t> before = UsedCopy(image);
  const bool ownBlock = HoldsMovedBlockMagic(image);

  const std::string text = "New text " + std::to_string(index);
  if (!SetLangString(image, ctx, language, index, text, false, false, false, nullptr)) {
    FUZZ_CHECK(UsedCopy(image) == before);
    return 0;
  }
  // The entry written may be the language record itself, which then leads elsewhere.
  const std::uint64_t record = ctx.main.pointerTable + static_cast<std::uint64_t>(language) * ctx.main.recordLength;
  if (!SpansApart({{*entry, 4}, {record, 4}})) return 0;
  FUZZ_CHECK(GetLangString(image, ctx, language, index, false) == text);
  const auto moved = StringOffsetAt(image, *entry);
  FUZZ_CHECK(moved && MovedBlockOfData(image, *moved).has_value());
  if (!ownBlock) {
    FUZZ_CHECK(FreeMovedBlock(image, *moved, SlotKind::DeviceAddress).has_value());
    FUZZ_CHECK(image.usedEnd() == before.size() && UsedCopy(image) == before);
  }

  // In place: a text that fits the room of the string is written over it (unless the string's
  // bytes hold the entry or the language record that lead to it, or it lies in a moved block of
  // the image's own, which the write gives back to where the block's header says it was).
  const std::string shorter = "ab";
  const auto at = StringOffsetAt(image, *entry);
  FUZZ_CHECK(at.has_value());
  const std::uint64_t span = std::max<std::uint64_t>(StringRoomAt(image, *at), shorter.size() + 1);
  const bool leadsHere = !SpansApart({{*at, span}, {*entry, 4}}) || !SpansApart({{*at, span}, {record, 4}});
  if (SetLangString(image, ctx, language, index, shorter, false, true, true, nullptr) && !leadsHere && !ownBlock)
    FUZZ_CHECK(GetLangString(image, ctx, language, index, false) == shorter);
  return 0;
}
