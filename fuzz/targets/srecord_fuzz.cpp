// S-record reading: ParseSRecordLine on every line, the one-pass reader into a fixed buffer and
// into a buffer that grows on demand (both must keep the same records and bytes), and the
// writer's text read back. Header: +0 buffer cap (15 bits; bit 15 see below), +2 base address
// of the round trip (32-bit), then the text (also the bytes of the round trip).
#include <algorithm>
#include <cctype>
#include <string>

#include "firmware/srecord.h"
#include "fuzz_support.h"
#include "platform/text.h"

using namespace korvan;
using namespace korvan::fuzz;

namespace {

void CheckLine(std::string_view line) {
  const SRecordLine r = ParseSRecordLine(line);
  if (r.kind != SRecordLineKind::Data) return;
  FUZZ_CHECK(r.dataLength + 5 == r.count && r.dataLength <= 250);
  // A good record is exactly what the writer makes of its address and data (digits upper case).
  std::string upper(TrimEnd(line, TrimSet::Whitespace));
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string again = FormatSRecordLine(r.address, std::span(r.data.data(), r.dataLength));
  if (r.checksumOk) FUZZ_CHECK(again == upper);
  const SRecordLine back = ParseSRecordLine(again);
  FUZZ_CHECK(back.kind == SRecordLineKind::Data && back.checksumOk && back.address == r.address &&
             back.dataLength == r.dataLength && back.data == r.data);
}

bool SameCounts(const SRecordStats& a, const SRecordStats& b) {
  return a.lines == b.lines && a.dataRecords == b.dataRecords && a.storedRecords == b.storedRecords &&
         a.skippedRecords == b.skippedRecords && a.otherDataRecords == b.otherDataRecords &&
         a.malformedLines == b.malformedLines && a.checksumErrors == b.checksumErrors && a.hasBase == b.hasBase &&
         a.base == b.base && a.end == b.end && a.firstOutsideLine == b.firstOutsideLine &&
         a.endRecordLast == b.endRecordLast;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  const std::uint16_t capField = in.U16();
  const std::uint16_t cap = capField & 0x7FFF;
  // Low address bits beyond 4 KiB only cost buffer size; bit 15 of the cap field keeps them.
  const std::uint32_t rawBase = in.U32();
  const std::uint32_t base = (capField & 0x8000) ? rawBase : (rawBase & 0xFFF00FFFu);
  const std::vector<std::uint8_t> body = Copy(in.Rest());
  // The program reads text it holds in a string, whose data is never null even when empty.
  const std::string held(AsText(body));
  const std::string_view text = held;

  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t lf = text.find('\n', at);
    CheckLine(text.substr(at, lf == std::string_view::npos ? std::string_view::npos : lf - at));
    if (lf == std::string_view::npos) break;
    at = lf + 1;
  }

  // A fixed buffer of `cap` bytes, and one that starts empty and grows to at most `cap`.
  std::vector<std::uint8_t> fixed(cap);
  const SRecordStats a = ReadSRecordText(text, fixed);
  FUZZ_CHECK(a.storedRecords + a.skippedRecords == a.dataRecords && a.end <= cap);
  (void)SRecordWarningText(a);
  FUZZ_CHECK((a.clean() && a.complete()) == SRecordWarningText(a).empty());

  std::vector<std::uint8_t> grown;
  const SRecordStats b = ReadSRecordText(text, grown, [&](std::uint64_t needed, std::uint64_t keep) {
    FUZZ_CHECK(keep <= grown.size() && needed > grown.size());
    if (needed > cap) return std::span<std::uint8_t>();
    grown.resize(static_cast<std::size_t>(needed));
    return std::span<std::uint8_t>(grown);
  });
  FUZZ_CHECK(SameCounts(a, b));
  FUZZ_CHECK(std::equal(grown.begin(), grown.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(b.end, grown.size())),
                        fixed.begin()));

  // The writer's text reads back to the same bytes.
  std::string written;
  if (!FormatSRecordText(body, base, written).ok) {
    FUZZ_CHECK(!body.empty() && std::uint64_t{base} + body.size() - 1 > 0xFFFFFFFFull);
    return 0;
  }
  std::vector<std::uint8_t> image(body.size() + (base & ~kSRecordBaseMask));
  const SRecordStats again = ReadSRecordText(written, image);
  FUZZ_CHECK(again.clean() && again.complete());
  if (body.empty()) {
    FUZZ_CHECK(!again.hasBase && again.dataRecords == 0);
    return 0;
  }
  const std::uint64_t start = base - again.base;
  FUZZ_CHECK(again.hasBase && again.base == (base & kSRecordBaseMask) && again.end == start + body.size());
  FUZZ_CHECK(again.storedRecords == (body.size() + kSRecordDataPerLine - 1) / kSRecordDataPerLine);
  FUZZ_CHECK(std::equal(body.begin(), body.end(), image.begin() + static_cast<std::ptrdiff_t>(start)));
  return 0;
}
