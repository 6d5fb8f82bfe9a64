/*
 * Tests EncodeBase64 on byte vectors and string views: the standard vectors, every output
 * character, padding after one and two trailing bytes, zero bytes, and long output without line
 * breaks.
 */
#include "core/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvan {
namespace {

TEST(Base64, Rfc4648Vectors) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const Case& c : cases) EXPECT_EQ(EncodeBase64(std::string_view(c.in)), c.out) << c.in;
}

TEST(Base64, WholeAlphabetAndHighBytes) {
  // 0x00 0x10 0x83 ... walks every 6-bit value once: the output is the alphabet itself.
  std::vector<std::uint8_t> bytes;
  // Each pass packs the four 6-bit values i to i+3 into 24 bits and emits them as three bytes, so
  // 16 passes give 48 bytes that encode to 64 characters in alphabet order.
  for (int i = 0; i < 64; i += 4) {
    const std::uint32_t v = (std::uint32_t(i) << 18) | (std::uint32_t(i + 1) << 12) | (std::uint32_t(i + 2) << 6) |
                            std::uint32_t(i + 3);
    bytes.push_back(static_cast<std::uint8_t>(v >> 16));
    bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    bytes.push_back(static_cast<std::uint8_t>(v));
  }
  EXPECT_EQ(EncodeBase64(bytes), "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
  EXPECT_EQ(EncodeBase64(std::vector<std::uint8_t>{0xFF}), "/w==");
  EXPECT_EQ(EncodeBase64(std::vector<std::uint8_t>{0xFF, 0xFE}), "//4=");
  // The explicit length keeps all three zero bytes; from a bare C string the view would be empty.
  EXPECT_EQ(EncodeBase64(std::string_view("\0\0\0", 3)), "AAAA");
}

TEST(Base64, NoLineBreaksInLongOutput) {
  const std::string in(1000, 'x');
  const std::string out = EncodeBase64(in);
  // 1000 bytes make 334 three-byte groups, the last one padded, and 334 × 4 = 1336 characters.
  EXPECT_EQ(out.size(), 1336u);
  EXPECT_EQ(out.find_first_of("\r\n"), std::string::npos);
}

TEST(Base64, ProxyCredentials) {
  EXPECT_EQ(EncodeBase64(std::string_view("Aladdin:open sesame")), "QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
}

}  // namespace
}  // namespace korvan
