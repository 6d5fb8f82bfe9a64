/*
 * Makes and reads reference pictures with outside tools. ImageMagick's convert writes fixture
 * files from shell arguments, and a short Pillow script run by the system python reads them back
 * as RGB composited over black. PillowPixels writes that script into a temporary folder, passes
 * every (file, frame) pair to it in one run, and parses one output line per pair into a Bitmap.
 * PatternBitmap and WritePpm make source pixels to hand to convert, and MaxDifference compares
 * decoded pixels with Pillow's.
 */
#include "support/picture_reference.h"

#include <cstdlib>
#include <sstream>

#include "support/fixtures.h"

namespace korvan::testing {
namespace {

constexpr const char* kPython = "/usr/bin/python3";

// For each (file, frame) pair of its arguments prints "W H" and the pixels as hex over black on
// one line, or "0 0 -" when that picture cannot be read.
constexpr const char* kScript = R"PY(
import sys
from PIL import Image
def pixels(path, frame):
    im = Image.open(path)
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
    return '%d %d %s' % (w, h, out.hex())
args = sys.argv[1:]
for i in range(0, len(args), 2):
    try:
        line = pixels(args[i], int(args[i + 1]))
    except Exception:
        line = '0 0 -'
    sys.stdout.write(line + '\n')
)PY";

// Wraps the text in single quotes and turns each embedded quote into '\'' (close, escaped quote,
// reopen), so it's becomes 'it'\''s'.
std::string ShellQuoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace

bool HavePictureTools() {
  // Static, so both probes run once per process and later calls reuse the answer.
  static const bool have = HaveProgram("convert") &&
                           RunCommand(std::string(kPython) + " -c 'import PIL' 2>/dev/null") == 0;
  return have;
}

bool Convert(const std::string& args) { return RunCommand("convert " + args + " 2>/dev/null") == 0; }

bool ConvertEach(const std::filesystem::path& source, const std::vector<ConvertOutput>& outputs) {
  // Parentheses keep each output's settings (-type, -compress, -define) to its own copy.
  std::string args = "-respect-parentheses " + ShellQuoted(source.string());
  // Each output becomes \( +clone options -write FORMAT:file +delete \), so the clone is dropped
  // after writing and the next output starts again from the untouched source; the final null:
  // output discards that source.
  for (const ConvertOutput& o : outputs)
    args += " \\( +clone " + o.options + " -write " + o.format + ":" + ShellQuoted(o.file.string()) + " +delete \\)";
  return Convert(args + " null:");
}

std::optional<Bitmap> PillowPixels(const std::filesystem::path& picture, int frame) {
  return PillowPixels(std::vector<PillowRequest>{{picture, frame}}).front();
}

std::vector<std::optional<Bitmap>> PillowPixels(const std::vector<PillowRequest>& requests) {
  std::vector<std::optional<Bitmap>> result(requests.size());
  // With no requests, returns at once without starting python.
  if (requests.empty()) return result;
  TempDir dir;
  WriteFile(dir / "ref.py", kScript);
  std::string cmd = std::string(kPython) + " " + ShellQuoted((dir / "ref.py").string());
  for (const PillowRequest& r : requests) cmd += " " + ShellQuoted(r.picture.string()) + " " + std::to_string(r.frame);
  std::string out;
  // A failed run leaves every entry empty.
  if (RunCommand(cmd + " 2>/dev/null", &out) != 0) return result;
  std::istringstream in(out);
  for (std::optional<Bitmap>& entry : result) {
    int w = 0, h = 0;
    std::string hex;
    // If the output ends early, the remaining entries stay empty.
    if (!(in >> w >> h >> hex)) break;
    // A failed picture prints 0 0 -, which the width test rejects; otherwise the hex must hold six
    // digits per pixel, so a 2×1 picture needs 12.
    if (w <= 0 || h <= 0 || hex.size() != static_cast<std::size_t>(w) * h * 6) continue;
    Bitmap b(w, h);
    // Each rgb byte comes from two hex digits, in the red, green, blue order the script wrote.
    for (std::size_t i = 0; i < b.rgb.size(); ++i)
      b.rgb[i] = static_cast<std::uint8_t>(std::strtoul(hex.substr(i * 2, 2).c_str(), nullptr, 16));
    entry = std::move(b);
  }
  return result;
}

int MaxDifference(const Bitmap& a, const Bitmap& b) {
  // Returns -1 when the sizes differ.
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
  // Scrambles the seed before the per-pixel linear congruential steps.
  std::uint32_t s = seed * 2654435761u + 12345u;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      s = s * 1664525u + 1013904223u;
      // Red climbs from 0 at the left column to 255 at the right, and green does the same down the
      // rows; max(1, ...) keeps a width or height of 1 from dividing by zero.
      const std::uint32_t smooth = ((x * 255 / std::max(1, width - 1)) << 16) | ((y * 255 / std::max(1, height - 1)) << 8);
      // Pixels where x + y is a multiple of 3 take 24 bits of the noise state; the rest take the
      // gradient with the low byte of x*y as blue, so (1, 1) gets blue 1.
      b.SetPixel(x, y, (x + y) % 3 == 0 ? (s >> 8) & 0xFFFFFF : smooth | ((x * y) & 0xFF));
    }
  return b;
}

void WritePpm(const std::filesystem::path& path, const Bitmap& bmp) {
  // Binary PPM: the header P6, the width, the height and a maximum of 255, then the rgb bytes
  // unchanged.
  std::string s = "P6\n" + std::to_string(bmp.width) + " " + std::to_string(bmp.height) + "\n255\n";
  s.append(reinterpret_cast<const char*>(bmp.rgb.data()), bmp.rgb.size());
  WriteFile(path, s);
}

}  // namespace korvan::testing
