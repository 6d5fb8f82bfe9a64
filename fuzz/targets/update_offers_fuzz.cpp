// The update server's offers: the reply body's lines, each "<all " or "<exe " line an offer. Every
// offer comes from such a line; a date number comes only from a real calendar day; the address an
// offer may open is a plain http or https address that holds nothing a web address may not hold,
// and only the escapes of "{", "}", "|" and "^" are added to it. Versions compare antisymmetrically.
#include <string>
#include <vector>

#include "firmware/http_client.h"
#include "firmware/update_check.h"
#include "fuzz_support.h"
#include "platform/cp1251.h"

using namespace korvan;
using namespace korvan::fuzz;

namespace {

bool MayStandInAddress(unsigned char b) {
  return b > 0x20 && b != 0x7F && b != '"' && b != '\'' && b != '\\' && b != '`' && b != '<' && b != '>' && b != '{' &&
         b != '}' && b != '|' && b != '^';
}

void CheckAddress(std::string_view filename) {
  const auto address = CheckedDownloadAddress(filename);
  if (!address) return;
  FUZZ_CHECK(AsciiStartsWithNoCase(*address, "http://") || AsciiStartsWithNoCase(*address, "https://"));
  std::size_t escaped = 0;
  for (char c : filename) escaped += c == '{' || c == '}' || c == '|' || c == '^';
  FUZZ_CHECK(address->size() == filename.size() + 2 * escaped);
  for (char c : *address) FUZZ_CHECK(MayStandInAddress(static_cast<unsigned char>(c)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> copy = Copy({data, size});
  const std::string_view text = AsText(copy);
  const std::vector<std::string> lines = SplitBodyLines(text);
  std::size_t offerLines = 0;
  for (const std::string& line : lines)
    offerLines += line.find("<all ") != std::string::npos || line.find("<exe ") != std::string::npos;
  const std::vector<UpdateOffer> offers = ParseUpdateOffers(lines);
  FUZZ_CHECK(offers.size() == offerLines);
  for (const UpdateOffer& offer : offers) {
    (void)IsNewerOffer(offer);
    if (const auto n = UpdateDateNumber(offer.date)) {
      FUZZ_CHECK(offer.date.size() == 10 && offer.date[2] == '.' && offer.date[5] == '.');
      FUZZ_CHECK(*n > 600);
    }
    FUZZ_CHECK(CompareProgramVersions(offer.version, kProgramVersion) == -CompareProgramVersions(kProgramVersion, offer.version));
    CheckAddress(offer.filename);
  }
  // The whole input as one address, and its halves as versions.
  CheckAddress(text);
  const std::string_view a = text.substr(0, text.size() / 2), b = text.substr(text.size() / 2);
  FUZZ_CHECK(CompareProgramVersions(a, b) == -CompareProgramVersions(b, a));
  return 0;
}
