// Difference files and their inflate. Input:
//   +0 flags: bits 0-1 the mode (0 apply the rest as a file, 1 the round trip, 2 inflate the
//      rest, 3 the round trip through an "SPFZ" file), bits 2-3 the base address (0,
//      0x10000000, 0xFFFFF000, or the one at +1)
//   +1 a base address (u32), +5 the image capacity (u16, at least 16)
//   then the file, the stream or the two images (the rest cut in two at its u16 front).
// A file applies whole or not at all: a refused one leaves the image as it was, and a compressed
// one is never unpacked far past what a file for the image can hold. The files made
// from two images turn the old one into the new one, and the undo file turns it back. A stream
// inflates to at most the limit, and a deflated stream inflates to what was deflated.
#include <zlib.h>

#include <string>

#include "firmware/dif_file.h"
#include "fuzz_support.h"
#include "platform/bytes.h"

using namespace korvan;
using namespace korvan::fuzz;

namespace {

std::uint32_t BaseOf(std::uint8_t flags, std::uint32_t given) {
  switch ((flags >> 2) & 3) {
    case 0: return 0;
    case 1: return 0x10000000u;
    case 2: return 0xFFFFF000u;
    default: return given;
  }
}

// An image holding `bytes` (zeros past them) with room for `capacity`.
void Load(FirmwareImage& image, std::span<const std::uint8_t> bytes, std::uint64_t capacity, std::uint32_t base) {
  FUZZ_CHECK(image.Allocate(std::max<std::uint64_t>(capacity, bytes.size())).ok);
  image.ImageWriteBytes(0, bytes);
  image.SetUsedEnd(bytes.size());
  image.baseAddress = base;
  image.openKind = ImageOpenKind::Raw;
  image.MarkSaved();
}

std::string Deflate(std::string_view bytes) {
  uLongf n = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(n, '\0');
  FUZZ_CHECK(compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(bytes.data()),
                       static_cast<uLong>(bytes.size()), Z_BEST_SPEED) == Z_OK);
  out.resize(n);
  return out;
}

// The same file with its body deflated behind an "SPFZ" header.
std::string Compressed(const std::string& file) {
  std::string z = file.substr(0, kDifHeaderSize);
  z.replace(0, 4, kDifCompressed);
  return z + Deflate(std::string_view(file).substr(kDifHeaderSize));
}

void ApplyRaw(std::string_view file, std::span<const std::uint8_t> seed, std::uint64_t capacity, std::uint32_t base) {
  FirmwareImage image;
  Load(image, seed, capacity, base);
  const std::vector<std::uint8_t> before(image.bytes().begin(), image.bytes().end());
  const std::uint64_t usedBefore = image.usedEnd();
  DifApplyReport report;
  // A small inflate limit keeps hostile streams cheap.
  constexpr std::uint64_t kLimit = 1u << 20;
  const Status s = ApplyDifBytes(image, file, report, kLimit);
  // A compressed body is unpacked at most one byte past its bound, and read again only whole.
  const std::uint64_t bound = std::min(kLimit, DifBodyLimit(image.capacity()));
  if (file.substr(0, 4) != kDifCompressed) FUZZ_CHECK(report.inflatedBytes == 0);
  FUZZ_CHECK(report.inflatedBytes <= (s.ok ? 2 * bound : bound + 1));
  if (!s.ok) {
    FUZZ_CHECK(std::equal(before.begin(), before.end(), image.bytes().begin()) && image.usedEnd() == usedBefore);
    FUZZ_CHECK(!image.imageModified());
    return;
  }
  FUZZ_CHECK(image.usedEnd() >= usedBefore && image.usedEnd() <= image.capacity());
  FUZZ_CHECK(report.appliedBytes <= (file.substr(0, 4) == kDifCompressed ? std::uint64_t{1} << 20 : file.size()));
  FUZZ_CHECK(image.imageModified() == (report.imageBlocks > 0));
}

void RoundTrip(std::span<const std::uint8_t> disk, std::span<const std::uint8_t> wanted, std::uint32_t base,
               bool compressed) {
  DifFiles files;
  if (!BuildDifFiles(wanted, wanted.size(), disk, base, {}, files).ok) {
    FUZZ_CHECK(std::uint64_t{base} + std::max(wanted.size(), disk.size()) > 0x100000000ull);
    return;
  }
  FUZZ_CHECK(files.count == files.runs.size() && files.undoCount == files.count);
  const std::string dif = compressed ? Compressed(files.dif) : files.dif;
  const std::string undo = compressed ? Compressed(files.undo) : files.undo;
  const std::uint64_t capacity = std::max(wanted.size(), disk.size()) + 16;
  FirmwareImage image;
  Load(image, disk, capacity, base);
  DifApplyReport report;
  const Status s = ApplyDifBytes(image, dif, report);
  if (!s.ok) std::fprintf(stderr, "%s\n", s.message.c_str());
  FUZZ_CHECK(s.ok && report.imageBlocks == files.count && report.skippedBlocks == 0);
  if (compressed && files.count != 0) FUZZ_CHECK(report.inflatedBytes == 2 * (files.dif.size() - kDifHeaderSize));
  for (std::size_t i = 0; i < std::max(wanted.size(), disk.size()); ++i)
    FUZZ_CHECK(image.bytes()[i] == (i < wanted.size() ? wanted[i] : disk[i]));
  FUZZ_CHECK(ApplyDifBytes(image, undo, report).ok);
  for (std::size_t i = 0; i < std::max(wanted.size(), disk.size()); ++i)
    FUZZ_CHECK(image.bytes()[i] == (i < disk.size() ? disk[i] : 0));
}

void Inflate(std::span<const std::uint8_t> stream, std::uint64_t limit) {
  std::string out;
  const Status s = InflateZlib(stream, limit, out);
  FUZZ_CHECK(out.size() <= limit);
  if (!s.ok) FUZZ_CHECK(out.empty());
  // The bytes deflated come back, and are refused under a limit one short.
  const std::string deflated = Deflate(AsText(stream));
  std::string back;
  FUZZ_CHECK(InflateZlib(AsBytes(deflated), stream.size(), back).ok && back == AsText(stream));
  if (!stream.empty()) FUZZ_CHECK(!InflateZlib(AsBytes(deflated), stream.size() - 1, back).ok);
  // A cut stream never passes for whole.
  if (deflated.size() > 2) FUZZ_CHECK(!InflateZlib(AsBytes(deflated).first(deflated.size() - 1), stream.size(), back).ok);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  const std::uint8_t flags = in.U8();
  const std::uint32_t base = BaseOf(flags, in.U32());
  const std::uint64_t capacity = std::max<std::uint16_t>(in.U16(), 16);
  const std::vector<std::uint8_t> rest = Copy(in.Rest());

  switch (flags & 3) {
    case 0: {
      const std::vector<std::uint8_t> seed(64, 0xA5);
      ApplyRaw(AsText(rest), seed, capacity, base);
      break;
    }
    case 2:
      Inflate(rest, capacity * 16);
      break;
    default: {
      Bytes parts(rest.data(), rest.size());
      const std::size_t cut = parts.U16();
      const std::vector<std::uint8_t> disk = Copy(parts.Take(cut));
      const std::vector<std::uint8_t> wanted = Copy(parts.Rest());
      RoundTrip(disk, wanted, base, (flags & 3) == 3);
      break;
    }
  }
  return 0;
}
