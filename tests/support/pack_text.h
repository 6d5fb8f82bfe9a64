// The text of one patch pack section for the tests: an `info` element (its id is the title) with
// the given inner lines, and a `patchdata` section for one firmware.
#pragma once

#include <string>
#include <string_view>

namespace korvan::testing {

inline std::string PackSection(std::string_view title, std::string_view version, std::string_view group,
                               std::string_view body, std::string_view info = "",
                               std::string_view firmware = "DMOA100") {
  return "<info title=\"" + std::string(title) + "\" id=\"" + std::string(title) + "\" version=\"" +
         std::string(version) + "\" group=\"" + std::string(group) + "\">\n" + std::string(info) +
         "</info>\n<patchdata firmware=\"" + std::string(firmware) + "\">\n" + std::string(body) + "</patchdata>\n";
}

}  // namespace korvan::testing
