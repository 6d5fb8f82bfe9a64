#include "firmware/picture_discovery.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "core/markup.h"
#include "firmware/byte_search.h"
#include "platform/file_read.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace korvan {

namespace {

std::string PackU16(std::uint16_t value, bool bigEndian) {
  const char hi = static_cast<char>(value >> 8), lo = static_cast<char>(value & 0xFF);
  return bigEndian ? std::string{hi, lo} : std::string{lo, hi};
}

constexpr std::string_view kNoIconTables = "main menu icon tables were";
constexpr std::string_view kNoPictureTable = "picture table was";
constexpr std::string_view kNoHeaders = "picture headers were";
// What a stopped finder was looking for.
constexpr std::string_view kIconTablesSought = "the main menu icon tables";
constexpr std::string_view kPictureTableSought = "the picture table";
constexpr std::string_view kHeadersSought = "picture headers";
constexpr std::string_view kPortSought = "the pictures to port";

// Consecutive u32 entries from `start` below usedEnd; zero entries count only when `zeroCounts`.
std::uint64_t CountEntries(const DiscoveryContext& ctx, std::uint64_t start, bool zeroCounts) {
  const FirmwareImage& image = *ctx.image;
  const auto entry = [&](std::uint64_t o) {
    if (!image.InsideUsed(o, 4)) return false;
    const std::uint32_t v = *image.ImageReadU32(o);
    return v < image.usedEnd() && (zeroCounts || v != 0);
  };
  if (!entry(start)) return 0;
  return (WalkWhile(ctx, start, 4, false, entry) - start) / 4 + 1;
}

struct IconTables {
  std::uint64_t big = 0, small = 0, count = 0, reclen = 0;
  std::optional<std::uint64_t> group;
  std::uint64_t groupCount = 0;
};

std::optional<IconTables> IconTablesLayout20(const DiscoveryContext& ctx, std::uint64_t s, bool be) {
  const FirmwareImage& image = *ctx.image;
  const std::string record = PackU16(30, be) + PackU16(30, be) + PackU16(900, be);
  const std::uint64_t b = FindBytes(image, s, record, ctx.progress);
  if (b >= image.usedEnd()) return std::nullopt;
  const std::optional<std::uint32_t> p = image.ImageReadU32(b + 8);
  if (!p) return std::nullopt;
  const std::string pointer = PackU32(*p, be);
  const std::uint64_t q = FindBytes(image, b + 12, pointer, ctx.progress);
  if (q >= image.usedEnd() || q < 16) return std::nullopt;
  IconTables t;
  t.big = q - 16;
  t.reclen = 20;
  std::uint64_t hit = q;
  for (int i = 0; i < 2 && hit < image.usedEnd(); ++i) hit = FindBytes(image, hit + 1, pointer, ctx.progress);
  const bool smallFound = hit < image.usedEnd();
  if (smallFound) {
    t.small = hit;
    t.count = CountEntries(ctx, hit, false);
  }
  const std::string groupRecord = PackU16(60, be) + PackU16(33, be) + PackU16(3960, be) + "\x06\x06";
  const std::uint64_t g = FindBytes(image, s, groupRecord, ctx.progress);
  if (g < image.usedEnd() && g >= 8) {
    t.group = g - 8;
    t.groupCount = 6;
  }
  if (!smallFound) return std::nullopt;
  return t;
}

std::optional<IconTables> IconTablesLayout24(const DiscoveryContext& ctx, std::uint64_t s, bool be) {
  const FirmwareImage& image = *ctx.image;
  const std::string record = PackU16(30, be) + PackU16(30, be) + PackU32(900, be);
  const std::uint64_t b = FindBytes(image, s, record, ctx.progress);
  if (b >= image.usedEnd() || b < 8) return std::nullopt;
  const std::optional<std::uint32_t> p = image.ImageReadU32(b + 12);
  if (!p || *p >= image.usedEnd()) return std::nullopt;
  const std::uint64_t q = FindBytes(image, b + 16, PackU32(*p, be), ctx.progress);
  if (q >= image.usedEnd()) return std::nullopt;
  IconTables t;
  t.big = b - 8;
  t.reclen = 24;
  t.small = q;
  t.count = CountEntries(ctx, q, true);
  const std::string groupRecord = PackU16(60, be) + PackU16(33, be) + PackU32(3960, be);
  const std::uint64_t g = FindBytes(image, s, groupRecord, ctx.progress);
  if (g < image.usedEnd() && g >= 8) {
    t.group = g - 8;
    t.groupCount = 11;
  }
  return t;
}

std::string IconsTableLine(std::string_view title, std::string_view type, std::uint64_t ofs, std::uint64_t reclen,
                           std::uint64_t count, bool littleEndian) {
  // The byte size is a u16 at 12 in the short record; in the long one it is a u32 at 12 whose
  // low half lies at 14 in big-endian order and at 12 in little-endian order.
  const std::uint64_t ofsSize = reclen == 20 ? 12 : (littleEndian ? 12 : 14);
  const std::uint64_t ofsBpp = reclen == 20 ? 15 : 17;
  const std::uint64_t ofsPtr = reclen == 20 ? 16 : 20;
  return "  <iconstable" + TagAttrText("title", std::string(title)) + TagAttrText("type", std::string(type)) + TagAttrText("item", "Icon") +
         TagAttrText("ofs", HexText(ofs)) + TagAttrText("reclen", std::to_string(reclen)) + TagAttrText("count", std::to_string(count)) + TagAttrText("ofsleft", "4") +
         TagAttrText("ofstop", "6") + TagAttrText("ofswidth", "8") + TagAttrText("ofsheight", "10") + TagAttrText("ofssize", std::to_string(ofsSize)) +
         TagAttrText("bpp", "8=0A,16=06") + TagAttrText("ofsbpp", std::to_string(ofsBpp)) + TagAttrText("ofsptr", std::to_string(ofsPtr)) + ">";
}

std::string GroupLine(std::string_view title) { return " <group" + TagAttrText("title", std::string(title)) + ">"; }

}  // namespace

DiscoveryReport DiscoverIconTables(const DiscoveryContext& ctx) {
  const FirmwareImage& image = *ctx.image;
  const bool be = !image.littleEndian();
  const std::uint64_t s = image.firmwareId.rfind("S50", 0) == 0 ? 0 : 0x700000;
  std::optional<IconTables> t = IconTablesLayout20(ctx, s, be);
  if (!t) t = IconTablesLayout24(ctx, s, be);
  if (Stopped(ctx)) return StoppedReport(kIconTablesSought);
  if (!t || !PassesGate(ctx)) return NotFoundReport(kNoIconTables);

  DiscoveryReport r;
  r.message = "Icon tables found:\nbig icons at " + HexText(t->big) + ", small icons at " + HexText(t->small) +
              ", " + std::to_string(t->count) + " icons, records of " + std::to_string(t->reclen) + " bytes";
  if (t->group) r.message += ";\ngroup icons at " + HexText(*t->group) + ", " + std::to_string(t->groupCount) + " icons";
  r.message += ".\n\n" + std::string(kDiscoveryHint);

  std::vector<std::string> lines;
  lines.push_back(IconsTableLine("Big icons", "bigicons", t->big, t->reclen, t->count, image.littleEndian()));
  lines.push_back("  <imgtable" + TagAttrText("title", "Small icons") + TagAttrText("type", "smallicons") + TagAttrText("item", "Icon") +
                  TagAttrText("ofs", HexText(t->small)) + TagAttrText("count", std::to_string(t->count)) + TagAttrText("width", "30") +
                  TagAttrText("height", "30") + TagAttrText("bpp", "8") + ">");
  if (t->group)
    lines.push_back(IconsTableLine("Group icons", "groupicons", *t->group, t->reclen, t->groupCount, image.littleEndian()));
  if (!InsertElement(*ctx.library, GroupLine("Main menu icons"), lines, false, &r.inserted)) return NoBinEndReport();
  ctx.library->MarkModified();
  r.wrote = true;
  return r;
}

DiscoveryReport DiscoverPictureTable(const DiscoveryContext& ctx, std::string_view matchId) {
  const FirmwareImage& image = *ctx.image;
  const std::uint64_t end = image.usedEnd();
  // Two consecutive records of the same size mark the table.
  auto find = [&](std::string_view record) {
    std::uint64_t a = 0;
    for (;;) {
      a = FindBytes(image, a + 4, record, ctx.progress);
      if (a >= end || image.ImageMatchAt(a + 8, record)) return a;
    }
  };
  std::uint64_t a = find(std::string_view("\x10\x00\x0E\x00", 4));
  if (a >= end) a = find(std::string_view("\x16\x00\x14\x00", 4));
  if (Stopped(ctx)) return StoppedReport(kPictureTableSought);
  if (a >= end || !PassesGate(ctx)) return NotFoundReport(kNoPictureTable);
  a = WalkWhile(ctx, a, 4, true, [&](std::uint64_t o) { return image.ImageReadU32(o).value_or(0) != 0; });
  if (Stopped(ctx)) return StoppedReport(kPictureTableSought);
  // A table in the first 64 KiB is not the picture table.
  if (a <= 0x10000) return {};

  // No longer than the tree reads of a table, so a hostile image cannot write millions of lines.
  std::uint64_t n = 0;
  while (n < kMaxTableItems && image.InsideUsed(a + 8 * n, 8) && *image.ImageReadU32(a + 8 * n) != 0) ++n;
  ElementRequest request;
  request.matchId = std::string(matchId);
  request.name = "pictable";
  request.attributes = {{"ofs", HexText(a)}, {"count", std::to_string(n)},      {"reclen", "8"}, {"ofswidth", "0"},
                        {"ofsheight", "2"},  {"ofsptr", "4"},        {"bpp", "09"}};
  request.title = "Picture table";
  request.children.reserve(static_cast<std::size_t>(n));
  for (std::uint64_t k = 0; k < n; ++k) request.children.push_back("  <img index=\"" + std::to_string(k) + "\" title=\"\">");

  DiscoveryReport r;
  r.message = "Picture table found at " + HexText(a) + " with " + std::to_string(n) + " pictures.\n\n" + std::string(kDiscoveryHint);
  if (!AddOrUpdateElement(*ctx.library, image.firmwareId, request, &r.inserted)) return NoBinEndReport();
  ctx.library->MarkModified();
  r.wrote = true;
  return r;
}

namespace {

// Calls test(o) for every o in [from, to) whose byte at o + codeAt is a picture format code (6,
// 10 or 11), in order; the bytes [from + codeAt, to + codeAt) must be readable. Sixteen bytes are
// compared at a time where the processor can.
template <class Test>
void ForEachCodeByte(const std::uint8_t* d, std::uint64_t from, std::uint64_t to, std::uint64_t codeAt, Test&& test) {
  std::uint64_t o = from;
#if defined(__SSE2__)
  const __m128i c6 = _mm_set1_epi8(6), c10 = _mm_set1_epi8(10), c11 = _mm_set1_epi8(11);
  for (; o + 16 <= to; o += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + o + codeAt));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, c6), _mm_cmpeq_epi8(v, c10)), _mm_cmpeq_epi8(v, c11))));
    for (; mask != 0; mask &= mask - 1) test(o + static_cast<std::uint64_t>(__builtin_ctz(mask)));
  }
#endif
  for (; o < to; ++o) {
    const std::uint8_t code = d[o + codeAt];
    if (code == 6 || code == 10 || code == 11) test(o);
  }
}

}  // namespace

DiscoveryReport ScanPictureHeaders(const DiscoveryContext& ctx) {
  const FirmwareImage& image = *ctx.image;
  const std::uint64_t end = image.usedEnd();
  const bool d500 = image.modeD500();
  const std::uint64_t reclen = d500 ? 24 : 16;
  const std::uint64_t codeAt = d500 ? 13 : 11;
  const std::uint8_t* d = image.hasBuffer() ? image.bytes().data() : nullptr;
  auto u16 = [&](std::uint64_t o) -> std::uint64_t {
    return d500 ? d[o] | (d[o + 1] << 8) : (d[o] << 8) | d[o + 1];
  };
  auto u32 = [&](std::uint64_t o) -> std::uint64_t {
    return d500 ? std::uint64_t{d[o]} | (std::uint64_t{d[o + 1]} << 8) | (std::uint64_t{d[o + 2]} << 16) |
                      (std::uint64_t{d[o + 3]} << 24)
                : (std::uint64_t{d[o]} << 24) | (std::uint64_t{d[o + 1]} << 16) | (std::uint64_t{d[o + 2]} << 8) |
                      std::uint64_t{d[o + 3]};
  };

  std::vector<std::string> children;
  // An accepted header is not searched inside: the scan goes on after it.
  std::uint64_t next = 0;
  auto test = [&](std::uint64_t o) {
    if (o < next) return;
    const std::uint8_t code = d[o + codeAt];
    const std::uint64_t x = u16(o), y = u16(o + 2), w = u16(o + 4), h = u16(o + 6);
    const std::uint64_t stored = d500 ? u32(o + 8) : u16(o + 8);
    const std::uint64_t pointer = d500 ? u32(o + 16) : u32(o + 12);
    const std::uint64_t size = w * h * (code == 6 ? 2 : code == 10 ? 1 : 3);
    if (size != stored || size == 0 || x >= 320 || y >= 320 || w > 320 || h > 320 || pointer <= image.baseAddress ||
        pointer - image.baseAddress >= end)
      return;
    char line[160];
    std::snprintf(line, sizeof line, "  <img ofs=\"0x%08llX\" title=\"%zu\" width=\"%llu\" height=\"%llu\" bpp=\"%d\">",
                  static_cast<unsigned long long>(pointer - image.baseAddress), children.size() + 1,
                  static_cast<unsigned long long>(w), static_cast<unsigned long long>(h),
                  code == 6 ? 16 : code == 10 ? 8 : 18);
    children.emplace_back(line);
    next = o + reclen;
  };

  {
    ScanBar bar(ctx.progress, 0, end == 0 ? 0 : end - 1);
    if (d != nullptr && end >= reclen && PassesGate(ctx)) {
      const std::uint64_t stop = end - reclen + 1;  // headers start below this
      ScanInSteps(bar, 0, stop, [&](std::uint64_t from, std::uint64_t to) {
        if (ctx.status) ctx.status("Pictures found: " + std::to_string(children.size()));
        ForEachCodeByte(d, from, to, codeAt, test);
        return false;
      });
    }
  }
  if (Stopped(ctx)) return StoppedReport(kHeadersSought);
  if (children.empty()) return NotFoundReport(kNoHeaders);
  DiscoveryReport r;
  r.message = "Picture headers found: " + std::to_string(children.size()) + ".\n\n" + std::string(kDiscoveryHint);
  if (!InsertElement(*ctx.library, GroupLine(kPictureGroupTitle), children, false, &r.inserted)) return NoBinEndReport();
  ctx.library->MarkModified();
  r.wrote = true;
  return r;
}

namespace {

// The other firmware's file, read only where identification and the pictures need it: a fresh
// buffer the size of the file costs far more to fault in than all the searches together.
class OtherFile {
 public:
  Status Open(const std::filesystem::path& path) {
    if (Status s = file_.Open(path); !s) return Fail(path, s.message);
    if (file_.size() > kReadFileLimit) return Fail(path, "it is larger than " + std::to_string(kReadFileLimit >> 20) + " MiB");
    return Status::Ok();
  }
  std::uint64_t size() const { return file_.size(); }

  // The bytes [from, from + length), or nullopt when they are not all in the file. The view lasts
  // until the next read. A read error is kept for `error()`.
  std::optional<std::string_view> Read(std::uint64_t from, std::uint64_t length) {
    if (from > size() || length > size() - from) return std::nullopt;
    buffer_.resize(static_cast<std::size_t>(length));
    std::size_t got = 0;
    if (Status s = file_.ReadAt(buffer_.data(), buffer_.size(), from, got); !s) {
      if (error_.ok) error_ = s;
      return std::nullopt;
    }
    if (got < buffer_.size()) return std::nullopt;  // the file shrank meanwhile
    return std::string_view(buffer_.data(), buffer_.size());
  }
  const Status& error() const { return error_; }

 private:
  static Status Fail(const std::filesystem::path& path, const std::string& why) {
    return Status::Fail("Cannot read " + path.string() + ": " + why);
  }
  RegularFile file_;
  std::string buffer_;
  Status error_;
};

// The other firmware's description: the lines and its `bin` line, found without touching which
// description is current.
struct OtherDescription {
  const DescriptionLines* lines = nullptr;
  std::size_t bin = 0;
};

// Calls f(lines, i) for every `bin` line of the library in order, with the current file's own
// working lines; stops when f returns true.
template <class F>
void ForEachBinLine(const DescriptionLibrary& library, F&& f) {
  for (std::size_t fi = 0; fi < library.files.size(); ++fi) {
    const DescriptionLines& lines =
        static_cast<int>(fi) == library.currentIndex ? library.currentLines : library.files[fi].lines;
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (IsDataLine(lines[i]) && HasTag(lines[i], "<bin ") && f(lines, i)) return;
  }
}

// Identifies the other file by the bytes of it that any `bin` line's id could name: the file up to
// the end of the farthest id inside it, mostly a few hundred bytes.
std::optional<OtherDescription> IdentifyOther(const DescriptionLibrary& library, OtherFile& file,
                                              const std::string& fileName) {
  std::uint64_t extent = 0;
  ForEachBinLine(library, [&](const DescriptionLines& lines, std::size_t i) {
    const std::string id = DecodeDataAttr(GetTagAttr(lines[i], "id"));
    const std::string idofs = GetTagAttr(lines[i], "idofs");
    const std::int64_t at = idofs.empty() ? 0 : ParseNumber(idofs);
    if (!id.empty() && at >= 0) {
      const std::uint64_t end = static_cast<std::uint64_t>(at) + id.size();
      if (end <= file.size()) extent = std::max(extent, end);
    }
    return false;
  });
  const std::optional<std::string_view> prefix = file.Read(0, extent);
  if (!prefix) return std::nullopt;
  const ImageIdentityView view{
      {reinterpret_cast<const std::uint8_t*>(prefix->data()), prefix->size()}, fileName, file.size()};
  std::optional<OtherDescription> found;
  ForEachBinLine(library, [&](const DescriptionLines& lines, std::size_t i) {
    if (BinLineMatches(lines[i], view)) found = OtherDescription{&lines, i};
    return found.has_value();
  });
  return found;
}

// [first, last] of the other description's picture group: the first group of that title at the
// top level of its `bin` element, through its own closing line.
std::optional<std::pair<std::size_t, std::size_t>> PictureGroupRange(const OtherDescription& other) {
  const DescriptionLines& lines = *other.lines;
  int depth = 0;
  std::optional<std::size_t> first;
  for (std::size_t i = other.bin + 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (IsCommentLine(line)) continue;
    if (HasTag(line, "</bin>")) break;
    if (HasTag(line, "<group")) {
      if (!first && depth == 0 && GetTagAttr(line, "title") == kPictureGroupTitle) first = i;
      ++depth;
    } else if (HasTag(line, "</group>")) {
      --depth;
      if (first && depth == 0) return std::pair{*first, i};
      if (depth < 0) depth = 0;
    }
  }
  return std::nullopt;
}

// width·height·count·bpp/8 (18 bits counted as 24, no count as 1); nullopt on overflow.
std::optional<std::uint64_t> PictureBytes(std::string_view line) {
  std::uint64_t bpp = LeadingDecimal(GetTagAttr(line, "bpp"));
  if (bpp == 18) bpp = 24;
  std::uint64_t count = LeadingDecimal(GetTagAttr(line, "count"));
  if (count == 0) count = 1;
  std::uint64_t bits = 0;
  if (__builtin_mul_overflow(LeadingDecimal(GetTagAttr(line, "width")), LeadingDecimal(GetTagAttr(line, "height")), &bits) ||
      __builtin_mul_overflow(bits, count, &bits) || __builtin_mul_overflow(bits, bpp, &bits))
    return std::nullopt;
  return bits / 8;
}

constexpr std::uint64_t kPortLimit = 0x4000000;

// The first offset >= from where all of `needle` lies in `hay`. A short anchor, taken where the
// needle stops repeating its first byte (pictures often start with a run of one colour), is
// looked for and each hit checked whole, which is much faster than searching the whole picture.
std::uint64_t FindWhole(std::span<const std::uint8_t> hay, std::uint64_t from, std::string_view needle) {
  if (needle.empty() || needle.size() > hay.size()) return NotFound;
  std::size_t k = needle.find_first_not_of(needle[0]);
  k = k == std::string_view::npos ? 0 : k - 1;
  const std::string_view anchor = needle.substr(k, std::min<std::size_t>(32, needle.size() - k));
  for (std::uint64_t pos = from + k;;) {
    const std::uint64_t hit = FindInSpan(hay, pos, anchor);
    if (hit == NotFound) return NotFound;
    const std::uint64_t candidate = hit - k;
    if (candidate + needle.size() <= hay.size() &&
        std::memcmp(hay.data() + candidate, needle.data(), needle.size()) == 0)
      return candidate;
    pos = hit + 1;
  }
}

#if defined(__x86_64__)
// Where both bytes nd[a] and nd[b] of the needle match, 32 positions at a time; each such
// position is compared whole. The first offset >= from, or NotFound.
__attribute__((target("avx2"))) std::uint64_t FindByPair(const std::uint8_t* hay, std::uint64_t size,
                                                         std::uint64_t from, std::string_view needle,
                                                         std::size_t a, std::size_t b) {
  const auto* nd = reinterpret_cast<const std::uint8_t*>(needle.data());
  const std::uint64_t m = needle.size();
  if (m > size || from > size - m) return NotFound;
  const std::uint64_t last = size - m;  // the last offset where the needle fits
  const __m256i va = _mm256_set1_epi8(static_cast<char>(nd[a])), vb = _mm256_set1_epi8(static_cast<char>(nd[b]));
  std::uint64_t o = from;
  // All 32 offsets fit, so the loads end at o + 31 + b <= last + m - 1, inside the haystack.
  for (; o <= last && last - o >= 31; o += 32) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hay + o + a));
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hay + o + b));
    auto mask = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(x, va), _mm256_cmpeq_epi8(y, vb))));
    for (; mask != 0; mask &= mask - 1) {
      const std::uint64_t c = o + static_cast<std::uint64_t>(__builtin_ctz(mask));
      if (std::memcmp(hay + c, nd, m) == 0) return c;
    }
  }
  for (; o <= last; ++o)
    if (hay[o + a] == nd[a] && hay[o + b] == nd[b] && std::memcmp(hay + o, nd, m) == 0) return o;
  return NotFound;
}
#endif

// FindWhole, quicker where it can be: a long picture through its probes, else two bytes of the
// needle that are neither 0x00 nor 0xFF (the fill of most firmware, rare inside pictures) filter
// the offsets to compare where the processor can.
std::uint64_t FindPicture(std::span<const std::uint8_t> hay, std::uint64_t from, std::string_view needle,
                          const SparseNeedle& sparse) {
  if (sparse.usable()) {
    if (const std::optional<std::uint64_t> found = sparse.Probe(hay, from, from)) return *found;
  }
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  auto plain = [](char c) { return c != '\0' && c != '\xFF'; };
  const std::size_t a = static_cast<std::size_t>(std::find_if(needle.begin(), needle.end(), plain) - needle.begin());
  std::size_t b = std::min(needle.size(), a + 64);
  while (b > a + 1 && !plain(needle[b - 1])) --b;
  if (avx2 && b > a + 1) return FindByPair(hay.data(), hay.size(), from, needle, a, b - 1);
#endif
  return FindWhole(hay, from, needle);
}

// FindPicture from `from` on, with the bar of a scan of `hay`.
std::uint64_t FindPictureWithBar(ProgressSink* progress, std::span<const std::uint8_t> hay, std::uint64_t from,
                                 std::string_view needle, const SparseNeedle& sparse) {
  ScanBar bar(progress, from, hay.empty() ? 0 : hay.size() - 1);
  if (needle.empty() || needle.size() > hay.size()) return NotFound;
  std::uint64_t hit = NotFound;
  // Each piece looks at the offsets [pos, to), the needle's bytes running on past `to`.
  ScanInSteps(bar, from, hay.size() - needle.size() + 1, [&](std::uint64_t pos, std::uint64_t to) {
    hit = FindPicture(hay.first(static_cast<std::size_t>(to + needle.size() - 1)), pos, needle, sparse);
    return hit != NotFound;
  });
  return hit;
}

// Where the other firmware's bytes [from, from + size) lie in the open image, looked for first in
// a window from 256 KiB before `from`; nullopt when they are not there (or at 0, or too far).
std::optional<std::uint64_t> Relocate(const DiscoveryContext& ctx, OtherFile& other, std::uint64_t from,
                                      std::uint64_t size) {
  const FirmwareImage& image = *ctx.image;
  const std::span<const std::uint8_t> used = image.usedBytes();
  // Bytes longer than the open image cannot be in it; they are not read at all.
  if (size == 0 || size > used.size()) return std::nullopt;
  const std::optional<std::string_view> read = other.Read(from, size);
  if (!read) return std::nullopt;
  const std::string_view needle = *read;
  // Prepared once for both searches: the 256 KiB before the old offset are most of the work of
  // porting, and probing them costs a small share of reading them all.
  const SparseNeedle sparse(needle);
  const std::uint64_t window = from > 0x40000 ? from - 0x40000 : 0;
  std::uint64_t w = FindPictureWithBar(ctx.progress, used, window, needle, sparse);
  if (w == NotFound && window > 0) {
    // Before the window: whatever starts inside it was already looked at.
    w = FindPictureWithBar(ctx.progress, used.first(static_cast<std::size_t>(std::min(used.size(), window + size - 1))), 0,
                           needle, sparse);
  }
  if (w == NotFound || w == 0 || w >= kPortLimit) return std::nullopt;
  return w;
}

// The frames list moved with its picture: each item "v" or "v:n" is relative to the picture's
// offset, as the picture page reads it. nullopt when any frame is not found.
std::optional<std::string> RelocateFrames(const DiscoveryContext& ctx, OtherFile& other,
                                          std::string_view frames, std::uint64_t oldOfs, std::uint64_t newOfs,
                                          std::uint64_t size) {
  std::string out;
  std::size_t pos = 0;
  while (pos <= frames.size()) {
    std::size_t comma = frames.find(',', pos);
    if (comma == std::string_view::npos) comma = frames.size();
    const std::string_view item = frames.substr(pos, comma - pos);
    pos = comma + 1;
    if (item.empty()) {
      if (comma == frames.size()) break;
      continue;
    }
    const std::size_t colon = item.find(':');
    const std::uint64_t v = static_cast<std::uint32_t>(ParseNumber(item.substr(0, colon)));
    std::uint64_t n = colon == std::string_view::npos ? 1 : LeadingDecimal(item.substr(colon + 1));
    if (n == 0) n = 1;
    std::uint64_t length = 0;
    if (__builtin_mul_overflow(size, n, &length) || oldOfs + v == 0) return std::nullopt;
    const std::optional<std::uint64_t> w = Relocate(ctx, other, oldOfs + v, length);
    if (!w || *w < newOfs) return std::nullopt;
    out += "," + HexText(*w - newOfs);
    if (n >= 2) out += ":" + std::to_string(n);
  }
  if (out.empty()) return std::nullopt;
  return out.substr(1);
}

}  // namespace

namespace {

std::size_t IndentOf(std::string_view line) {
  const std::size_t text = line.find_first_not_of(' ');
  return text == std::string_view::npos ? line.size() : text;
}

// The last line of the element that opens at `first`: its children (indented deeper, or
// comments) and its closing line at its own depth; `first` itself when it has neither.
std::size_t ElementEnd(const DescriptionLines& lines, std::size_t first, std::size_t last) {
  const std::string_view head = lines[first];
  const std::size_t indent = IndentOf(head);
  const std::size_t open = head.find('<');
  if (open == std::string_view::npos) return first;
  const std::size_t nameEnd = head.find_first_of(" />", open + 1);
  const std::string closing = "</" + std::string(head.substr(open + 1, nameEnd - open - 1));
  std::size_t end = first;
  for (std::size_t j = first + 1; j <= last; ++j) {
    const std::string_view l = lines[j];
    if (IsCommentLine(l) || l.empty() || IndentOf(l) > indent) {
      end = j;
      continue;
    }
    if (l.substr(IndentOf(l)).rfind(closing, 0) == 0) return j;
    break;
  }
  // Children without a closing line at the element's depth: they still belong to it.
  return end;
}

}  // namespace

DiscoveryReport PortPictures(const DiscoveryContext& ctx, const std::filesystem::path& file, bool quiet) {
  DescriptionLibrary& library = *ctx.library;
  std::filesystem::path path = file;
  if (path.empty()) {
    if (ctx.chooser == nullptr) return {};
    FileDialogRequest request;
    request.title = "Port pictures from another firmware";
    request.kind = "firmware";
    request.filter = "Firmware images (*.bin *.cla *.ogm *.axf *.BIN *.CLA *.OGM *.AXF);;All files (*)";
    request.confirmOverwrite = false;
    const std::optional<std::filesystem::path> chosen = ctx.chooser->OpenFile(request);
    if (!chosen || chosen->empty()) return {};
    path = *chosen;
  }
  auto fileError = [](const Status& s) {
    DiscoveryReport r;
    r.message = s.message;
    r.icon = mb::IconError;
    return r;
  };
  OtherFile other;
  if (Status s = other.Open(path); !s) return fileError(s);
  const std::optional<OtherDescription> described = IdentifyOther(library, other, path.filename().string());
  if (!other.error()) return fileError(other.error());
  if (!described) {
    if (quiet) return {};
    DiscoveryReport r;
    r.message = "No description knows the firmware " + path.filename().string() + ": there are no pictures to port.";
    return r;
  }

  std::vector<std::string> copied;
  std::uint64_t examined = 0, ported = 0, dropped = 0;
  if (const auto range = PictureGroupRange(*described)) {
    const DescriptionLines& lines = *described->lines;
    // Each picture's search has its bar; the status line names the picture.
    for (std::size_t i = range->first; i <= range->second && !Stopped(ctx); ++i) {
      const std::string& line = lines[i];
      if (IsCommentLine(line)) continue;
      if (!HasTag(line, "<img ")) {
        // Group and closing lines come along; a table of the other firmware points at its own
        // offsets and cannot be moved by its bytes: it stays out with its children and its
        // closing line, which would otherwise end the group early.
        if (IsDataLine(line) && !GetTagAttr(line, "ofs").empty()) {
          ++dropped;
          i = ElementEnd(lines, i, range->second);
        } else {
          copied.push_back(line);
        }
        continue;
      }
      ++examined;
      if (ctx.status) ctx.status("Porting " + GetTagAttr(line, "title"));
      const std::optional<std::uint64_t> size = PictureBytes(line);
      if (!GetTagAttr(line, "index").empty() || !size) {
        ++dropped;
        continue;
      }
      std::string moved = line;
      const std::uint64_t oldOfs = GetTagNumber(line, "ofs");
      std::uint64_t newOfs = 0;
      const std::string frames = GetTagAttr(line, "frames");
      if (oldOfs != 0 || frames.empty()) {
        const std::optional<std::uint64_t> w = Relocate(ctx, other, oldOfs, *size);
        if (!w) {
          ++dropped;
          continue;
        }
        newOfs = *w;
        SetTagAttr(moved, "ofs", HexText(newOfs));
      }
      if (!frames.empty()) {
        const std::optional<std::string> list = RelocateFrames(ctx, other, frames, oldOfs, newOfs, *size);
        if (!list) {
          ++dropped;
          continue;
        }
        SetTagAttr(moved, "frames", *list);
      }
      copied.push_back(std::move(moved));
      ++ported;
    }
  }
  if (Stopped(ctx)) return StoppedReport(kPortSought);
  // A file that cannot be read through to the end ports nothing, as when it cannot be read at all.
  if (!other.error()) return fileError(other.error());

  DiscoveryReport r;
  if (!copied.empty()) {
    const std::vector<std::string> rest(copied.begin() + 1, copied.end());
    if (!InsertElement(library, copied.front(), rest, true, &r.inserted)) return NoBinEndReport();
    library.MarkModified();
  }
  r.wrote = examined > 0;
  if (!quiet) {
    if (examined == 0) {
      r.message = "The description of " + path.filename().string() + " has no group \"" +
                  std::string(kPictureGroupTitle) + "\" of pictures to port.";
    } else {
      r.message = "Pictures ported: " + std::to_string(ported) + " of " + std::to_string(examined) + ".";
      if (dropped > 0) r.message += " Left out: " + std::to_string(dropped) + " (not found, or entries of the other firmware's tables).";
      r.message += "\n\n" + std::string(kDiscoveryHint);
    }
  }
  return r;
}

}  // namespace korvan
