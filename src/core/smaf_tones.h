// Small SMAF files made in code: the built-in interface sounds are short tone sequences in a
// minimal "MMMD" container (contents info chunk and one score track).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace korvan {

struct SmafNote {
  std::uint8_t key;       // MIDI key number
  std::uint8_t ticks;     // length in ticks of 4 ms, also the gap to the next note
};

// A complete SMAF file playing the notes in order on channel 0 with one instrument.
std::vector<std::uint8_t> MakeSmafTone(std::span<const SmafNote> notes, std::uint8_t program = 0);

// The CRC the container ends with (CRC-16/CCITT, start 0xFFFF, complemented).
std::uint16_t SmafCrc(std::span<const std::uint8_t> bytes);

// The built-in data of the interface sound called `name` (ignoring case); empty when none.
std::vector<std::uint8_t> BuiltInUiSound(std::string_view name);

}  // namespace korvan
