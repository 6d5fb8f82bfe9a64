// The checks both melody readers' targets make of a score: within the event and length guards,
// in time order, channel messages only, and the same score when read again.
#pragma once

#include <cstring>
#include <optional>

#include "fuzz_support.h"
#include "soundlib/score.h"

namespace korvan::fuzz {

inline bool SameScore(const sound::Score& a, const sound::Score& b) {
  if (a.events.size() != b.events.size() || a.lengthUs != b.lengthUs || a.drums != b.drums) return false;
  for (std::size_t i = 0; i < a.events.size(); ++i) {
    const sound::ScoreEvent &x = a.events[i], &y = b.events[i];
    if (x.timeUs != y.timeUs || x.status != y.status || x.data1 != y.data1 || x.data2 != y.data2) return false;
  }
  return true;
}

template <typename Reader>
void CheckScore(std::span<const std::uint8_t> file, const char* signature, Reader read) {
  const std::optional<sound::Score> score = read(file);
  if (!score) return;
  FUZZ_CHECK(score->events.size() <= sound::kMaxScoreEvents);
  FUZZ_CHECK(score->lengthUs <= sound::kMaxScoreLengthUs);
  std::uint64_t last = 0;
  for (const sound::ScoreEvent& e : score->events) {
    FUZZ_CHECK(e.status >= 0x80 && e.status <= 0xEF);
    FUZZ_CHECK(e.timeUs >= last && e.timeUs <= score->lengthUs);
    last = e.timeUs;
  }
  const std::optional<sound::Score> again = read(file);
  FUZZ_CHECK(again && SameScore(*score, *again));
  // The signature dispatch plays exactly what the reader gives, when it has notes.
  if (file.size() < 4 || std::memcmp(file.data(), signature, 4) != 0) return;
  const std::optional<sound::Score> dispatched = sound::ReadScore(file);
  FUZZ_CHECK(dispatched.has_value() == score->HasNotes());
  if (dispatched) FUZZ_CHECK(SameScore(*dispatched, *score));
}

}  // namespace korvan::fuzz
