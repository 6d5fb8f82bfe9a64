/*
 * Backs the description service: loading fills the one library and warns once about skipped
 * entries, freeing empties it, and bin ids are gathered across files.
 */
#include "firmware/description_service.h"

#include "core/markup.h"
#include "platform/prompter.h"
#include "firmware/description_lines.h"
#include "firmware/identification.h"

namespace korvan {

std::vector<std::string> CollectBinIds(const DescriptionLibrary& library) {
  std::vector<std::string> ids;
  for (std::size_t f = 0; f < library.files.size(); ++f) {
    // With currentIndex -1 no file matches, so each is read from its stored lines.
    const bool current = library.currentIndex >= 0 && static_cast<std::size_t>(library.currentIndex) == f;
    const DescriptionLines& lines = current ? library.currentLines : library.files[f].lines;
    for (const std::string& line : lines) {
      if (!IsDataLine(line) || !HasTag(line, "<bin")) continue;
      ids.push_back(DecodeDataAttr(GetTagAttr(line, "id")));
    }
  }
  return ids;
}

std::vector<std::string> DiscoveryGatePrefixes() { return {DiscoveryGate.begin(), DiscoveryGate.end()}; }

void DescriptionLibraryService::LoadDescriptions(const std::filesystem::path& programFolder) {
  lastLoad_ = library_.Load(programFolder);
  // The report is kept even without a prompter, so LastLoad still names what was skipped.
  if (!lastLoad_.ok() && prompter_ != nullptr) prompter_->MessageBox(lastLoad_.message, {}, mb::IconWarning | mb::Ok);
}

// A fresh library drops every file and the working copy, and leaves no file current.
void DescriptionLibraryService::FreeDescriptions() { library_ = DescriptionLibrary{}; }

}  // namespace korvan
