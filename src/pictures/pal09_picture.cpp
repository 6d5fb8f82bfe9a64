// The "09" format: a small 5-6-5 palette and run-length items of palette indexes or colours.
#include <vector>

#include "pictures/codec_support.h"
#include "pictures/picture_codecs.h"

namespace korvan {

PictureDecodeResult DecodePal09(std::span<const std::uint8_t> buffer, std::uint64_t offset,
                                Bitmap& bmp, int width, int height) {
  PictureDecodeResult r;
  if (!codec::GeometryOk(width, height)) {
    r.status = Status::Fail("Unsupported picture size.");
    return r;
  }
  codec::Reader in(buffer, offset);
  std::uint32_t tag = 0, count = 0;
  if (!in.U8(tag) || !in.U8(count)) {
    r.status = Status::Fail("The picture data ends early.");
    return r;
  }
  std::vector<std::uint32_t> palette(count);
  for (auto& c : palette) {
    std::uint32_t v = 0;
    if (!in.U16LE(v)) {
      r.bytes = in.consumed();
      r.status = Status::Fail("The picture data ends early.");
      return r;
    }
    c = Color565To24(v);
  }
  if (codec::Drawable(bmp)) bmp.sourceBits = 16;
  codec::PixelCursor out(bmp, width, width, height);
  bool ok = true;
  // Stays the end-of-data text unless an out-of-range palette index replaces it.
  const char* why = "The picture data ends early.";
  while (ok && !out.full()) {
    std::uint32_t control = 0;
    if (!in.U8(control)) {
      ok = false;
      break;
    }
    const std::uint32_t kind = control >> 6, n = control & 0x3F;
    std::uint32_t v = 0;
    switch (kind) {
      case 0:
        for (std::uint32_t i = 0; i < n && ok; ++i) {
          if (!(ok = in.U16LE(v))) break;
          // Only literal colour items mark transparency.
          if (v == 0xFFFF) r.transparentSeen = true;
          out.Put(Color565To24(v));
        }
        break;
      case 1:
        for (std::uint32_t i = 0; i < n && ok; ++i) {
          if (!(ok = in.U8(v))) break;
          if (v >= count) {
            ok = false;
            why = "A palette index lies past the palette.";
            break;
          }
          out.Put(palette[v]);
        }
        break;
      case 2:
        if (!(ok = in.U16LE(v))) break;
        out.Run(Color565To24(v), n);
        break;
      case 3:
        if (!(ok = in.U8(v))) break;
        if (v >= count) {
          ok = false;
          why = "A palette index lies past the palette.";
          break;
        }
        out.Run(palette[v], n);
        break;
    }
  }
  // Reported on failure too, as the number of bytes consumed so far.
  r.bytes = in.consumed();
  if (!ok) r.status = Status::Fail(why);
  return r;
}

namespace {

// A pixel as the encoder sees it: a palette index or, once the palette is full, a colour.
struct Symbol {
  // When false, value is a palette index written as one byte; when true, it is a 5-6-5 colour
  // written as two.
  bool isColour = false;
  std::uint16_t value = 0;
  bool operator==(const Symbol&) const = default;
};

// Appends items in the 09 layout: a control byte, then each value, one byte for an index or two
// little-endian bytes for a colour.
class ItemWriter {
 public:
  explicit ItemWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  void Literal(const std::vector<Symbol>& list, std::size_t n) {
    if (n == 0) return;
    // The kind comes from the last symbol, so callers keep a literal list all indexes or all
    // colours.
    const bool colours = list[n - 1].isColour;
    out_.push_back(static_cast<std::uint8_t>(((colours ? 0 : 1) << 6) | n));
    for (std::size_t i = 0; i < n; ++i) Value(list[i]);
  }
  void Run(const Symbol& s, int n) {
    out_.push_back(static_cast<std::uint8_t>(((s.isColour ? 2 : 3) << 6) | n));
    Value(s);
  }

 private:
  void Value(const Symbol& s) {
    out_.push_back(static_cast<std::uint8_t>(s.value));
    if (s.isColour) out_.push_back(static_cast<std::uint8_t>(s.value >> 8));
  }
  std::vector<std::uint8_t>& out_;
};

}  // namespace

PictureEncodeResult EncodePal09(const Bitmap& bmp, int width, int height) {
  PictureEncodeResult r;
  if (!PictureSizeAllowed(width, height)) {
    r.status = Status::Fail("Unsupported picture size.");
    return r;
  }
  // The palette holds at most 127 colours, and counts are capped at 63 to fit the 6-bit field.
  constexpr std::size_t kMaxPalette = 127;
  constexpr int kMaxCount = 63;
  const codec::SourceView src(bmp);

  // Maps each 5-6-5 colour to its palette index, with -1 while unassigned. Once 127 colours are
  // taken, new colours become raw colour symbols.
  std::vector<std::int16_t> indexOf(65536, -1);
  std::vector<std::uint16_t> palette;
  std::vector<std::uint8_t> items;
  ItemWriter writer(items);

  enum class Pending { None, Literal, Run } pending = Pending::None;
  std::vector<Symbol> literal;
  literal.reserve(kMaxCount);
  Symbol runSymbol, previous;
  int runLength = 0;

  auto flush = [&] {
    if (pending == Pending::Literal) writer.Literal(literal, literal.size());
    if (pending == Pending::Run) writer.Run(runSymbol, runLength);
    literal.clear();
    pending = Pending::None;
  };

  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint16_t colour = static_cast<std::uint16_t>(Color24To565(src.Get(x, y)));
      Symbol s;
      if (indexOf[colour] < 0 && palette.size() < kMaxPalette) {
        indexOf[colour] = static_cast<std::int16_t>(palette.size());
        palette.push_back(colour);
      }
      if (indexOf[colour] >= 0)
        s = {false, static_cast<std::uint16_t>(indexOf[colour])};
      else
        s = {true, colour};

      if (pending == Pending::None) {
        literal.assign(1, s);
        pending = Pending::Literal;
      } else if (s == previous && (pending != Pending::Run || runLength < kMaxCount)) {
        if (pending == Pending::Literal) {
          // The previous symbol leaves the literal list and starts a run with this one.
          writer.Literal(literal, literal.size() - 1);
          literal.clear();
          runSymbol = s;
          runLength = 2;
          pending = Pending::Run;
        } else {
          ++runLength;
        }
      } else {
        // A literal is closed when a run is pending, when symbols switch between indexes and
        // colours, or when it reaches 63 items.
        if (pending == Pending::Run || literal.back().isColour != s.isColour ||
            literal.size() >= static_cast<std::size_t>(kMaxCount))
          flush();
        literal.push_back(s);
        pending = Pending::Literal;
      }
      previous = s;
    }
  }
  flush();

  r.bytes.reserve(2 + palette.size() * 2 + items.size());
  // Tag 9, then the palette count and palette, then the items, with no end marker.
  r.bytes.push_back(9);
  r.bytes.push_back(static_cast<std::uint8_t>(palette.size()));
  for (std::uint16_t c : palette) {
    r.bytes.push_back(static_cast<std::uint8_t>(c));
    r.bytes.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  r.bytes.insert(r.bytes.end(), items.begin(), items.end());
  return r;
}

}  // namespace korvan
