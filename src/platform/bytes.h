// Text held in a std::string is often raw bytes (file contents, image data); this views it so.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace korvan {

inline std::span<const std::uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace korvan
