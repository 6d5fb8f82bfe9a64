// The capture's reply-field parsers on raw lines: ParseFsfrHeader, ParseUnsigned32 (against a
// reference in 64 bits) and CmeCode.
#include "capture/capture_session.h"
#include "fuzz_support.h"

using namespace snapvale;
using korvan::fuzz::AsText;
using korvan::fuzz::Copy;

namespace {

// Reference for ParseUnsigned32: it skips leading spaces and tabs, takes one optional sign and
// needs at least one digit, and wraps modulo 2^32 instead of failing on overlong numbers. A minus
// gives the two's complement, so "-1" yields 4294967295.
bool ReferenceUnsigned32(std::string_view s, std::uint32_t& value) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  const std::size_t start = i;
  std::uint64_t v = 0;
  // v stays below 2^32 after each step, so v * 10 + 9 fits easily in 64 bits; "4294967296" wraps
  // to 0.
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) v = (v * 10 + static_cast<unsigned>(s[i] - '0')) % (1ULL << 32);
  if (i == start) return false;
  value = static_cast<std::uint32_t>(negative ? ((1ULL << 32) - v) % (1ULL << 32) : v);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> copy = Copy({data, size});
  const std::string_view line = AsText(copy);

  const FsfrHeader h = ParseFsfrHeader(line);
  // Unbalanced quotes must report no size, no CRC and no name.
  if (!h.quotesOk) FUZZ_CHECK(!h.hasSize && !h.hasCrc && h.name.empty());
  FUZZ_CHECK(h.name.size() <= line.size());
  if (h.hasSize) FUZZ_CHECK(h.size >= -(1LL << 62) && h.size <= (1LL << 62));

  // Both outputs start at 7, so on a failed parse ParseUnsigned32 must leave its output untouched
  // just as the reference does.
  std::uint32_t got = 7, want = 7;
  const bool ok = ParseUnsigned32(line, got);
  FUZZ_CHECK(ok == ReferenceUnsigned32(line, want));
  FUZZ_CHECK(got == want);

  const long long code = CmeCode(line);
  FUZZ_CHECK(code >= -(1LL << 62) && code <= (1LL << 62));
  return 0;
}
