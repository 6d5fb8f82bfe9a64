// Scripted stand-ins for the seams, for tests that must not block on a window.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_chooser.h"
#include "platform/progress_sink.h"
#include "platform/prompter.h"
#include "platform/sound_sink.h"

namespace korvan::testing {

// Answers message boxes from a queue (id::Ok when empty) and records every box.
class ScriptedPrompter : public Prompter {
 public:
  struct Box {
    std::string text;
    std::string caption;
    unsigned flags;
  };
  std::deque<int> answers;
  std::deque<std::optional<std::string>> inputs;
  std::vector<Box> boxes;
  std::vector<std::string> inputPrompts;
  // Runs as each box is asked, to look at what is on screen then.
  std::function<void()> onBox;

  int MessageBox(std::string_view text, std::string_view caption, unsigned flags) override {
    boxes.push_back({std::string(text), std::string(caption), flags});
    if (onBox) onBox();
    if (answers.empty()) return id::Ok;
    int a = answers.front();
    answers.pop_front();
    return a;
  }
  // Every box's text, one a line (for failure messages).
  std::string BoxTexts() const {
    std::string all;
    for (const Box& b : boxes) all += b.text + "\n";
    return all;
  }
  std::optional<std::string> InputBox(std::string_view, std::string_view prompt, std::string_view) override {
    inputPrompts.emplace_back(prompt);
    if (inputs.empty()) return std::nullopt;
    auto a = inputs.front();
    inputs.pop_front();
    return a;
  }
};

// Returns prepared paths in order; nullopt (cancelled) when none are left. Every request is kept.
class FakeFileChooser : public FileChooser {
 public:
  std::deque<std::optional<std::filesystem::path>> paths;
  std::vector<FileDialogRequest> requests;

  std::optional<std::filesystem::path> OpenFile(const FileDialogRequest& r) override { return Next(r); }
  std::optional<std::filesystem::path> SaveFile(const FileDialogRequest& r) override { return Next(r); }
  std::optional<std::filesystem::path> ChooseFolder(const FileDialogRequest& r) override { return Next(r); }
  // The filter index each SaveFileChoice call reports with its path, one per call, cancelled or
  // not; 0 when none are left.
  std::deque<int> filterIndexes;
  std::optional<FileChoice> SaveFileChoice(const FileDialogRequest& r) override {
    std::optional<std::filesystem::path> path = Next(r);
    int index = 0;
    if (!filterIndexes.empty()) {
      index = filterIndexes.front();
      filterIndexes.pop_front();
    }
    if (!path) return std::nullopt;
    return FileChoice{*path, index};
  }
  // Several files: the next prepared list when there is one (an empty list is a cancel),
  // otherwise the next single path as a one-file answer.
  std::deque<std::vector<std::filesystem::path>> fileLists;
  std::vector<std::filesystem::path> OpenFiles(const FileDialogRequest& r) override {
    if (fileLists.empty()) return FileChooser::OpenFiles(r);
    requests.push_back(r);
    auto files = fileLists.front();
    fileLists.pop_front();
    return files;
  }

 private:
  std::optional<std::filesystem::path> Next(const FileDialogRequest& r) {
    requests.push_back(r);
    if (paths.empty()) return std::nullopt;
    auto p = paths.front();
    paths.pop_front();
    return p;
  }
};

// Records every call; can cancel after a number of pumps.
class RecordingProgress : public ProgressSink {
 public:
  struct Event {
    char kind;  // 'S'how, 's'et, 'H'ide
    long long position;
    long long maximum;
  };
  std::vector<Event> events;
  int pumps = 0;
  int cancelAfterPumps = -1;
  bool visible = false;

  void Show(long long pos, long long max) override {
    events.push_back({'S', pos, max});
    visible = true;
  }
  void Set(long long pos) override { events.push_back({'s', pos, 0}); }
  void Hide() override {
    events.push_back({'H', 0, 0});
    visible = false;
  }
  void Pump() override { ++pumps; }
  bool Cancelled() const override { return cancelAfterPumps >= 0 && pumps >= cancelAfterPumps; }
};

class RecordingSound : public SoundSink {
 public:
  std::vector<UiSound> played;
  int stops = 0;
  void Play(UiSound s) override { played.push_back(s); }
  void Stop() override { ++stops; }
};

}  // namespace korvan::testing
