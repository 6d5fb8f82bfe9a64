// The program's melody player service: the library player, its end notices posted to the
// window thread through `post` (the Qt side passes a queued call).
#pragma once

#include <filesystem>
#include <functional>

#include "core/app_services.h"
#include "editors/melody_player.h"
#include "platform/dispatcher.h"

namespace korvan {

class MelodyPlayerService final : public PlayerService {
 public:
  explicit MelodyPlayerService(std::function<void(std::function<void()>)> post)
      : dispatcher_(std::move(post)), player_(dispatcher_) {}

  bool SelectPlayerLibrary(const std::filesystem::path& library) override {
    return player_.SelectPlayerLibrary(library.string());
  }
  void SelectPlayerLibraryInBackground(const std::filesystem::path& library, std::function<void(bool)> ready) override {
    player_.SelectPlayerLibraryInBackground(library.string(), std::move(ready));
  }
  void UnloadPlayerLibrary() override { player_.UnloadPlayerLibrary(); }
  void StopMelody() override { player_.StopMelody(); }
  bool LibraryLoaded() override { return player_.Loaded(); }
  MelodyPlayer& Player() override { return player_; }
  LibraryMelodyPlayer& Library() { return player_; }

 private:
  FunctionDispatcher dispatcher_;
  LibraryMelodyPlayer player_;
};

}  // namespace korvan
