/*
 * Turns a file's bytes into a playable Score: ReadScore picks the MIDI or SMAF reader by
 * signature, each reader calls Finish to order events and settle the length, and a score with no
 * sounding note is dropped.
 */
#include "soundlib/score.h"

#include <algorithm>
#include <cstring>

namespace korvan::sound {

bool Score::HasNotes() const {
  return std::any_of(events.begin(), events.end(),
                     [](const ScoreEvent& e) { return (e.status & 0xF0) == 0x90 && e.data2 > 0; });
}

namespace {
int Rank(const ScoreEvent& e) {
  const int type = e.status & 0xF0;
  // A note-on with velocity 0 is a release in MIDI, so it ranks with note-offs.
  if (type == 0x80 || (type == 0x90 && e.data2 == 0)) return 0;
  if (type == 0x90) return 2;
  return 1;
}
}  // namespace

void Score::Finish() {
  std::stable_sort(events.begin(), events.end(), [](const ScoreEvent& a, const ScoreEvent& b) {
    if (a.timeUs != b.timeUs) return a.timeUs < b.timeUs;
    return Rank(a) < Rank(b);
  });
  if (!events.empty()) lengthUs = std::max(lengthUs, events.back().timeUs);
  lengthUs = std::min(lengthUs, kMaxScoreLengthUs);
}

std::optional<Score> ReadScore(std::span<const std::uint8_t> data) {
  std::optional<Score> score;
  if (data.size() >= 4 && std::memcmp(data.data(), "MThd", 4) == 0) score = ReadMidiScore(data);
  else if (data.size() >= 4 && std::memcmp(data.data(), "MMMD", 4) == 0) score = ReadSmafScore(data);
  // A file of only controls, program changes or releases gives none rather than a silent score.
  if (score && !score->HasNotes()) score.reset();
  return score;
}

}  // namespace korvan::sound
