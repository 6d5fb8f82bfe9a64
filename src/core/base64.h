#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace korvan {

// Standard alphabet, "=" padding, no line breaks.
std::string EncodeBase64(std::span<const std::uint8_t> bytes);
std::string EncodeBase64(std::string_view bytes);

}  // namespace korvan
