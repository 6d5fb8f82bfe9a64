// The markup helpers: GetTagAttr, ParseNumber, DecodeDataAttr and GetPipeField on raw bytes;
// SetTagAttr then GetTagAttr on well-formed lines built from the input; MatchesWildcard against
// a slow reference on short inputs; FindIgnoringCase and ContainsIgnoringCase against a search
// of the folded copies.
#include <string>
#include <vector>

#include "core/markup.h"
#include "fuzz_support.h"
#include "platform/cp1251.h"

using namespace korvan;
using namespace korvan::fuzz;

namespace {

// Dynamic programming over (text, mask) positions, case folded like the real one.
bool ReferenceWildcard(std::string_view text, std::string_view mask) {
  if (text.empty() != mask.empty()) return false;
  const std::string t = Cp1251Lower(text), m = Cp1251Lower(mask);
  std::vector<std::vector<char>> ok(t.size() + 1, std::vector<char>(m.size() + 1, 0));
  ok[t.size()][m.size()] = 1;
  for (std::size_t i = t.size() + 1; i-- > 0;)
    for (std::size_t j = m.size(); j-- > 0;) {
      if (m[j] == '*')
        ok[i][j] = ok[i][j + 1] || (i < t.size() && ok[i + 1][j]);
      else
        ok[i][j] = i < t.size() && (m[j] == '?' || m[j] == t[i]) && ok[i + 1][j + 1];
    }
  return ok[0][0];
}

// The entities the reader decodes; a value holding one of them literally cannot be stored
// (the reader decodes again and again, as stored files expect).
bool HoldsEntity(std::string_view v) {
  for (std::string_view e : {"&amp;", "&apos;", "&quot;", "&lt;", "&gt;"})
    if (v.find(e) != std::string_view::npos) return true;
  return false;
}

void CheckFoldedFind(std::string_view text, std::string_view part) {
  const std::size_t at = FindIgnoringCase(text, part);
  FUZZ_CHECK(at == Cp1251Lower(text).find(Cp1251Lower(part)));
  FUZZ_CHECK(ContainsIgnoringCase(text, part) == (at != std::string_view::npos));
}

constexpr std::string_view kNames[] = {"a", "b", "name", "Name", "x1", "ab"};

bool IsControl(std::uint8_t c) { return c < 0x20 || c == 0x7F; }

// Up to `max` bytes of the input without control characters and without `banned`.
std::string Value(Bytes& in, std::size_t max, std::string_view banned) {
  std::string v;
  const std::size_t n = in.U8() % (max + 1);
  for (std::size_t i = 0; i < n && in.left() > 0; ++i) {
    const std::uint8_t c = in.U8();
    if (IsControl(c) || banned.find(static_cast<char>(c)) != std::string_view::npos) continue;
    v += static_cast<char>(c);
  }
  return v;
}

void RoundTrip(Bytes& in) {
  // "<t" then attributes, quoted or not, whose values hold no "=" (so that no " name=" stands
  // inside a value), then ">".
  std::string line = "<t";
  std::vector<std::string_view> present;
  const int attrs = in.U8() % 5;
  for (int i = 0; i < attrs; ++i) {
    const std::string_view name = kNames[in.U8() % std::size(kNames)];
    const bool quoted = (in.U8() & 1) != 0;
    const std::string v = Value(in, 12, quoted ? "=\"" : "= >\"");
    line += " " + std::string(name) + "=" + (quoted ? "\"" + v + "\"" : v);
    present.push_back(name);
  }
  line += ">";
  const std::string_view target = kNames[in.U8() % std::size(kNames)];
  const std::string value = Value(in, 40, "");

  std::vector<std::string> othersBefore;
  for (std::string_view name : kNames) othersBefore.push_back(GetTagAttr(line, name));

  std::string changed = line;
  SetTagAttr(changed, target, value);
  if (!HoldsEntity(value) && GetTagAttr(changed, target) != value) {
    std::fprintf(stderr, "line [%s] set %s to [%s] gives [%s], which reads [%s]\n", line.c_str(),
                 std::string(target).c_str(), value.c_str(), changed.c_str(), GetTagAttr(changed, target).c_str());
    FUZZ_CHECK(GetTagAttr(changed, target) == value);
  }
  // The other attributes keep their values unless the new one spells " name=" itself.
  if (value.find('=') != std::string::npos) return;
  const std::string folded = Cp1251Lower(target);
  for (std::size_t i = 0; i < std::size(kNames); ++i)
    if (Cp1251Lower(kNames[i]) != folded) FUZZ_CHECK(GetTagAttr(changed, kNames[i]) == othersBefore[i]);
}

}  // namespace

// Every pair of single bytes once, so that each byte's folding is met whatever the inputs hold.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (int x = 0; x < 256; ++x)
    for (int y = 0; y < 256; ++y) {
      const char text[] = {static_cast<char>(x), 'q', static_cast<char>(y)};
      CheckFoldedFind({text, 3}, {text + 2, 1});
    }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> copy = Copy({data, size});
  const std::string_view text = AsText(copy);

  // Raw: the text up to the first NUL is the line, the rest the name (or key, or mask).
  const std::size_t nul = text.find('\0');
  const std::string_view first = text.substr(0, nul);
  const std::string_view second = nul == std::string_view::npos ? std::string_view() : text.substr(nul + 1);
  (void)GetTagAttr(first, second);
  (void)GetPipeField(first, second);
  (void)ParseNumber(text);
  (void)JoinAuthorNicks({std::string(first), std::string(second)});
  std::string tagged(first);
  SetTagAttr(tagged, second, first);

  const std::string decoded = DecodeDataAttr(text);
  if (text.substr(0, 5) == "data:") FUZZ_CHECK(decoded.size() == (text.size() - 5) / 2);
  else FUZZ_CHECK(decoded == text);
  // Hex pairs of any bytes decode to those bytes.
  std::string hex = "data:";
  static constexpr char kDigits[] = "0123456789abcdef";
  for (unsigned char c : first) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  FUZZ_CHECK(DecodeDataAttr(hex) == first);

  // Finding without regard to case is finding the folded part in the folded text: for the raw
  // part, and for a slice of the text turned to either case.
  CheckFoldedFind(first, second);
  if (!first.empty()) {
    const std::size_t from = second.size() % first.size();
    const std::string_view slice = first.substr(from, second.size() % (first.size() - from + 1));
    CheckFoldedFind(first, Cp1251Upper(slice));
    CheckFoldedFind(first, Cp1251Lower(slice));
  }

  if (first.size() <= 12 && second.size() <= 12)
    FUZZ_CHECK(MatchesWildcard(first, second) == ReferenceWildcard(first, second));
  else if (first.size() <= 2048 && second.size() <= 2048)
    (void)MatchesWildcard(first, second);

  Bytes in(data, size);
  RoundTrip(in);
  return 0;
}
