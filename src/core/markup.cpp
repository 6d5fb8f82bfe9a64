#include "core/markup.h"

#include "platform/cp1251.h"

namespace korvan {
namespace {

// Decodes entities the way stored files expect: each entity in table order, every occurrence,
// again and again, so "&amp;amp;" becomes "&" and "&amp;quot;" a double quote. Linear time:
// "&amp;" is reduced whenever it completes at the end of the output (its "&" may start another
// one); the other entities' characters cannot form new entities of the same kind.
std::string DecodeEntities(std::string_view value) {
  if (value.find('&') == std::string_view::npos) return std::string(value);
  std::string text;
  text.reserve(value.size());
  constexpr std::string_view amp = "&amp;";
  for (char c : value) {
    text += c;
    if (c == ';' && text.size() >= amp.size() && std::string_view(text).substr(text.size() - amp.size()) == amp)
      text.resize(text.size() - (amp.size() - 1));
  }
  static constexpr struct {
    std::string_view entity;
    char ch;
  } kRest[] = {{"&apos;", '\''}, {"&quot;", '"'}, {"&lt;", '<'}, {"&gt;", '>'}};
  for (const auto& e : kRest) {
    if (text.find(e.entity) == std::string::npos) continue;
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    for (std::size_t hit; (hit = text.find(e.entity, pos)) != std::string::npos; pos = hit + e.entity.size()) {
      out.append(text, pos, hit - pos);
      out += e.ch;
    }
    out.append(text, pos, std::string::npos);
    text = std::move(out);
  }
  return text;
}

std::string EscapeValue(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 8);
  for (char c : value) {
    switch (c) {
      case '\'': out += "&apos;"; break;
      case '"': out += "&quot;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  // Only the first "&" gets "amp;": together with the repeated decoding on read this gives the
  // value back, and it is the form stored files carry.
  std::size_t amp = out.find('&');
  if (amp != std::string::npos && out.compare(amp, 5, "&amp;") != 0) out.insert(amp + 1, "amp;");
  return out;
}

// Equal lengths and equal bytes once both are folded to lower case. The code page folds ASCII
// letters as ASCII does and keeps the upper half apart from it.
bool SameFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    const auto x = static_cast<std::uint8_t>(a[i]), y = static_cast<std::uint8_t>(b[i]);
    if ((x | y) < 0x80 ? AsciiLower(a[i]) != AsciiLower(b[i]) : Cp1251ToLower(x) != Cp1251ToLower(y)) return false;
  }
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An optional sign, then decimal digits up to the first other character; wraps at 32 bits.
std::uint32_t DecimalReading(std::string_view s) {
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  std::uint32_t v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) v = v * 10u + static_cast<std::uint32_t>(s[i] - '0');
  return negative ? 0u - v : v;
}

// An optional "$", then hex digits of either case up to the first other character.
std::uint32_t HexReading(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && s[i] == '$') ++i;
  std::uint32_t v = 0;
  for (int d; i < s.size() && (d = HexDigit(s[i])) >= 0; ++i) v = (v << 4) | static_cast<std::uint32_t>(d);
  return v;
}

// Where the attribute `name` starts in the line: the blank before it, the name in any case and
// "=" (the first such place); npos when absent. Nothing is copied or folded as a whole.
std::size_t FindTagAttr(std::string_view line, std::string_view name) {
  const std::size_t need = name.size() + 2;  // the blank, the name and "="
  for (std::size_t at = line.find(' '); at != std::string_view::npos && line.size() - at >= need;
       at = line.find(' ', at + 1)) {
    if (line[at + need - 1] == '=' && SameFolded(line.substr(at + 1, name.size()), name)) return at;
  }
  return std::string_view::npos;
}

}  // namespace

std::uint64_t LeadingDecimal(std::string_view text, std::uint64_t cap) {
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (v > (cap - digit) / 10) return cap;
    v = v * 10 + digit;
  }
  return v;
}

std::size_t FindIgnoringCase(std::string_view text, std::string_view part) {
  if (part.empty()) return 0;
  const auto first = static_cast<std::uint8_t>(part.front());
  // A first byte without another case is found at memchr's speed.
  if (Cp1251ToLower(first) == first && Cp1251ToUpper(first) == first) {
    for (std::size_t at = text.find(part.front()); at != std::string_view::npos && text.size() - at >= part.size();
         at = text.find(part.front(), at + 1)) {
      if (SameFolded(text.substr(at + 1, part.size() - 1), part.substr(1))) return at;
    }
    return std::string_view::npos;
  }
  for (std::size_t at = 0; text.size() - at >= part.size(); ++at)
    if (SameFolded(text.substr(at, part.size()), part)) return at;
  return std::string_view::npos;
}

std::string GetTagAttr(std::string_view line, std::string_view name) {
  const std::size_t at = FindTagAttr(line, name);
  if (at == std::string_view::npos) return {};
  std::string_view rest = line.substr(at + name.size() + 2);
  std::string_view value;
  if (!rest.empty() && rest.front() == '"') {
    rest.remove_prefix(1);
    std::size_t close = rest.find('"');
    if (close == std::string_view::npos) return {};
    value = rest.substr(0, close);
  } else {
    std::size_t end = rest.find_first_of(" >");
    if (end == std::string_view::npos) return {};
    value = rest.substr(0, end);
  }
  return DecodeEntities(value);
}

std::string TagAttrText(std::string_view name, std::string_view value) {
  return " " + std::string(name) + "=\"" + EscapeValue(value) + "\"";
}

void SetTagAttr(TagLine& line, std::string_view name, std::string_view value) {
  const std::string escaped = EscapeValue(value);
  const std::size_t at = FindTagAttr(line, name);
  if (at == std::string::npos) {
    std::string attr = " " + std::string(name) + "=\"" + escaped + "\"";
    std::size_t gt = line.rfind('>');
    if (gt == std::string::npos) line += attr;
    else line.insert(gt, attr);
    return;
  }
  std::size_t start = at + name.size() + 2;
  if (start < line.size() && line[start] == '"') {
    ++start;
    // The value ends where GetTagAttr reads it to: its closing quote (a ">" inside the quotes is
    // part of it). Without a closing quote, up to ">" or the line's end.
    std::size_t end = line.find('"', start);
    if (end == std::string::npos) end = line.find('>', start);
    if (end == std::string::npos) end = line.size();
    line.replace(start, end - start, escaped);
    return;
  }
  std::size_t end = line.find_first_of(" >", start);
  if (end == std::string::npos) end = line.size();
  // An unquoted value ends at a blank, so a value holding one needs the quotes to read back.
  if (escaped.find(' ') != std::string::npos) line.replace(start, end - start, "\"" + escaped + "\"");
  else line.replace(start, end - start, escaped);
}

std::int32_t ParseNumber(std::string_view text) {
  if (text.empty()) return 0;
  if (text.substr(0, 2) == "0x") return static_cast<std::int32_t>(HexReading(text.substr(2)));
  // A text whose decimal reading is 0 is taken as hex: "FF" is 255, "1A" is 1.
  std::uint32_t dec = DecimalReading(text);
  if (dec == 0) return static_cast<std::int32_t>(HexReading(text));
  return static_cast<std::int32_t>(dec);
}

std::uint64_t GetTagNumber(std::string_view line, std::string_view name) {
  return static_cast<std::uint32_t>(ParseNumber(GetTagAttr(line, name)));
}

std::optional<std::uint64_t> FindTagNumber(std::string_view line, std::string_view name) {
  const std::string text = GetTagAttr(line, name);
  if (text.empty()) return std::nullopt;
  return static_cast<std::uint32_t>(ParseNumber(text));
}

std::string DecodeDataAttr(std::string_view text) {
  if (text.substr(0, 5) != "data:") return std::string(text);
  std::string_view hex = text.substr(5);
  std::string bytes(hex.size() / 2, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    int hi = HexDigit(hex[2 * i]);
    int lo = HexDigit(hex[2 * i + 1]);
    int b = hi < 0 ? 0 : (lo < 0 ? hi : hi * 16 + lo);
    bytes[i] = static_cast<char>(b);
  }
  return bytes;
}

std::string GetPipeField(std::string_view text, std::string_view key) {
  const std::string pattern = std::string(key) + "=";
  std::size_t at = text.find(pattern);
  if (at == std::string_view::npos) return {};
  std::string_view rest = text.substr(at + pattern.size());
  return std::string(rest.substr(0, rest.find('|')));
}

std::string JoinAuthorNicks(const std::vector<std::string>& authorLines) {
  std::string joined;
  for (const std::string& line : authorLines) {
    std::string nick = GetPipeField(line, "nick");
    if (nick.empty()) continue;
    if (!joined.empty()) joined += ", ";
    joined += nick;
  }
  return joined;
}

bool MatchesWildcard(std::string_view text, std::string_view mask) {
  if (text.empty() != mask.empty()) return false;
  const std::string t = Cp1251Lower(text);
  const std::string m = Cp1251Lower(mask);
  // Greedy match that remembers only the last "*": on a mismatch the star takes one more
  // character. Quadratic at worst, never exponential.
  std::size_t ti = 0, mi = 0;
  std::size_t star = std::string::npos, starText = 0;
  while (ti < t.size()) {
    if (mi < m.size() && (m[mi] == '?' || (m[mi] != '*' && m[mi] == t[ti]))) {
      ++ti;
      ++mi;
    } else if (mi < m.size() && m[mi] == '*') {
      star = mi++;
      starText = ti;
    } else if (star != std::string::npos) {
      mi = star + 1;
      ti = ++starText;
    } else {
      return false;
    }
  }
  while (mi < m.size() && m[mi] == '*') ++mi;
  return mi == m.size();
}

std::optional<std::uint32_t> HexDigitsValue(std::string_view digits) {
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  std::uint32_t v = 0;
  for (char c : digits) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return std::nullopt;
    v = v << 4 | static_cast<std::uint32_t>(d);
  }
  return v;
}

}  // namespace korvan
