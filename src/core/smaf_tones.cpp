#include "core/smaf_tones.h"

#include <array>
#include <string>

#include "platform/cp1251.h"

namespace korvan {
namespace {

void PutU32Be(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

void PutChunk(std::vector<std::uint8_t>& out, std::string_view id, const std::vector<std::uint8_t>& body) {
  out.insert(out.end(), id.begin(), id.end());
  PutU32Be(out, static_cast<std::uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
}

// Delta times and gate times: seven bits a byte, high bit set on all but the last.
void PutVarLen(std::vector<std::uint8_t>& out, std::uint32_t v) {
  std::uint8_t tmp[5];
  int n = 0;
  do {
    tmp[n++] = static_cast<std::uint8_t>(v & 0x7F);
    v >>= 7;
  } while (v != 0 && n < 5);
  while (n > 1) out.push_back(static_cast<std::uint8_t>(tmp[--n] | 0x80));
  out.push_back(tmp[0]);
}

struct NamedTone {
  std::string_view name;
  std::uint8_t program;
  std::array<SmafNote, 4> notes;
  std::size_t count;
};

// Short figures of our own: rising for start and open, falling for exit and close.
constexpr NamedTone kTones[] = {
    {"Start", 11, {{{72, 30}, {76, 30}, {79, 60}}}, 3},
    {"Exit", 11, {{{79, 30}, {76, 30}, {72, 60}}}, 3},
    {"MsgInfo", 9, {{{81, 40}}}, 1},
    {"MsgConfirm", 9, {{{76, 25}, {81, 40}}}, 2},
    {"MsgError", 9, {{{57, 35}, {52, 50}}}, 2},
    {"Search", 13, {{{84, 15}, {88, 15}, {91, 25}}}, 3},
    {"WndAbout", 11, {{{67, 25}, {72, 25}, {76, 25}, {84, 50}}}, 4},
    {"BinOpen", 12, {{{74, 20}, {79, 35}}}, 2},
    {"BinClose", 12, {{{79, 20}, {74, 35}}}, 2},
    {"Ding", 14, {{{88, 60}}}, 1},
};

}  // namespace

std::uint16_t SmafCrc(std::span<const std::uint8_t> bytes) {
  std::uint16_t crc = 0xFFFF;
  for (std::uint8_t b : bytes) {
    crc ^= static_cast<std::uint16_t>(b) << 8;
    for (int i = 0; i < 8; ++i)
      crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021) : static_cast<std::uint16_t>(crc << 1);
  }
  return static_cast<std::uint16_t>(~crc);
}

std::vector<std::uint8_t> MakeSmafTone(std::span<const SmafNote> notes, std::uint8_t program) {
  // Contents info: class, type, code type, copy status, copy count.
  const std::vector<std::uint8_t> cnti = {0x00, 0x32, 0x00, 0x00, 0x00};

  std::vector<std::uint8_t> seq;
  PutVarLen(seq, 0);
  seq.push_back(0xC0);  // program change, channel 0
  seq.push_back(static_cast<std::uint8_t>(program & 0x7F));
  std::uint32_t delta = 0;
  for (const SmafNote& n : notes) {
    PutVarLen(seq, delta);
    seq.push_back(0x90);  // note with velocity, channel 0
    seq.push_back(static_cast<std::uint8_t>(n.key & 0x7F));
    seq.push_back(0x60);
    PutVarLen(seq, n.ticks);
    delta = n.ticks;
  }
  PutVarLen(seq, delta);
  seq.insert(seq.end(), {0xFF, 0x2F, 0x00});  // end of sequence

  // Score track: format (mobile, not compressed), stream sequence, 4 ms time bases, the
  // sixteen channel status bytes, then the sequence data chunk.
  std::vector<std::uint8_t> track = {0x02, 0x00, 0x02, 0x02};
  for (int ch = 0; ch < 16; ++ch) track.push_back(ch == 0 ? 0x40 : 0x00);
  PutChunk(track, "Mtsq", seq);

  std::vector<std::uint8_t> body;
  PutChunk(body, "CNTI", cnti);
  PutChunk(body, std::string_view("MTR\x05", 4), track);

  std::vector<std::uint8_t> file;
  file.insert(file.end(), {'M', 'M', 'M', 'D'});
  PutU32Be(file, static_cast<std::uint32_t>(body.size() + 2));
  file.insert(file.end(), body.begin(), body.end());
  const std::uint16_t crc = SmafCrc(file);
  file.push_back(static_cast<std::uint8_t>(crc >> 8));
  file.push_back(static_cast<std::uint8_t>(crc));
  return file;
}

std::vector<std::uint8_t> BuiltInUiSound(std::string_view name) {
  for (const NamedTone& t : kTones)
    if (AsciiEqualNoCase(t.name, name)) return MakeSmafTone(std::span(t.notes.data(), t.count), t.program);
  return {};
}

}  // namespace korvan
