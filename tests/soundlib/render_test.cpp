// Rendering through FluidSynth's file renderer, as a machine without an audio device does.
#include <fluidsynth.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "core/smaf_tones.h"
#include "core/ui_sounds.h"
#include "soundlib/midi_fixture.h"
#include "soundlib/score.h"
#include "soundlib/synth_engine.h"
#include "support/fixtures.h"

namespace korvan::sound {
namespace {

// Length and loudness of a rendered file: seconds counts stereo frames at the engine's rate, and
// rms is the root mean square of all samples scaled to -1..1.
struct Rendered {
  double seconds = 0;
  double rms = 0;
};

// Renders `data` into a raw 16-bit stereo file until the score ends, then measures the file.
Rendered RenderToFile(SynthEngine& engine, const std::vector<std::uint8_t>& data, const std::filesystem::path& out) {
  std::optional<Score> score = ReadScore(data);
  EXPECT_TRUE(score);
  if (!score) return {};
  // The file renderer takes its file name, type and sample format from the synth's settings, so
  // these are set before the renderer is created.
  fluid_settings_setstr(engine.Settings(), "audio.file.name", out.c_str());
  fluid_settings_setstr(engine.Settings(), "audio.file.type", "raw");
  fluid_settings_setstr(engine.Settings(), "audio.file.format", "s16");
  // One renderer block per engine step keeps Advance and rendering in step.
  fluid_settings_setint(engine.Settings(), "audio.period-size", SynthEngine::kStep);
  fluid_file_renderer_t* renderer = new_fluid_file_renderer(engine.Synth());
  EXPECT_NE(renderer, nullptr);
  if (renderer == nullptr) return {};
  engine.Begin(std::make_shared<const Score>(std::move(*score)));
  int blocks = 0;
  // At most a minute of 48 kHz audio is rendered, so a score that never stops cannot hang the
  // test. Advance runs before each block, so no block is written after the score ends.
  while (engine.Playing() && blocks < 48000 * 60 / SynthEngine::kStep) {
    engine.Advance(SynthEngine::kStep);
    if (!engine.Playing()) break;
    fluid_file_renderer_process_block(renderer);
    ++blocks;
  }
  delete_fluid_file_renderer(renderer);
  engine.Stop();

  std::ifstream in(out, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Rendered r;
  // Two bytes per sample and two samples per frame: 192000 bytes at 48000 Hz give 48000 frames,
  // one second.
  const std::size_t samples = bytes.size() / 2;
  r.seconds = static_cast<double>(samples / 2) / engine.SampleRate();
  double sum = 0;
  for (std::size_t i = 0; i < samples; ++i) {
    const auto lo = static_cast<unsigned char>(bytes[2 * i]);
    const auto hi = static_cast<signed char>(bytes[2 * i + 1]);
    // Little-endian signed 16-bit: hi is signed, so bytes 0xFF 0xFF give -256 + 255 = -1, which is
    // then scaled by 32768.
    const double v = static_cast<double>(static_cast<int>(hi) * 256 + lo) / 32768.0;
    sum += v * v;
  }
  r.rms = samples ? std::sqrt(sum / static_cast<double>(samples)) : 0;
  return r;
}

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = SynthEngine::Create(48000.0);
    if (engine_ == nullptr) GTEST_SKIP() << "no General MIDI sound font installed (scripts/install-deps.sh)";
  }
  std::unique_ptr<SynthEngine> engine_;
  testing::TempDir dir_;
};

TEST_F(RenderTest, InterfaceSoundsRenderForTheirScoreLengthAndAreAudible) {
  for (const UiSoundName& s : kUiSoundNames) {
    const std::vector<std::uint8_t> data = BuiltInUiSound(s.name);
    // The expected duration comes from the score's own length, and 5 % slack allows for whole
    // blocks.
    const double want = static_cast<double>(ReadScore(data)->lengthUs) / 1e6;
    const Rendered r = RenderToFile(*engine_, data, dir_ / (std::string(s.name) + ".raw"));
    EXPECT_NEAR(r.seconds, want, want * 0.05) << s.name;
    EXPECT_GT(r.rms, 0.003) << s.name << " is silent";
  }
}

TEST_F(RenderTest, MidiFileRendersForItsLengthAndIsAudible) {
  const std::vector<std::uint8_t> midi = MakeTestMidi({60, 64, 67, 72}, 96, {250000});  // four beats of 0.25 s
  const Rendered r = RenderToFile(*engine_, midi, dir_ / "test.raw");
  EXPECT_NEAR(r.seconds, 1.0, 0.05);
  EXPECT_GT(r.rms, 0.003);
}

}  // namespace
}  // namespace korvan::sound
