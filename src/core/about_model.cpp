/*
 * Filters firmware ids down to the listed model families and sorts them ignoring case.
 */
#include "core/about_model.h"

#include <algorithm>
#include <cctype>

namespace korvan {
namespace {

// The cast to unsigned char keeps bytes above 127 valid input for toupper.
std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::vector<std::string> BuildAboutModelList(const std::vector<std::string>& binIds,
                                             const std::vector<std::string>& familyPrefixes) {
  std::vector<std::string> models;
  for (const std::string& id : binIds) {
    const std::string up = Upper(id);
    if (up.size() < 3) continue;
    const std::string family = up.substr(0, 3);
    if (std::find(familyPrefixes.begin(), familyPrefixes.end(), family) == familyPrefixes.end()) continue;
    if (up.ends_with("OGM")) continue;
    std::string model = id;
    // With prefix ABC, the id Abc1.Bin is kept as Abc1, while AbcOGM is dropped.
    if (up.size() >= 4 && up.ends_with(".BIN")) model.resize(model.size() - 4);
    if (!model.empty()) models.push_back(std::move(model));
  }
  // Comparing upper-case copies makes the order ignore case, and stable_sort keeps ids that differ
  // only in case in library order.
  std::stable_sort(models.begin(), models.end(), [](const std::string& a, const std::string& b) {
    return Upper(a) < Upper(b);
  });
  return models;
}

}  // namespace korvan
