// Every resource finder over images made to mislead it: tiny, blank, random, anchors cut by the
// used end, pointers that run off the image. None may crash, read past the used bytes or write
// an unbounded number of lines.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "editors/caption_discovery.h"
#include "editors/lang_discovery.h"
#include "firmware/resource_discovery.h"
#include "firmware/resource_tree.h"
#include "support/finder_images.h"

namespace korvan {
namespace {

using Lines = std::vector<std::string>;

struct Outcome {
  std::string message;
  Lines inserted;
  Lines lines;
  bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* out) {
  *out << o.message;
  for (const std::string& l : o.inserted) *out << "\n" << l;
}

using Finder = std::function<DiscoveryReport(const DiscoveryContext&)>;

const std::vector<std::pair<std::string, Finder>>& Finders() {
  static const std::vector<std::pair<std::string, Finder>> finders = {
      {"lang", [](const DiscoveryContext& c) { return DiscoverLangTables(c, ""); }},
      {"langlist", [](const DiscoveryContext& c) { return DiscoverLangList(c); }},
      {"captions", [](const DiscoveryContext& c) { return DiscoverCaptions(c); }},
      {"melody", [](const DiscoveryContext& c) { return DiscoverMelodyTable(c, ""); }},
      {"font", [](const DiscoveryContext& c) { return DiscoverFontTable(c, ""); }},
      {"menus", [](const DiscoveryContext& c) { return DiscoverMenus(c); }},
  };
  return finders;
}

// The image: `used` bytes of `body` (cycled), then `tail` past the used end inside the buffer.
FirmwareImage Make(const std::string& body, std::uint64_t used, const std::string& tail, std::string mode,
                   std::uint32_t base) {
  FirmwareImage image;
  std::string bytes;
  for (std::uint64_t i = 0; i < used && !body.empty(); ++i) bytes.push_back(body[i % body.size()]);
  bytes.resize(used, '\0');
  bytes += tail;
  if (!bytes.empty()) {
    EXPECT_TRUE(image.Allocate(bytes.size()).ok);
    EXPECT_TRUE(image.ImageWriteBytes(0, bytes));
  }
  image.SetUsedEnd(used);
  image.firmwareId = "DMOA100";
  image.mode = std::move(mode);
  image.baseAddress = base;
  image.openKind = ImageOpenKind::Raw;
  return image;
}

Lines Description(std::uint64_t langOfs) {
  char ofs[16];
  std::snprintf(ofs, sizeof ofs, "0x%06llX", static_cast<unsigned long long>(langOfs));
  return {"<bin id=\"DMOA100\" deflang=\"0\">",
          std::string(" <langtable title=\"Languages\" type=\"main\" ofs=\"") + ofs + "\">",
          "  <lang index=\"0\" title=\"One\">",
          " </langtable>",
          " <iconstable title=\"Big icons\" type=\"bigicons\" count=\"81\">",
          " <mmftable title=\"Melodies\">",
          "  <mmf title=\"Bell 2\">",
          " </mmftable>",
          "</bin>"};
}

Outcome RunFinder(const Finder& finder, const FirmwareImage& image, std::uint64_t langOfs, bool bare = false) {
  DescriptionLibrary library;
  testing::DescribeWith(library, bare ? Lines{"<bin id=\"DMOA100\">", "</bin>"} : Description(langOfs));
  ResourceTreeAnchors anchors;
  anchors.langPointerTable = static_cast<std::uint32_t>(langOfs);
  DiscoveryContext ctx;
  ctx.image = &image;
  ctx.library = &library;
  ctx.anchors = &anchors;
  const DiscoveryReport r = finder(ctx);
  return {r.message, r.inserted, library.currentLines};
}

// Enough for every table a finder writes at the largest size the tree reads.
constexpr std::size_t kLineBound = 8 * (kMaxTableItems + 4);

struct Blank {
  const char* name;
  std::string body;
  std::uint64_t used;
  const char* mode;
  std::uint32_t base;
};

std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen() & 0xFF);
  return s;
}

TEST(HostileImages, NoFinderCrashesOrWritesWithoutBound) {
  std::vector<Blank> images;
  for (const char* mode : {"", "C100", "D500"})
    for (std::uint32_t base : {0u, 0x10000000u, 0xFFFFFF00u})
      for (std::uint64_t size : {0ull, 3ull, 4ull, 15ull, 0x1000ull}) {
        images.push_back({"zeros", std::string(1, '\0'), size, mode, base});
        images.push_back({"ones", std::string(1, '\xFF'), size, mode, base});
        images.push_back({"random", RandomBytes(4096, 7), size, mode, base});
        // Every word points at the last used byte, and every string there runs into the end.
        const std::uint64_t last = std::uint64_t{base} + size - 1;
        std::string word(4, '\0');
        for (int i = 0; i < 4; ++i)
          word[static_cast<std::size_t>(i)] = static_cast<char>(last >> (std::string_view(mode).empty() ? 24 - 8 * i : 8 * i));
        images.push_back({"pointers at the last byte", word, size, mode, base});
      }
  for (const Blank& b : images) {
    const FirmwareImage image = Make(b.body, b.used, "", b.mode, b.base);
    for (const auto& [name, finder] : Finders())
      for (std::uint64_t lang : {std::uint64_t{0}, std::uint64_t{4}, b.used - 4, b.used - 1, b.used}) {
        const Outcome o = RunFinder(finder, image, lang);
        EXPECT_LE(o.inserted.size(), kLineBound) << name << " " << b.name << " " << b.used << " " << b.mode;
      }
  }
}


// Bytes planted at offsets from the used end (negative: inside the used bytes).
struct Plant {
  std::int64_t fromEnd;
  std::string bytes;
};

struct PastEnd {
  const char* name;
  std::uint64_t used;
  std::vector<Plant> plants;
  const char* mode;
};

std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

std::string Z(std::size_t n) { return std::string(n, '\0'); }

// The same used bytes with and without the planted bytes past the used end: a finder that only
// reads the used bytes says the same of both.
TEST(HostileImages, BytesPastTheUsedEndChangeNothing) {
  const std::string menuSecond = B({0x61}) + Z(15) + B({0x1D, 0x05});
  const std::string menuThird = B({0xC8}) + Z(15) + B({0x60, 0x09});
  const std::uint64_t big = 0x400200;
  const std::vector<PastEnd> cases = {
      {"fifth menu confirmed past the end", 0x400,
       {{-0x200, menuSecond}, {-18, B({0x1D, 0x0A})}, {-2, B({0x1D, 0x0A})}, {14, B({0x1F, 0x00})}}, ""},
      {"third menu confirmed past the end", 0x400, {{-20, menuThird}, {12, B({0x60, 0x09})}}, ""},
      {"small font name record past the end", 0x400, {{-66, "SmallFont" + Z(1)}, {-2, "FO"}, {0, "NT"}}, ""},
      {"named font records past the end", 0x400, {{-0x40, "FONT_SMALL"}, {0x08, "FONT_BIG"}}, ""},
      {"font ranges past the end", big,
       {{-18, B({0x00, 0x20, 0x00, 0x7F})}, {-2, B({0x00, 0xA0})}, {0, B({0x00, 0xFF, 0x00})},
        {-0x100, B({0x01, 0x40, 0x01, 0xEE})}, {-0x80, B({0x08, 0x0C, 0x0C, 0x0C, 0x0E})}}, ""},
  };
  for (const PastEnd& c : cases) {
    std::string body = Z(c.used);
    std::string tail = Z(64);
    for (const Plant& p : c.plants) {
      if (p.fromEnd < 0) body.replace(c.used + p.fromEnd, p.bytes.size() <= static_cast<std::size_t>(-p.fromEnd) ? p.bytes.size() : static_cast<std::size_t>(-p.fromEnd), p.bytes.substr(0, static_cast<std::size_t>(-p.fromEnd)));
      if (p.fromEnd < 0 && p.bytes.size() > static_cast<std::size_t>(-p.fromEnd))
        tail.replace(0, p.bytes.size() + p.fromEnd, p.bytes.substr(static_cast<std::size_t>(-p.fromEnd)));
      if (p.fromEnd >= 0) tail.replace(static_cast<std::size_t>(p.fromEnd), p.bytes.size(), p.bytes);
    }
    const FirmwareImage exact = Make(body, c.used, "", c.mode, 0x1000000);
    const FirmwareImage padded = Make(body, c.used, tail, c.mode, 0x1000000);
    for (const auto& [name, finder] : Finders())
      EXPECT_EQ(RunFinder(finder, exact, 0), RunFinder(finder, padded, 0)) << c.name << ": " << name;
  }
}

// Tables of far more valid-looking entries than any phone holds: the lines written stay within
// what the resource tree reads.
TEST(HostileImages, EndlessTablesAreCutToWhatTheTreeShows) {
  constexpr std::uint64_t kEntries = 200000;
  constexpr std::uint32_t kBase = 0x10000000;
  struct Table {
    const char* name;
    std::string finder;
    std::function<void(std::string&)> plant;
    std::uint64_t size = 0x1000 + 4 * kEntries;
    const char* mode = "";
    char fill = '\0';
  };
  auto be = [](std::string& s, std::uint64_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (24 - 8 * i));
  };
  const std::vector<Table> tables = {
      {"melody entries", "melody",
       [&](std::string& s) {
         const std::string m1 = std::string("MMMD\x00\x00\x04\x95", 8) + "CNTI" + std::string("\x00\x00\x00\x05\x00\x32\x01\xFD\x00", 9) +
                                "OPDA" + std::string("\x00\x00\x00\x21", 4) + "Dch" + std::string("\xFF\x00\x00\x00\x19", 5) +
                                "ES" + std::string("\x00\x01\xFD", 3) + "A0" + std::string("\x00\x06", 2) + "Y3161AA2" +
                                std::string("\x00\x06", 2) + "Y3169DMT";
         s.replace(0x10, m1.size(), m1);
         for (std::uint64_t i = 0; i < kEntries; ++i) be(s, 0x1000 + 4 * i, 0x10);
       }},
      {"language pointers", "lang",
       [&](std::string& s) {
         s.replace(0x100, 8, std::string("*ERROR*\0", 8));
         be(s, 0x204, kBase + 0x100);
         be(s, 0x20C, kBase + 0x1000);
         for (std::uint64_t i = 0; i < kEntries; ++i) be(s, 0x1000 + 4 * i, kBase + 0x100);
       }},
      // Index bytes that run back to offset 0 in front of a "D500" main table.
      {"language index bytes", "lang",
       [&](std::string& s) {
         s.replace(0x100, 12, std::string("(Held Call)\0", 12));
         be(s, 0x200, 0x00010010);     // base + 0x100, little-endian
         be(s, 0x500040, 0xFC010010);  // base + 0x1FC, little-endian
       },
       0x500100, "D500", '\xFF'},
  };
  for (const Table& t : tables) {
    std::string body(t.size, t.fill);
    t.plant(body);
    const FirmwareImage image = Make(body, t.size, "", t.mode, t.finder == "lang" ? kBase : 0);
    for (const auto& [name, finder] : Finders()) {
      if (name != t.finder) continue;
      const Outcome o = RunFinder(finder, image, 0, true);
      EXPECT_GT(o.inserted.size(), 100u) << t.name << "\n" << o.message;
      EXPECT_LE(o.inserted.size(), 2 * (kMaxTableItems + 2u)) << t.name;
    }
  }
}

// Headers by the ten thousand, each pointed at from one long run of words that look like a
// table but are none: the scan answers in one pass instead of a pass per header and per walk.
TEST(HostileImages, AnImageFullOfMelodyHeadersIsScannedOnce) {
  constexpr std::uint64_t kHeaders = 60000;
  const std::uint64_t pointers = 8 * kHeaders;
  const std::uint64_t used = pointers + 8 * kHeaders + 16;
  std::string body(used, '\0');
  auto be = [&](std::uint64_t at, std::uint64_t v) {
    for (int i = 0; i < 4; ++i) body[at + i] = static_cast<char>(v >> (24 - 8 * i));
  };
  for (std::uint64_t k = 0; k < kHeaders; ++k) {
    body.replace(8 * k, 5, std::string("MMMD\0", 5));
    be(pointers + 8 * k, used);  // the used end's address: it continues a walk but ends a count
    be(pointers + 8 * k + 4, 8 * k);
  }
  const FirmwareImage image = Make(body, used, "", "", 0);
  for (const auto& [name, finder] : Finders()) {
    if (name != "melody") continue;
    EXPECT_EQ(RunFinder(finder, image, 0, true).message, "No melody table was found in the image.");
  }
}

}  // namespace
}  // namespace korvan
