// The phone's own single-byte character set of the "C100" family and the choice between it and
// UTF-8. Other families keep their texts as UTF-8; the program's own texts are Windows-1251.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvan {

// 68 entries: entry k of the Windows column stands for entry k of each phone column. The phone
// columns repeat some bytes (a few letters share one phone byte), so a round trip through the
// phone is lossy for them; stored firmware relies on exactly these bytes.
struct PhoneCharset {
  static constexpr std::size_t kEntries = 68;
  using Column = std::array<std::uint8_t, kEntries>;
  // Capitals C0..DF, then B2, AF, AA, the small letters E0..FF, then B3.
  static constexpr Column kWindows = {
      0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF,
      0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF,
      0xB2, 0xAF, 0xAA,
      0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF,
      0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF,
      0xB3,
  };
  // Windows to phone, and phone to Windows unless the old variant is chosen.
  static constexpr Column kPhone1 = {
      0xC0, 0x81, 0x42, 0x03, 0x82, 0xC5, 0x83, 0x84, 0x85, 0x97, 0xCA, 0x86, 0xCC, 0x48, 0x4F, 0x10,
      0xD0, 0x43, 0xD2, 0xDD, 0x16, 0xD5, 0x87, 0x88, 0x89, 0x8A, 0x06, 0x09, 0x15, 0x8B, 0x8D, 0x8E,
      0x49, 0xAF, 0x1B,
      0x61, 0x02, 0x05, 0x07, 0x11, 0x65, 0x15, 0x1A, 0xFE, 0xF0, 0x7B, 0x7D, 0x7F, 0x91, 0x6F, 0x98,
      0x70, 0x63, 0x99, 0x79, 0x9A, 0x78, 0xA6, 0xB1, 0xBA, 0xC3, 0xDE, 0xE3, 0xCC, 0xFD, 0xCD, 0xD2,
      0x69,
  };
  // The old variant, phone to Windows only: entry 34 (index 33) is CF, entry 42 (index 41) E6.
  static constexpr Column kPhone2 = [] {
    Column t = kPhone1;
    t[33] = 0xCF;
    t[41] = 0xE6;
    return t;
  }();

  // Phone byte to Windows byte: bytes 32..122 stay; others go through the highest matching entry.
  static std::uint8_t ToWindows(std::uint8_t phone, bool oldVariant);
  // Windows byte to phone byte (variant 1); bytes 32..122 and bytes outside the table stay.
  static std::uint8_t ToPhone(std::uint8_t windows);
};

// The conversion choices in force: the image's family, and the flags of the string table the
// string page shows (its `forceutf`, and the old variant from its `xlat`).
struct PhoneTextMode {
  bool c100 = false;
  bool shownForceUtf = false;
  bool oldVariant = false;
  // Texts are UTF-8 unless the image is of the "C100" family and nothing forces UTF-8.
  bool Utf8(bool forceUtf8) const { return !c100 || shownForceUtf || forceUtf8; }
};

// Image text to Windows text with the choices passed in: UTF-8 decoding when utf8, else the
// table (variant 2 when oldVariant). Characters outside the code page become '?'.
std::string PhoneTextToAnsiWithTable(std::string_view text, bool utf8, bool oldVariant);
// Image text to Windows text under the mode.
std::string PhoneTextToAnsi(const PhoneTextMode& mode, std::string_view text, bool forceUtf8);
// Windows text to image text under the mode: UTF-8, or the phone table (variant 1).
std::string AnsiToPhoneText(const PhoneTextMode& mode, std::string_view text, bool forceUtf8);

}  // namespace korvan
