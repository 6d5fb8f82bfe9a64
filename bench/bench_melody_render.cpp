// Melody rendering, whole process against whole process: a generated 60-second MIDI file of four
// instruments and drums rendered to a 44.1 kHz 16-bit stereo file by this program started again
// in its one-shot mode (the score read and played through the synthesiser the sound library
// uses), against `fluidsynth -F` writing the same melody with the same sound font and the same
// settings (no reverb, no chorus, 64 voices). Rounds paired; goal: at most 1.1. The digest is of
// our rendered samples.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_process.h"
#include "platform/atomic_file.h"
#include "platform/file_read.h"
#include "soundlib/score.h"
#include "soundlib/synth_engine.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Folder() { return bench::ScratchFolder("render"); }

void PutVar(std::string& out, std::uint32_t v) {
  char bytes[5];
  int n = 0;
  bytes[n++] = static_cast<char>(v & 0x7F);
  while ((v >>= 7) != 0) bytes[n++] = static_cast<char>(0x80 | (v & 0x7F));
  while (n > 0) out.push_back(bytes[--n]);
}

// A format-0 file at 480 ticks a beat and 120 beats a minute: chords held through each bar, a
// bass line in quarters, a melody in eighths and a drum pattern, 30 bars (a minute).
std::string Melody() {
  struct Event {
    std::uint32_t tick;
    std::uint8_t status, key, velocity;
  };
  std::vector<Event> events;
  const auto note = [&](std::uint32_t at, std::uint32_t length, int channel, int key) {
    events.push_back({at, static_cast<std::uint8_t>(0x90 | channel), static_cast<std::uint8_t>(key), 90});
    events.push_back({at + length, static_cast<std::uint8_t>(0x80 | channel), static_cast<std::uint8_t>(key), 0});
  };
  const int roots[4] = {48, 53, 55, 50};
  for (int bar = 0; bar < 30; ++bar) {
    const std::uint32_t start = static_cast<std::uint32_t>(bar) * 1920;
    const int root = roots[bar % 4];
    for (int k : {0, 4, 7}) note(start, 1900, 0, root + 12 + k);
    for (int q = 0; q < 4; ++q) note(start + q * 480, 460, 1, root - 12 + (q == 2 ? 7 : 0));
    for (int e = 0; e < 8; ++e) {
      note(start + e * 240, 220, 2, root + 24 + (bar * 7 + e * 5) % 12);
      note(start + e * 240, 100, 9, e % 4 == 2 ? 38 : (e % 2 ? 42 : 36));
    }
    note(start, 900, 3, root + 19);
    note(start + 960, 900, 3, root + 16);
  }
  // Note-offs before note-ons at the same tick.
  std::stable_sort(events.begin(), events.end(), [](const Event& x, const Event& y) {
    return x.tick != y.tick ? x.tick < y.tick : (x.status & 0xF0) < (y.status & 0xF0);
  });
  std::string track;
  const std::uint8_t programs[4] = {0, 33, 73, 48};
  for (int c = 0; c < 4; ++c) {
    track.push_back(0);
    track.push_back(static_cast<char>(0xC0 | c));
    track.push_back(static_cast<char>(programs[c]));
  }
  std::uint32_t now = 0;
  for (const Event& e : events) {
    PutVar(track, e.tick - now);
    now = e.tick;
    track.push_back(static_cast<char>(e.status));
    track.push_back(static_cast<char>(e.key));
    track.push_back(static_cast<char>(e.velocity));
  }
  PutVar(track, 480);
  track += std::string("\xFF\x2F\x00", 3);
  std::string file = "MThd";
  file += std::string("\x00\x00\x00\x06\x00\x00\x00\x01\x01\xE0", 10);
  file += "MTrk";
  for (int i = 3; i >= 0; --i) file.push_back(static_cast<char>((track.size() >> (8 * i)) & 0xFF));
  return file + track;
}

std::string SoundFont() {
  for (const std::string& f : korvan::sound::SoundFontCandidates()) {
    std::error_code ec;
    if (fs::exists(f, ec)) return f;
  }
  return {};
}

// The one-shot mode: render the MIDI file into interleaved 16-bit samples and write them.
int RenderOnce(const char* midi, const char* target) {
  korvan::FileBytes bytes;
  if (!korvan::ReadWholeFile(midi, bytes).ok) return 1;
  std::optional<korvan::sound::Score> score = korvan::sound::ReadScore(bytes.bytes());
  if (!score) return 1;
  std::unique_ptr<korvan::sound::SynthEngine> engine = korvan::sound::SynthEngine::Create(44100.0);
  if (!engine) return 1;
  engine->Begin(std::make_shared<const korvan::sound::Score>(std::move(*score)));
  constexpr int kBlock = 1024;
  std::vector<float> left(kBlock), right(kBlock);
  std::string out;
  out.reserve(44100ull * 4 * 64);
  while (engine->Playing()) {
    engine->Render(kBlock, left.data(), right.data());
    for (int i = 0; i < kBlock; ++i) {
      for (const float v : {left[i], right[i]}) {
        const long s = std::lround(std::fmax(-1.0f, std::fmin(1.0f, v)) * 32767.0f);
        out.push_back(static_cast<char>(s & 0xFF));
        out.push_back(static_cast<char>((s >> 8) & 0xFF));
      }
    }
  }
  return korvan::WriteFileAtomic(target, out).ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--render-once") return RenderOnce(argv[2], argv[3]);
  const std::string font = SoundFont();
  const std::string fluidsynth = bench::Program({"/usr/bin/fluidsynth", "fluidsynth"});
  if (font.empty()) {
    std::printf("no General MIDI sound font installed: nothing to compare\n");
    return 0;
  }
  const fs::path midi = Folder() / "melody.mid", ours = Folder() / "ours.raw", theirs = Folder() / "theirs.wav";
  if (!korvan::WriteFileAtomic(midi, Melody()).ok) return 1;
  const std::vector<std::string> render = {bench::Self(), "--render-once", midi.string(), ours.string()};
  // The same synthesiser settings as the sound library's.
  const std::vector<std::string> peer = {fluidsynth, "-q", "-n", "-i", "-R", "0", "-C", "0", "-r", "44100",
                                         "-o", "synth.polyphony=64", "-F", theirs.string(), font, midi.string()};
  if (!bench::Run(render) || !bench::Run(peer)) {
    std::printf("a render failed (is %s installed?)\n", fluidsynth.c_str());
    return 1;
  }
  const bench::Paired p = bench::PairedRounds([&] { return bench::RunSeconds(render); },
                                              [&] { return bench::RunSeconds(peer); }, bench::Rounds(9));
  bench::PrintRatio("melody render 60 s / fluidsynth -F", p, 1.1);
  std::printf("rendered %.1f s of sound (ours), fluidsynth's file %.1f s\n",
              static_cast<double>(fs::file_size(ours)) / (44100.0 * 4),
              static_cast<double>(fs::file_size(theirs) - 44) / (44100.0 * 4));
  bench::PrintDigest("melody render: our samples", bench::FileDigest(ours));
  return 0;
}
