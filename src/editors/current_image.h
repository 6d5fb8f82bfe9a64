// The picture shown on the image page, apart from how the page shows it: CurrentImage is the
// picture's identity (format, geometry, frames, slots), filled by the picture set-up and changed by
// the domain routines; PictureView is the page's own view state, which the routines only read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace korvan {

// The geometry of the picture table whose records an `indexes` picture walks.
struct PictureTableGeometry {
  std::uint64_t ofs = 0;
  std::uint64_t reclen = 0;
  std::uint64_t ofsWidth = 0;
  std::uint64_t ofsHeight = 0;
  std::uint64_t ofsPtr = 0;
};

// The encoding of the picture's pixels; exclusive.
enum class PictureFormat {
  Raw,      // raw pixels at `bpp`
  Pal09,    // "09": a palette and indexes
  MF04,     // run-length "MF04"
  Rle030B,  // run-length "030B"
};
// MF04 and "030B" go through a pointer slot into moved blocks; the data itself tells them apart.
inline bool RunLengthFormat(PictureFormat f) { return f == PictureFormat::MF04 || f == PictureFormat::Rle030B; }

struct CurrentImage {
  bool selected = false;
  int width = 0;  // of the current frame
  int height = 0;
  int frameCount = 0;
  int bpp = 0;
  std::uint64_t frameSize = 0;
  int declWidth = 0;  // as declared; writing always uses these
  int declHeight = 0;
  int declBpp = 0;
  std::uint64_t dataOffset = 0;
  std::string title;  // Windows-1251, the tree caption
  int currentFrame = 0;
  PictureFormat format = PictureFormat::Raw;
  std::int64_t invclock = 0;
  int monoWidth = 0;  // 1-bit page pictures
  int monoHeight = 0;
  bool hasFrameTable = false;
  std::vector<std::uint64_t> frameTable;  // frame start offsets
  std::int64_t align = 0;
  bool isTableEntry = false;
  std::uint64_t widthField = 0;
  std::uint64_t heightField = 0;
  std::uint64_t ptrSlot = 0;  // 0 = unknown
  std::uint64_t origDataOffset = 0;
  bool swap = false;
  std::uint64_t areafrom = 0;
  bool hasIndexes = false;
  std::vector<std::uint32_t> indexList;
  PictureTableGeometry indexTable;
  // MF04 and "030B" pictures outside tables: the pointer slot found for each frame (0 = not
  // searched yet), so stepping frames does not rescan the image.
  std::vector<std::uint64_t> slotCache;
};

// How the page shows the picture, and where the pixels to apply come from instead of the image.
struct PictureView {
  int zoom = 100;        // percent; the page keeps it from one picture to the next
  int brightness = 100;  // percent
  bool pasted = false;   // the bitmap came from the clipboard
  std::filesystem::path sourceFile;  // a picture file chosen for import
  std::uint32_t transparentColor = 0;
};

// Picture state that outlives one selection.
struct ImagePageGlobals {
  int reselectFrame = -1;             // frame the next selection opens, -1 none
  std::uint64_t shownDataOffset = 0;  // data of whatever resource is shown
  bool transparentSeen = false;
  std::uint32_t transparentColor18 = 0;
};

}  // namespace korvan
