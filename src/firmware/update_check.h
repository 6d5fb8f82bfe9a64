// The program-update check: the offers of the update server's reply, which of them are newer than
// this program, and the download address an offer may open.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvan {

inline constexpr std::string_view kProgramVersion = "5.4";
inline constexpr std::string_view kProgramBuildDate = "21.04.2006";
inline constexpr long kProgramBuildDateNumber = 1203821;  // day + 50 * month + 600 * year

struct UpdateOffer {
  bool all = false;  // an "<all " line (the scan stops at a Yes); else an "<exe " line
  std::string version;
  std::string date;
  std::string filesize;
  std::string filename;
};
// The "<all " and "<exe " lines of the reply, in order.
std::vector<UpdateOffer> ParseUpdateOffers(const std::vector<std::string>& lines);

// dd.mm.yyyy as day + 50 * month + 600 * year; nullopt unless it has exactly that form and names
// a real calendar day.
std::optional<long> UpdateDateNumber(std::string_view date);
// Dot-separated numbers compared as numbers: 1 when a is newer than b, -1 when older, else 0.
int CompareProgramVersions(std::string_view a, std::string_view b);
// Newer by version, or by a well-formed date after the build date.
bool IsNewerOffer(const UpdateOffer& offer);

// The address to open for an offer: only an http or https address without blanks, quotes or
// control characters, with "{", "}", "|" and "^" percent-encoded; nullopt for anything else.
std::optional<std::string> CheckedDownloadAddress(std::string_view filename);

// What the request tells the server: fields separated by ";", with the version and build date.
std::string UpdateRequestText();

}  // namespace korvan
