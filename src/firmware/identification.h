// Finding the `bin` line that describes an opened image, and the list of supported families.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvan {

class DescriptionLibrary;

// Supported firmware families, by the first three characters of the firmware id: the models
// this tool is for (C100, D500, E100, E630, E700, X100, X460, X600), the S50 family, and "DMO",
// the family of the synthetic images the generator, the demo and the tests make.
inline constexpr std::array<std::string_view, 10> DiscoveryGate = {"C10", "D50", "E10", "E63", "E70",
                                                                    "X10", "X46", "X60", "S50", "DMO"};

// The id's first three characters, as they stand, are one of the gate's prefixes.
bool InDiscoveryGate(std::string_view firmwareId);
// The same with the three characters upper-cased first (ASCII letters).
bool InDiscoveryGateIgnoringCase(std::string_view firmwareId);

// What identification needs of an opened image.
struct ImageIdentityView {
  std::span<const std::uint8_t> used;  // the used bytes [0, usedEnd); ids are compared inside it
  std::string fileName;                // name and extension, no folder (UTF-8 as on disk)
  std::uint64_t size = 0;              // compared with `size` attributes (usedEnd)
};

// One `bin` line the firmware chooser can offer.
struct ChooserEntry {
  int fileIndex = -1;  // in the library's `files`
  int lineIndex = -1;  // in that file's lines
  std::string id;      // the decoded `id` (Windows-1251 bytes; may be empty or raw bytes)
};

// Whether a `bin` line describes the image: a non-empty decoded `id` alone decides (its bytes at
// `idofs`); without one, the `name` (ignoring ASCII case) or a decimal `size`.
bool BinLineMatches(std::string_view binLine, const ImageIdentityView& image);

// Walks the library in order for the first `bin` line that matches. On a match its file becomes
// current and the line's index is returned; otherwise no file is current and the result is -1.
// With `chooser`, every `bin` line scanned up to the match is appended to it.
int IdentifyFirmware(DescriptionLibrary& library, const ImageIdentityView& image,
                     std::vector<ChooserEntry>* chooser = nullptr);

}  // namespace korvan
