/*
 * Writes the melody, key and colour-theme tables of the synthetic firmware into one blob at image
 * offset `at`, with their description lines. LayOutSettings places the three sections in that
 * order, skipping any whose spec is empty, and carries one running offset `pos` from section to
 * section, each ending on a 16-byte boundary. Writer grows the blob to whatever offset is written.
 * DemoSettings supplies the demo's set and MakeMidiTune its MIDI tune.
 */
#include "firmgen/setting_tables.h"

#include <cstdio>

#include "core/smaf_tones.h"
#include "pictures/picture_codecs.h"
#include "firmgen/description_text.h"

namespace korvan::firmgen {

namespace {

// The blob the tables are written into, in the image's byte order.
struct Writer {
  PlacedSettings& out;
  bool little;
  // Offsets are image offsets; the blob is extended with zeros up to `end`, which is how gaps such
  // as unused volume bytes end up zero.
  void Grow(std::uint32_t end) {
    if (end > out.End()) out.bytes.resize(end - out.at, 0);
  }
  // Writes the low `width` bytes of v: 0x1234 at width 2 is 12 34 big-endian, 34 12 little-endian.
  void Put(std::uint32_t offset, std::uint32_t v, int width) {
    Grow(offset + width);
    for (int i = 0; i < width; ++i)
      out.bytes[offset - out.at + i] = static_cast<std::uint8_t>(v >> (little ? 8 * i : 8 * (width - 1 - i)));
  }
  void Bytes(std::uint32_t offset, const std::vector<std::uint8_t>& b) {
    Grow(offset + static_cast<std::uint32_t>(b.size()));
    std::copy(b.begin(), b.end(), out.bytes.begin() + (offset - out.at));
  }
};

// Theme t's colour k: a base tint per colour, the channels turned for the later themes.
std::uint16_t ThemeColor(std::uint32_t theme, std::size_t k) {
  static const std::uint32_t kBase[] = {0xF0F4FF, 0x203C8C, 0x404850, 0x8090C0, 0xFFC040, 0xE0E8F8, 0xA0B0D0,
                                        0x606878, 0x303840, 0xC0C8D0, 0x2050B0, 0x103070, 0x60A0F0, 0x405060,
                                        0x000000, 0xFFFFFF, 0x80C0FF, 0xFFE0A0, 0x90D090, 0x808080};
  std::uint32_t rgb = kBase[k % std::size(kBase)];
  // Each later theme rotates the bytes one place left, RRGGBB to GGBBRR: 0x203C8C stays as it is
  // for theme 1, becomes 0x3C8C20 for theme 2 and 0x8C203C for theme 3.
  for (std::uint32_t i = 1; i < theme; ++i) rgb = ((rgb & 0xFFFF) << 8) | (rgb >> 16);
  return static_cast<std::uint16_t>(Color24To16(rgb));
}

}  // namespace

std::vector<std::uint8_t> MakeMidiTune(const std::vector<std::uint8_t>& notes, std::uint8_t ticks) {
  std::vector<std::uint8_t> track;
  for (std::uint8_t key : notes) {
    // Each note gets a note-on on channel 0 at velocity 0x64 with no delay, then its note-off
    // `ticks` later, so the notes follow one another without overlap.
    track.insert(track.end(), {0x00, 0x90, key, 0x64});
    track.insert(track.end(), {ticks, 0x80, key, 0x40});
  }
  track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
  // The header gives format 0, one track and 96 ticks per quarter note, with the track length
  // big-endian. The eight-note demo scale makes 8*8+4 = 68 track bytes and a 90-byte file.
  const std::uint32_t n = static_cast<std::uint32_t>(track.size());
  // The header and the track's length, then the track: the file is sized once.
  std::vector<std::uint8_t> f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k',
                                 static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                                 static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
  f.reserve(f.size() + track.size());
  f.insert(f.end(), track.begin(), track.end());
  return f;
}

SettingTablesSpec DemoSettings() {
  SettingTablesSpec s;
  // Goodbye has no volume byte, and no melody sets titleString, so no mmf line gets a lang
  // attribute.
  s.melodies = {
      {"Start tune", BuiltInUiSound("Start"), -1, true},
      {"Ding", BuiltInUiSound("Ding"), -1, true},
      {"Goodbye", BuiltInUiSound("Exit"), -1, false},
      {"MIDI scale", MakeMidiTune({60, 62, 64, 65, 67, 69, 71, 72}, 48), -1, true},
  };
  s.keyValues = {{"Nothing", 0}, {"Phonebook", 0x101}, {"Messages", 0x102}, {"Camera", 0x103},
                 {"Calendar", 0x104}, {"Browser", 0x105}};
  // Camera key's 0xABCD matches none of the keyValues, while Side key starts at 0, the value named
  // Nothing.
  s.keys = {{"Left soft key", 0x101}, {"Right soft key", 0x102}, {"Up", 0x103},
            {"Down", 0x104},          {"Side key", 0},            {"Camera key", 0xABCD}};
  s.colors = {
      {"MainBackgroundColor", "Background", false}, {"TitleColor", "Title", false},
      {"SoftColor", "Soft keys", false},            {"TitleBottomLineColor", "Title line", false},
      {"ListActiveColor", "Active row", false},     {"ListNormalColor", "Row", false},
      {"ListOneLineColor", "Row line", false},      {"ScrollBackBoxColor", "Scroll box", false},
      {"ScrollBackShadowColor", "Scroll shadow", false}, {"ScrollBackMainColor", "Scroll back", false},
      {"ScrollBarBoxColor", "Bar box", false},      {"ScrollBarShadowColor", "Bar shadow", false},
      {"ScrollBarMainColor", "Bar", false},         {"ValueShadowColor", "Value shadow", false},
      {"ValueLineColor", "Value line", false},      {"ValueMainColor", "Value", false},
      {"PB_NumDispColor", "Number display", false}, {"SmsInboxMainColor", "Inbox", false},
      {"IdleIconSet", "Idle icons", false},         {"TitleFontHeight", "Title font", true},
  };
  s.themes = 2;
  return s;
}

PlacedSettings LayOutSettings(const SettingTablesSpec& spec, std::uint32_t at, std::uint32_t baseAddress,
                              const std::string& mode) {
  PlacedSettings out;
  out.at = at;
  Writer w{out, mode == "C100" || mode == "D500"};
  auto& lines = out.descriptionLines;
  std::uint32_t pos = at;

  if (!spec.melodies.empty()) {
    const std::uint32_t n = static_cast<std::uint32_t>(spec.melodies.size());
    out.melodyTable = pos;
    // n records of 8 bytes (device address, then size) are followed by n volume bytes, and the
    // data starts at the next 16-byte boundary. With four melodies at 0x1000, the records take
    // 0x1000–0x101F, the volumes 0x1020–0x1023, and the first data starts at 0x1030.
    const std::uint32_t volumes = pos + 8 * n;
    pos = Align16(volumes + n);
    lines.push_back(" <mmftable" + Attr("title", "Melodies") + Attr("ofs", Hex(out.melodyTable)) + Attr("reclen", "8") +
                    Attr("ofsptr", "0") + Attr("ofssize", "4") + ">");
    for (std::uint32_t i = 0; i < n; ++i) {
      const MelodySpec& m = spec.melodies[i];
      PlacedMelody p{out.melodyTable + 8 * i, pos, static_cast<std::uint32_t>(m.bytes.size()), 0};
      w.Bytes(p.offset, m.bytes);
      w.Put(p.record, baseAddress + p.offset, 4);
      w.Put(p.record + 4, p.size, 4);
      std::string line = "  <mmf" + Attr("title", m.title) + Attr("index", std::to_string(i));
      if (m.volume) {
        p.volumeOffset = volumes + i;
        // Volumes step down by melody: 96, 80, 64, 48, then repeat.
        w.Put(p.volumeOffset, 96 - 16 * (i % 4), 1);
        line += Attr("volume", Hex(p.volumeOffset));
      }
      if (m.titleString >= 0) line += Attr("lang", "0," + std::to_string(m.titleString));
      lines.push_back(line + ">");
      pos = Align16(p.offset + p.size);
      out.melodies.push_back(p);
    }
    w.Grow(pos);
    lines.push_back(" </mmftable>");
  }

  if (!spec.keys.empty()) {
    std::string keys, values;
    for (const KeySpec& k : spec.keys) {
      w.Put(pos, k.value, 4);
      // Each key is a 4-byte slot holding its initial value, and the keys attribute pairs each
      // name with its slot's image offset.
      keys += (keys.empty() ? "" : ",") + k.name + "=" + Hex(pos);
      out.keySlots.push_back(pos);
      pos += 4;
    }
    for (const auto& [name, value] : spec.keyValues) values += (values.empty() ? "" : ",") + name + "=" + Hex(value);
    pos = Align16(pos);
    w.Grow(pos);
    lines.push_back(" <keybind" + Attr("title", "Keys") + Attr("keys", keys) + Attr("values", values) + ">");
  }

  if (!spec.colors.empty() && spec.themes > 0) {
    const std::uint32_t n = static_cast<std::uint32_t>(spec.colors.size());
    // `themes` records of 2 bytes per colour come first, then a block of 2 bytes per colour for
    // the shared ones. The demo's 20 colours and 2 themes give 40-byte records, an 80-byte table
    // and the shared block at table+80.
    out.themeTable = pos;
    out.themeRecordLength = 2 * n;
    out.sharedColors = pos + out.themeRecordLength * spec.themes;
    lines.push_back(" <colorthemes" + Attr("title", "Colour themes") + Attr("count", std::to_string(spec.themes)) +
                    Attr("reclen", std::to_string(out.themeRecordLength)) + Attr("ofs", Hex(out.themeTable)) +
                    Attr("bpp", "16") + ">");
    out.themeValues.assign(spec.themes, std::vector<std::uint16_t>(n, 0));
    for (std::uint32_t k = 0; k < n; ++k) {
      const ColorSpec& c = spec.colors[k];
      std::string line = "  <color" + Attr("title", c.title) + Attr("id", c.id);
      if (c.shared) {
        // Shared colour k takes slot 2k of the shared block, so the slots of non-shared colours
        // there stay zero; theme 1's value is used and copied into every theme's themeValues.
        const std::uint32_t where = out.sharedColors + 2 * k;
        w.Put(where, ThemeColor(1, k), 2);
        for (auto& theme : out.themeValues) theme[k] = ThemeColor(1, k);
        line += Attr("ofs", Hex(where));
      } else {
        for (std::uint32_t t = 0; t < spec.themes; ++t) {
          out.themeValues[t][k] = ThemeColor(t + 1, k);
          w.Put(out.themeTable + t * out.themeRecordLength + 2 * k, out.themeValues[t][k], 2);
        }
        // This ofs is relative to the theme record, not an image offset.
        line += Attr("ofs", std::to_string(2 * k)) + Attr("type", "static");
      }
      lines.push_back(line + ">");
    }
    // The shared block reserves all n slots, however few colours are shared.
    pos = Align16(out.sharedColors + 2 * n);
    w.Grow(pos);
  }
  return out;
}

}  // namespace korvan::firmgen
