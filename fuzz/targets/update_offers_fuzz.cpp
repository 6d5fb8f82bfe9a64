// The program-update check over the update server's reply: the offers read from its lines,
// which are newer, and the download address each may open. Input: the reply body.
// There is one offer per `<all ` or `<exe ` line, in order, of that line's kind; a date
// taken as a number names a real calendar day, and two such numbers order as their days; comparing
// versions is antisymmetric and a version equals itself; an address that may be opened is a plain
// http or https address that holds nothing a web address may not hold, and only the escapes of
// "{", "}", "|" and "^" are added to the filename.
#include <chrono>
#include <utility>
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
  const std::size_t scheme = AsciiStartsWithNoCase(*address, "http://") ? 7 : AsciiStartsWithNoCase(*address, "https://") ? 8 : 0;
  FUZZ_CHECK(scheme > 0 && address->size() > scheme);
  std::size_t escaped = 0;
  for (char c : filename) escaped += c == '{' || c == '}' || c == '|' || c == '^';
  FUZZ_CHECK(address->size() == filename.size() + 2 * escaped);
  for (char c : *address) FUZZ_CHECK(MayStandInAddress(static_cast<unsigned char>(c)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> copy = Copy({data, size});
  const std::vector<std::string> lines = SplitBodyLines(AsText(copy));
  const std::vector<UpdateOffer> offers = ParseUpdateOffers(lines);

  std::size_t next = 0;
  for (const std::string& line : lines) {
    const bool all = line.find("<all ") != std::string::npos;
    if (!all && line.find("<exe ") == std::string::npos) continue;
    FUZZ_CHECK(next < offers.size());
    const UpdateOffer& o = offers[next++];
    FUZZ_CHECK(o.all == all);
  }
  FUZZ_CHECK(next == offers.size());

  std::vector<std::pair<std::string, long>> dates;  // yyyymmdd and the number
  for (const UpdateOffer& o : offers) {
    (void)IsNewerOffer(o);
    // A date taken names a real day of the calendar, and its number orders as the day does.
    if (const auto n = UpdateDateNumber(o.date)) {
      FUZZ_CHECK(o.date.size() == 10);
      const int day = std::stoi(o.date.substr(0, 2)), month = std::stoi(o.date.substr(3, 2)), year = std::stoi(o.date.substr(6));
      FUZZ_CHECK(std::chrono::year_month_day(std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                             std::chrono::day(static_cast<unsigned>(day)))
                     .ok());
      dates.push_back({o.date.substr(6) + o.date.substr(3, 2) + o.date.substr(0, 2), *n});
    }
    FUZZ_CHECK(CompareProgramVersions(o.version, o.version) == 0);
    FUZZ_CHECK(CompareProgramVersions(o.version, kProgramVersion) == -CompareProgramVersions(kProgramVersion, o.version));
    CheckAddress(o.filename);
  }
  for (std::size_t i = 0; i + 1 < dates.size(); ++i)
    FUZZ_CHECK((dates[i].first < dates[i + 1].first) == (dates[i].second < dates[i + 1].second));
  // The whole input as one address.
  CheckAddress(AsText(copy));
  // Versions of two offers compare the same both ways.
  for (std::size_t i = 0; i + 1 < offers.size() && i < 32; ++i)
    FUZZ_CHECK(CompareProgramVersions(offers[i].version, offers[i + 1].version) ==
               -CompareProgramVersions(offers[i + 1].version, offers[i].version));
  return 0;
}
