// FluidSynth with a General MIDI sound font, playing one score at a time. Not thread-safe: the
// library serialises its calls.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "soundlib/score.h"

typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;

namespace korvan::sound {

// The General MIDI sound fonts Debian's packages install, the small one first: it loads fast.
std::vector<std::string> SoundFontCandidates();

class SynthEngine {
 public:
  // Null when FluidSynth cannot start or no sound font loads.
  static std::unique_ptr<SynthEngine> Create(double sampleRate = 44100.0);
  ~SynthEngine();
  SynthEngine(const SynthEngine&) = delete;
  SynthEngine& operator=(const SynthEngine&) = delete;

  fluid_settings_t* Settings() const { return settings_; }
  fluid_synth_t* Synth() const { return synth_; }
  double SampleRate() const { return rate_; }

  // Starts `score` from its beginning; `volume` 0..127.
  void Begin(std::shared_ptr<const Score> score, int volume = 100);
  // Silences everything and forgets the score.
  void Stop();
  // Sends the messages due at the current position, then moves it on by `frames`; the caller
  // renders those frames. Splits into steps of kStep frames.
  void Advance(int frames);
  // Advance and render, writing (not mixing) both channels.
  void Render(int frames, float* left, float* right);

  // A score is set and its end not reached yet.
  bool Playing() const { return score_ != nullptr && !finished_; }
  // The score reached its end since Begin (Stop does not count).
  bool Finished() const { return finished_; }
  std::uint64_t FramesPlayed() const { return position_; }

  static constexpr int kStep = 64;

 private:
  SynthEngine() = default;
  void Send(const ScoreEvent& e);
  void Step(int frames);
  void SelectKit(int channel, bool drums, int program);

  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  int fontId_ = -1;
  double rate_ = 44100.0;
  std::shared_ptr<const Score> score_;
  std::size_t next_ = 0;
  std::uint64_t position_ = 0;  // frames since Begin
  bool finished_ = false;
  bool drums_[16] = {};
};

}  // namespace korvan::sound
