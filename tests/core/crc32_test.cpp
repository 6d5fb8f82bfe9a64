/*
 * Checks the CRC-32 routines against outside references. The reflected form (Crc32Init,
 * Crc32Update, Crc32FinalHex, Crc32Of) is compared with zlib and with the trailer gzip writes. The
 * MSB-first form (Crc32UpdateMsbFirst) is compared with a bitwise implementation and with the
 * block CRC bzip2 writes. The state is a plain uint32 that the caller seeds with Crc32Init and
 * feeds in any number of pieces. Crc32FinalHex complements that state in place and formats it, so
 * it is called once per result. Tests needing gzip or bzip2 skip when the program is missing.
 */
#include "core/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace korvan {
namespace {

using testing::HaveProgram;
using testing::ReadFile;
using testing::RunCommand;
using testing::TempDir;
using testing::WriteFile;

// Same seed, same bytes, so every run tests the same buffers.
std::vector<std::uint8_t> RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) b = static_cast<std::uint8_t>(rng());
  return v;
}

std::uint32_t Zlib(const std::uint8_t* p, std::size_t n) {
  // zlib's crc32 seeded with 0 returns the finished reflected CRC; every length used here fits in
  // uInt.
  return static_cast<std::uint32_t>(crc32(0L, p, static_cast<uInt>(n)));
}

std::string Hex(std::uint32_t v) {
  char buf[9];
  // Eight uppercase hex digits with leading zeros, matching Crc32FinalHex's format; nine bytes
  // leave room for the terminating zero.
  std::snprintf(buf, sizeof buf, "%08X", v);
  return buf;
}

std::string Reflected(const void* p, std::size_t n) {
  std::uint32_t s;
  Crc32Init(s);
  Crc32Update(s, p, n);
  return Crc32FinalHex(s);
}

std::string MsbFirst(const void* p, std::size_t n) {
  std::uint32_t s;
  Crc32Init(s);
  Crc32UpdateMsbFirst(s, p, n);
  return Crc32FinalHex(s);
}

// Bit by bit, straight from the definition: an independent reference for the MSB-first variant.
std::uint32_t MsbFirstBitwise(const std::uint8_t* p, std::size_t n) {
  // Start at all ones, put each byte into the top 8 bits, shift out eight bits using the CRC-32
  // polynomial 0x04C11DB7, and complement at the end.
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= std::uint32_t{p[i]} << 24;
    for (int k = 0; k < 8; ++k) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return ~crc;
}

TEST(Crc32, CheckValues) {
  EXPECT_EQ(Reflected("123456789", 9), "CBF43926");
  EXPECT_EQ(MsbFirst("123456789", 9), "FC891918");
  EXPECT_EQ(Reflected("The quick brown fox jumps over the lazy dog", 43), "414FA339");
}

TEST(Crc32, EmptyInputGivesZero) {
  // Init, no update, complement: the standard value, for either kind.
  EXPECT_EQ(Reflected("", 0), "00000000");
  EXPECT_EQ(MsbFirst("", 0), "00000000");
  EXPECT_EQ(Crc32Of(nullptr, 0), 0u);
}

TEST(Crc32, ZeroLengthLeavesStateUnchanged) {
  std::uint32_t s = 0x12345678u;
  Crc32Update(s, nullptr, 0);
  EXPECT_EQ(s, 0x12345678u);
  Crc32UpdateMsbFirst(s, nullptr, 0);
  EXPECT_EQ(s, 0x12345678u);
}

TEST(Crc32, FinalHexComplementsCallersState) {
  std::uint32_t s;
  Crc32Init(s);
  Crc32Update(s, "123456789", 9);
  const std::string first = Crc32FinalHex(s);
  EXPECT_EQ(first, "CBF43926");
  // FinalHex left the complemented value in s, so a second call complements it once more and gives
  // 340BC6D9.
  EXPECT_EQ(s, 0xCBF43926u);
  const std::string second = Crc32FinalHex(s);
  EXPECT_NE(first, second);
  EXPECT_EQ(second, Hex(~0xCBF43926u));
}

TEST(Crc32, MatchesZlibOnRandomBuffers) {
  // Lengths around every lane-block size, odd lengths and unaligned starts.
  std::vector<std::size_t> lengths = {1, 2, 3, 7, 8, 9, 15, 16, 17, 31, 255, 1000};
  // Block sizes from 1024 to 131072, eight of them, each with five lengths around it. The buffer
  // has 16 spare bytes, so a start offset of up to 7 still fits the longest length.
  for (std::size_t block = 1024; block <= (1u << 17); block *= 2)
    for (std::size_t d : {block - 1, block, block + 1, block + 9, 2 * block - 8})
      lengths.push_back(d);
  lengths.push_back(1000003);
  const auto data = RandomBytes(1000003 + 16, 7);
  for (std::size_t n : lengths) {
    for (std::size_t start : {0, 1, 3, 7}) {
      const std::uint8_t* p = data.data() + start;
      ASSERT_EQ(Crc32Of(p, n), Zlib(p, n)) << "length " << n << " start " << start;
    }
  }
}

TEST(Crc32, SplitFeedingEqualsWhole) {
  const auto data = RandomBytes(300000, 11);
  const std::uint32_t whole = Zlib(data.data(), data.size());
  std::mt19937 rng(5);
  for (int round = 0; round < 40; ++round) {
    std::uint32_t s, m;
    Crc32Init(s);
    Crc32Init(m);
    std::size_t at = 0;
    while (at < data.size()) {
      // Pieces from empty to large, so blocks start at every alignment.
      std::size_t piece = std::min<std::size_t>(data.size() - at, rng() % (round % 2 ? 70000 : 40));
      Crc32Update(s, data.data() + at, piece);
      Crc32UpdateMsbFirst(m, data.data() + at, piece);
      at += piece;
    }
    EXPECT_EQ(Crc32FinalHex(s), Hex(whole)) << "round " << round;
    // The MSB-first state, fed the same pieces, must match the bitwise reference over the whole
    // buffer.
    EXPECT_EQ(Crc32FinalHex(m), Hex(MsbFirstBitwise(data.data(), data.size()))) << "round " << round;
  }
}

TEST(Crc32, MsbFirstMatchesBitwiseDefinition) {
  const auto data = RandomBytes(5000, 3);
  for (std::size_t n : {1, 5, 8, 9, 63, 64, 65, 4999, 5000})
    EXPECT_EQ(MsbFirst(data.data(), n), Hex(MsbFirstBitwise(data.data(), n))) << n;
}

TEST(Crc32, GzipTrailerCarriesTheReflectedCrc) {
  if (!HaveProgram("gzip")) GTEST_SKIP() << "gzip is not installed";
  TempDir dir;
  const auto data = RandomBytes(123457, 21);
  WriteFile(dir / "in.bin", std::string(data.begin(), data.end()));
  // -n keeps the file name and time out of the header; only the trailer is read here.
  ASSERT_EQ(RunCommand("gzip -c -n '" + (dir / "in.bin").string() + "' > '" + (dir / "in.gz").string() + "'"), 0);
  const std::string gz = ReadFile(dir / "in.gz");
  // 18 bytes is the 10-byte gzip header plus the 8-byte trailer.
  ASSERT_GE(gz.size(), 18u);
  std::uint32_t trailer = 0;
  // The trailer starts with the CRC as four little-endian bytes, followed by the input size; the
  // loop reads them from last to first.
  for (int i = 3; i >= 0; --i) trailer = (trailer << 8) | static_cast<std::uint8_t>(gz[gz.size() - 8 + i]);
  EXPECT_EQ(Reflected(data.data(), data.size()), Hex(trailer));
}

TEST(Crc32, Bzip2BlockHeaderCarriesTheMsbFirstCrc) {
  if (!HaveProgram("bzip2")) GTEST_SKIP() << "bzip2 is not installed";
  TempDir dir;
  const auto data = RandomBytes(54321, 22);  // one block
  WriteFile(dir / "in.bin", std::string(data.begin(), data.end()));
  ASSERT_EQ(RunCommand("bzip2 -c '" + (dir / "in.bin").string() + "' > '" + (dir / "in.bz2").string() + "'"), 0);
  const std::string bz = ReadFile(dir / "in.bz2");
  // "BZh9", the 48-bit block magic, then the block's CRC big-endian.
  ASSERT_GE(bz.size(), 14u);
  ASSERT_EQ(bz.substr(4, 6), "\x31\x41\x59\x26\x53\x59");
  std::uint32_t blockCrc = 0;
  // Bytes 10 to 13 follow the 4-byte "BZh9" and the 6 magic bytes.
  for (int i = 10; i < 14; ++i) blockCrc = (blockCrc << 8) | static_cast<std::uint8_t>(bz[i]);
  EXPECT_EQ(MsbFirst(data.data(), data.size()), Hex(blockCrc));
}

}  // namespace
}  // namespace korvan
