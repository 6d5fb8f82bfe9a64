// A melody as timed channel messages, read from a MIDI file or from the score tracks of a SMAF
// file. This is what the synthesiser plays; content it cannot play (PCM streams, compressed
// tracks) is left out while reading.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace korvan::sound {

struct ScoreEvent {
  std::uint64_t timeUs;  // from the start of the melody
  std::uint8_t status;   // a MIDI channel message status byte (0x80..0xEF)
  std::uint8_t data1;
  std::uint8_t data2;
};

struct Score {
  std::vector<ScoreEvent> events;  // in time order
  std::uint64_t lengthUs = 0;      // to the end of the last track, at least the last event
  // Channels that play the percussion kit from the start (MIDI's tenth channel).
  std::array<bool, 16> drums{};

  bool HasNotes() const;
  // Sorts by time; at equal times note-offs go first and note-ons last, so a repeated key is
  // released before it sounds again and a program change applies to the note beside it.
  void Finish();
};

// Guards against files that would need unbounded memory.
inline constexpr std::size_t kMaxScoreEvents = 1u << 20;
inline constexpr std::uint64_t kMaxScoreLengthUs = 60ull * 60 * 1000000;  // an hour

std::optional<Score> ReadMidiScore(std::span<const std::uint8_t> data);
std::optional<Score> ReadSmafScore(std::span<const std::uint8_t> data);
// By the file's signature ("MThd" or "MMMD"); none for anything else or nothing to play.
std::optional<Score> ReadScore(std::span<const std::uint8_t> data);

}  // namespace korvan::sound
