// Whether this build runs under the address sanitizer, which checks the bounds of heap blocks
// only: memory meant to be mapped on its own stays on the heap there.
#pragma once

namespace korvan {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

}  // namespace korvan
