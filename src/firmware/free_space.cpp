/*
 * Turns the image's free-area fields and used end into free, used, maximum and position numbers
 * for the gauge. Binary images measure against freeStart and freeEnd; TFS images measure against a
 * fixed total.
 */
#include "firmware/free_space.h"

namespace korvan {

namespace {
std::uint64_t FlooredDifference(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }
}  // namespace

FreeSpaceGauge BinaryFreeSpace(const FirmwareImage& image) {
  FreeSpaceGauge g;
  g.freeBytes = FlooredDifference(image.freeEnd, image.usedEnd());
  g.usedBytes = FlooredDifference(image.usedEnd(), image.freeStart);
  g.maximum = g.usedBytes + g.freeBytes;
  g.position = g.usedBytes;
  return g;
}

FreeSpaceGauge TfsFreeSpace(const FirmwareImage& image, std::uint64_t maxSize) {
  // 16ull << 20 is 16777216 bytes.
  const std::uint64_t total = maxSize == 0 ? 16ull << 20 : maxSize;
  FreeSpaceGauge g;
  g.usedBytes = image.usedEnd();
  g.freeBytes = FlooredDifference(total, g.usedBytes);
  g.maximum = g.usedBytes + g.freeBytes;
  g.position = g.usedBytes;
  return g;
}

}  // namespace korvan
