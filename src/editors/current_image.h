// The state of the picture shown on the image page: filled by the picture set-up, used by the
// page's rendering and by apply, restore, export and import.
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
  std::string title;                 // Windows-1251, the tree caption
  std::filesystem::path sourceFile;  // a picture file chosen for import
  int currentFrame = 0;
  bool pasted = false;  // the bitmap came from the clipboard
  int zoom = 100;        // percent
  int brightness = 100;  // percent
  std::uint32_t transparentColor = 0;
  std::int64_t invclock = 0;
  int monoWidth = 0;  // 1-bit page pictures
  int monoHeight = 0;
  bool hasFrameTable = false;
  std::vector<std::uint64_t> frameTable;  // frame start offsets
  std::int64_t align = 0;
  bool is09 = false;
  bool isTableEntry = false;
  std::uint64_t widthField = 0;
  std::uint64_t heightField = 0;
  std::uint64_t ptrSlot = 0;  // 0 = unknown
  std::uint64_t origDataOffset = 0;
  bool swap = false;
  bool isMF04 = false;
  bool is030B = false;
  std::uint64_t areafrom = 0;
  bool hasIndexes = false;
  std::vector<std::uint32_t> indexList;
  PictureTableGeometry indexTable;
  // MF04 and "030B" pictures outside tables: the pointer slot found for each frame (0 = not
  // searched yet), so stepping frames does not rescan the image.
  std::vector<std::uint64_t> slotCache;
};

// Picture state that outlives one selection.
struct ImagePageGlobals {
  int reselectFrame = -1;             // frame the next selection opens, -1 none
  std::uint64_t shownDataOffset = 0;  // data of whatever resource is shown
  bool transparentSeen = false;
  std::uint32_t transparentColor18 = 0;
};

}  // namespace korvan
