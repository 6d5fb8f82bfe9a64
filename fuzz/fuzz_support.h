// Shared pieces of the fuzz targets: a byte reader for the small parameter headers the targets
// put in front of their payload, and a check that aborts (so libFuzzer records the input) with
// a message naming the broken property.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "core/bitmap.h"

namespace korvan::fuzz {

[[noreturn]] inline void Broken(const char* what, const char* file, int line) {
  std::fprintf(stderr, "fuzz property broken at %s:%d: %s\n", file, line, what);
  std::abort();
}

#define FUZZ_CHECK(cond)                                               \
  do {                                                                 \
    if (!(cond)) ::korvan::fuzz::Broken(#cond, __FILE__, __LINE__);    \
  } while (0)

// Takes bytes from the front; past the end every value is 0.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t U8() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint16_t U16() {
    const std::uint16_t lo = U8();
    return static_cast<std::uint16_t>(lo | (U8() << 8));
  }
  std::uint32_t U32() {
    const std::uint32_t lo = U16();
    return lo | (std::uint32_t(U16()) << 16);
  }
  std::size_t left() const { return size_ - at_; }
  // The next n bytes (fewer at the end).
  std::span<const std::uint8_t> Take(std::size_t n) {
    if (n > left()) n = left();
    std::span<const std::uint8_t> s(data_ + at_, n);
    at_ += n;
    return s;
  }
  std::span<const std::uint8_t> Rest() { return Take(left()); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// The lengths of a split feed: a count byte (at most 16 are taken), then one byte per length,
// 0 read as 1; `fallback` alone when there are none.
inline std::vector<std::size_t> SplitLengths(Bytes& in, std::size_t fallback) {
  const std::size_t n = std::min<std::size_t>(in.U8(), 16);
  std::vector<std::size_t> splits;
  for (std::size_t i = 0; i < n && in.left() > 0; ++i) splits.push_back(std::max<std::size_t>(1, in.U8()));
  if (splits.empty()) splits.push_back(fallback);
  return splits;
}

inline std::string_view AsText(std::span<const std::uint8_t> s) {
  return {reinterpret_cast<const char*>(s.data()), s.size()};
}

// An exact-size heap copy, so that a read one byte past the end trips AddressSanitizer.
inline std::vector<std::uint8_t> Copy(std::span<const std::uint8_t> s) { return {s.begin(), s.end()}; }

inline bool Consistent(const Bitmap& b) {
  return b.width >= 0 && b.height >= 0 &&
         b.rgb.size() == static_cast<std::size_t>(b.width) * static_cast<std::size_t>(b.height) * 3;
}

}  // namespace korvan::fuzz
