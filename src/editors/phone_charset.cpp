/*
 * Converts between the phone's single-byte text and Windows-1251, either through three 256-byte
 * lookup tables or through UTF-8 when the text mode calls for it. The tables are built once, on
 * first use, and the public conversions reach them only through Lookup, so every caller shares one
 * static copy.
 */
#include "editors/phone_charset.h"

#include "platform/cp1251.h"

namespace korvan {

namespace {
// Bytes 32..122 are never remapped: entries whose phone or Windows byte falls in this range are
// skipped when the tables are built.
bool Plain(std::uint8_t b) { return b >= 32 && b <= 122; }

struct Tables {
  std::array<std::uint8_t, 256> toWindows1{};
  std::array<std::uint8_t, 256> toWindows2{};
  std::array<std::uint8_t, 256> toPhone{};
};

// Scanning from the last entry down and taking the first match is the same as letting the
// highest entry win, so the tables are filled from entry 1 upwards.
Tables MakeTables() {
  Tables t;
  for (int b = 0; b < 256; ++b) {
    // Every table starts as the identity, so any byte the charset does not name converts to
    // itself.
    t.toWindows1[b] = t.toWindows2[b] = t.toPhone[b] = static_cast<std::uint8_t>(b);
  }
  for (std::size_t k = 0; k < PhoneCharset::kEntries; ++k) {
    const std::uint8_t w = PhoneCharset::kWindows[k];
    if (!Plain(PhoneCharset::kPhone1[k])) t.toWindows1[PhoneCharset::kPhone1[k]] = w;
    if (!Plain(PhoneCharset::kPhone2[k])) t.toWindows2[PhoneCharset::kPhone2[k]] = w;
    // Phone bytes always come from column 1, so the old variant affects only reading.
    if (!Plain(w)) t.toPhone[w] = PhoneCharset::kPhone1[k];
  }
  return t;
}

const Tables& Lookup() {
  static const Tables tables = MakeTables();
  return tables;
}
}  // namespace

std::uint8_t PhoneCharset::ToWindows(std::uint8_t phone, bool oldVariant) {
  return oldVariant ? Lookup().toWindows2[phone] : Lookup().toWindows1[phone];
}

std::uint8_t PhoneCharset::ToPhone(std::uint8_t windows) { return Lookup().toPhone[windows]; }

std::string PhoneTextToAnsiWithTable(std::string_view text, bool utf8, bool oldVariant) {
  if (utf8) return Utf8ToCp1251(text).text;
  std::string out(text);
  for (char& c : out) c = static_cast<char>(PhoneCharset::ToWindows(static_cast<std::uint8_t>(c), oldVariant));
  return out;
}

std::string PhoneTextToAnsi(const PhoneTextMode& mode, std::string_view text, bool forceUtf8) {
  return PhoneTextToAnsiWithTable(text, mode.Utf8(forceUtf8), mode.oldVariant);
}

std::string AnsiToPhoneText(const PhoneTextMode& mode, std::string_view text, bool forceUtf8) {
  if (mode.Utf8(forceUtf8)) return Cp1251ToUtf8(text);
  std::string out(text);
  for (char& c : out) c = static_cast<char>(PhoneCharset::ToPhone(static_cast<std::uint8_t>(c)));
  return out;
}

}  // namespace korvan
