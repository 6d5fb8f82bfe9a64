// The open firmware image: one zero-filled buffer and what the program knows about it. Every
// multi-byte access goes through the bounds-checked accessors below so that one byte-order rule
// holds everywhere and nothing reads or writes outside the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/file_read.h"
#include "platform/status.h"

namespace korvan {

// How the image was read.
enum class ImageOpenKind {
  None,     // no image open (the buffer may still be allocated)
  Raw,      // raw bytes (.bin, .cla, .ogm, .axf)
  SRecord,  // S3 records (.s3)
  Tfs,      // a TFS image (.tfs)
};

std::uint32_t Swap32(std::uint32_t value);
std::uint16_t Swap16(std::uint16_t value);
// Rounded up to a multiple of 16 (0 stays 0); saturates instead of wrapping.
std::uint64_t AlignUp16(std::uint64_t x);
// b * ceil(a / b) for b > 0 (b == 0 gives a); saturates instead of wrapping.
std::uint64_t RoundUpTo(std::uint64_t a, std::uint64_t b);

class FirmwareImage {
 public:
  FirmwareImage() = default;
  FirmwareImage(const FirmwareImage&) = delete;
  FirmwareImage& operator=(const FirmwareImage&) = delete;
  FirmwareImage(FirmwareImage&&) noexcept = default;
  FirmwareImage& operator=(FirmwareImage&&) noexcept = default;

  // A fresh zero-filled buffer of `capacity` bytes; usedEnd becomes 0. The old buffer is dropped.
  Status Allocate(std::uint64_t capacity);
  // A fresh zero-filled buffer of `capacity` bytes that starts with the first `keep` bytes of the
  // old one (keep is cut to both sizes); usedEnd is cut to the new capacity. On failure the old
  // buffer stays.
  Status Resize(std::uint64_t capacity, std::uint64_t keep);
  // Drops the buffer and forgets the open kind.
  void Release();
  // Back to the state before any open: no buffer, every field at its default.
  void Reset();

  bool hasBuffer() const { return !buffer_.empty(); }
  std::uint64_t capacity() const { return capacity_; }
  std::uint64_t usedEnd() const { return usedEnd_; }
  // Refused (false) beyond the capacity. A new end counts as a change.
  bool SetUsedEnd(std::uint64_t end);

  // Unsaved changes. Every write through the accessors counts (ImageWrite*, ImageFill, a
  // MutableView handed out, a new used end); MarkModified counts a change made otherwise, and
  // MarkSaved makes the bytes as they stand the unmodified state (after a read or a save).
  bool imageModified() const { return changes_ != savedChanges_; }
  void MarkModified() { ++changes_; }
  void MarkSaved() { savedChanges_ = changes_; }

  // The whole buffer (capacity bytes); empty without a buffer. Writing through it is for reading
  // a file into the buffer and does not count as a change; every other writer uses the accessors.
  std::span<std::uint8_t> bytes() { return {buffer_.data(), static_cast<std::size_t>(capacity_)}; }
  std::span<const std::uint8_t> bytes() const {
    return {buffer_.data(), static_cast<std::size_t>(capacity_)};
  }
  // The used bytes [0, usedEnd).
  std::span<const std::uint8_t> usedBytes() const {
    return {buffer_.data(), static_cast<std::size_t>(usedEnd_)};
  }
  // [offset, offset + length) of the buffer, or nullopt when it does not lie wholly inside.
  std::optional<std::span<const std::uint8_t>> View(std::uint64_t offset, std::uint64_t length) const;
  std::optional<std::span<std::uint8_t>> MutableView(std::uint64_t offset, std::uint64_t length);

  // True when [offset, offset + length) lies inside the buffer / inside the used bytes.
  bool Inside(std::uint64_t offset, std::uint64_t length) const;
  bool InsideUsed(std::uint64_t offset, std::uint64_t length) const;

  // Little-endian when the mode is C100 or D500, otherwise big-endian.
  bool littleEndian() const { return modeC100() || modeD500(); }
  bool modeC100() const { return mode == "C100"; }
  bool modeD500() const { return mode == "D500"; }

  // The bytes at the offset equal `bytes`; an empty string matches anywhere inside the buffer.
  bool ImageMatchAt(std::uint64_t offset, std::string_view bytes) const;
  std::optional<std::uint8_t> ImageReadU8(std::uint64_t offset) const;
  // In the image byte order unless forceBigEndian; nullopt when the value is not wholly inside.
  std::optional<std::uint32_t> ImageReadU32(std::uint64_t offset, bool forceBigEndian = false) const;
  std::optional<std::uint16_t> ImageReadU16(std::uint64_t offset, bool forceBigEndian = false) const;
  // In the image byte order; false (nothing written) when not wholly inside.
  bool ImageWriteU32(std::uint64_t offset, std::uint32_t value);
  bool ImageWriteU16(std::uint64_t offset, std::uint32_t value);  // the low 16 bits
  bool ImageWriteBytes(std::uint64_t offset, std::span<const std::uint8_t> bytes);
  bool ImageWriteBytes(std::uint64_t offset, std::string_view bytes);
  bool ImageFill(std::uint64_t offset, std::uint64_t length, std::uint8_t value);
  // Into another buffer in the image byte order; false when the value does not fit there.
  bool BufferWriteU32(std::span<std::uint8_t> target, std::uint32_t value, std::uint64_t offset) const;
  bool BufferWriteU16(std::span<std::uint8_t> target, std::uint32_t value, std::uint64_t offset) const;

  // A device address to a buffer offset: nullopt when it lies below the base address. The
  // result may still lie past usedEnd; callers test that.
  std::optional<std::uint64_t> PointerToOffset(std::uint32_t pointer) const;
  // The device address of an offset: nullopt when it does not fit 32 bits.
  std::optional<std::uint32_t> OffsetToPointer(std::uint64_t offset) const;

  // Opening kind helpers.
  bool binaryImageOpen() const {
    return openKind == ImageOpenKind::Raw || openKind == ImageOpenKind::SRecord;
  }
  bool tfsImageOpen() const { return openKind == ImageOpenKind::Tfs; }
  bool sRecordImageOpen() const { return openKind == ImageOpenKind::SRecord; }

  // What the program knows about the image (set by opening and by the tree build).
  std::filesystem::path path;
  std::string firmwareId;   // bytes of the matched id
  std::string templateId;   // template description of a new description, else empty
  std::uint32_t baseAddress = 0;
  std::string mode;         // the description's mode text: "", "C100" or "D500"
  ImageOpenKind openKind = ImageOpenKind::None;
  bool ogmImage = false;
  int monoPolarity = 1;
  // Free area [freeStart, freeEnd) for moved blocks, and the used end to fall back to.
  std::uint64_t freeStart = 0;
  std::uint64_t freeEnd = 0;
  std::uint64_t defaultEnd = 0;
  // The size the image had when it was read; the fallback used end when defaultEnd is 0.
  std::uint64_t loadedSize = 0;

 private:
  // On huge pages, which cut the page faults of reading a large image into it many times over.
  LargeBuffer buffer_;
  std::uint64_t capacity_ = 0;
  std::uint64_t usedEnd_ = 0;
  std::uint64_t changes_ = 0;
  std::uint64_t savedChanges_ = 0;
};

}  // namespace korvan
