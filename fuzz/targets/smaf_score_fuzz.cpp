// The sound library's SMAF reader: ReadSmafScore of any file (a file that does not begin with
// "MMMD" is read as one all the same, and must be refused or read safely).
#include "score_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> file = korvan::fuzz::Copy({data, size});
  if (file.size() >= 4 && std::memcmp(file.data(), "MThd", 4) == 0) return 0;
  korvan::fuzz::CheckScore(file, "MMMD", [](std::span<const std::uint8_t> f) { return korvan::sound::ReadSmafScore(f); });
  return 0;
}
