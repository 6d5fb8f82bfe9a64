// The layout of a moved-blocks fuzz input, shared by the target and the seed generator:
//   +0 capacity (1 KiB + value % 7 KiB), +2 freeStart, +4 freeEnd, +6 usedEnd, +8 defaultEnd,
//   +10 loadedSize (each value % (capacity + 64); usedEnd is cut to the capacity), +12 base
//   address choice, +13 flags (bit 0: little-endian image), +14 number of operations,
//   +15 operations of 6 bytes (kind, a, b, length), then the image bytes from offset 0.
#pragma once

#include <cstdint>
#include <vector>

#include "firmware/firmware_image.h"
#include "fuzz_support.h"

namespace korvan::fuzz {

inline constexpr std::uint32_t kMovedBases[4] = {0, 0x10000000u, 0xFFFFE000u, 0x400};

struct MovedOp {
  std::uint8_t kind = 0;
  std::uint16_t a = 0, b = 0;
  std::uint8_t length = 0;
};

struct MovedInput {
  std::uint16_t capacity = 0, freeStart = 0, freeEnd = 0, usedEnd = 0, defaultEnd = 0, loadedSize = 0;
  std::uint8_t base = 0, flags = 0;
  std::vector<MovedOp> ops;
  std::vector<std::uint8_t> image;

  static MovedInput Read(Bytes& in) {
    MovedInput m;
    m.capacity = in.U16();
    m.freeStart = in.U16();
    m.freeEnd = in.U16();
    m.usedEnd = in.U16();
    m.defaultEnd = in.U16();
    m.loadedSize = in.U16();
    m.base = in.U8();
    m.flags = in.U8();
    const int count = in.U8() % 24;
    for (int i = 0; i < count; ++i) {
      MovedOp op;
      op.kind = in.U8();
      op.a = in.U16();
      op.b = in.U16();
      op.length = in.U8();
      m.ops.push_back(op);
    }
    const auto rest = in.Rest();
    m.image.assign(rest.begin(), rest.end());
    return m;
  }

  std::vector<std::uint8_t> Write() const {
    std::vector<std::uint8_t> out;
    auto u16 = [&](std::uint16_t v) {
      out.push_back(static_cast<std::uint8_t>(v));
      out.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    for (std::uint16_t v : {capacity, freeStart, freeEnd, usedEnd, defaultEnd, loadedSize}) u16(v);
    out.push_back(base);
    out.push_back(flags);
    out.push_back(static_cast<std::uint8_t>(ops.size()));
    for (const MovedOp& op : ops) {
      out.push_back(op.kind);
      u16(op.a);
      u16(op.b);
      out.push_back(op.length);
    }
    out.insert(out.end(), image.begin(), image.end());
    return out;
  }

  std::uint64_t Capacity() const { return 1024 + capacity % (7 * 1024); }

  // The image as the program holds it after opening.
  void Build(FirmwareImage& img) const {
    const std::uint64_t cap = Capacity();
    const std::uint64_t range = cap + 64;
    FUZZ_CHECK(img.Allocate(cap).ok);
    img.baseAddress = kMovedBases[base % 4];
    img.mode = (flags & 1) ? "C100" : "";
    for (std::size_t i = 0; i < image.size() && i < cap; ++i) img.bytes()[i] = image[i];
    img.SetUsedEnd(std::min<std::uint64_t>(usedEnd % range, cap));
    img.freeStart = freeStart % range;
    img.freeEnd = freeEnd % range;
    img.defaultEnd = defaultEnd % range;
    img.loadedSize = loadedSize % range;
  }
};

}  // namespace korvan::fuzz
