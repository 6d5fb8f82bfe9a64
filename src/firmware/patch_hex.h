// Hex texts of patch packs and option values: pairs of hex digits, blanks between them ignored;
// and the test whether the image holds the bytes they stand for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "firmware/firmware_image.h"

namespace korvan {

// The value of one hex digit of either case, -1 for any other character.
int HexDigitValue(char c);

// The bytes of `text`: blanks and tabs between pairs are skipped, everything else must be whole
// pairs of hex digits (either case). nullopt for any other character or an odd digit left over.
std::optional<std::vector<std::uint8_t>> DecodeHexText(std::string_view text);

// The image holds exactly `bytes` at `offset` (false when they do not lie inside the buffer).
bool ImageHolds(const FirmwareImage& image, std::uint64_t offset, const std::vector<std::uint8_t>& bytes);

// Upper-case hex pairs without blanks.
std::string EncodeHexText(const std::vector<std::uint8_t>& bytes);

}  // namespace korvan
