// The block parser's fuzz input, shared by the target and the seed generator:
//   +0 bits 0-1 the framing (0 plain, 1 D500, 2 easy2, 3 plain), bit 2 Snapvale's reading
//   +1 the split lengths (SplitLengths in fuzz_support.h): a count byte (at most 16), then
//      one byte per piece of the split feed, used in turn
//   then everything the phone sends
#pragma once

#include <cstdint>
#include <vector>

#include "phoneproto/block_parser.h"

namespace korvan::fuzz {

inline at::Profile BlockProfile(std::uint8_t flags) {
  switch (flags & 3) {
    case 1: return at::Profile::D500;
    case 2: return at::Profile::Easy2;
    default: return at::Profile::Plain;
  }
}
inline at::ReadVariant BlockVariant(std::uint8_t flags) {
  return (flags & 4) ? at::ReadVariant::Snapvale : at::ReadVariant::Korvan;
}
inline std::uint8_t BlockFlags(at::Profile profile, at::ReadVariant variant) {
  const std::uint8_t p = profile == at::Profile::D500 ? 1 : profile == at::Profile::Easy2 ? 2 : 0;
  return static_cast<std::uint8_t>(p | (variant == at::ReadVariant::Snapvale ? 4 : 0));
}

}  // namespace korvan::fuzz
