/*
 * Reads a pack's check and list option lines, turns each choice's value into hex bytes according
 * to the option's type, and compares those bytes with the image at the option's offset to find the
 * current choice. PackOptionRows lists the titled lines by their index in the pack's options.
 * ShowOptionChoices and WriteOptionClick take that index back, reread the line and reparse its
 * choices against the image as it now stands, so nothing parsed is kept between calls.
 * WriteOptionClick parses the choices again after writing, so the current choice follows the new
 * bytes.
 */
#include "firmware/patch_options.h"

#include <cstdio>

#include "core/markup.h"
#include "firmware/patch_hex.h"
#include "platform/cp1251.h"

namespace korvan {
namespace {

// The number rules of ParseNumber ("0x" + hex; decimal with a sign; a text whose decimal reading
// is 0 read as hex), but in 64 bits so that a value too large for its type is seen, not wrapped.
std::optional<std::int64_t> OptionNumber(std::string_view text) {
  // Digits stop being added once the value passes 2^40, well above any 32-bit value, so the 64-bit
  // accumulator never overflows and a too-large text gives nullopt.
  constexpr std::int64_t kLimit = std::int64_t{1} << 40;
  auto hex = [&](std::string_view s) -> std::optional<std::int64_t> {
    if (!s.empty() && s.front() == '$') s.remove_prefix(1);
    std::int64_t v = 0;
    std::size_t i = 0;
    for (; i < s.size() && HexDigitValue(s[i]) >= 0; ++i) {
      v = v * 16 + HexDigitValue(s[i]);
      if (v > kLimit) return std::nullopt;
    }
    // The '$' prefix is dropped first, so "$1F" reads 31, while "$" alone or "0x" alone gives
    // nullopt.
    if (i == 0) return std::nullopt;  // no digit at all is no number
    return v;
  };
  if (text.empty()) return std::nullopt;
  if (text.substr(0, 2) == "0x") return hex(text.substr(2));
  std::size_t i = 0;
  bool negative = false;
  // The sign is consumed before the digits, so `digits` marks where the decimal digits begin and
  // later shows whether any were read.
  if (text[i] == '-' || text[i] == '+') negative = text[i++] == '-';
  std::int64_t v = 0;
  const std::size_t digits = i;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    if (v > kLimit) return std::nullopt;
  }
  // "FF" reads no decimal digit, falls through to hex and gives 255. "0" or "-0" read digits and
  // give 0. "-FF" reaches hex with its '-' still in front and gives nullopt.
  if (v == 0) return i > digits ? std::optional<std::int64_t>(0) : hex(text);
  return negative ? -v : v;
}

OptionChoice Choice(std::string name, const OptionLine& option, std::string_view value, const FirmwareImage& image) {
  OptionChoice c;
  c.name = std::move(name);
  // A value of only spaces or tabs is marked empty, so WriteOptionClick can refuse it with its own
  // message.
  c.empty = value.find_first_not_of(" \t") == std::string_view::npos;
  if (std::optional<std::string> hex = FormatOptionValue(option.type, value)) {
    c.hex = std::move(*hex);
    const std::optional<std::vector<std::uint8_t>> bytes = DecodeHexText(c.hex);
    // An empty value never matches.
    c.matches = bytes && !bytes->empty() && image.InsideUsed(option.offset, bytes->size()) &&
                ImageHolds(image, option.offset, *bytes);
  }
  return c;
}

const std::string* OptionText(const PatchPack& pack, int lineIndex) {
  // A negative or too-large index gives null, which both callers treat as "no such option".
  if (lineIndex < 0 || static_cast<std::size_t>(lineIndex) >= pack.options.size()) return nullptr;
  return &pack.options[static_cast<std::size_t>(lineIndex)];
}

}  // namespace

std::optional<OptionLine> ReadOptionLine(std::string_view line) {
  // Only the tag search uses the lowered copy, which makes it case-insensitive. Attributes come
  // from the original line, so their values keep their case. A line holding both tags is read as a
  // check.
  const std::string lower = Cp1251Lower(line);
  OptionLine o;
  if (lower.find("<check ") != std::string::npos) {
    o.kind = OptionLine::Kind::Check;
    o.on = GetTagAttr(line, "on");
    o.off = GetTagAttr(line, "off");
  } else if (lower.find("<list ") != std::string::npos) {
    o.kind = OptionLine::Kind::List;
    o.values = GetTagAttr(line, "values");
  } else {
    return std::nullopt;
  }
  o.title = GetTagAttr(line, "title");
  o.type = GetTagAttr(line, "type");
  o.offset = static_cast<std::uint32_t>(ParseNumber(GetTagAttr(line, "offset")));
  return o;
}

std::optional<std::string> FormatOptionValue(std::string_view type, std::string_view value) {
  int digits = 0;
  if (type == "byte") digits = 2;
  else if (type == "int16") digits = 4;
  else if (type == "int32") digits = 8;
  if (digits == 0) {
    const std::optional<std::vector<std::uint8_t>> bytes = DecodeHexText(value);
    if (!bytes || bytes->empty()) return std::nullopt;
    return EncodeHexText(*bytes);
  }
  const std::optional<std::int64_t> v = OptionNumber(value);
  if (!v) return std::nullopt;
  // byte allows 0..255, int16 allows 0..65535, int32 allows -2^31..0xFFFFFFFF. Example: int16
  // "300" gives "012C".
  const std::int64_t max = (std::int64_t{1} << (digits * 4)) - 1;
  const std::int64_t min = digits == 8 ? -(std::int64_t{1} << 31) : 0;
  if (*v < min || *v > max) return std::nullopt;
  char text[16];
  // Masking gives a negative int32 its two's complement, so -1 is written as FFFFFFFF.
  std::snprintf(text, sizeof text, "%0*llX", digits, static_cast<unsigned long long>(*v & max));
  return std::string(text);
}

OptionChoices ParseOptionLine(const OptionLine& option, const FirmwareImage& image) {
  OptionChoices out;
  if (option.kind == OptionLine::Kind::Check) {
    out.choices.push_back(Choice(std::string(kOptionOnWord), option, option.on, image));
    out.choices.push_back(Choice(std::string(kOptionOffWord), option, option.off, image));
  } else {
    std::string_view rest = option.values;
    while (!rest.empty()) {
      const std::size_t semi = rest.find(';');
      const std::string_view entry = rest.substr(0, semi);
      // With no ';' left, the last entry takes the rest, so "a=1;b=2" gives two choices and a
      // trailing ';' adds none.
      rest = semi == std::string_view::npos ? std::string_view{} : rest.substr(semi + 1);
      if (entry.empty()) continue;
      const std::size_t eq = entry.find('=');
      const std::string_view name = entry.substr(0, eq);
      // An entry without '=' gets an empty value and becomes an empty choice that never matches.
      const std::string_view value = eq == std::string_view::npos ? std::string_view{} : entry.substr(eq + 1);
      out.choices.push_back(Choice(std::string(name), option, value, image));
    }
  }
  // Several choices can match the same bytes; the later one wins.
  for (std::size_t i = 0; i < out.choices.size(); ++i)
    if (out.choices[i].matches) out.current = static_cast<int>(i);
  return out;
}

std::vector<OptionRow> PackOptionRows(const PatchPack& pack, const FirmwareImage& image) {
  std::vector<OptionRow> rows;
  for (std::size_t i = 0; i < pack.options.size(); ++i) {
    const std::optional<OptionLine> option = ReadOptionLine(pack.options[i]);
    // Untitled lines are left out, but rows keep the original line index so later calls find the
    // same line.
    if (!option || option->title.empty()) continue;
    rows.push_back({static_cast<int>(i), option->title, ParseOptionLine(*option, image).Current()});
  }
  return rows;
}

OptionChoices ShowOptionChoices(const PatchPack& pack, int lineIndex, const FirmwareImage& image) {
  const std::string* text = OptionText(pack, lineIndex);
  if (!text) return {};
  const std::optional<OptionLine> option = ReadOptionLine(*text);
  return option ? ParseOptionLine(*option, image) : OptionChoices{};
}

OptionWrite WriteOptionClick(const PatchPack& pack, int lineIndex, int choice, FirmwareImage& image) {
  OptionWrite out;
  const std::string* text = OptionText(pack, lineIndex);
  const std::optional<OptionLine> option = text ? ReadOptionLine(*text) : std::nullopt;
  if (!option) {
    out.status = Status::Fail("There is no such option.");
    return out;
  }
  // The choices are parsed from the image as it is now, so the index refers to the same list the
  // page showed.
  out.choices = ParseOptionLine(*option, image);
  if (choice < 0 || static_cast<std::size_t>(choice) >= out.choices.choices.size()) {
    out.status = Status::Fail("No value is chosen.");
    return out;
  }
  const OptionChoice& c = out.choices.choices[static_cast<std::size_t>(choice)];
  const std::optional<std::vector<std::uint8_t>> bytes = DecodeHexText(c.hex);
  // The empty check comes before the format check, so a blank value reports emptiness rather than
  // a type mismatch.
  if (c.empty) {
    out.status = Status::Fail("The choice \"" + Cp1251ToUtf8(c.name) + "\" is empty: the option gives it no value, so "
                              "nothing was written.");
    return out;
  }
  if (c.hex.empty() || !bytes) {
    out.status = Status::Fail("The value of \"" + Cp1251ToUtf8(c.name) + "\" does not fit the option's type \"" +
                              Cp1251ToUtf8(option->type) + "\"; nothing was written.");
    return out;
  }
  if (!image.InsideUsed(option->offset, bytes->size())) {
    out.status = Status::Fail("The option's bytes would lie beyond the end of the image's data; nothing was written.");
    return out;
  }
  image.ImageWriteBytes(option->offset, *bytes);
  image.MarkModified();
  // Parsing again after the write makes `current` show the newly written choice.
  out.choices = ParseOptionLine(*option, image);
  return out;
}

}  // namespace korvan
