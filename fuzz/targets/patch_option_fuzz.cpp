// Typed options of a patch pack: an options line read (ReadOptionLine), its choices matched
// against an image (ParseOptionLine) and one choice written (WriteOptionClick). Input: see
// described_input.h; the first line is the option, the choice byte picks the choice written.
// A line is an option exactly when it holds a `check` or `list` element; a check has the two
// choices On and Off, a list one choice per non-empty ";" piece; a choice's hex is upper-case
// pairs, as many digits as a number type has, and reads back as itself through its own type; a
// choice matches only bytes inside the used bytes and equal to it, and the current choice is the
// last that matches; nothing past the used end gets into a match; a write changes only the
// option's bytes (or nothing when it fails), and after it the written choice matches.
#include <algorithm>
#include <string>
#include <vector>

#include "described_input.h"
#include "firmware/patch_hex.h"
#include "firmware/patch_options.h"
#include "fuzz_support.h"
#include "platform/cp1251.h"

using namespace korvan;
using namespace korvan::fuzz;

namespace {

std::vector<std::string> Texts(const OptionChoices& c) {
  std::vector<std::string> out = {std::to_string(c.current)};
  for (const OptionChoice& o : c.choices) out.push_back(o.name + "=" + o.hex + (o.matches ? "+" : "-") + (o.empty ? "e" : ""));
  return out;
}

void Check(const OptionLine& option, const OptionChoices& c, const FirmwareImage& image) {
  int last = -1;
  const int digits = option.type == "byte" ? 2 : option.type == "int16" ? 4 : option.type == "int32" ? 8 : 0;
  for (std::size_t i = 0; i < c.choices.size(); ++i) {
    const OptionChoice& o = c.choices[i];
    FUZZ_CHECK(o.hex.size() % 2 == 0);
    for (char h : o.hex) FUZZ_CHECK((h >= '0' && h <= '9') || (h >= 'A' && h <= 'F'));
    if (!o.hex.empty()) {
      if (digits) FUZZ_CHECK(static_cast<int>(o.hex.size()) == digits && FormatOptionValue(option.type, "0x" + o.hex) == o.hex);
      else FUZZ_CHECK(FormatOptionValue(option.type, o.hex) == o.hex);
    }
    if (o.matches) {
      const auto bytes = DecodeHexText(o.hex);
      FUZZ_CHECK(bytes && !bytes->empty() && image.InsideUsed(option.offset, bytes->size()) &&
                 std::equal(bytes->begin(), bytes->end(), image.bytes().begin() + option.offset));
      last = static_cast<int>(i);
    }
  }
  FUZZ_CHECK(c.current == last);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  const DescribedInput d = DescribedInput::Read(in);
  const std::string line = d.lines.empty() ? std::string() : d.lines[0];
  const std::optional<OptionLine> option = ReadOptionLine(line);
  const std::string lower = Cp1251Lower(line);
  FUZZ_CHECK(option.has_value() == (lower.find("<check ") != std::string::npos || lower.find("<list ") != std::string::npos));
  if (!option) return 0;

  FirmwareImage image, other;
  d.Build(image, 0);
  d.Build(other, 0xA5);
  const OptionChoices choices = ParseOptionLine(*option, image);
  FUZZ_CHECK(Texts(ParseOptionLine(*option, other)) == Texts(choices));
  Check(*option, choices, image);
  if (option->kind == OptionLine::Kind::Check) {
    FUZZ_CHECK(choices.choices.size() == 2 && choices.choices[0].name == kOptionOnWord && choices.choices[1].name == kOptionOffWord);
  } else {
    std::size_t pieces = 0;
    for (std::size_t at = 0; at <= option->values.size();) {
      const std::size_t semi = std::min(option->values.find(';', at), option->values.size());
      if (semi > at) ++pieces;
      at = semi + 1;
    }
    FUZZ_CHECK(choices.choices.size() == pieces);
  }
  if (choices.choices.empty()) return 0;

  PatchPack pack;
  pack.options = {line};
  const int pick = d.choice % static_cast<int>(choices.choices.size());
  const std::vector<std::uint8_t> before = UsedCopy(image);
  const OptionWrite w = WriteOptionClick(pack, 0, pick, image);
  FUZZ_CHECK(image.usedEnd() == before.size());
  const std::string& hex = choices.choices[static_cast<std::size_t>(pick)].hex;
  const std::size_t length = hex.size() / 2;
  for (std::size_t i = 0; i < before.size(); ++i)
    if (before[i] != image.bytes()[i]) FUZZ_CHECK(w.status.ok && i >= option->offset && i < option->offset + length);
  if (!w.status.ok) return 0;
  Check(*option, w.choices, image);
  FUZZ_CHECK(w.choices.choices.size() == choices.choices.size() && w.choices.choices[static_cast<std::size_t>(pick)].matches &&
             w.choices.current >= pick);
  return 0;
}
