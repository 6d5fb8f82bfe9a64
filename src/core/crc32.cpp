#include "core/crc32.h"

#include <array>
#include <bit>
#include <cstring>

namespace korvan {
namespace {

// Slicing tables: table[0] is the classic byte table; table[k][i] is the CRC contribution of
// byte i followed by k zero bytes, so 8 bytes are folded in with independent lookups.
using Tables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr Tables MakeReflected() {
  Tables t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    t[0][i] = c;
  }
  for (std::size_t s = 1; s < 8; ++s)
    for (std::size_t i = 0; i < 256; ++i) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFFu];
  return t;
}

constexpr Tables MakeMsbFirst() {
  Tables t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i << 24;
    for (int k = 0; k < 8; ++k) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
    t[0][i] = c;
  }
  for (std::size_t s = 1; s < 8; ++s)
    for (std::size_t i = 0; i < 256; ++i) t[s][i] = (t[s - 1][i] << 8) ^ t[0][t[s - 1][i] >> 24];
  return t;
}

constexpr Tables kReflected = MakeReflected();
constexpr Tables kMsbFirst = MakeMsbFirst();
static_assert(kReflected[0][1] == 0x77073096u);
static_assert(kMsbFirst[0][1] == 0x04C11DB7u);

inline std::uint32_t LoadLe32(const unsigned char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return v;
}

inline std::uint64_t LoadBe64(const unsigned char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}

// Eight bytes folded into the state. The four lookups that do not depend on the state come
// first and take their bytes straight from memory (fewer shifts than extracting them from a
// word); the loop-carried path is then only: state xor data, four lookups, three xors.
inline std::uint32_t Slice8(std::uint32_t crc, const unsigned char* p) {
  const auto& t = kReflected;
  const std::uint32_t rest = t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
  const std::uint32_t x = LoadLe32(p) ^ crc;
  return rest ^ ((t[7][x & 0xFFu] ^ t[6][(x >> 8) & 0xFFu]) ^ (t[5][(x >> 16) & 0xFFu] ^ t[4][x >> 24]));
}

// Product of two polynomials modulo the reflected polynomial (bit 31 is x^0). Branch-free:
// it runs once per lane block, and data-dependent branches would mispredict.
constexpr std::uint32_t MulModP(std::uint32_t a, std::uint32_t b) {
  std::uint32_t product = 0;
  for (int bit = 31; bit >= 0; --bit) {
    product ^= b & (0u - ((a >> bit) & 1u));
    b = (b >> 1) ^ (0xEDB88320u & (0u - (b & 1u)));
  }
  return product;
}

// x^(8 * n) modulo the polynomial: multiplying a state by it appends n zero bytes.
constexpr std::uint32_t ZeroBytesShift(std::uint64_t n) {
  std::uint32_t result = 0x80000000u;  // 1
  std::uint32_t square = 0x00800000u;  // x^8
  for (; n != 0; n >>= 1) {
    if (n & 1u) result = MulModP(result, square);
    square = MulModP(square, square);
  }
  return result;
}

// Lane lengths are powers of two from 256 bytes to 16 KiB: long lanes keep the prefetcher on
// each stream, short ones let medium inputs use the lanes too.
constexpr std::size_t kLanes = 4;
constexpr std::size_t kMinLaneBytes = 256;
constexpr std::size_t kLaneSizes = 7;  // 256 .. 16384
constexpr std::array<std::uint32_t, kLaneSizes> MakeLaneShifts() {
  std::array<std::uint32_t, kLaneSizes> s{};
  for (std::size_t i = 0; i < kLaneSizes; ++i) s[i] = ZeroBytesShift(kMinLaneBytes << i);
  return s;
}
constexpr std::array<std::uint32_t, kLaneSizes> kLaneShift = MakeLaneShifts();

}  // namespace

void Crc32Init(std::uint32_t& state) { state = 0xFFFFFFFFu; }

void Crc32Update(std::uint32_t& state, const void* bytes, std::size_t length) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  std::uint32_t crc = state;
  // Long inputs go through in blocks of four independent streams, so the table lookups of one
  // stream overlap the others' instead of waiting on one dependency chain; the streams' states
  // are then joined by shifting each over the bytes that follow it.
  while (length >= kLanes * kMinLaneBytes) {
    std::size_t size = kLaneSizes - 1;
    while ((kLanes * kMinLaneBytes << size) > length) --size;
    const std::size_t lane = kMinLaneBytes << size;
    const std::uint32_t shift = kLaneShift[size];
    std::uint32_t a = crc, b = 0, c = 0, d = 0;
    for (std::size_t off = 0; off < lane; off += 8) {
      a = Slice8(a, p + off);
      b = Slice8(b, p + lane + off);
      c = Slice8(c, p + 2 * lane + off);
      d = Slice8(d, p + 3 * lane + off);
    }
    crc = MulModP(MulModP(MulModP(a, shift) ^ b, shift) ^ c, shift) ^ d;
    p += kLanes * lane;
    length -= kLanes * lane;
  }
  for (; length >= 8; p += 8, length -= 8) crc = Slice8(crc, p);
  while (length-- > 0) crc = (crc >> 8) ^ kReflected[0][(crc ^ *p++) & 0xFFu];
  state = crc;
}

void Crc32UpdateMsbFirst(std::uint32_t& state, const void* bytes, std::size_t length) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  const auto& t = kMsbFirst;
  std::uint32_t crc = state;
  for (; length >= 8; p += 8, length -= 8) {
    const std::uint64_t w = LoadBe64(p) ^ (std::uint64_t{crc} << 32);
    crc = t[7][w >> 56] ^ t[6][(w >> 48) & 0xFFu] ^ t[5][(w >> 40) & 0xFFu] ^ t[4][(w >> 32) & 0xFFu] ^
          t[3][(w >> 24) & 0xFFu] ^ t[2][(w >> 16) & 0xFFu] ^ t[1][(w >> 8) & 0xFFu] ^ t[0][w & 0xFFu];
  }
  while (length-- > 0) crc = (crc << 8) ^ t[0][(crc >> 24) ^ *p++];
  state = crc;
}

std::string Crc32FinalHex(std::uint32_t& state) {
  state = ~state;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out(8, '0');
  for (int i = 0; i < 8; ++i) out[i] = kHex[(state >> (28 - 4 * i)) & 0xFu];
  return out;
}

std::uint32_t Crc32Of(const void* bytes, std::size_t length) {
  std::uint32_t state;
  Crc32Init(state);
  Crc32Update(state, bytes, length);
  return ~state;
}

}  // namespace korvan
