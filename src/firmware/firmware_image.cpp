/*
 * Keeps the image bytes in one owned buffer with a capacity and a used end, and sends every access
 * through bounds checks (Fits, Inside) and the Load/Store byte-order helpers. The byte order
 * follows littleEndian() of the current mode. Each accessor that writes, or that hands out
 * writable bytes, bumps changes_; imageModified compares that count with savedChanges_. Nothing
 * reads or writes until Allocate or Resize has given a buffer, because Inside fails on an empty
 * buffer. PointerToOffset and OffsetToPointer convert between device addresses and buffer offsets
 * through baseAddress.
 */
#include "firmware/firmware_image.h"

#include "platform/bytes.h"
#include "platform/file_read.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace korvan {

namespace {
// Ceiling that AlignUp16 and RoundUpTo return near instead of wrapping.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Writes the low `width` bytes of value. For 0x12345678 with width 4, big-endian gives 12 34 56 78
// and little-endian gives 78 56 34 12. Width must be at most 4, since the shift is taken on a
// 32-bit value.
void Store(std::uint8_t* p, std::uint32_t value, int width, bool little) {
  for (int i = 0; i < width; ++i) {
    const int shift = little ? 8 * i : 8 * (width - 1 - i);
    p[i] = static_cast<std::uint8_t>(value >> shift);
  }
}

// Inverse of Store: rebuilds the value from `width` bytes in the same order.
std::uint32_t Load(const std::uint8_t* p, int width, bool little) {
  std::uint32_t v = 0;
  for (int i = 0; i < width; ++i) {
    const int shift = little ? 8 * i : 8 * (width - 1 - i);
    v |= static_cast<std::uint32_t>(p[i]) << shift;
  }
  return v;
}

// Tests offset first so that limit - offset cannot wrap. With offset 10 and length kMax, offset +
// length would wrap to 9 and pass a naive sum test, but here the length test fails.
bool Fits(std::uint64_t offset, std::uint64_t length, std::uint64_t limit) {
  return offset <= limit && length <= limit - offset;
}
}  // namespace

std::uint32_t Swap32(std::uint32_t v) {
  // Reverses the four bytes, so 0x11223344 becomes 0x44332211.
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

std::uint16_t Swap16(std::uint16_t v) {
  return static_cast<std::uint16_t>((v >> 8) | (v << 8));
}

std::uint64_t AlignUp16(std::uint64_t x) {
  // x + 15 would wrap here, so the largest multiple of 16 is returned instead. Otherwise 20
  // becomes 35 & ~15 = 32.
  if (x > kMax - 15) return kMax & ~std::uint64_t{15};
  return (x + 15) & ~std::uint64_t{15};
}

std::uint64_t RoundUpTo(std::uint64_t a, std::uint64_t b) {
  if (b == 0) return a;
  // Ceiling division without a + b - 1, which could overflow. For a = 17 and b = 8, q = 3 and the
  // result is 24.
  const std::uint64_t q = a / b + (a % b != 0 ? 1 : 0);
  // When q * b would overflow, the largest multiple of b is returned instead.
  if (q > kMax / b) return (kMax / b) * b;
  return q * b;
}

Status FirmwareImage::Allocate(std::uint64_t capacity) {
  // State is cleared before validation, so a failed Allocate leaves no buffer and capacity 0,
  // unlike Resize.
  buffer_.reset();
  capacity_ = 0;
  usedEnd_ = 0;
  // Checked against size_t so the cast below cannot truncate where size_t is narrower than 64
  // bits.
  if (capacity == 0 || capacity > std::numeric_limits<std::size_t>::max()) {
    return Status::Fail("The image buffer size is not valid.");
  }
  // Untouched pages stay unmapped, so a large capacity costs only what is used.
  LargeBuffer p = LargeBuffer::Allocate(static_cast<std::size_t>(capacity));
  if (p.empty()) return Status::Fail("Not enough memory for the image buffer.");
  buffer_ = std::move(p);
  capacity_ = capacity;
  return Status::Ok();
}

Status FirmwareImage::Resize(std::uint64_t capacity, std::uint64_t keep) {
  if (capacity == 0 || capacity > std::numeric_limits<std::size_t>::max()) {
    return Status::Fail("The image buffer size is not valid.");
  }
  LargeBuffer p = LargeBuffer::Allocate(static_cast<std::size_t>(capacity));
  if (p.empty()) return Status::Fail("Not enough memory for the image buffer.");
  // Clamped to both sizes so the copy stays inside both buffers. With no old buffer capacity_ is
  // 0, so nothing is copied.
  keep = std::min({keep, capacity, capacity_});
  // A zero keep skips memcpy entirely.
  if (keep != 0) std::memcpy(p.data(), buffer_.data(), static_cast<std::size_t>(keep));
  buffer_ = std::move(p);
  capacity_ = capacity;
  // Keeps usedEnd_ no greater than capacity_, which usedBytes() relies on. A resize does not count
  // as a change.
  usedEnd_ = std::min(usedEnd_, capacity_);
  return Status::Ok();
}

void FirmwareImage::Release() {
  buffer_.reset();
  capacity_ = 0;
  usedEnd_ = 0;
  // Path, mode, baseAddress and the other public fields survive a Release. Reset clears them.
  openKind = ImageOpenKind::None;
}

// Also zeroes both change counters, so imageModified() is false afterwards.
void FirmwareImage::Reset() { *this = FirmwareImage(); }

bool FirmwareImage::SetUsedEnd(std::uint64_t end) {
  if (end > capacity_) return false;
  // Setting the same end again does not mark the image modified.
  if (end != usedEnd_) ++changes_;
  usedEnd_ = end;
  return true;
}

bool FirmwareImage::Inside(std::uint64_t offset, std::uint64_t length) const {
  // A zero length at offset == capacity_ counts as inside.
  return !buffer_.empty() && Fits(offset, length, capacity_);
}

bool FirmwareImage::InsideUsed(std::uint64_t offset, std::uint64_t length) const {
  return !buffer_.empty() && Fits(offset, length, usedEnd_);
}

std::optional<std::span<const std::uint8_t>> FirmwareImage::View(std::uint64_t offset,
                                                                 std::uint64_t length) const {
  if (!Inside(offset, length)) return std::nullopt;
  return std::span<const std::uint8_t>(buffer_.data() + offset, static_cast<std::size_t>(length));
}

std::optional<std::span<std::uint8_t>> FirmwareImage::MutableView(std::uint64_t offset,
                                                                  std::uint64_t length) {
  if (!Inside(offset, length)) return std::nullopt;
  // Counted when handed out, whether or not the caller then writes.
  ++changes_;  // handed out for writing
  return std::span<std::uint8_t>(buffer_.data() + offset, static_cast<std::size_t>(length));
}

bool FirmwareImage::ImageMatchAt(std::uint64_t offset, std::string_view bytes) const {
  if (!Inside(offset, bytes.size())) return false;
  // Empty bytes skip memcmp, but the offset must still be at most the capacity.
  return bytes.empty() || std::memcmp(buffer_.data() + offset, bytes.data(), bytes.size()) == 0;
}

std::optional<std::uint8_t> FirmwareImage::ImageReadU8(std::uint64_t offset) const {
  if (!Inside(offset, 1)) return std::nullopt;
  return buffer_.data()[offset];
}

std::optional<std::uint32_t> FirmwareImage::ImageReadU32(std::uint64_t offset,
                                                         bool forceBigEndian) const {
  if (!Inside(offset, 4)) return std::nullopt;
  // forceBigEndian exists only on reads; the writers always use the image order.
  return Load(buffer_.data() + offset, 4, littleEndian() && !forceBigEndian);
}

std::optional<std::uint16_t> FirmwareImage::ImageReadU16(std::uint64_t offset,
                                                         bool forceBigEndian) const {
  if (!Inside(offset, 2)) return std::nullopt;
  return static_cast<std::uint16_t>(Load(buffer_.data() + offset, 2, littleEndian() && !forceBigEndian));
}

bool FirmwareImage::ImageWriteU32(std::uint64_t offset, std::uint32_t value) {
  if (!Inside(offset, 4)) return false;
  Store(buffer_.data() + offset, value, 4, littleEndian());
  ++changes_;
  return true;
}

bool FirmwareImage::ImageWriteU16(std::uint64_t offset, std::uint32_t value) {
  if (!Inside(offset, 2)) return false;
  // Masked, so a value of 0x12345 writes 0x2345.
  Store(buffer_.data() + offset, value & 0xFFFFu, 2, littleEndian());
  ++changes_;
  return true;
}

bool FirmwareImage::ImageWriteBytes(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  if (!Inside(offset, bytes.size())) return false;
  // memmove, so the source may overlap the buffer, for instance a View of this same image.
  if (!bytes.empty()) std::memmove(buffer_.data() + offset, bytes.data(), bytes.size());
  ++changes_;
  return true;
}

bool FirmwareImage::ImageWriteBytes(std::uint64_t offset, std::string_view bytes) {
  return ImageWriteBytes(offset, AsBytes(bytes));
}

bool FirmwareImage::ImageFill(std::uint64_t offset, std::uint64_t length, std::uint8_t value) {
  if (!Inside(offset, length)) return false;
  if (length != 0) std::memset(buffer_.data() + offset, value, static_cast<std::size_t>(length));
  ++changes_;
  return true;
}

bool FirmwareImage::BufferWriteU32(std::span<std::uint8_t> target, std::uint32_t value,
                                   std::uint64_t offset) const {
  // Bounded by the target span, and not counted as an image change.
  if (!Fits(offset, 4, target.size())) return false;
  Store(target.data() + offset, value, 4, littleEndian());
  return true;
}

bool FirmwareImage::BufferWriteU16(std::span<std::uint8_t> target, std::uint32_t value,
                                   std::uint64_t offset) const {
  if (!Fits(offset, 2, target.size())) return false;
  Store(target.data() + offset, value & 0xFFFFu, 2, littleEndian());
  return true;
}

std::optional<std::uint64_t> FirmwareImage::PointerToOffset(std::uint32_t pointer) const {
  // With base 0x1000, pointer 0x1400 gives offset 0x400.
  if (pointer < baseAddress) return std::nullopt;
  return std::uint64_t{pointer} - baseAddress;
}

std::optional<std::uint32_t> FirmwareImage::OffsetToPointer(std::uint64_t offset) const {
  const std::uint64_t p = offset + baseAddress;  // offset is far below 2^63 for any real buffer
  // The offset itself is also tested, so a huge offset is rejected even if the sum fits.
  if (offset > 0xFFFFFFFFull || p > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<std::uint32_t>(p);
}

}  // namespace korvan
