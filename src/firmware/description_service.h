// The program's description library behind the start-up controller: one DescriptionLibrary for
// the whole run, loaded at the first show and released at the close.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/app_services.h"
#include "firmware/description_library.h"

namespace korvan {

class Prompter;

// The decoded `id` of every `bin` line, in library order; the current file is read from its
// working copy.
std::vector<std::string> CollectBinIds(const DescriptionLibrary& library);

// The discovery gate's family prefixes, for the about box.
std::vector<std::string> DiscoveryGatePrefixes();

class DescriptionLibraryService final : public DescriptionService {
 public:
  // `prompter` shows the one warning about descriptions that could not be read; may be null.
  explicit DescriptionLibraryService(Prompter* prompter = nullptr) : prompter_(prompter) {}
  void SetPrompter(Prompter* prompter) { prompter_ = prompter; }

  // The program's one library; the firmware commands and the phone link work on it.
  DescriptionLibrary& Library() { return library_; }
  const DescriptionLibrary& Library() const { return library_; }
  const DescriptionLoadReport& LastLoad() const { return lastLoad_; }

  // Unreadable files (and folders that cannot be listed) are left out and named in one box.
  void LoadDescriptions(const std::filesystem::path& programFolder) override;
  std::vector<std::string> BinIds() const override { return CollectBinIds(library_); }
  void FreeDescriptions() override;

 private:
  Prompter* prompter_;
  DescriptionLibrary library_;
  DescriptionLoadReport lastLoad_;
};

}  // namespace korvan
