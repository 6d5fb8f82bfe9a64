// The about box's list of supported phone models, from the firmware ids of the loaded
// descriptions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvan {

// `binIds`: the decoded `id` of every `bin` line in library order. An id is listed when its
// upper-cased first three characters are one of `familyPrefixes` and it does not end in "OGM"
// (any case); a ".bin" ending (any case) is cut off. Sorted ignoring case; duplicates stay.
std::vector<std::string> BuildAboutModelList(const std::vector<std::string>& binIds,
                                             const std::vector<std::string>& familyPrefixes);

}  // namespace korvan
