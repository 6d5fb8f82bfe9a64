// Small text helpers several editor pages share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvan {

struct NameValue {
  std::string name;
  std::int32_t value = 0;
};

// Splits at `separator` (any length; empty gives one piece); each piece "name=value" adds the
// name with the value read by ParseNumber. A piece without "=" adds the whole piece with 0.
std::vector<NameValue> ParseNameValueList(std::string_view text, std::string_view separator);

// Drops every blank, then each pair of hex digits becomes one byte; an odd last digit is ignored.
// A pair that is not hex ends the conversion there.
std::vector<std::uint8_t> HexToBytes(std::string_view text);

// The decimal value of the leading digits (0 when there are none), saturating at INT32_MAX.
std::int64_t DecimalValue(std::string_view text);

}  // namespace korvan
