// Hex texts of patch packs: DecodeHexText of any text, EncodeHexText of any bytes, and
// ImageHolds at offsets up to the top of the 64-bit range. Input: +0 u64 offset, then the bytes.
// A text that decodes gives one byte per two digits and re-encodes to the same digits; bytes
// encoded decode back, with blanks between pairs or in lower case, and a blank inside a pair is
// refused. An image holds exactly the bytes written at their offset and nothing outside it.
#include <cctype>
#include <string>

#include "firmware/patch_hex.h"
#include "fuzz_support.h"

using namespace korvan;
using namespace korvan::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  const std::uint64_t offset = std::uint64_t{in.U32()} | std::uint64_t{in.U32()} << 32;
  const std::vector<std::uint8_t> rest = Copy(in.Rest());
  const std::string_view text = AsText(rest);

  if (const auto decoded = DecodeHexText(text)) {
    std::size_t digits = 0;
    std::string upper;
    for (char c : text) {
      if (c == ' ' || c == '\t') continue;
      FUZZ_CHECK(HexDigitValue(c) >= 0);
      ++digits;
      upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    FUZZ_CHECK(decoded->size() * 2 == digits && EncodeHexText(*decoded) == upper);
  }

  const std::string hex = EncodeHexText(rest);
  FUZZ_CHECK(hex.size() == rest.size() * 2 && DecodeHexText(hex) == rest);
  std::string spaced, lower;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    spaced += (rest[i / 2] & 1) ? " " : "\t";
    spaced += hex.substr(i, 2);
    lower += static_cast<char>(std::tolower(static_cast<unsigned char>(hex[i])));
    lower += static_cast<char>(std::tolower(static_cast<unsigned char>(hex[i + 1])));
  }
  FUZZ_CHECK(DecodeHexText(spaced + " ") == rest && DecodeHexText(lower) == rest);
  if (!hex.empty()) FUZZ_CHECK(!DecodeHexText(hex.substr(0, 1) + " " + hex.substr(1)).has_value());
  if (!hex.empty()) FUZZ_CHECK(!DecodeHexText(hex.substr(1)).has_value());

  FirmwareImage image;
  const std::uint64_t capacity = 64 + rest.size();
  FUZZ_CHECK(image.Allocate(capacity).ok);
  const std::uint64_t at = offset % (capacity - rest.size() + 1);
  FUZZ_CHECK(image.ImageWriteBytes(at, std::span<const std::uint8_t>(rest)));
  image.SetUsedEnd(capacity);
  FUZZ_CHECK(ImageHolds(image, at, rest));
  const bool inside = offset <= capacity && rest.size() <= capacity - offset;
  if (!inside) FUZZ_CHECK(!ImageHolds(image, offset, rest));
  if (!rest.empty() && at + rest.size() == capacity) FUZZ_CHECK(!ImageHolds(image, at + 1, rest));
  return 0;
}
