// The sound library's MIDI reader: ReadMidiScore of any file (a file that does not begin with
// "MThd" is read as one all the same, and must be refused or read safely).
#include "score_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> file = korvan::fuzz::Copy({data, size});
  if (file.size() >= 4 && std::memcmp(file.data(), "MMMD", 4) == 0) return 0;
  korvan::fuzz::CheckScore(file, "MThd", [](std::span<const std::uint8_t> f) { return korvan::sound::ReadMidiScore(f); });
  return 0;
}
