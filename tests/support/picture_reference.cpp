#include "support/picture_reference.h"

#include <cstdlib>
#include <sstream>

#include "support/fixtures.h"

namespace korvan::testing {
namespace {

constexpr const char* kPython = "/usr/bin/python3";

// Prints "W H" and the pixels as hex, over black.
constexpr const char* kScript = R"PY(
import sys
from PIL import Image
im = Image.open(sys.argv[1])
frame = int(sys.argv[2])
if frame:
    im.seek(frame)
w, h = im.size
if im.mode.startswith('I'):
    px = [(min(v >> 8, 255),) * 3 + (255,) for v in im.getdata()]
else:
    px = list(im.convert('RGBA').getdata())
out = bytearray()
for r, g, b, a in px:
    out += bytes((round(r * a / 255), round(g * a / 255), round(b * a / 255)))
sys.stdout.write('%d %d\n%s\n' % (w, h, out.hex()))
)PY";

}  // namespace

bool HavePictureTools() {
  static const bool have = HaveProgram("convert") &&
                           RunCommand(std::string(kPython) + " -c 'import PIL' 2>/dev/null") == 0;
  return have;
}

bool Convert(const std::string& args) { return RunCommand("convert " + args + " 2>/dev/null") == 0; }

std::optional<Bitmap> PillowPixels(const std::filesystem::path& picture, int frame) {
  TempDir dir;
  WriteFile(dir / "ref.py", kScript);
  std::string out;
  const std::string cmd = std::string(kPython) + " '" + (dir / "ref.py").string() + "' '" + picture.string() +
                          "' " + std::to_string(frame) + " 2>/dev/null";
  if (RunCommand(cmd, &out) != 0) return std::nullopt;
  std::istringstream in(out);
  int w = 0, h = 0;
  std::string hex;
  in >> w >> h >> hex;
  if (w <= 0 || h <= 0 || hex.size() != static_cast<std::size_t>(w) * h * 6) return std::nullopt;
  Bitmap b(w, h);
  for (std::size_t i = 0; i < b.rgb.size(); ++i)
    b.rgb[i] = static_cast<std::uint8_t>(std::strtoul(hex.substr(i * 2, 2).c_str(), nullptr, 16));
  return b;
}

int MaxDifference(const Bitmap& a, const Bitmap& b) {
  if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size()) return -1;
  int worst = 0;
  for (std::size_t i = 0; i < a.rgb.size(); ++i) {
    const int d = std::abs(int(a.rgb[i]) - int(b.rgb[i]));
    if (d > worst) worst = d;
  }
  return worst;
}

Bitmap PatternBitmap(int width, int height, std::uint32_t seed) {
  Bitmap b(width, height);
  std::uint32_t s = seed * 2654435761u + 12345u;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      s = s * 1664525u + 1013904223u;
      const std::uint32_t smooth = ((x * 255 / std::max(1, width - 1)) << 16) | ((y * 255 / std::max(1, height - 1)) << 8);
      b.SetPixel(x, y, (x + y) % 3 == 0 ? (s >> 8) & 0xFFFFFF : smooth | ((x * y) & 0xFF));
    }
  return b;
}

void WritePpm(const std::filesystem::path& path, const Bitmap& bmp) {
  std::string s = "P6\n" + std::to_string(bmp.width) + " " + std::to_string(bmp.height) + "\n255\n";
  s.append(reinterpret_cast<const char*>(bmp.rgb.data()), bmp.rgb.size());
  WriteFile(path, s);
}

}  // namespace korvan::testing
