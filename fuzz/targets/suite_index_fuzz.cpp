// The phone's Java suite index: ParseSuiteIndex in both layouts (+0 bit 0: the x640 layout of
// fixed records), then the bytes. What is read is bounded by the read limit, and writing the
// records and reading them back gives the same records again (names and titles cut to their
// fields once, and no further).
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "phonelink/phone_names.h"

using namespace korvan;
using namespace korvan::fuzz;

namespace {

bool SameRecords(const std::vector<SuiteRecord>& a, const std::vector<SuiteRecord>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].name != b[i].name || a[i].title != b[i].title) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  const bool x640 = (in.U8() & 1) != 0;
  const std::vector<std::uint8_t> body = Copy(in.Rest());
  const std::string_view bytes = AsText(body);

  const std::vector<SuiteRecord> first = ParseSuiteIndex(bytes, x640);
  const std::size_t readable = std::min(bytes.size(), kSuiteIndexReadLimit);
  FUZZ_CHECK(first.size() <= (x640 ? readable / 384 : readable / 2));
  for (const SuiteRecord& r : first) {
    FUZZ_CHECK(r.name.size() <= (x640 ? 256 : 0xFFFF));
    if (!x640) FUZZ_CHECK(r.title.empty());
  }

  const std::string written = WriteSuiteIndex(first, x640);
  if (written.size() > kSuiteIndexReadLimit) return 0;
  const std::vector<SuiteRecord> second = ParseSuiteIndex(written, x640);
  FUZZ_CHECK(second.size() == first.size());
  const std::string again = WriteSuiteIndex(second, x640);
  FUZZ_CHECK(again == written);
  FUZZ_CHECK(SameRecords(ParseSuiteIndex(again, x640), second));
  return 0;
}
