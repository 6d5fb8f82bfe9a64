/*
 * Matches an opened image against the `bin` lines of a description library, and tests firmware ids
 * against the supported-family prefixes. IdentifyFirmware releases the current description, then
 * walks every file's lines in order. It records each `bin` data line in the optional chooser list
 * and stops at the first line BinLineMatches accepts, making that line's file current.
 * BinLineMatches tries the decoded id bytes first, then the file name, then the size.
 */
#include "firmware/identification.h"

#include <algorithm>
#include <cstring>

#include "core/markup.h"
#include "firmware/description_library.h"
#include "firmware/description_lines.h"
#include "platform/cp1251.h"

namespace korvan {
namespace {


// Plain decimal digits; anything else (a sign included) is no size.
bool ParseDecimalSize(std::string_view text, std::uint64_t& value) {
  // Nineteen digits is the longest text taken: nineteen nines is still below the 64-bit limit, so
  // the loop below can never wrap.
  if (text.empty() || text.size() > 19) return false;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  value = v;
  return true;
}

bool BytesAt(std::span<const std::uint8_t> used, std::int64_t offset, std::string_view bytes) {
  if (offset < 0) return false;
  std::uint64_t start = static_cast<std::uint64_t>(offset);
  // The bounds are tested by subtraction so that start plus length cannot overflow; with 10 used
  // bytes, offset 8 and a 3-byte id, 3 > 10 - 8, so there is no match.
  if (start > used.size() || bytes.size() > used.size() - start) return false;
  return bytes.empty() || std::memcmp(used.data() + start, bytes.data(), bytes.size()) == 0;
}

}  // namespace

bool InDiscoveryGate(std::string_view firmwareId) {
  if (firmwareId.size() < 3) return false;
  std::string_view prefix = firmwareId.substr(0, 3);
  return std::find(DiscoveryGate.begin(), DiscoveryGate.end(), prefix) != DiscoveryGate.end();
}

bool InDiscoveryGateIgnoringCase(std::string_view firmwareId) {
  if (firmwareId.size() < 3) return false;
  std::string prefix(firmwareId.substr(0, 3));
  // Only the three-character prefix is upper-cased before the exact comparison, so "e10x" becomes
  // "E10", which is a member.
  std::transform(prefix.begin(), prefix.end(), prefix.begin(), AsciiUpper);
  return InDiscoveryGate(prefix);
}

bool BinLineMatches(std::string_view binLine, const ImageIdentityView& image) {
  std::string id = DecodeDataAttr(GetTagAttr(binLine, "id"));
  if (!id.empty()) {
    std::string idofs = GetTagAttr(binLine, "idofs");
    // A missing idofs means offset 0; a negative parsed value makes BytesAt refuse the line.
    std::int64_t offset = idofs.empty() ? 0 : ParseNumber(idofs);
    // A present id decides alone: on a mismatch the line fails without the name or size being
    // tried.
    return BytesAt(image.used, offset, id);
  }
  std::string name = GetTagAttr(binLine, "name");
  if (!name.empty()) {
    // Descriptions hold Windows-1251 text; the name on disk is UTF-8.
    Cp1251Conversion fileName = Utf8ToCp1251(image.fileName);
    // A name that cannot be converted is compared in its UTF-8 bytes as they are.
    const std::string& diskName = fileName.ok() ? fileName.text : image.fileName;
    if (AsciiLowerCopy(name) == AsciiLowerCopy(diskName)) return true;
  }
  std::uint64_t size = 0;
  // The size is reached only when the name is absent or differs.
  return ParseDecimalSize(GetTagAttr(binLine, "size"), size) && size == image.size;
}

int IdentifyFirmware(DescriptionLibrary& library, const ImageIdentityView& image,
                     std::vector<ChooserEntry>* chooser) {
  // The current description is released first, so that when nothing matches no description is left
  // current.
  library.ReleaseCurrentDescription();
  // The file records are read in place: nothing is changed during the walk, so making each
  // file current in turn would only copy its lines.
  for (std::size_t f = 0; f < library.files.size(); ++f) {
    const DescriptionLines& lines = library.files[f].lines;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      if (!IsDataLine(line) || !HasTag(line, "<bin")) continue;
      if (chooser) {
        // Each `bin` line is recorded before the match test, so the matching line itself is
        // appended too.
        chooser->push_back({static_cast<int>(f), static_cast<int>(i),
                            DecodeDataAttr(GetTagAttr(line, "id"))});
      }
      if (BinLineMatches(line, image)) {
        library.SelectDescription(static_cast<int>(f));
        return static_cast<int>(i);
      }
    }
  }
  return -1;
}

}  // namespace korvan
