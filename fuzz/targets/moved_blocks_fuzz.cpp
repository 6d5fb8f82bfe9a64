// Moved blocks in a fuzzed image of a few KiB with a free area: a sequence of look-ups, frees,
// compactions, allocations, in-place writes and used-end walks. None may touch bytes outside
// the buffer (AddressSanitizer), nor bytes past what it may own: the used end, and for an
// allocation the free area's end. Every result must describe a block that is really there.
#include <algorithm>

#include "firmware/moved_blocks.h"
#include "fuzz_support.h"
#include "moved_input.h"

using namespace korvan;
using namespace korvan::fuzz;

namespace {

// A block reported to the caller must have its header magic inside the used bytes and its payload
// right after the header, also inside the used bytes. Its 4-byte slot must be inside the used
// bytes and lie wholly before the header or at or after the data end.
void CheckBlock(const FirmwareImage& image, const MovedBlockInfo& b) {
  FUZZ_CHECK(image.InsideUsed(b.header, kMovedBlockHeaderSize) && image.ImageMatchAt(b.header, kMovedBlockMagic));
  FUZZ_CHECK(b.payload == b.header + kMovedBlockHeaderSize && image.InsideUsed(b.payload, b.length));
  FUZZ_CHECK(image.InsideUsed(b.slot, 4) && (b.slot + 4 <= b.header || b.slot >= b.dataEnd()));
}

std::vector<std::uint8_t> Pattern(std::size_t n, std::uint8_t seed) {
  std::vector<std::uint8_t> v(n);
  // Deterministic filler that wraps modulo 256; for example, seed 2 and n 3 give 2, 15, 28.
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(seed + i * 13);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  const MovedInput input = MovedInput::Read(in);
  FirmwareImage image;
  input.Build(image);
  const std::uint64_t cap = image.capacity();

  for (const MovedOp& op : input.ops) {
    // A full copy of the bytes is taken before each step, so that the check after the switch can
    // compare the bytes from mayWriteBelow up to cap.
    const std::vector<std::uint8_t> before(image.bytes().begin(), image.bytes().end());
    // Every step may change only the bytes below the used end as it stood before the step; case 5
    // raises this bound.
    std::uint64_t mayWriteBelow = image.usedEnd();
    const SlotKind kind = (op.b & 1) ? SlotKind::Offset : SlotKind::DeviceAddress;
    // Any kind byte maps to one of nine steps; for example, kind 14 runs case 5.
    switch (op.kind % 9) {
      case 0:
        if (auto b = MovedBlockAt(image, op.a)) CheckBlock(image, *b);
        break;
      case 1:
        if (auto b = MovedBlockOfData(image, op.a)) CheckBlock(image, *b);
        // An earlier data offset, taken as a device address, must still fit in 32 bits.
        if (auto earlier = EarlierDataOffset(image, op.a)) FUZZ_CHECK(*earlier + image.baseAddress <= 0xFFFFFFFFull);
        break;
      case 2: {
        // Liveness is taken before the free, because the free changes the block it reports on.
        const bool wasLive = [&] {
          auto b = MovedBlockOfData(image, op.a);
          return b && !b->freed();
        }();
        if (FreeMovedBlock(image, op.a, kind)) FUZZ_CHECK(wasLive);
        break;
      }
      case 3:
        CompactMovedBlocks(image);
        break;
      case 4: {
        const UsedEndRecompute r = RecomputeUsedEnd(image);
        FUZZ_CHECK(r.newEnd == image.usedEnd() && r.newEnd <= cap);
        break;
      }
      case 5: {
        // The source is a piece of the image itself or a pattern.
        std::vector<std::uint8_t> source;
        // The high bit of length asks for a copy from the image, and the low 7 bits give 0 to 127
        // bytes. A range outside the image falls back to a pattern.
        if ((op.length & 0x80) && image.Inside(op.b, op.length & 0x7F)) {
          source.assign(image.bytes().begin() + op.b, image.bytes().begin() + op.b + (op.length & 0x7F));
        } else {
          source = Pattern(op.length & 0x7F, op.kind);
        }
        mayWriteBelow = std::max(mayWriteBelow, std::min(image.freeEnd, cap));
        // When copying from the image, from points into the image's own bytes, while source keeps
        // the expected contents.
        const std::span<const std::uint8_t> from =
            (op.length & 0x80) && image.Inside(op.b, source.size())
                ? std::span<const std::uint8_t>(image.bytes().data() + op.b, source.size())
                : std::span<const std::uint8_t>(source);
        auto placed = AllocMovedBlock(image, from, op.a, op.b, kind);
        if (placed) {
          auto b = MovedBlockOfData(image, placed->payload);
          FUZZ_CHECK(b && !b->freed() && b->slot == placed->slot && b->length == source.size());
          FUZZ_CHECK(std::equal(source.begin(), source.end(), image.bytes().begin() + placed->payload));
          // A DeviceAddress slot holds the payload plus baseAddress, and an Offset slot holds the
          // bare offset; both are compared truncated to 32 bits.
          const std::uint64_t want = kind == SlotKind::DeviceAddress ? placed->payload + image.baseAddress : placed->payload;
          FUZZ_CHECK(image.ImageReadU32(placed->slot) == static_cast<std::uint32_t>(want));
          FUZZ_CHECK(image.usedEnd() <= std::min(image.freeEnd, cap));
        }
        break;
      }
      case 6: {
        const std::uint64_t room = StringRoomAt(image, op.a);
        FUZZ_CHECK(room <= cap);
        break;
      }
      case 7: {
        const std::vector<std::uint8_t> bytes = Pattern(op.length % 48, op.kind);
        (void)WriteInPlace(image, op.a, bytes, op.b % 64);
        break;
      }
      case 8:
        FUZZ_CHECK(FallbackUsedEnd(image) <= cap);
        (void)FreeAreaStart(image);
        break;
    }
    FUZZ_CHECK(image.usedEnd() <= cap);
    // Bytes from mayWriteBelow up to cap must be unchanged.
    for (std::uint64_t i = mayWriteBelow; i < cap; ++i) FUZZ_CHECK(image.bytes()[i] == before[i]);
  }
  return 0;
}
