// The framing limit of a phone file transfer, counted alike by every benchmark that moves a file
// over the simulated phone's line: the time the line needs for the bytes that cross it in the
// data's direction (each block's header, CRC, data and trailer; 8N1, 10 bits a byte), when one
// block follows the other with no time between them. What the other direction carries (the
// "##>" that asks for a block, the prompt that asks for the next) is not counted: the time it
// takes is turnaround, and turnaround is what these figures show. A figure of 1 would be a line
// that never waits.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "bench_process.h"
#include "simphone/sim_phone.h"

namespace bench {

enum class Framing { Plain, D500, Easy2 };

inline const char* FramingName(Framing f) { return f == Framing::Easy2 ? "easy2" : f == Framing::D500 ? "D500" : "plain"; }

// Bytes of the blocks that carry `data` in pieces of `block` bytes, in the data's direction:
// phone to PC when reading ("+FSFR:" header, D500 CRC and ",", data, "#OK#" CR LF), PC to phone
// when writing (plain: the data; D500: CRC, "," and data; easy2: 18-byte header, data, "#OK#"
// CR LF).
inline std::size_t FramingWireBytes(Framing f, bool write, std::string_view data, std::size_t block) {
  constexpr std::size_t kReadHeader = 19, kEasy2Header = 18, kTrailer = 6;
  std::size_t wire = 0;
  for (std::size_t at = 0; at < data.size(); at += block) {
    const std::size_t n = std::min(block, data.size() - at);
    const std::size_t crc = std::to_string(korvan::sim::Crc32(data.substr(at, n))).size() + 1;
    if (write) wire += f == Framing::Easy2 ? kEasy2Header + n + kTrailer : f == Framing::D500 ? crc + n : n;
    else wire += (f == Framing::Easy2 ? kEasy2Header : f == Framing::D500 ? kReadHeader + crc : kReadHeader) + n + kTrailer;
  }
  return wire;
}

// Seconds the line takes for `bytes` at `baud`.
inline double LineSeconds(std::size_t bytes, int baud) { return static_cast<double>(bytes) * 10.0 / baud; }

// A throughput figure over rounds: each round's ratio is the limit's time over the measured
// time (1 at the framing limit), the figure their median; "ours" is the median measured time,
// "peer" the limit's.
inline Paired LimitRounds(double limitSeconds, const std::vector<double>& measuredSeconds) {
  Paired p;
  std::vector<double> ratios, ms;
  for (double s : measuredSeconds) {
    if (s <= 0) return p;
    ratios.push_back(limitSeconds / s);
    ms.push_back(s * 1e3);
  }
  p.ratio = Median(ratios);
  p.oursMs = Median(ms);
  p.peerMs = limitSeconds * 1e3;
  p.rounds = static_cast<int>(measuredSeconds.size());
  return p;
}

}  // namespace bench
