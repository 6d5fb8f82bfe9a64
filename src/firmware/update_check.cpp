/*
 * Reads the update server's reply lines into offers, decides whether an offer is newer than this
 * build, and checks a download address before it is opened. Dates become a single number so they
 * compare against the build date constant. Versions are compared field by field as numbers. The
 * request text carries this build's version and date.
 */
#include "firmware/update_check.h"

#include "core/markup.h"
#include "platform/cp1251.h"

namespace korvan {

std::vector<UpdateOffer> ParseUpdateOffers(const std::vector<std::string>& lines) {
  std::vector<UpdateOffer> offers;
  for (const std::string& line : lines) {
    // A line holding "<all " is taken as an all-offer even when it also holds "<exe "; lines with
    // neither are skipped.
    const bool all = line.find("<all ") != std::string::npos;
    if (!all && line.find("<exe ") == std::string::npos) continue;
    UpdateOffer o;
    o.all = all;
    o.version = GetTagAttr(line, "version");
    o.date = GetTagAttr(line, "date");
    o.filesize = GetTagAttr(line, "filesize");
    o.filename = GetTagAttr(line, "filename");
    offers.push_back(std::move(o));
  }
  return offers;
}

std::optional<long> UpdateDateNumber(std::string_view date) {
  if (date.size() != 10 || date[2] != '.' || date[5] != '.') return std::nullopt;
  for (std::size_t i : {0, 1, 3, 4, 6, 7, 8, 9})
    if (date[i] < '0' || date[i] > '9') return std::nullopt;
  const auto day = static_cast<long>(LeadingDecimal(date.substr(0, 2)));
  const auto month = static_cast<long>(LeadingDecimal(date.substr(3, 2)));
  const auto year = static_cast<long>(LeadingDecimal(date.substr(6, 4)));
  // Only a real calendar day counts: "99.99.9999" would otherwise outweigh any true date.
  if (year < 1 || month < 1 || month > 12 || day < 1) return std::nullopt;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) return std::nullopt;
  // The weights keep calendar order. Month and day add at most 12 * 50 + 31 = 631 within a year,
  // which is below the 651 of the next year's 1 January. For "21.04.2006": 21 + 200 + 1203600 =
  // 1203821, the build date's number.
  return day + 50 * month + 600 * year;
}

int CompareProgramVersions(std::string_view a, std::string_view b) {
  while (!a.empty() || !b.empty()) {
    // Takes the number before the next dot and advances past that dot; the last field leaves the
    // view empty. For "5.4" against "5.10": 5 equals 5, then 4 is below 10, so the result is -1.
    auto field = [](std::string_view& s) {
      const std::size_t dot = s.find('.');
      const std::uint64_t n = LeadingDecimal(s.substr(0, dot));
      s = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
      return n;
    };
    const std::uint64_t x = field(a), y = field(b);
    if (x != y) return x > y ? 1 : -1;
  }
  return 0;
}

bool IsNewerOffer(const UpdateOffer& offer) {
  // An empty version never counts. The date is tried next, and a malformed date never makes an
  // offer newer.
  if (!offer.version.empty() && CompareProgramVersions(offer.version, kProgramVersion) > 0) return true;
  const auto date = UpdateDateNumber(offer.date);
  return date && *date > kProgramBuildDateNumber;
}

std::optional<std::string> CheckedDownloadAddress(std::string_view filename) {
  const std::string lower = AsciiLowerCopy(filename);
  // Only the scheme is tested on the lowered copy; the returned address keeps the original letter
  // case.
  const bool web = lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
  if (!web) return std::nullopt;
  const std::size_t scheme = lower.find("://") + 3;
  if (filename.size() <= scheme) return std::nullopt;
  std::string address;
  for (char c : filename) {
    const auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b == 0x7F || c == '"' || c == '\'' || c == '\\' || c == '`' || c == '<' || c == '>') return std::nullopt;
    // Characters a web address may not hold as they are, yet harmless: sent escaped, as a
    // browser would send them.
    if (c == '{' || c == '}' || c == '|' || c == '^') {
      // '{' (0x7B) becomes "%7B": the high nibble, then the low one, in uppercase hex.
      static constexpr char kHex[] = "0123456789ABCDEF";
      address += '%';
      address += kHex[b >> 4];
      address += kHex[b & 0x0F];
    } else {
      address += c;
    }
  }
  return address;
}

std::string UpdateRequestText() {
  return "program=Korvan;version=" + std::string(kProgramVersion) + ";date=" + std::string(kProgramBuildDate);
}

}  // namespace korvan
