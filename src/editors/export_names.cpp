/*
 * Builds file-system-friendly default names and sorts file names by the number at the end of their
 * stem. SafeFileName replaces separators and collapses underscore runs in one pass. The comparers
 * read the trailing decimal or uppercase-hex digit run through Suffix, saturating on overflow, and
 * break ties by the whole names.
 */
#include "editors/export_names.h"

#include <limits>

namespace korvan {

std::string SafeFileName(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Only these five characters are replaced; other bytes, non-ASCII ones included, pass through.
    // For example, "a: b" gives 'a', then '_' for ':', then the blank's '_' is dropped after it,
    // then 'b': "a_b".
    const bool unsafe = c == ' ' || c == ':' || c == '\'' || c == '\\' || c == '/';
    const char put = unsafe ? '_' : c;
    // Collapsing while building gives the same result as repeating the "__" -> "_" pass.
    if (put == '_' && !out.empty() && out.back() == '_') continue;
    out += put;
  }
  return out;
}

namespace {

std::string_view Stem(std::string_view name) {
  // Only the last path component's extension counts.
  const std::size_t slash = name.find_last_of("/\\");
  const std::size_t dot = name.rfind('.');
  // A dot before the last separator belongs to a directory, so "d.x/pic" keeps its whole name.
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) return name.substr(0, dot);
  return name;
}

int DigitValue(char c, bool hex) {
  if (c >= '0' && c <= '9') return c - '0';
  // Only uppercase letters count as hex digits, so a stem ending in 'a'-'f' has no hex suffix and
  // reads as 0.
  if (hex && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

unsigned long long Suffix(std::string_view name, bool hex) {
  const std::string_view stem = Stem(name);
  std::size_t start = stem.size();
  while (start > 0 && DigitValue(stem[start - 1], hex) >= 0) --start;
  const unsigned long long base = hex ? 16 : 10;
  constexpr unsigned long long kMax = std::numeric_limits<unsigned long long>::max();
  unsigned long long v = 0;
  for (std::size_t i = start; i < stem.size(); ++i) {
    const unsigned d = static_cast<unsigned>(DigitValue(stem[i], hex));
    // v * base + d would exceed kMax exactly when v > (kMax - d) / base, so the check saturates
    // before any wrap.
    if (v > (kMax - d) / base) return kMax;
    v = v * base + d;
  }
  return v;
}

int Compare(std::string_view a, std::string_view b, bool hex) {
  const unsigned long long na = Suffix(a, hex), nb = Suffix(b, hex);
  if (na != nb) return na < nb ? -1 : 1;
  const int c = a.compare(b);  // byte by byte (char_traits compares as unsigned char)
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

unsigned long long DecimalSuffix(std::string_view name) { return Suffix(name, false); }
unsigned long long HexSuffix(std::string_view name) { return Suffix(name, true); }
int CompareDecimalSuffix(std::string_view a, std::string_view b) { return Compare(a, b, false); }
int CompareHexSuffix(std::string_view a, std::string_view b) { return Compare(a, b, true); }

}  // namespace korvan
