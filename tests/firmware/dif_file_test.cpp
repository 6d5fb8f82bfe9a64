/*
 * Tests exporting image changes as difference files, with their _cancel undo twins, and as
 * S-record patches, then applying them back. A fixture generates a demo image, writes it to disk
 * and loads it raw at a fixed base. Tests edit the in-memory copy and call CreateDifFiles or
 * ExportSRecordPatch through a context of fake prompter, chooser and progress, then apply the
 * written files to fresh copies. Helpers check the found runs against cmp and a plain byte walk.
 * Hand-built zlib-compressed SPFZ files test the bounds ApplyDifBytes keeps before unpacking.
 */
#include "firmware/dif_file.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "firmgen/firmgen.h"
#include "firmware/image_loader.h"
#include "firmware/srecord.h"
#include "firmware/srecord_patch.h"
#include "platform/bytes.h"
#include "support/fakes.h"
#include "support/fixtures.h"

namespace korvan {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Block addresses in the files are this base plus the image offset, so kBase + 0x100 names offset
// 0x100.
constexpr std::uint32_t kBase = 0x10000000;

// An image as opening a raw file leaves it: the bytes, the used end, the path and the base.
void LoadRaw(FirmwareImage& image, const std::vector<std::uint8_t>& bytes, const fs::path& path,
             std::uint64_t capacity = 16 * kMiB) {
  // The capacity is the buffer the image may grow into: 16 MiB unless a test needs a small one to
  // set the compressed-body bound.
  ASSERT_TRUE(image.Allocate(capacity).ok);
  image.ImageWriteBytes(0, bytes);
  image.SetUsedEnd(bytes.size());
  // MarkSaved comes after the write so imageModified starts false; the refusal tests rely on it
  // staying false.
  image.MarkSaved();
  image.path = path;
  image.baseAddress = kBase;
  image.openKind = ImageOpenKind::Raw;
}

// Only bytes up to the used end are copied, so comparisons ignore the rest of the allocated
// buffer.
std::vector<std::uint8_t> Used(const FirmwareImage& image) {
  return {image.usedBytes().begin(), image.usedBytes().end()};
}

// `cmp -l` lines ("offset old new", 1-based decimal offsets) as runs of adjacent offsets.
std::vector<DifRun> CmpRuns(const fs::path& a, const fs::path& b) {
  std::string out;
  // cmp exits nonzero whenever the files differ, so its status is not checked; only the listed
  // lines are parsed.
  testing::RunCommand("cmp -l '" + a.string() + "' '" + b.string() + "'", &out);
  std::vector<DifRun> runs;
  std::istringstream lines(out);
  std::uint64_t at = 0;
  std::string oldByte, newByte;
  while (lines >> at >> oldByte >> newByte) {
    const std::uint64_t offset = at - 1;
    // Offsets become 0-based, and a byte right after the previous run extends it; 1-based 257..272
    // give one run {0x100, 16}.
    if (!runs.empty() && runs.back().offset + runs.back().length == offset) {
      ++runs.back().length;
    } else {
      runs.push_back({offset, 1});
    }
  }
  return runs;
}

class DifTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The generated image is both written as demo.bin and loaded, so original_, the disk file and
    // image_ start identical.
    original_ = firmgen::Generate(firmgen::DemoSpec()).image;
    testing::WriteFile(dir_ / "demo.bin", std::string(original_.begin(), original_.end()));
    LoadRaw(image_, original_, dir_ / "demo.bin");
  }

  // Three changed runs, as an editor would leave them.
  void ChangeThreeRuns() {
    auto flip = [&](std::uint64_t at, std::uint64_t n) {
      // XOR with 0xFF changes every bit, so each flipped byte surely differs; flip reads
      // original_, so it expects image_ to still match at those offsets.
      for (std::uint64_t i = at; i < at + n; ++i) image_.ImageFill(i, 1, static_cast<std::uint8_t>(original_[i] ^ 0xFF));
    };
    flip(0x100, 16);
    flip(0x1234, 3);
    // The last run ends exactly at the used end.
    flip(image_.usedEnd() - 5, 5);
  }

  ChangeExportContext Ctx() {
    // The context holds pointers to fixture members and is valid only while the fixture lives.
    ChangeExportContext c;
    c.image = &image_;
    c.prompter = &prompter_;
    c.chooser = &chooser_;
    c.pending = &pending_;
    return c;
  }

  std::vector<std::uint8_t> original_;
  TempDir dir_;
  FirmwareImage image_;
  testing::ScriptedPrompter prompter_;
  testing::FakeFileChooser chooser_;
  PendingPhoneFiles pending_;
};

TEST_F(DifTest, ThreeRunsRoundTripThroughTheDifferenceAndUndoFiles) {
  ChangeThreeRuns();
  chooser_.paths.push_back(dir_ / "changes.dif");
  const ChangeExportResult r = CreateDifFiles(Ctx());
  ASSERT_EQ(r.outcome, ChangeExportOutcome::Written) << r.message;
  ASSERT_TRUE(fs::exists(dir_ / "changes_cancel.dif"));
  const std::string dif = testing::ReadFile(dir_ / "changes.dif");
  // Only the first 24 header bytes and byte 28 are checked; byte 28 is the low byte of the block
  // count, 3 for the three runs.
  EXPECT_EQ(dif.substr(0, 24), "SPFDSGHAKorvanta Workbox");
  EXPECT_EQ(dif[28], 3);

  const std::vector<std::uint8_t> changed = Used(image_);
  testing::WriteFile(dir_ / "changed.bin", std::string(changed.begin(), changed.end()));
  if (testing::HaveProgram("cmp")) {
    DifFiles files;
    // BuildDifFiles on the same inputs exposes the runs behind the written file, so they can be
    // compared with cmp's where cmp is installed.
    ASSERT_TRUE(BuildDifFiles(image_.bytes(), image_.usedEnd(), original_, kBase, {}, files).ok);
    EXPECT_EQ(files.runs, CmpRuns(dir_ / "demo.bin", dir_ / "changed.bin"));
    EXPECT_EQ(files.runs.size(), 3u);
  }

  // The difference file on a fresh copy gives the changed image ...
  FirmwareImage fresh;
  LoadRaw(fresh, original_, dir_ / "demo.bin");
  DifApplyReport report;
  ASSERT_TRUE(ApplyDifFile(fresh, dir_ / "changes.dif", report).ok);
  EXPECT_EQ(Used(fresh), changed);
  // 16 + 3 + 5 = 24, one per changed byte.
  EXPECT_EQ(report.appliedBytes, 16u + 3u + 5u);
  EXPECT_TRUE(fresh.imageModified());
  // ... and the undo file brings the original back.
  ASSERT_TRUE(ApplyDifFile(fresh, dir_ / "changes_cancel.dif", report).ok);
  EXPECT_EQ(Used(fresh), original_);
}

// The runs as the plain byte-by-byte walk finds them.
std::vector<DifRun> RunsByteByByte(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  std::vector<DifRun> runs;
  // Only the shorter length is compared, so bytes past it never form a run; an empty vector yields
  // no runs.
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n;) {
    if (a[i] == b[i]) {
      ++i;
      continue;
    }
    // A run starts at the first differing byte and ends at the next equal byte or at the shorter
    // end.
    const std::size_t start = i;
    while (i < n && a[i] != b[i]) ++i;
    runs.push_back({start, i - start});
  }
  return runs;
}

// Runs of every length at every position within and across the words the comparison takes,
// bytes that differ by one bit or by a borrow's worth (0x01, 0x80, 0xFF), and unequal lengths.
TEST(ChangedRuns, AreTheRunsOfTheByteByByteWalk) {
  std::vector<std::uint8_t> base(130);
  for (std::size_t i = 0; i < base.size(); ++i) base[i] = static_cast<std::uint8_t>(i * 37 + 11);
  std::size_t cases = 0;
  for (const std::uint8_t flip : {0x01, 0x80, 0xFF, 0x7F}) {
    for (std::size_t at = 0; at < 70; ++at) {
      // Starts up to 69 and lengths up to 66; the bound keeps each run inside the 130 bytes.
      for (std::size_t length = 1; at + length <= base.size() && length <= 66; ++length) {
        std::vector<std::uint8_t> changed = base;
        for (std::size_t i = at; i < at + length; ++i) changed[i] ^= flip;
        // A second run one equal byte later, where there is room.
        if (at + length + 1 < changed.size()) changed[at + length + 1] ^= flip;
        // Each case is checked against a full-length copy and one three bytes short, so runs
        // reaching past the shorter end are clipped alike.
        for (const std::size_t cut : {changed.size(), changed.size() - 3}) {
          const std::vector<std::uint8_t> disk(base.begin(), base.begin() + static_cast<std::ptrdiff_t>(cut));
          ASSERT_EQ(ChangedRuns(changed, disk), RunsByteByByte(changed, disk))
              << "flip " << int(flip) << " at " << at << " length " << length << " cut " << cut;
          ++cases;
        }
      }
    }
  }
  // Four flips, about 70 starts, up to 66 lengths and two cuts come to well over 10000, which
  // guards against the loops being cut short.
  EXPECT_GT(cases, 10000u);
  // Long stretches of random changes and agreement, and a byte 0x01 above an agreeing byte.
  std::vector<std::uint8_t> a(1 << 20), b;
  std::uint32_t seed = 7;
  // A linear congruential generator supplies the data, taking the top byte of each state; seed 7
  // makes every run the same.
  for (std::uint8_t& x : a) x = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
  b = a;
  for (std::size_t i = 0; i < b.size();) {
    seed = seed * 1664525u + 1013904223u;
    // Each step changes 0 to 299 bytes, then leaves 0 to 699 unchanged; a zero length adds only a
    // gap.
    const std::size_t length = (seed >> 8) % 300, gap = (seed >> 20) % 700;
    // 1 + k % 255 lies in 1..255 and is never 0, so every byte in a changed stretch really
    // differs.
    for (std::size_t k = i; k < std::min(b.size(), i + length); ++k) b[k] ^= static_cast<std::uint8_t>(1 + k % 255);
    i += length + gap;
  }
  // Offset 1000 is forced equal and 1001 made to differ by the lowest bit, whatever the random
  // stretches left there.
  b[1000] = a[1000];
  b[1001] = static_cast<std::uint8_t>(a[1001] ^ 0x01);
  const std::vector<DifRun> expected = RunsByteByByte(a, b);
  EXPECT_GT(expected.size(), 1000u);
  EXPECT_EQ(ChangedRuns(a, b), expected);
  // Swapping the arguments must give the same runs; a vector against itself or an empty one gives
  // none.
  EXPECT_EQ(ChangedRuns(b, a), expected);
  EXPECT_TRUE(ChangedRuns(a, a).empty());
  EXPECT_TRUE(ChangedRuns({}, a).empty());
}

// Stopped between blocks (every other byte changed, so the blocks pass the flush size several
// times), the command leaves neither file and says why.
TEST_F(DifTest, AStoppedDifferenceFileWritesNothing) {
  // Half a megabyte of one value with every even byte flipped gives 0x40000 one-byte runs.
  original_.assign(0x80000, 0x5A);
  testing::WriteFile(dir_ / "demo.bin", std::string(original_.begin(), original_.end()));
  LoadRaw(image_, original_, dir_ / "demo.bin");
  for (std::uint64_t i = 0; i < image_.usedEnd(); i += 2) {
    image_.ImageFill(i, 1, static_cast<std::uint8_t>(original_[i] ^ 0xFF));
  }
  testing::RecordingProgress progress;
  // The progress reports a stop after its first pump; pumps staying at 1 shows the command stopped
  // there instead of finishing.
  progress.cancelAfterPumps = 1;
  ChangeExportContext ctx = Ctx();
  ctx.progress = &progress;
  chooser_.paths.push_back(dir_ / "stopped.dif");
  const ChangeExportResult r = CreateDifFiles(ctx);
  EXPECT_EQ(r.outcome, ChangeExportOutcome::Failed);
  EXPECT_NE(r.message.find("stopped"), std::string::npos) << r.message;
  // Neither the chosen file nor its CancelPathFor twin may exist, so no partial piece is left on
  // disk.
  EXPECT_FALSE(fs::exists(dir_ / "stopped.dif"));
  EXPECT_FALSE(fs::exists(CancelPathFor(dir_ / "stopped.dif")));
  EXPECT_EQ(progress.pumps, 1);

  // Not stopped, the same change is written whole.
  testing::RecordingProgress quiet;
  ctx.progress = &quiet;
  chooser_.paths.push_back(dir_ / "whole.dif");
  EXPECT_EQ(CreateDifFiles(ctx).outcome, ChangeExportOutcome::Written);
  // More than one pump on the uninterrupted run shows the first run really stopped midway.
  EXPECT_GT(quiet.pumps, 1);
}

TEST_F(DifTest, GrowthGetsAZeroUndoBlockAndPendingFilesGoIntoTheDifferenceFileOnly) {
  const std::uint64_t length = original_.size();
  // The used end rises 40 bytes past the original length and those bytes become 0x33; the original
  // part is unchanged.
  image_.SetUsedEnd(length + 40);
  image_.ImageFill(length, 40, 0x33);
  // Two pending phone files, one empty, add two TFSF blocks, so the difference file counts 3 with
  // the growth block.
  pending_.pendingPhoneFiles = {{"/Sounds/a.mmf", {1, 2, 3}}, {"/b.txt", {}}};
  chooser_.paths.push_back(dir_ / "grow.dif");
  ASSERT_EQ(CreateDifFiles(Ctx()).outcome, ChangeExportOutcome::Written);
  EXPECT_TRUE(pending_.pendingFilesInDif);
  const std::string dif = testing::ReadFile(dir_ / "grow.dif");
  const std::string undo = testing::ReadFile(dir_ / "grow_cancel.dif");
  EXPECT_EQ(dif[28], 3);
  // The undo file counts only the growth block; phone files get nothing in it.
  EXPECT_EQ(undo[28], 1);
  // The undo block: tag, 44, the address of the old end, 40 zeros.
  ASSERT_EQ(undo.size(), 32u + 16u + 40u);
  EXPECT_EQ(undo.substr(32, 8), "FBLKNORD");
  EXPECT_EQ(undo.substr(48), std::string(40, '\0'));
  EXPECT_NE(dif.find("FBLKTFSF"), std::string::npos);
  EXPECT_NE(dif.find("/Sounds/a.mmf"), std::string::npos);

  // Applying skips the phone files and raises the used end in steps of 16.
  FirmwareImage fresh;
  LoadRaw(fresh, original_, dir_ / "demo.bin");
  DifApplyReport report;
  ASSERT_TRUE(ApplyDifFile(fresh, dir_ / "grow.dif", report).ok);
  EXPECT_EQ(report.skippedBlocks, 2u);
  // The two phone-file blocks are skipped, and the used end becomes AlignUp16(length + 40), the
  // next multiple of 16.
  EXPECT_EQ(fresh.usedEnd(), AlignUp16(length + 40));
}

TEST_F(DifTest, OneByteAtTheUsedEndRaisesItBySixteen) {
  FirmwareImage img;
  LoadRaw(img, std::vector<std::uint8_t>(0x100, 0), dir_ / "x.bin");
  std::string dif = DifHeader(1);
  const std::vector<std::uint8_t> one = {9};
  // One byte addressed at kBase + 0x100, which is offset 0x100, exactly the used end.
  ASSERT_TRUE(WriteNordBlock(dif, one, 0, false, 1, kBase + 0x100).ok);
  DifApplyReport report;
  ASSERT_TRUE(ApplyDifBytes(img, dif, report).ok);
  // Writing at offset 0x100 raises the used end to AlignUp16(0x101) = 0x110, not 0x101.
  EXPECT_EQ(img.usedEnd(), 0x110u);
  EXPECT_EQ(*img.ImageReadU8(0x100), 9);
}

TEST_F(DifTest, CompressedFilesInflateToTheSamePayload) {
  // The compressed twin comes from Python's zlib, so the test is skipped rather than failed when
  // python3 is missing.
  if (!testing::HaveProgram("python3")) GTEST_SKIP() << "python3 is not installed";
  ChangeThreeRuns();
  pending_.pendingPhoneFiles = {{"/x.bin", {5, 6}}};
  chooser_.paths.push_back(dir_ / "c.dif");
  ASSERT_EQ(CreateDifFiles(Ctx()).outcome, ChangeExportOutcome::Written);
  // Python's zlib makes the SPFZ twin and unpacks it again.
  ASSERT_EQ(testing::RunCommand("python3 -c \"import zlib,sys; d=open(sys.argv[1],'rb').read(); "
                                "open(sys.argv[2],'wb').write(b'SPFZ'+d[4:32]+zlib.compress(d[32:]))\" '" +
                                (dir_ / "c.dif").string() + "' '" + (dir_ / "z.dif").string() + "'"),
            0);
  // The second script decompresses the twin's body and prints True only if it equals the plain
  // body after the 32-byte header.
  std::string check;
  ASSERT_EQ(testing::RunCommand("python3 -c \"import zlib,sys; a=open(sys.argv[1],'rb').read(); "
                                "b=open(sys.argv[2],'rb').read(); print(zlib.decompress(b[32:])==a[32:])\" '" +
                                    (dir_ / "c.dif").string() + "' '" + (dir_ / "z.dif").string() + "'",
                                &check),
            0);
  EXPECT_EQ(check, "True\n");
  const std::string plain = testing::ReadFile(dir_ / "c.dif");
  const std::string packed = testing::ReadFile(dir_ / "z.dif");
  std::string inflated;
  // Bounded by kDifInflateLimit, InflateZlib must reproduce the plain body byte for byte from the
  // stream Python wrote.
  ASSERT_TRUE(InflateZlib(AsBytes(std::string_view(packed).substr(32)), kDifInflateLimit, inflated).ok);
  EXPECT_EQ(inflated, plain.substr(32));

  FirmwareImage a, b;
  LoadRaw(a, original_, dir_ / "demo.bin");
  LoadRaw(b, original_, dir_ / "demo.bin");
  DifApplyReport ra, rb;
  // Plain and packed files applied to two fresh copies must give the edited bytes; the packed file
  // still skips its one phone file.
  ASSERT_TRUE(ApplyDifBytes(a, plain, ra).ok);
  ASSERT_TRUE(ApplyDifBytes(b, packed, rb).ok);
  EXPECT_EQ(Used(a), Used(image_));
  EXPECT_EQ(Used(b), Used(image_));
  EXPECT_EQ(rb.skippedBlocks, 1u);

  // Too large once inflated: refused, nothing changed.
  FirmwareImage c;
  LoadRaw(c, original_, dir_ / "demo.bin");
  DifApplyReport rc;
  // A limit of 10 as the fourth argument makes the inflated body too large, so the apply is
  // refused.
  EXPECT_FALSE(ApplyDifBytes(c, packed, rc, 10).ok);
  // A stream cut off before its end: refused too.
  EXPECT_FALSE(ApplyDifBytes(c, std::string_view(packed).substr(0, packed.size() - 6), rc).ok);
  // Both refusals leave c exactly as loaded and still unmodified.
  EXPECT_EQ(Used(c), original_);
  EXPECT_FALSE(c.imageModified());
}

// An "SPFZ" file of `count` blocks whose body is `prefix` and then `times` copies of `repeated`,
// deflated as it is made so a body of many megabytes is never held.
std::string Spfz(std::uint32_t count, std::string_view prefix, std::string_view repeated = {}, std::uint64_t times = 0) {
  // Deflate at level 1, feeding input in pieces and appending output to the header as it comes, so
  // the whole body is never held.
  z_stream z{};
  EXPECT_EQ(deflateInit(&z, 1), Z_OK);
  std::string file = DifHeader(count);
  // Only the first four bytes change, so the rest of the header is the plain header for the same
  // count.
  file.replace(0, 4, "SPFZ");
  std::string out(1 << 16, '\0');
  auto feed = [&](std::string_view in, bool last) {
    // zlib declares next_in non-const, but deflate only reads the input.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    int rc = Z_OK;
    // Output is drained while the 64 KiB buffer comes back full; on the finishing call the loop
    // also runs until Z_STREAM_END.
    do {
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = static_cast<uInt>(out.size());
      rc = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      file.append(out.data(), out.size() - z.avail_out);
    } while (z.avail_out == 0 || (last && rc != Z_STREAM_END));
  };
  feed(prefix, false);
  // The copies go in pieces of about a megabyte.
  const std::uint64_t perPiece = repeated.empty() ? 0 : std::max<std::uint64_t>(1, (1u << 20) / repeated.size());
  std::string piece;
  // The piece is built once with min(perPiece, times) copies and reused; a last partial piece
  // takes the first n copies through substr.
  for (std::uint64_t i = 0; i < std::min(perPiece, times); ++i) piece.append(repeated);
  for (std::uint64_t left = repeated.empty() ? 0 : times; left != 0;) {
    const std::uint64_t n = std::min(left, perPiece);
    feed(std::string_view(piece).substr(0, static_cast<std::size_t>(n * repeated.size())), false);
    left -= n;
  }
  // An empty final feed with Z_FINISH closes the stream.
  feed({}, true);
  deflateEnd(&z);
  return file;
}

// The tag comes first, then n and first as four bytes each, lowest first; n = 2 is written 02 00
// 00 00.
std::string BlockHead(std::string_view tag, std::uint32_t n, std::uint32_t first) {
  std::string h(tag);
  for (const std::uint32_t v : {n, first}) {
    for (int i = 0; i < 4; ++i) h.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
  return h;
}

// Compressed bodies are bound by what a file for the image can hold, whatever count they claim,
// and are refused as soon as they pass it: a forged count before anything is unpacked, a block
// that claims more than the room left at its header, a stream that runs on once the bound is
// reached. Nothing is changed.
TEST_F(DifTest, CompressedBodiesAreBoundByTheImageNotByTheCountTheyClaim) {
  constexpr std::uint64_t kSmall = 4096;
  // With kSmall = 4096 the bound is 4096 + 16 × 2050 = 36896 bytes.
  const std::uint64_t bound = DifBodyLimit(kSmall);
  EXPECT_EQ(bound, kSmall + 16 * (kSmall / 2 + 2));
  EXPECT_EQ(DifBodyLimit(16 * kMiB), 16 * kMiB + 16 * (8 * kMiB + 2));
  std::string fill;
  const std::vector<std::uint8_t> full(kSmall, 0x5A);
  // fill is one block carrying all 4096 bytes at the base, exactly the small capacity; oneByte is
  // a one-byte block at base + 8.
  ASSERT_TRUE(WriteNordBlock(fill, full, 0, false, kSmall, kBase).ok);
  const std::string zero(1, '\0');
  std::string oneByte;
  ASSERT_TRUE(WriteNordBlock(oneByte, full, 0, false, 1, kBase + 8).ok);
  struct Case {
    std::string what;
    std::string file;
    std::uint64_t image;        // its capacity
    std::uint64_t mostInflated;
    std::string said;
  };
  // mostInflated caps what each case may unpack before refusal: 0 where the forged count alone is
  // refused, 64 KiB after the 4 GiB block head, and one byte past the bound where the stream has
  // to be read to find it too long.
  const Case cases[] = {
      {"a forged count on a 16 MiB image", Spfz(0xFFFFFFFFu, "", oneByte, kMiB), 16 * kMiB, 0, "claims 4294967295 blocks"},
      {"a forged count", Spfz(0xFFFFFFFFu, "", oneByte, 10000), kSmall, 0, "claims 4294967295 blocks"},
      {"a block that claims 4 GiB", Spfz(1, BlockHead("FBLKNORD", 0xFFFFFFFFu, kBase), zero, 64 * kMiB), 16 * kMiB,
       64 << 10, "claims 4294967295 bytes"},
      {"a phone file past the bound", Spfz(1, BlockHead("FBLKTFSF", static_cast<std::uint32_t>(bound), 1), zero, bound),
       kSmall, bound + 1, std::to_string(bound)},
      {"a full block and zeros past the bound", Spfz(1, fill, zero, bound), kSmall, bound + 1,
       "more than " + std::to_string(bound) + " bytes"},
      {"more one-byte blocks than the bound holds", Spfz(static_cast<std::uint32_t>(bound / 12), "", oneByte, bound / 12),
       kSmall, bound + 1, std::to_string(bound)},
  };
  for (const Case& c : cases) {
    FirmwareImage img;
    // Each case starts from 256 bytes of 0x11 with its own capacity, which the bound depends on.
    LoadRaw(img, std::vector<std::uint8_t>(256, 0x11), dir_ / "demo.bin", c.image);
    const std::vector<std::uint8_t> before = Used(img);
    DifApplyReport report;
    const Status s = ApplyDifBytes(img, c.file, report);
    EXPECT_FALSE(s.ok) << c.what;
    EXPECT_NE(s.message.find(c.said), std::string::npos) << c.what << ": " << s.message;
    // A small inflatedBytes shows the refusal came early, not after unpacking the whole stream.
    EXPECT_LE(report.inflatedBytes, c.mostInflated) << c.what;
    EXPECT_EQ(report.appliedBytes, 0u) << c.what;
    EXPECT_EQ(Used(img), before) << c.what;
    EXPECT_FALSE(img.imageModified()) << c.what;
  }
  // The full block alone applies.
  FirmwareImage img;
  // An empty image of capacity kSmall takes the full block alone: all 4096 bytes applied, the last
  // at offset 4095.
  LoadRaw(img, {}, dir_ / "demo.bin", kSmall);
  DifApplyReport report;
  ASSERT_TRUE(ApplyDifBytes(img, Spfz(1, fill), report).ok);
  EXPECT_EQ(report.appliedBytes, kSmall);
  EXPECT_EQ(*img.ImageReadU8(kSmall - 1), 0x5A);
}

// A compressed file as large as the program makes for an image, a block for every other byte
// and one for growth, with a phone file: it applies as its plain twin does, read twice.
TEST_F(DifTest, CompressedFilesAsLargeAsAnImageNeedsStillApply) {
  constexpr std::uint64_t kSmall = 4096;
  std::vector<std::uint8_t> disk(kSmall - 2);
  for (std::size_t i = 0; i < disk.size(); ++i) disk[i] = static_cast<std::uint8_t>(i * 13 + 1);
  std::vector<std::uint8_t> wanted = disk;
  // 4094 disk bytes with every even offset flipped give 2047 one-byte runs; the two pushed bytes
  // add a growth block and the phone file one more, 2049 = 4094 / 2 + 2.
  for (std::size_t i = 0; i < wanted.size(); i += 2) wanted[i] ^= 0xFF;
  wanted.push_back(7);
  wanted.push_back(8);
  DifFiles files;
  ASSERT_TRUE(BuildDifFiles(wanted, wanted.size(), disk, kBase, {{"/a.mid", std::vector<std::uint8_t>(300, 3)}}, files).ok);
  ASSERT_EQ(files.count, disk.size() / 2 + 2);
  const std::string body = files.dif.substr(kDifHeaderSize);
  // The body of this dense file must fit DifBodyLimit for the same capacity, so the bound admits
  // what the program writes.
  ASSERT_LE(body.size(), DifBodyLimit(kSmall));
  for (const bool compressed : {false, true}) {
    FirmwareImage img;
    LoadRaw(img, disk, dir_ / "demo.bin", kSmall);
    DifApplyReport report;
    const Status s = ApplyDifBytes(img, compressed ? Spfz(files.count, body) : files.dif, report);
    ASSERT_TRUE(s.ok) << s.message;
    EXPECT_EQ(Used(img), wanted);
    // Every block but the phone file is an image block; the applied bytes are the 2047 flips plus
    // the two grown bytes.
    EXPECT_EQ(report.imageBlocks, files.count - 1);
    EXPECT_EQ(report.skippedBlocks, 1u);
    EXPECT_EQ(report.appliedBytes, disk.size() / 2 + 2);
    // The compressed case counts its body twice, 2 × body.size(), while the plain case inflates
    // nothing.
    EXPECT_EQ(report.inflatedBytes, compressed ? 2 * body.size() : 0u);
  }
}

// The difference file made piece by piece is the one made whole, byte for byte, also when the
// image changed in more places than one piece holds.
TEST_F(DifTest, StreamedFilesAreTheFilesMadeWhole) {
  // 600000 patterned bytes with every third one changed by XOR 0x11 give 200000 one-byte runs,
  // more than one streamed piece holds.
  original_.resize(600000);
  for (std::size_t i = 0; i < original_.size(); ++i) original_[i] = static_cast<std::uint8_t>(i * 7 + (i >> 9));
  testing::WriteFile(dir_ / "demo.bin", std::string(original_.begin(), original_.end()));
  image_ = FirmwareImage{};
  LoadRaw(image_, original_, dir_ / "demo.bin");
  for (std::uint64_t i = 0; i < image_.usedEnd(); i += 3) {
    image_.ImageFill(i, 1, static_cast<std::uint8_t>(original_[i] ^ 0x11));
  }
  // 100 bytes of growth and two phone files, one of 70000 bytes, add blocks after the runs.
  image_.SetUsedEnd(image_.usedEnd() + 100);
  pending_.pendingPhoneFiles = {{"/a.mid", {1, 2, 3}}, {"/b.jar", std::vector<std::uint8_t>(70000, 7)}};
  DifFiles whole;
  ASSERT_TRUE(BuildDifFiles(image_.bytes(), image_.usedEnd(), original_, kBase, pending_.pendingPhoneFiles, whole).ok);
  ASSERT_GT(whole.runs.size(), 100000u);
  std::string dif, undo;
  int pieces = 0;
  DifFiles counts;
  // Each finished piece of both files goes to the callback; joined, they must equal the
  // whole-built files, and the counts must match though no runs are kept.
  ASSERT_TRUE(StreamDifFiles(image_.bytes(), image_.usedEnd(), original_, kBase, pending_.pendingPhoneFiles, counts,
                             [&](std::string& d, std::string& u) {
                               dif += d;
                               undo += u;
                               ++pieces;
                               return Status::Ok();
                             })
                  .ok);
  EXPECT_GT(pieces, 4);
  EXPECT_TRUE(counts.runs.empty());
  EXPECT_EQ(counts.count, whole.count);
  EXPECT_EQ(counts.undoCount, whole.undoCount);
  EXPECT_TRUE(dif == whole.dif) << dif.size() << " vs " << whole.dif.size();
  EXPECT_TRUE(undo == whole.undo) << undo.size() << " vs " << whole.undo.size();

  chooser_.paths.push_back(dir_ / "s.dif");
  ASSERT_EQ(CreateDifFiles(Ctx()).outcome, ChangeExportOutcome::Written);
  // The written files equal the whole-built bytes, so the command's output matches BuildDifFiles.
  EXPECT_TRUE(testing::ReadFile(dir_ / "s.dif") == whole.dif);
  EXPECT_TRUE(testing::ReadFile(dir_ / "s_cancel.dif") == whole.undo);
}

TEST_F(DifTest, BrokenFilesAreRefusedWholeAndChangeNothing) {
  std::string good = DifHeader(2);
  const std::vector<std::uint8_t> bytes(8, 0xEE);
  ASSERT_TRUE(WriteNordBlock(good, bytes, 0, false, 8, kBase + 0x10).ok);
  ASSERT_TRUE(WriteNordBlock(good, bytes, 0, false, 8, kBase + 0x40).ok);
  std::vector<std::pair<std::string, std::string>> cases;
  // The cuts give an empty file, one inside the 32-byte header, one byte into the body, one inside
  // the first block head, and one a byte short; each must be refused.
  for (std::size_t cut : {std::size_t{0}, std::size_t{20}, std::size_t{33}, std::size_t{40}, good.size() - 1}) {
    cases.push_back({"cut at " + std::to_string(cut), good.substr(0, cut)});
  }
  std::string below = DifHeader(2);
  ASSERT_TRUE(WriteNordBlock(below, bytes, 0, false, 8, kBase + 0x10).ok);
  // kBase - 0x10 lies below the image base; the valid first block must not be applied either, so
  // the whole file is checked before any write.
  ASSERT_TRUE(WriteNordBlock(below, bytes, 0, false, 8, kBase - 0x10).ok);  // wraps below the base
  cases.push_back({"below the base", below});
  std::string outside = DifHeader(2);
  ASSERT_TRUE(WriteNordBlock(outside, bytes, 0, false, 8, kBase + 0x10).ok);
  // 8 bytes starting 4 bytes before the end of the 16 MiB buffer run 4 bytes past it.
  ASSERT_TRUE(WriteNordBlock(outside, bytes, 0, false, 8, static_cast<std::uint32_t>(kBase + 16 * kMiB - 4)).ok);
  cases.push_back({"past the buffer", outside});
  std::string wrongKind = good;
  // Byte 4 is the first letter of SGHA, so the kind no longer matches.
  wrongKind[4] = 'X';
  cases.push_back({"not SGHA", wrongKind});
  std::string badZ = good;
  // The magic claims compression while the body is still plain blocks, so inflating fails.
  badZ.replace(0, 4, "SPFZ");
  cases.push_back({"SPFZ without a zlib stream", badZ});
  // The 2 after the tag is the block length, too small for a four-byte address, and only two bytes
  // follow.
  std::string shortBlock = DifHeader(1) + "FBLKNORD" + std::string("\x02\x00\x00\x00", 4) + "ab";
  cases.push_back({"a block shorter than its address", shortBlock});

  for (const auto& [what, file] : cases) {
    FirmwareImage img;
    LoadRaw(img, original_, dir_ / "demo.bin");
    DifApplyReport report;
    EXPECT_FALSE(ApplyDifBytes(img, file, report).ok) << what;
    EXPECT_EQ(Used(img), original_) << what;
    EXPECT_FALSE(img.imageModified()) << what;
    // appliedBytes stays 0 in every case.
    EXPECT_EQ(report.appliedBytes, 0u) << what;
  }
}

TEST_F(DifTest, TheMenuCommandAppliesAndNamesTheBytes) {
  ChangeThreeRuns();
  chooser_.paths.push_back(dir_ / "m.dif");
  ASSERT_EQ(CreateDifFiles(Ctx()).outcome, ChangeExportOutcome::Written);
  FirmwareImage fresh;
  LoadRaw(fresh, original_, dir_ / "demo.bin");
  ChangeExportContext ctx = Ctx();
  ctx.image = &fresh;
  prompter_.boxes.clear();
  chooser_.paths.push_back(dir_ / "m.dif");
  const ChangeExportResult r = ApplyDifFileMenuClick(ctx);
  // 24 = 16 + 3 + 5, and the one box must say so.
  EXPECT_EQ(r.appliedBytes, 24u);
  ASSERT_EQ(prompter_.boxes.size(), 1u);
  EXPECT_NE(prompter_.boxes[0].text.find("24 bytes"), std::string::npos);
  EXPECT_EQ(Used(fresh), Used(image_));
  // No binary image: a warning and nothing else.
  fresh.openKind = ImageOpenKind::Tfs;
  EXPECT_EQ(ApplyDifFileMenuClick(ctx).outcome, ChangeExportOutcome::Refused);
}

TEST_F(DifTest, TheImagesOwnFileIsNeverATarget) {
  ChangeThreeRuns();
  // The chooser returns the image's own path; the command refuses and demo.bin keeps its original
  // bytes.
  chooser_.paths.push_back(dir_ / "demo.bin");
  EXPECT_EQ(CreateDifFiles(Ctx()).outcome, ChangeExportOutcome::Refused);
  EXPECT_EQ(testing::ReadFile(dir_ / "demo.bin"), std::string(original_.begin(), original_.end()));
  // Without the source nothing is asked and nothing is made.
  fs::remove(dir_ / "demo.bin");
  chooser_.requests.clear();
  chooser_.paths.push_back(dir_ / "late.dif");
  EXPECT_EQ(CreateDifFiles(Ctx()).outcome, ChangeExportOutcome::Failed);
  EXPECT_TRUE(chooser_.requests.empty());
  EXPECT_FALSE(fs::exists(dir_ / "late.dif"));
}

// ---- S-record change export ----

class SRecordPatchTest : public DifTest {
 protected:
  // The original bytes are written as S-record text at kBase and loaded back, so image_ now comes
  // from a .s3 source, with path and kind set as opening it would.
  void LoadSRecords() {
    testing::WriteFile(dir_ / "demo.s3", firmgen::SRecordText(original_, kBase));
    ImageLoadReport report;
    ASSERT_TRUE(LoadImageFile(dir_ / "demo.s3", image_, report).ok);
    image_.path = dir_ / "demo.s3";
    image_.openKind = ImageOpenKind::SRecord;
    ASSERT_EQ(image_.baseAddress, kBase);
  }
};

TEST_F(SRecordPatchTest, AnUnchangedImageExportsOnlyItsGrowth) {
  LoadSRecords();
  SRecordPatch patch;
  ASSERT_TRUE(BuildSRecordPatch(image_.bytes(), image_.usedEnd(), kBase, testing::ReadFile(dir_ / "demo.s3"), patch).ok);
  // Neither text holds data records, only the header and end lines spelled out here.
  EXPECT_EQ(patch.undoText, "S00600004844521B\r\nS705A002000058\r\n");
  EXPECT_EQ(patch.exportText, patch.undoText);
  // 20 bytes past the source's end become two grown records and no changed ones.
  image_.SetUsedEnd(image_.usedEnd() + 20);
  ASSERT_TRUE(BuildSRecordPatch(image_.bytes(), image_.usedEnd(), kBase, testing::ReadFile(dir_ / "demo.s3"), patch).ok);
  EXPECT_EQ(patch.grownRecords, 2u);
  EXPECT_EQ(patch.changedRecords, 0u);
}

// Source records out of address order with a gap between them: the export grows from the end of
// the source's data, not from the record read last, and carries a change inside the gap.
TEST(SRecordPatch, GrowthStartsAtTheSourcesEndAndChangesBetweenItsRecordsAreKept) {
  std::vector<std::uint8_t> image(0x200, 0);
  for (std::size_t i = 0; i < 0x20; ++i) image[i] = static_cast<std::uint8_t>(i + 1);
  for (std::size_t i = 0x40; i < 0x60; ++i) image[i] = static_cast<std::uint8_t>(i);
  // Formats one S-record line for n image bytes from offset at, addressed kBase + at.
  const auto record = [&](std::uint64_t at, std::uint64_t n) {
    return FormatSRecordLine(static_cast<std::uint32_t>(kBase + at), std::span(image).subspan(at, n)) + "\r\n";
  };
  // Records run 0x40, 0x50, 0x10, 0x00, so the last one read ends at 0x20 while the data ends at
  // 0x60; no record covers 0x20..0x3F.
  const std::string source = std::string(kSRecordHeaderLine) + "\r\n" + record(0x40, 0x10) + record(0x50, 0x10) +
                             record(0x10, 0x10) + record(0x00, 0x10) + std::string(kSRecordEndLine) + "\r\n";
  SRecordPatch patch;
  // A used end of 0x60 matches the source's end, so nothing grows and both texts are equal.
  ASSERT_TRUE(BuildSRecordPatch(image, 0x60, kBase, source, patch).ok);
  EXPECT_EQ(patch.grownRecords, 0u);
  EXPECT_EQ(patch.exportText, patch.undoText);

  // Three bytes in the gap, two past the source's end.
  image[0x30] = 0xA1;
  image[0x31] = 0xA2;
  image[0x34] = 0xA3;
  image[0x60] = 0xB1;
  image[0x61] = 0xB2;
  testing::RecordingProgress progress;
  // A used end of 0x62 takes in the two bytes at 0x60 and 0x61.
  ASSERT_TRUE(BuildSRecordPatch(image, 0x62, kBase, source, patch, &progress).ok);
  EXPECT_EQ(patch.changedRecords, 0u);
  // Gap changes come out as records of the changed bytes only, 0x30 for 2 and 0x34 for 1, and
  // growth as one record at 0x60; no source record changed.
  EXPECT_EQ(patch.exportText, std::string(kSRecordHeaderLine) + "\r\n" + record(0x30, 2) + record(0x34, 1) +
                                  record(0x60, 2) + std::string(kSRecordEndLine) + "\r\n");
  // The undo text has no data records, since neither the gap nor the growth has source bytes to
  // restore.
  EXPECT_EQ(patch.undoText, std::string(kSRecordHeaderLine) + "\r\n" + std::string(kSRecordEndLine) + "\r\n");
  ASSERT_FALSE(progress.events.empty());
  EXPECT_EQ(progress.events.front().kind, 'S');
  // Progress opens with 'S', whose maximum is the source text's length, and closes with 'H'.
  EXPECT_EQ(progress.events.front().maximum, static_cast<long long>(source.size()));
  EXPECT_EQ(progress.events.back().kind, 'H');
}

TEST_F(SRecordPatchTest, TheExportShowsItsProgressBar) {
  original_.resize(0x20000, 0x5A);  // a source of more than one step of the bar
  LoadSRecords();
  image_.ImageFill(0x100, 1, static_cast<std::uint8_t>(original_[0x100] ^ 0xFF));
  testing::RecordingProgress progress;
  ChangeExportContext ctx = Ctx();
  ctx.progress = &progress;
  chooser_.paths.push_back(dir_ / "patch.s3");
  ASSERT_EQ(ExportSRecordPatch(ctx).outcome, ChangeExportOutcome::Written);
  const std::uint64_t sourceSize = fs::file_size(dir_ / "demo.s3");
  // S-record text spends more than two characters per byte, so 0x20000 bytes make a source over
  // 0x40000 bytes.
  ASSERT_GT(sourceSize, 0x40000u);
  ASSERT_GE(progress.events.size(), 3u);
  EXPECT_EQ(progress.events.front().kind, 'S');
  EXPECT_EQ(progress.events.front().maximum, static_cast<long long>(sourceSize));
  long long last = 0;
  // Every event between the first and last is an 's' step whose position never falls and never
  // passes the source size.
  for (std::size_t i = 1; i + 1 < progress.events.size(); ++i) {
    EXPECT_EQ(progress.events[i].kind, 's');
    EXPECT_GE(progress.events[i].position, last);
    EXPECT_LE(progress.events[i].position, static_cast<long long>(sourceSize));
    last = progress.events[i].position;
  }
  EXPECT_EQ(progress.events.back().kind, 'H');
  EXPECT_FALSE(progress.visible);
  EXPECT_GT(progress.pumps, 0);
}

// Stopped while it compares, the export writes neither file and says why.
TEST_F(SRecordPatchTest, AStoppedExportWritesNothing) {
  original_.resize(0x20000, 0x5A);
  LoadSRecords();
  image_.ImageFill(0x100, 1, static_cast<std::uint8_t>(original_[0x100] ^ 0xFF));
  testing::RecordingProgress progress;
  // Stopping after one pump may end in any outcome but Written, and the bar must end hidden.
  progress.cancelAfterPumps = 1;
  ChangeExportContext ctx = Ctx();
  ctx.progress = &progress;
  chooser_.paths.push_back(dir_ / "patch.s3");
  EXPECT_NE(ExportSRecordPatch(ctx).outcome, ChangeExportOutcome::Written);
  EXPECT_FALSE(fs::exists(dir_ / "patch.s3"));
  EXPECT_FALSE(fs::exists(CancelPathFor(dir_ / "patch.s3")));
  EXPECT_EQ(progress.pumps, 1);
  EXPECT_FALSE(progress.visible);
}

TEST_F(SRecordPatchTest, ADifferenceFileOfAnSRecordImageComparesTheDecodedBytes) {
  // The difference file compares the decoded bytes, so it applies to a raw copy of the same
  // original and gives the edited bytes.
  LoadSRecords();
  ChangeThreeRuns();
  chooser_.paths.push_back(dir_ / "s.dif");
  ASSERT_EQ(CreateDifFiles(Ctx()).outcome, ChangeExportOutcome::Written);
  const std::string dif = testing::ReadFile(dir_ / "s.dif");
  EXPECT_EQ(dif[28], 3);
  FirmwareImage fresh;
  LoadRaw(fresh, original_, dir_ / "demo.bin");
  DifApplyReport report;
  ASSERT_TRUE(ApplyDifBytes(fresh, dif, report).ok);
  EXPECT_EQ(Used(fresh), Used(image_));
}

TEST_F(SRecordPatchTest, SrecCatMergingTheExportIntoTheOriginalGivesTheChangedImage) {
  if (!testing::HaveProgram("srec_cat")) GTEST_SKIP() << "srec_cat is not installed";
  LoadSRecords();
  ChangeThreeRuns();
  const std::uint64_t end = image_.usedEnd();
  // 37 bytes of 0x42 are grown past the old used end.
  image_.SetUsedEnd(end + 37);
  image_.ImageFill(end, 37, 0x42);
  // The proposed name is not the source; a chosen source is refused.
  chooser_.paths.push_back(dir_ / "demo.s3");
  EXPECT_EQ(ExportSRecordPatch(Ctx()).outcome, ChangeExportOutcome::Refused);
  // The proposed name adds _changes to the source's stem.
  EXPECT_EQ(chooser_.requests.back().initialName, "demo_changes.s3");
  chooser_.paths.push_back(dir_ / "patch.s3");
  ASSERT_EQ(ExportSRecordPatch(Ctx()).outcome, ChangeExportOutcome::Written);
  ASSERT_TRUE(fs::exists(dir_ / "patch_cancel.s3"));

  const std::string d = dir_.path().string() + "/";
  char offset[32];
  // The negative offset built from kBase moves the merged records back to address 0 for the binary
  // output.
  std::snprintf(offset, sizeof offset, "-0x%08X", kBase);
  // The merge takes the patch's records, then the original with every range the patch covers
  // excluded.
  ASSERT_EQ(testing::RunCommand("srec_cat " + d + "patch.s3 " + d + "demo.s3 -exclude -within " + d + "patch.s3 -o " +
                                d + "merged.s3"),
            0);
  ASSERT_EQ(testing::RunCommand("srec_cat " + d + "merged.s3 -offset " + offset + " -o " + d + "merged.bin -binary"), 0);
  const std::string merged = testing::ReadFile(dir_ / "merged.bin");
  const std::vector<std::uint8_t> changed = Used(image_);
  // The merged binary must equal the edited image's used bytes, growth included.
  EXPECT_EQ(merged, std::string(changed.begin(), changed.end()));

}

}  // namespace
}  // namespace korvan
