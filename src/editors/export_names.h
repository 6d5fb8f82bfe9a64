// Default names of exported files and the orders used to sort imported ones.
#pragma once

#include <string>
#include <string_view>

namespace korvan {

// Blank, ':', apostrophe, '\' and '/' become "_", then "__" collapses to "_" until none is left.
std::string SafeFileName(std::string_view text);

// Sort comparers for file names: the number made of the trailing digits of the name without its
// extension (decimal; or "0"-"9", "A"-"F" read as hex), 0 without digits; the smaller number
// first, equal numbers by the whole names byte by byte. They return <0, 0, >0.
int CompareDecimalSuffix(std::string_view a, std::string_view b);
int CompareHexSuffix(std::string_view a, std::string_view b);

// The trailing number itself (saturating; very long digit runs do not wrap).
unsigned long long DecimalSuffix(std::string_view name);
unsigned long long HexSuffix(std::string_view name);

}  // namespace korvan
