// Small standard MIDI files made in code.
#pragma once

#include <cstdint>
#include <vector>

namespace korvan::sound {

// Format 0, one track: the track bytes as given, then the end-of-track event.
inline std::vector<std::uint8_t> MakeRawMidi(std::uint16_t division, std::vector<std::uint8_t> track) {
  track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
  std::vector<std::uint8_t> f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1,
                                 static_cast<std::uint8_t>(division >> 8), static_cast<std::uint8_t>(division)};
  const auto n = static_cast<std::uint32_t>(track.size());
  f.insert(f.end(), {'M', 'T', 'r', 'k', static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                     static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
  f.insert(f.end(), track.begin(), track.end());
  return f;
}

inline void PutVar(std::vector<std::uint8_t>& out, std::uint32_t v) {
  std::uint8_t tmp[5];
  int n = 0;
  do {
    tmp[n++] = static_cast<std::uint8_t>(v & 0x7F);
    v >>= 7;
  } while (v != 0);
  while (n > 1) out.push_back(static_cast<std::uint8_t>(tmp[--n] | 0x80));
  out.push_back(tmp[0]);
}

// One note a beat on a piano, running status for the note-offs (note-on with velocity 0);
// tempos[k] (microseconds a beat) starts at beat k, the last one holds on.
inline std::vector<std::uint8_t> MakeTestMidi(const std::vector<std::uint8_t>& keys, std::uint16_t division,
                                              const std::vector<std::uint32_t>& tempos) {
  std::vector<std::uint8_t> t = {0x00, 0xC0, 0x00};
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i < tempos.size()) {
      const std::uint32_t v = tempos[i];
      t.insert(t.end(), {0x00, 0xFF, 0x51, 0x03, static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
                         static_cast<std::uint8_t>(v)});
    }
    t.insert(t.end(), {0x00, 0x90, keys[i], 100});
    PutVar(t, division);
    t.insert(t.end(), {keys[i], 0});  // running status
  }
  return MakeRawMidi(division, t);
}

}  // namespace korvan::sound
