// The capture program's own files: a raw frame file read into the frame buffer
// (LoadRawFrameFile) and its INI settings (LoadSettings, then SaveSettings over the same file).
// Input: +0 the mode (bit 0: the rest is a raw frame file, else a settings file), then the file.
// A frame read fills the whole buffer: the file's first bytes, zeros after them, and says Ok
// exactly when the file had a byte. Settings values are at most 511 bytes; saved over the file
// they read back as a file holding only them reads, and an unknown key of the file is kept.
#include <string>
#include <vector>

#include "capture/frame.h"
#include "capture/settings.h"
#include "fuzz_support.h"
#include "platform/ini_file.h"
#include "temp_folder.h"

using namespace korvan;
using namespace korvan::fuzz;
namespace fs = std::filesystem;

namespace {

// A value as a file holding only it reads back: the INI text has no quoting of its own, so blanks
// at the ends and one pair of quotes around the value are the file's, not the value's.
std::string AsStored(const std::string& value) {
  IniFile ini;
  ini.LoadFromText("[General]\r\nKey=" + value + "\r\n");
  return ini.ReadString("General", "Key");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  const std::uint8_t mode = in.U8();
  const std::vector<std::uint8_t> rest = Copy(in.Rest());
  const std::string bytes(AsText(rest));

  if (mode & 1) {
    const fs::path file = FuzzFolder() / "screenshot.raw";
    WriteBytes(file, bytes);
    snapvale::FrameBuffer buffer(7, 0xEE);
    const snapvale::RawFileResult r = snapvale::LoadRawFrameFile(file, buffer);
    FUZZ_CHECK(buffer.size() == kRawFrameBufferBytes);
    FUZZ_CHECK((r == snapvale::RawFileResult::Ok) == !bytes.empty());
    FUZZ_CHECK(r != snapvale::RawFileResult::CannotOpen);
    const std::size_t n = std::min(bytes.size(), buffer.size());
    FUZZ_CHECK(std::equal(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n), rest.begin()));
    FUZZ_CHECK(std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(n), buffer.end(), [](std::uint8_t b) { return b == 0; }));
    return 0;
  }

  const fs::path file = FuzzFolder() / "Snapvale.ini";
  WriteBytes(file, bytes);
  const snapvale::SnapvaleSettings s = snapvale::LoadSettings(file);
  FUZZ_CHECK(s.comPort.size() <= 511 && (!s.defaultModel || s.defaultModel->size() <= 511));
  IniFile before;
  (void)before.Load(file);
  if (!snapvale::SaveSettings(file, s).ok) return 0;
  const snapvale::SnapvaleSettings back = snapvale::LoadSettings(file);
  FUZZ_CHECK(back.comPort == AsStored(s.comPort) && back.baudRate == s.baudRate);
  FUZZ_CHECK(back.defaultModel.has_value() == s.defaultModel.has_value() &&
             (!back.defaultModel || *back.defaultModel == AsStored(*s.defaultModel)));
  IniFile after;
  FUZZ_CHECK(after.Load(file).ok);
  if (before.HasKey("Other", "Key")) FUZZ_CHECK(after.ReadString("Other", "Key") == before.ReadString("Other", "Key"));
  return 0;
}
