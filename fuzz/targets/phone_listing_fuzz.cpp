// The phone's folder listings: AddListingEntries over the reply lines of "+FSDI:" / "+FSDL:".
// Header: +0 flags (bit 0 the file tag, bit 1 file entries, bit 2 folder marks), then the reply
// text, split into lines at LF. Every name taken must be a plain name (no separator, no control
// character, not "." or ".."), sizes are -1 for folders and for files a byte count or
// kUnknownSize (never another negative), entries already listed stay in front, and no line gives
// more than one entry.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "phonelink/file_man.h"

using namespace korvan;
using namespace korvan::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  const std::uint8_t flags = in.U8();
  const std::string_view tag = (flags & 1) ? "+FSDL:" : "+FSDI:";
  const bool files = (flags & 2) != 0;
  const bool marks = (flags & 4) != 0;
  const std::vector<std::uint8_t> body = Copy(in.Rest());
  const std::string_view text = AsText(body);

  std::vector<std::string> lines;
  std::size_t tagged = 0;
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t lf = text.find('\n', at);
    lines.emplace_back(text.substr(at, lf == std::string_view::npos ? std::string_view::npos : lf - at));
    if (lines.back().find(tag) != std::string::npos) ++tagged;
    if (lf == std::string_view::npos) break;
    at = lf + 1;
  }

  PhoneListing listing = {{"kept", 7}};
  AddListingEntries(lines, tag, files, marks, listing);
  FUZZ_CHECK(listing.size() <= 1 + tagged);
  FUZZ_CHECK(listing[0].name == "kept" && listing[0].size == 7);
  for (std::size_t i = 1; i < listing.size(); ++i) {
    const PhoneListingEntry& e = listing[i];
    FUZZ_CHECK(!e.name.empty() && e.name != "." && e.name != "..");
    for (char c : e.name) FUZZ_CHECK(c != '/' && c != '\\' && static_cast<unsigned char>(c) >= 0x20);
    if (!files) FUZZ_CHECK(e.size == -1);
    else if (!marks) FUZZ_CHECK(e.size >= 0 || e.size == kUnknownSize);
    else FUZZ_CHECK(e.size >= -1 || e.size == kUnknownSize);
  }
  return 0;
}
