#include "firmware/byte_search.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "firmware/vectorscan_library.h"
#include "support/fakes.h"
#include "platform/bytes.h"

#include <string.h>  // memmem

namespace korvan {
namespace {

FirmwareImage ImageOf(std::string_view bytes, std::uint64_t capacity = 0) {
  FirmwareImage image;
  EXPECT_TRUE(image.Allocate(std::max<std::uint64_t>(capacity, std::max<std::size_t>(bytes.size(), 1))).ok);
  image.ImageWriteBytes(0, bytes);
  image.SetUsedEnd(bytes.size());
  return image;
}

// The obviously correct search the fast one is checked against.
std::uint64_t NaiveFind(std::string_view hay, std::uint64_t start, std::string_view needle) {
  if (needle.empty()) return NotFound;
  for (std::uint64_t p = start; p + needle.size() <= hay.size(); ++p) {
    if (hay.compare(p, needle.size(), needle) == 0) return p;
  }
  return NotFound;
}

TEST(ByteSearch, OverlappingPartialMatchesAreFound) {
  FirmwareImage image = ImageOf("aaab");
  EXPECT_EQ(FindBytes(image, 0, "aab"), 1u);
  const std::string needle = "xaabx";
  EXPECT_EQ(FindBytesIn(image, AsBytes(needle), 0, 3, 1), 1u);
  // A pattern right after a stray first byte.
  FirmwareImage stray = ImageOf("\x10\x10\x20\x30");
  EXPECT_EQ(FindBytes(stray, 0, "\x10\x20"), 1u);
}

TEST(ByteSearch, MatchesAgreeWithANaiveSearchOnRandomBuffers) {
  std::mt19937 rng(42);
  for (int round = 0; round < 300; ++round) {
    const std::size_t size = 1 + rng() % 600;
    std::string hay(size, 'a');
    for (char& c : hay) c = "aab\0"[rng() % 4];
    std::string needle(1 + rng() % 6, 'a');
    for (char& c : needle) c = "aab\0"[rng() % 4];
    // Plant the needle with an overlapping false start in front of it.
    if (rng() % 2 && size > needle.size() + 2) {
      const std::size_t at = 1 + rng() % (size - needle.size() - 1);
      hay.replace(at, needle.size(), needle);
      hay[at - 1] = needle[0];
    }
    FirmwareImage image = ImageOf(hay, size + 64);  // zeros past usedEnd must not count
    for (std::uint64_t start : {std::uint64_t{0}, std::uint64_t{rng() % size}}) {
      const std::uint64_t expected = NaiveFind(hay, start, needle);
      ASSERT_EQ(FindBytes(image, start, needle), expected) << round;
      ASSERT_EQ(FindBytesIn(image, AsBytes(needle), start, needle.size(), 0), expected) << round;
      ASSERT_EQ(FindInSpan(AsBytes(hay), start, needle), expected) << round;
    }
  }
}

TEST(ByteSearch, AMatchEndingAtTheLastUsedByteIsFound) {
  std::string hay(1000, 'x');
  hay.replace(996, 4, "TAIL");
  FirmwareImage image = ImageOf(hay, 4096);
  EXPECT_EQ(FindBytes(image, 0, "TAIL"), 996u);
  const std::string tail = "TAIL";
  EXPECT_EQ(FindBytesIn(image, AsBytes(tail), 0, 4, 0), 996u);
  // The same bytes one past usedEnd are outside.
  image.SetUsedEnd(999);
  EXPECT_EQ(FindBytes(image, 0, "TAIL"), NotFound);
  EXPECT_EQ(FindBytesIn(image, AsBytes(tail), 0, 4, 0), NotFound);
}

TEST(ByteSearch, AMatchAcrossAChunkBoundaryIsFoundAndTheBarMoves) {
  const std::uint64_t size = 3 * kSearchProgressStep + 100;
  std::string hay(size, '\0');
  const std::uint64_t at = 2 * kSearchProgressStep - 2;
  hay.replace(at, 5, "SPLIT");
  FirmwareImage image = ImageOf(hay);
  testing::RecordingProgress progress;
  EXPECT_EQ(FindBytes(image, 5, "SPLIT", &progress), at);
  ASSERT_EQ(progress.events.size(), 3u);
  EXPECT_EQ(progress.events[0].kind, 'S');
  EXPECT_EQ(progress.events[0].position, 5);
  EXPECT_EQ(progress.events[0].maximum, static_cast<long long>(size - 1));
  EXPECT_EQ(progress.events[1].kind, 's');
  EXPECT_EQ(progress.events[1].position, static_cast<long long>(kSearchProgressStep));
  EXPECT_EQ(progress.events[2].kind, 'H');

  testing::RecordingProgress miss;
  EXPECT_EQ(FindBytes(image, 0, "ABSENT", &miss), NotFound);
  std::vector<long long> sets;
  for (const auto& e : miss.events) {
    if (e.kind == 's') sets.push_back(e.position);
  }
  EXPECT_EQ(sets, (std::vector<long long>{0x40000, 0x80000, 0xC0000}));
  EXPECT_FALSE(miss.visible);
}

// The bar's pumps let Escape in; a stopped search finds nothing and hides its bar. A table of
// the whole-image searches, the match lying past the point of the stop.
TEST(ByteSearch, AStoppedSearchFindsNothing) {
  const std::uint64_t size = 4 * kSearchProgressStep;
  std::string hay(size, '\0');
  hay.replace(3 * kSearchProgressStep + 7, 5, "LATER");
  const FirmwareImage image = ImageOf(hay);
  const std::vector<std::string> patterns = {"LATER", "NEVER"};
  struct Search {
    const char* name;
    bool (*found)(const FirmwareImage&, const std::vector<std::string>&, ProgressSink*);
  };
  const Search searches[] = {
      {"FindBytes", [](const FirmwareImage& i, const std::vector<std::string>&, ProgressSink* p) {
         return FindBytes(i, 0, "LATER", p) != NotFound;
       }},
      {"FindAnyBytes", [](const FirmwareImage& i, const std::vector<std::string>& pats, ProgressSink* p) {
         return FindAnyBytes(i, 0, pats, p).found();
       }},
  };
  for (const Search& search : searches) {
    SCOPED_TRACE(search.name);
    testing::RecordingProgress go;
    EXPECT_TRUE(search.found(image, patterns, &go));
    EXPECT_GE(go.pumps, 3);
    testing::RecordingProgress stop;
    stop.cancelAfterPumps = 1;
    EXPECT_FALSE(search.found(image, patterns, &stop));
    EXPECT_EQ(stop.pumps, 1);
    EXPECT_FALSE(stop.visible);
  }
}

TEST(ByteSearch, EmptyImagesAndStartsPastTheEndFindNothing) {
  FirmwareImage empty = ImageOf("", 16);
  testing::RecordingProgress progress;
  EXPECT_EQ(FindBytes(empty, 0, "a", &progress), NotFound);
  EXPECT_FALSE(progress.visible);
  const std::string n = "a";
  EXPECT_EQ(FindBytesIn(empty, AsBytes(n), 0, 1, 0), NotFound);
  FirmwareImage none;
  EXPECT_EQ(FindBytes(none, 0, "a"), NotFound);
  EXPECT_EQ(FindBytesIn(none, AsBytes(n), 0, 1, 0), NotFound);

  FirmwareImage image = ImageOf("abcabc");
  testing::RecordingProgress past;
  EXPECT_EQ(FindBytes(image, 6, "a", &past), NotFound);
  ASSERT_EQ(past.events.size(), 2u);  // shown and hidden at once
  EXPECT_EQ(FindBytes(image, 0, ""), NotFound);
  EXPECT_EQ(FindBytes(image, 0xFFFFFFFFFFull, "a"), NotFound);
  // Needle ranges outside the needle buffer.
  const std::string needle = "abc";
  EXPECT_EQ(FindBytesIn(image, AsBytes(needle), 0, 3, 1), NotFound);
  EXPECT_EQ(FindBytesIn(image, AsBytes(needle), 0, 0xFFFFFFFFFFFFFFFFull, 1), NotFound);
  EXPECT_EQ(FindBytesIn(image, AsBytes(needle), 0, 0, 0), NotFound);
  EXPECT_EQ(FindBytesIn(image, AsBytes(needle), 1, 2, 1), 1u);
}

TEST(ByteSearch, PackU32) {
  EXPECT_EQ(PackU32(0x10203040, true), std::string("\x10\x20\x30\x40", 4));
  EXPECT_EQ(PackU32(0x10203040, false), std::string("\x40\x30\x20\x10", 4));
  EXPECT_EQ(PackU32(0, true), std::string(4, '\0'));
}

TEST(ByteSearch, ReadCStringIsBounded) {
  FirmwareImage image = ImageOf(std::string("name\0rest", 9), 64);
  EXPECT_EQ(ReadCString(image, 0), "name");
  EXPECT_EQ(ReadCString(image, 5), "rest");  // stops at usedEnd, not in the zero fill
  image.ImageWriteBytes(9, std::string_view("MORE"));
  EXPECT_EQ(ReadCString(image, 5), "rest");
  EXPECT_EQ(ReadCString(image, 0, 2), "na");
  EXPECT_EQ(ReadCString(image, 9), "");
  EXPECT_EQ(ReadCString(image, 0xFFFFFFFFFFFFull), "");
}

TEST(ByteSearch, BatchSearchFindsTheFirstOfSeveralPatterns) {
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    std::string hay(1 + rng() % 800, '\0');
    for (char& c : hay) c = static_cast<char>(rng() % 5);
    std::vector<std::string> patterns;
    const int count = 1 + static_cast<int>(rng() % 5);
    for (int i = 0; i < count; ++i) {
      std::string p(rng() % 5, '\0');  // empty patterns are ignored
      for (char& c : p) c = static_cast<char>(rng() % 5);
      patterns.push_back(p);
    }
    const std::uint64_t start = rng() % hay.size();
    std::uint64_t bestAt = NotFound;
    std::size_t best = 0;
    for (std::size_t i = 0; i < patterns.size(); ++i) {
      const std::uint64_t at = NaiveFind(hay, start, patterns[i]);
      if (at < bestAt) {
        bestAt = at;
        best = i;
      }
    }
    FirmwareImage image = ImageOf(hay, hay.size() + 16);
    const MultiMatch m = FindAnyBytes(image, start, patterns);
    ASSERT_EQ(m.offset, bestAt) << round;
    if (m.found()) {
      ASSERT_EQ(m.pattern, best) << round;
    }
    const MultiMatch s = FindAnyInSpan(AsBytes(hay), start, patterns);
    ASSERT_EQ(s.offset, bestAt);
  }
}

TEST(ByteSearch, BatchSearchOfPackedPointersAcrossChunks) {
  const std::uint64_t size = 2 * kSearchProgressStep + 64;
  std::string hay(size, '\0');
  const std::vector<std::string> pointers = {PackU32(0x10004000, true), PackU32(0x10008000, true)};
  hay.replace(kSearchProgressStep - 1, 4, pointers[1]);
  hay.replace(kSearchProgressStep + 400, 4, pointers[0]);
  FirmwareImage image = ImageOf(hay);
  testing::RecordingProgress progress;
  const MultiMatch m = FindAnyBytes(image, 0, pointers, &progress);
  EXPECT_EQ(m.offset, kSearchProgressStep - 1);
  EXPECT_EQ(m.pattern, 1u);
  EXPECT_FALSE(progress.visible);
}

// The batch search's reference: memmem once per pattern, the earliest start kept, the lower
// index on a tie.
MultiMatch FirstByMemmem(std::string_view hay, std::uint64_t start, const std::vector<std::string>& patterns) {
  MultiMatch best;
  if (start >= hay.size()) return best;
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    const std::string& p = patterns[i];
    if (p.empty()) continue;
    const void* hit = memmem(hay.data() + start, hay.size() - start, p.data(), p.size());
    if (hit == nullptr) continue;
    const auto at = static_cast<std::uint64_t>(static_cast<const char*>(hit) - hay.data());
    if (at < best.offset) best = {at, i};
  }
  return best;
}

std::string RandomAlphabetText(std::mt19937& rng, std::size_t n, int alphabet) {
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(alphabet == 256 ? rng() : "\0ab\x10"[rng() % alphabet]);
  return s;
}

// Pattern sets with mixed lengths (minLength to 32 bytes), prefixes and extensions of each
// other, duplicates, pieces of the haystack and patterns planted at the very end.
std::vector<std::string> RandomPatterns(std::mt19937& rng, std::string& hay, int alphabet, std::size_t minLength) {
  std::vector<std::string> patterns;
  const int count = 1 + static_cast<int>(rng() % 64);
  for (int i = 0; i < count; ++i) {
    const std::size_t length = minLength + rng() % (33 - minLength);
    switch (rng() % 6) {
      case 0:
        if (!patterns.empty()) {  // a prefix of an earlier one
          const std::string& q = patterns[rng() % patterns.size()];
          patterns.push_back(q.substr(0, minLength + rng() % (q.size() - minLength + 1)));
          break;
        }
        [[fallthrough]];
      case 1:
        if (!patterns.empty()) {  // an earlier one extended, or repeated
          patterns.push_back(patterns[rng() % patterns.size()] + RandomAlphabetText(rng, rng() % 4, alphabet));
          break;
        }
        [[fallthrough]];
      case 2:
        if (hay.size() >= length) {  // bytes that occur
          patterns.push_back(hay.substr(rng() % (hay.size() - length + 1), length));
          break;
        }
        [[fallthrough]];
      default: patterns.push_back(RandomAlphabetText(rng, length, alphabet));
    }
  }
  if (rng() % 3 == 0) {
    const std::string& tail = patterns[rng() % patterns.size()];
    if (tail.size() <= hay.size()) hay.replace(hay.size() - tail.size(), tail.size(), tail);
  }
  return patterns;
}

TEST(ByteSearch, BatchSearchAgreesWithRepeatedMemmem) {
  std::mt19937 rng(2024);
  for (int round = 0; round < 400; ++round) {
    const int alphabet = round % 3 == 0 ? 256 : 2 + static_cast<int>(rng() % 3);
    const std::size_t size = round < 20 ? static_cast<std::size_t>(round % 4) : rng() % 3000;
    std::string hay = RandomAlphabetText(rng, size, alphabet);
    // Every other set has only patterns of 4 bytes or more, which the SIMD filter takes.
    const std::vector<std::string> patterns = RandomPatterns(rng, hay, alphabet, round % 2 ? 4 : 1);
    const std::uint64_t later = round % 2 ? rng() % (size + 1) : (size ? size - 1 : 0);
    for (std::uint64_t start : {std::uint64_t{0}, later}) {
      const MultiMatch expected = FirstByMemmem(hay, start, patterns);
      for (BatchEngine engine : {BatchEngine::PairScan, BatchEngine::LiteralMatcher, BatchEngine::SimdFilter}) {
        const MultiMatch m = FindAnyInSpan(AsBytes(hay), start, patterns, engine);
        ASSERT_EQ(m.offset, expected.offset) << "round " << round << " engine " << static_cast<int>(engine);
        if (m.found()) {
          ASSERT_EQ(m.pattern, expected.pattern) << "round " << round;
        }
      }
    }
  }
}

TEST(ByteSearch, BatchSearchOverLargeImagesAgreesWithRepeatedMemmem) {
  // Large enough for the matcher, with matches placed just before and across progress steps.
  std::mt19937 rng(77);
  for (int round = 0; round < 12; ++round) {
    const std::size_t size = 3 * kSearchProgressStep + rng() % 4096 + 1200000 * (round % 2);
    std::string hay = RandomAlphabetText(rng, size, round % 4 == 0 ? 3 : 256);
    std::vector<std::string> patterns;
    for (int i = 0; i < 64; ++i) patterns.push_back(RandomAlphabetText(rng, 4 + rng() % 29, 256));
    for (int k = 0; k < 3; ++k) {
      const std::string& p = patterns[rng() % patterns.size()];
      const std::uint64_t boundary = (1 + rng() % 3) * kSearchProgressStep;
      hay.replace(boundary - 1 - rng() % p.size(), p.size(), p);
    }
    const std::string& last = patterns[rng() % patterns.size()];
    hay.replace(size - last.size(), last.size(), last);
    FirmwareImage image = ImageOf(hay, size + 64);
    const BatchPatterns prepared(patterns);  // one matcher for every start
    for (std::uint64_t start : {std::uint64_t{0}, std::uint64_t{rng() % size}, std::uint64_t{size - last.size()}}) {
      const MultiMatch expected = FirstByMemmem(hay, start, patterns);
      const MultiMatch m = FindAnyBytes(image, start, patterns);
      ASSERT_EQ(m.offset, expected.offset) << round;
      ASSERT_EQ(m.pattern, expected.pattern) << round;
      const MultiMatch again = FindAnyBytes(image, start, prepared);
      ASSERT_EQ(again.offset, expected.offset) << round;
      ASSERT_EQ(again.pattern, expected.pattern) << round;
      for (BatchEngine engine : {BatchEngine::Auto, BatchEngine::LiteralMatcher}) {
        const MultiMatch s = FindAnyInSpan(AsBytes(hay), start, patterns, engine);
        ASSERT_EQ(s.offset, expected.offset) << round;
        ASSERT_EQ(s.pattern, expected.pattern) << round;
      }
    }
  }
}

TEST(ByteSearch, BatchSearchThroughAFillThatPassesTheFilter) {
  // Megabytes of zeros (erased or blank areas) against patterns that begin with zeros: every
  // position passes a prefix filter, and the search must still finish with the right match.
  std::string hay(kSearchProgressStep * 5 + 333, '\0');
  const std::vector<std::string> patterns = {std::string("\0\0\0\x07", 4), std::string("\0\0\0\0\x09", 5),
                                             std::string("\0\0\x05\x05", 4), "KRVN"};
  hay[hay.size() - 1] = '\x09';
  hay.replace(kSearchProgressStep * 3 + 17, 4, patterns[0]);
  hay.replace(90000, 4, patterns[2]);  // in the first step, after the filter gave up
  hay.replace(kSearchProgressStep / 2, 4, "KRVM");
  FirmwareImage image = ImageOf(hay);
  for (std::uint64_t start : {std::uint64_t{0}, std::uint64_t{90001}, kSearchProgressStep * 3 + 18}) {
    const MultiMatch expected = FirstByMemmem(hay, start, patterns);
    ASSERT_TRUE(expected.found());
    const MultiMatch m = FindAnyBytes(image, start, patterns);
    EXPECT_EQ(m.offset, expected.offset);
    EXPECT_EQ(m.pattern, expected.pattern);
    for (BatchEngine engine : {BatchEngine::SimdFilter, BatchEngine::LiteralMatcher, BatchEngine::PairScan}) {
      const MultiMatch s = FindAnyInSpan(AsBytes(hay), start, patterns, engine);
      EXPECT_EQ(s.offset, expected.offset) << static_cast<int>(engine);
      EXPECT_EQ(s.pattern, expected.pattern) << static_cast<int>(engine);
    }
  }
}

// Where vectorscan is not installed the batch search takes its own pair scan, as it does where
// the library refuses the processor, and finds the same.
TEST(ByteSearch, BatchSearchWithoutVectorscanFallsBackToThePairScan) {
  LazyTable<VectorscanFunctions>::StandIn missing(VectorscanLibrary(), "libhs-absent.so.0");
  ASSERT_EQ(VectorscanLibrary().Get(), nullptr);
  std::mt19937 rng(31);
  const std::size_t size = kSearchProgressStep + 1200000;  // long enough for the matcher
  std::string hay = RandomAlphabetText(rng, size, 256);
  std::vector<std::string> patterns;
  for (int i = 0; i < 16; ++i) patterns.push_back(RandomAlphabetText(rng, 1 + rng() % 12, 256));
  hay.replace(size - 40, patterns[5].size(), patterns[5]);
  for (std::uint64_t start : {std::uint64_t{0}, std::uint64_t{size / 2}}) {
    const MultiMatch expected = FirstByMemmem(hay, start, patterns);
    ASSERT_TRUE(expected.found());
    for (BatchEngine engine : {BatchEngine::Auto, BatchEngine::LiteralMatcher}) {
      const MultiMatch m = FindAnyInSpan(AsBytes(hay), start, patterns, engine);
      EXPECT_EQ(m.offset, expected.offset) << static_cast<int>(engine);
      EXPECT_EQ(m.pattern, expected.pattern) << static_cast<int>(engine);
    }
  }
}

// The probed search of a long needle finds what the plain one finds, on haystacks made to test
// it: copies of the needle planted anywhere (overlapping, at the start, against the end), fills
// of the bytes the needle is made of, needles with runs and with repeating pieces.
TEST(ByteSearch, SparseNeedleAgreesWithThePlainSearch) {
  std::mt19937 rng(46);
  const char alphabet[] = {'\0', '\xFF', 'a', 'b'};
  int usable = 0;
  for (int round = 0; round < 1500; ++round) {
    const std::size_t m = kSparseMinLength + rng() % 700;
    std::string needle(m, '\0');
    const int kind = static_cast<int>(rng() % 4);
    for (std::size_t i = 0; i < m; ++i) {
      if (kind == 0) needle[i] = static_cast<char>(rng());                       // random bytes
      else if (kind == 1) needle[i] = alphabet[rng() % 4];                        // few bytes
      else if (kind == 2) needle[i] = i < m / 2 ? '\0' : static_cast<char>(rng()); // a long run first
      else needle[i] = "abcabcabd"[i % 9];                                        // repeating pieces
    }
    const std::size_t size = m + rng() % 6000;
    std::string hay(size, '\0');
    const int fill = static_cast<int>(rng() % 3);
    for (char& c : hay) c = fill == 0 ? static_cast<char>(rng()) : fill == 1 ? alphabet[rng() % 4] : '\0';
    for (int copies = static_cast<int>(rng() % 4); copies > 0; --copies) {
      const std::size_t at = rng() % 3 == 0 ? (rng() % 2 ? 0 : size - m) : rng() % (size - m + 1);
      hay.replace(at, m, needle);
      // A near copy just before it: the same bytes but the last.
      if (at >= m / 2 && rng() % 2) {
        std::string near = needle;
        near.back() = static_cast<char>(near.back() ^ 1);
        hay.replace(at - m / 2, m, near);
      }
    }
    const SparseNeedle sparse(needle);
    if (!sparse.usable()) continue;
    ++usable;
    const auto bytes = AsBytes(hay);
    for (std::uint64_t start : {std::uint64_t{0}, std::uint64_t{rng() % size}, std::uint64_t{size - m}}) {
      ASSERT_EQ(sparse.Find(bytes, start), FindInSpan(bytes, start, needle)) << "round " << round << " start " << start;
      const std::size_t cut = m + rng() % (size - m + 1);  // a piece of the haystack, as the bar's steps are
      ASSERT_EQ(sparse.Find(bytes.first(cut), start), FindInSpan(bytes.first(cut), start, needle)) << "round " << round;
    }
  }
  EXPECT_GT(usable, 700);  // most needles are probed, not left to the plain search
}

// Probes that keep meeting the needle's pieces where the needle is not (a haystack of the
// pattern the needle repeats) hand the rest of the search to the plain one, which still finds the
// one true copy; near copies are passed over.
TEST(ByteSearch, SparseNeedleThroughItsOwnPatternFindsTheTrueCopy) {
  std::string needle;
  while (needle.size() < 400) needle += "abcabcabd";
  needle += "!";
  const SparseNeedle sparse(needle);
  ASSERT_TRUE(sparse.usable());
  std::string hay;
  while (hay.size() < 100000) hay += "abcabcabd";
  const std::size_t at = hay.size() + 3;
  hay += "xyz" + needle + "abcabcabd";
  EXPECT_EQ(sparse.Find(AsBytes(hay), 0), at);
  EXPECT_EQ(sparse.Find(AsBytes(hay), at + 1), NotFound);

  std::mt19937 rng(7);
  std::string random(400, '\0');
  for (char& c : random) c = static_cast<char>(rng() | 1);
  std::string near = random;
  near[random.size() / 2] ^= 2;
  std::string copies;
  for (int i = 0; i < 300; ++i) copies += near;
  const std::size_t real = copies.size() - 3 * random.size() + 5;
  copies.replace(real, random.size(), random);
  const SparseNeedle probed(random);
  ASSERT_TRUE(probed.usable());
  EXPECT_EQ(probed.Find(AsBytes(copies), 0), real);
  EXPECT_EQ(probed.Find(AsBytes(copies), real + 1), NotFound);

  EXPECT_FALSE(SparseNeedle(std::string(kSparseMinLength - 1, 'x')).usable());
  EXPECT_FALSE(SparseNeedle(std::string(1000, 'x')).usable());  // one piece everywhere
}

}  // namespace
}  // namespace korvan
