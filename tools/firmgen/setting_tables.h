// Melodies, key bindings and colour themes for the synthetic firmware: a melody table whose
// records point at SMAF tones and a MIDI file, key slots with named values, and colour themes of
// named 16-bit colours, with their description lines. Everything is made up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvan::firmgen {

struct MelodySpec {
  std::string title;
  std::vector<std::uint8_t> bytes;  // a SMAF or MIDI file
  int titleString = -1;             // lang="0,i" on the line; -1: none
  bool volume = true;               // a volume byte of its own (`volume`)
};

struct KeySpec {
  std::string name;
  std::uint32_t value = 0;  // the slot's initial u32
};

struct ColorSpec {
  std::string id;
  std::string title;
  bool shared = false;  // no type="static": one value for every theme
};

struct SettingTablesSpec {
  std::vector<MelodySpec> melodies;   // one `mmftable`
  std::vector<KeySpec> keys;          // one `keybind`
  std::vector<std::pair<std::string, std::uint32_t>> keyValues;  // its `values`
  std::vector<ColorSpec> colors;      // one `colorthemes`, last in the element
  std::uint32_t themes = 0;           // its `count`
};

// A melody of the table: the record, its data and volume byte.
struct PlacedMelody {
  std::uint32_t record = 0;
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
  std::uint32_t volumeOffset = 0;  // 0: none
};

struct PlacedSettings {
  std::uint32_t at = 0;
  std::vector<std::uint8_t> bytes;  // placed at `at`
  std::uint32_t melodyTable = 0;
  std::vector<PlacedMelody> melodies;
  std::vector<std::uint32_t> keySlots;
  std::uint32_t themeTable = 0;
  std::uint32_t themeRecordLength = 0;
  std::uint32_t sharedColors = 0;             // where the shared colours lie
  std::vector<std::vector<std::uint16_t>> themeValues;  // per theme, per colour
  std::vector<std::string> descriptionLines;
  std::uint32_t End() const { return at + static_cast<std::uint32_t>(bytes.size()); }
};

// Lays the tables out from image offset `at` (a multiple of 16) for an image based at
// `baseAddress`, in the byte order of `mode`.
PlacedSettings LayOutSettings(const SettingTablesSpec& spec, std::uint32_t at, std::uint32_t baseAddress,
                              const std::string& mode);

// The demo's set: three SMAF tones and a MIDI tune, six keys, two themes of the colours the
// theme previews paint.
SettingTablesSpec DemoSettings();

// A small Standard MIDI File: one track playing `notes` (keys) of `ticks` each.
std::vector<std::uint8_t> MakeMidiTune(const std::vector<std::uint8_t>& notes, std::uint8_t ticks);

}  // namespace korvan::firmgen
