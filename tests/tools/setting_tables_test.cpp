/*
 * Generates the demo firmware in the default mode and in D500 mode, loads each image into a
 * FirmwareImage, and checks that every placed setting reads back as the spec gave it: melody
 * records and bytes, key slots and theme colours.
 */
#include "firmgen/setting_tables.h"

#include <gtest/gtest.h>

#include "firmgen/firmgen.h"
#include "editors/midi_length.h"
#include "firmware/firmware_image.h"

namespace korvan::firmgen {
namespace {

TEST(SettingTables, RecordsSlotsAndThemesHoldWhatTheSpecSaysInBothByteOrders) {
  for (const char* mode : {"", "D500"}) {
    SCOPED_TRACE(mode);
    FirmwareSpec spec = DemoSpec();
    spec.mode = mode;
    const GeneratedFirmware g = Generate(spec);
    FirmwareImage image;
    ASSERT_TRUE(image.Allocate(g.image.size()));
    image.ImageWriteBytes(0, g.image);
    image.SetUsedEnd(g.image.size());
    image.mode = mode;
    const PlacedSettings& s = g.settings;
    // All placed settings must end at or before the free area's start.
    EXPECT_LE(s.End(), g.freeStart);

    ASSERT_EQ(s.melodies.size(), spec.settings.melodies.size());
    for (std::size_t i = 0; i < s.melodies.size(); ++i) {
      const PlacedMelody& m = s.melodies[i];
      // A melody record is an absolute address (base address plus image offset) followed four
      // bytes on by the size.
      EXPECT_EQ(*image.ImageReadU32(m.record), spec.baseAddress + m.offset);
      EXPECT_EQ(*image.ImageReadU32(m.record + 4), m.size);
      const auto& bytes = spec.settings.melodies[i].bytes;
      EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), g.image.begin() + m.offset));
    }
    // The MIDI tune is a whole Standard MIDI File.
    const PlacedMelody& midi = s.melodies.back();
    EXPECT_EQ(MidiFileLength(image, midi.offset), midi.size);

    for (std::size_t k = 0; k < s.keySlots.size(); ++k)
      EXPECT_EQ(*image.ImageReadU32(s.keySlots[k]), spec.settings.keys[k].value);
    for (std::uint32_t t = 0; t < spec.settings.themes; ++t)
      for (std::size_t k = 0; k < spec.settings.colors.size(); ++k) {
        // Shared colours take one 2-byte slot per colour for every theme; others sit at themeTable
        // + t * themeRecordLength + 2k, e.g. t=1, k=3 gives themeTable + themeRecordLength + 6.
        const std::uint32_t at = spec.settings.colors[k].shared
                                     ? s.sharedColors + 2 * static_cast<std::uint32_t>(k)
                                     : s.themeTable + t * s.themeRecordLength + 2 * static_cast<std::uint32_t>(k);
        EXPECT_EQ(*image.ImageReadU16(at), s.themeValues[t][k]);
      }
    // Distinct values let the per-theme reads tell theme 0's record from theme 1's.
    EXPECT_NE(s.themeValues[0], s.themeValues[1]);
  }
}

}  // namespace
}  // namespace korvan::firmgen
