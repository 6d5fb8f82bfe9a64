// Reading melody files: every read is checked against the end of the data.
#pragma once

#include <cstdint>
#include <span>

namespace korvan::sound {

class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> data) : data_(data) {}

  bool AtEnd() const { return pos_ >= data_.size(); }
  std::size_t Pos() const { return pos_; }
  std::size_t Left() const { return pos_ < data_.size() ? data_.size() - pos_ : 0; }
  bool Ok() const { return ok_; }

  std::uint8_t U8() {
    if (AtEnd()) {
      ok_ = false;
      return 0;
    }
    return data_[pos_++];
  }
  std::uint8_t Peek() const { return AtEnd() ? 0 : data_[pos_]; }
  std::uint32_t U16Be() {
    const std::uint32_t hi = U8();
    return (hi << 8) | U8();
  }
  std::uint32_t U32Be() {
    const std::uint32_t hi = U16Be();
    return (hi << 16) | U16Be();
  }
  // Seven bits a byte, high bit set on all but the last; at most four bytes.
  std::uint32_t VarLen() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const std::uint8_t b = U8();
      v = (v << 7) | (b & 0x7F);
      if ((b & 0x80) == 0) return v;
    }
    ok_ = false;
    return v;
  }
  void Skip(std::uint64_t n) {
    if (n > Left()) {
      ok_ = false;
      pos_ = data_.size();
      return;
    }
    pos_ += static_cast<std::size_t>(n);
  }
  // The next `n` bytes, fewer when the data ends first.
  std::span<const std::uint8_t> Take(std::uint64_t n) {
    const std::size_t len = n > Left() ? Left() : static_cast<std::size_t>(n);
    auto out = data_.subspan(pos_, len);
    pos_ += len;
    return out;
  }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace korvan::sound
