// The picture set-up, the frame walk, apply and restore of the image page, on small images made
// in the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "pictures/bmp_file.h"
#include "editors/image_apply.h"
#include "editors/image_render.h"
#include "pictures/picture_codecs.h"
#include "editors/picture_frame.h"
#include "editors/picture_setup.h"
#include "firmware/moved_blocks.h"
#include "platform/bytes.h"
#include "support/fakes.h"
#include "support/fixtures.h"

namespace korvan {
namespace {

// Slots in these images hold device addresses, which are image offsets plus this base. For
// example, 0x2000 is stored as 0x10002000.
constexpr std::uint32_t kPageBase = 0x10000000;

// Builds a 0x40000-byte image whose used part ends at 0x10000. Moved blocks go into the free area
// from 0x10000 to 0x30000, and a failed allocation there is reported as no room left.
struct Fixture {
  FirmwareImage image;
  DescriptionLines lines;

  explicit Fixture(std::string mode = "", std::uint32_t base = kPageBase) {
    EXPECT_TRUE(image.Allocate(0x40000).ok);
    image.SetUsedEnd(0x10000);
    image.freeStart = 0x10000;
    image.freeEnd = 0x30000;
    image.defaultEnd = 0x10000;
    image.baseAddress = base;
    image.mode = mode;
    image.openKind = ImageOpenKind::Raw;
    lines.push_back("<bin name=\"t.bin\">");  // line 0, as in a real description
  }
  // The index returned is the line number that Setup expects, either as the picture line or as the
  // table item.
  std::uint32_t AddLine(std::string line) {
    lines.push_back(std::move(line));
    return static_cast<std::uint32_t>(lines.size() - 1);
  }
  // The fixture's writes made the image; selecting a picture starts from it as opened.
  PictureSetup Setup(std::uint32_t line, std::uint32_t item = 0, int reselect = -1) {
    // Marking the image saved here means imageModified only shows changes made by apply, restore
    // or load.
    image.MarkSaved();
    PictureSetupInput in;
    in.image = &image;
    in.lines = &lines;
    in.line = line;
    in.item = item;
    in.caption = "Pic";
    in.reselectFrame = reselect;
    return SetupImgPicture(in);
  }
  // Gives a copy, so one snapshot taken before a step can be compared with one taken after it.
  std::vector<std::uint8_t> Bytes() const {
    const auto u = image.usedBytes();
    return {u.begin(), u.end()};
  }
  void Put(std::uint64_t at, const std::vector<std::uint8_t>& bytes) { image.ImageWriteBytes(at, bytes); }
};

Bitmap Colourful(int w, int h, int colours) {
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Pixels cycle through colours distinct values in reading order. Colourful(20, 15, 300)
      // therefore uses all 300 colours.
      const int k = (y * w + x) % colours;
      // Distinct for k < 2048: (k & 0xFF, k >> 8) never repeats.
      b.SetPixel(x, y, static_cast<std::uint32_t>(((k * 7) & 0xFF) << 16 | (k & 0xFF) << 8 | (k >> 8) << 5));
    }
  return b;
}

Bitmap Solid(int w, int h, std::uint32_t c) { return Bitmap(w, h, c); }

TEST(PictureSetup, PlainImgLine) {
  Fixture f;
  const auto line = f.AddLine(R"(<img title="A" ofs="0x1000" width="10" height="4" bpp="16" count="3" swap="1">)");
  // A reselect of 2 is kept because there are 3 frames. The frame size is 10 * 4 * 2 = 80 bytes.
  const PictureSetup s = f.Setup(line, 0, 2);
  ASSERT_TRUE(s.ok());
  const CurrentImage& p = s.picture;
  EXPECT_TRUE(p.selected);
  EXPECT_EQ(p.dataOffset, 0x1000u);
  EXPECT_EQ(p.width, 10);
  EXPECT_EQ(p.declHeight, 4);
  EXPECT_EQ(p.bpp, 16);
  EXPECT_EQ(p.frameCount, 3);
  EXPECT_EQ(p.currentFrame, 2);
  EXPECT_TRUE(p.swap);
  EXPECT_EQ(p.frameSize, 80u);
  EXPECT_FALSE(p.isTableEntry);
}

// 1-bit pictures take whole pages of 8 rows, so a frame of a height that is not a multiple of 8
// still covers its last page (raw export and the next frame's start depend on it).
TEST(PictureSetup, FrameSizeOfEachDepth) {
  struct Case { int w, h, bpp; std::uint64_t bytes; };
  // Worked sizes: 20 rows are 3 pages, so 32 * 3 = 96 bytes. 2 * 2 pixels at 18 bits take 3 bytes
  // each, 12 bytes. At 12 bits they take 1.5 bytes each, 6 bytes. 3 * 1 at 24 bits is 9 bytes.
  for (const Case c : {Case{10, 4, 16, 80}, Case{32, 20, 1, 96}, Case{8, 8, 1, 8}, Case{2, 2, 18, 12},
                       Case{2, 2, 12, 6}, Case{3, 1, 24, 9}}) {
    Fixture f;
    const auto line = f.AddLine("<img ofs=\"0x1000\" width=\"" + std::to_string(c.w) + "\" height=\"" +
                                std::to_string(c.h) + "\" bpp=\"" + std::to_string(c.bpp) + "\">");
    EXPECT_EQ(f.Setup(line, 0, 0).picture.frameSize, c.bytes) << c.w << "x" << c.h << "x" << c.bpp;
  }
}

TEST(PictureSetup, ReselectFrameIsClamped) {
  Fixture f;
  const auto line = f.AddLine(R"(<img ofs="0x1000" width="4" height="4" bpp="8" count="2">)");
  // With a count of 2 the last frame is 1, so a reselect of 9 is clamped down to 1. With no count
  // there is one frame, so 5 becomes 0.
  EXPECT_EQ(f.Setup(line, 0, 9).picture.currentFrame, 1);
  const auto single = f.AddLine(R"(<img ofs="0x1000" width="4" height="4" bpp="8">)");
  EXPECT_EQ(f.Setup(single, 0, 5).picture.currentFrame, 0);
}

TEST(PictureSetup, DataOutsideTheImageIsAnError) {
  Fixture f;
  // 0x10000 is the end of the used part, so the data would start outside it.
  const auto line = f.AddLine(R"(<img ofs="0x10000" width="4" height="4" bpp="8">)");
  const PictureSetup s = f.Setup(line);
  EXPECT_EQ(s.error, PictureSetupError::OutsideImage);
  EXPECT_FALSE(s.picture.selected);
  EXPECT_EQ(f.Setup(99).error, PictureSetupError::NoLine);
  const auto orphan = f.AddLine(R"(<img index="0">)");
  // Item 0 is the <bin> line, not a <pictable>, so an index-based <img> has no table to read.
  EXPECT_EQ(f.Setup(orphan, 0).error, PictureSetupError::NoTable);
}

TEST(PictureSetup, FramesListExpands) {
  Fixture f;
  // 16 x 8 at 16 bpp = 0x100 bytes a frame.
  const auto line = f.AddLine(R"(<img ofs="0x2000" width="16" height="8" bpp="16" frames="0:3,0x400">)");
  const PictureSetup s = f.Setup(line);
  ASSERT_TRUE(s.ok());
  EXPECT_TRUE(s.picture.hasFrameTable);
  EXPECT_EQ(s.picture.frameCount, 4);
  // Traced from the expected table: "0:3" gives three frames one frame size (0x100) apart from the
  // offset, and "0x400" gives a single frame at offset + 0x400.
  EXPECT_EQ(s.picture.frameTable, (std::vector<std::uint64_t>{0x2000, 0x2100, 0x2200, 0x2400}));
  // A huge count is cut instead of filling memory.
  EXPECT_EQ(ExpandFrames("0:999999999", 0, 1).size(), kMaxPictureFrames);
}

TEST(PictureSetup, TableRecordReadsFieldsAndPointer) {
  Fixture f;
  // Records of 8 bytes at 0x3000: u16 w, u16 h, u32 pointer (big-endian image).
  f.Put(0x3000, {0, 12, 0, 6, 0x10, 0, 0x40, 0});
  f.Put(0x3008, {0, 5, 0, 5, 0x10, 0, 0x50, 0});
  const auto table = f.AddLine(R"(<pictable ofs="0x3000" reclen="8" ofswidth="0" ofsheight="2" ofsptr="4" bpp="16">)");
  const auto img = f.AddLine(R"(<img index="1" title="two">)");
  // The second argument names the <pictable> line. Index 1 reads the record at 0x3008, whose width
  // and height are 5 and whose pointer 0x10005000 less the base is 0x5000. The pointer sits 4
  // bytes into that record, at 0x300C.
  const PictureSetup s = f.Setup(img, table);
  ASSERT_TRUE(s.ok());
  EXPECT_TRUE(s.picture.isTableEntry);
  EXPECT_EQ(s.picture.dataOffset, 0x5000u);
  EXPECT_EQ(s.picture.width, 5);
  EXPECT_EQ(s.picture.ptrSlot, 0x300Cu);
  EXPECT_EQ(s.picture.widthField, 0x3008u);
  EXPECT_EQ(s.picture.bpp, 16);
}

TEST(PictureSetup, Raw09TableRecordDerivesDepth) {
  Fixture f;
  // Two records; the first picture is not "09" data and the next one starts 0x800 bytes later.
  f.Put(0x3000, {0, 32, 0, 32, 0x10, 0, 0x40, 0});
  f.Put(0x3008, {0, 32, 0, 32, 0x10, 0, 0x48, 0});
  // The first byte at 0x4000 is 1, not 9, so the data is not taken as "09" and the depth is worked
  // out from sizes instead.
  f.Put(0x4000, {1, 2, 3});
  const auto table = f.AddLine(R"(<pictable ofs="0x3000" reclen="8" ofswidth="0" ofsheight="2" ofsptr="4" bpp="09">)");
  const auto img = f.AddLine(R"(<img index="0">)");
  PictureSetup s = f.Setup(img, table);
  ASSERT_TRUE(s.ok());
  EXPECT_NE(s.picture.format, PictureFormat::Pal09);
  // 0x4800 - 0x4000 = 0x800 bytes over 32 * 32 pixels is 2 bytes a pixel, so 16 bits.
  EXPECT_EQ(s.picture.bpp, 16);
  EXPECT_EQ(s.picture.declBpp, 16);
  // 0x600 bytes at 32 x 32 is 12 bits.
  f.Put(0x3008, {0, 32, 0, 32, 0x10, 0, 0x46, 0});
  EXPECT_EQ(f.Setup(img, table).picture.bpp, 12);
  // A zero height must not divide by zero: the depth stays 16.
  f.Put(0x3000, {0, 32, 0, 0});
  EXPECT_EQ(f.Setup(img, table).picture.bpp, 16);
  // With zero width and height the derived depth is 0.
  EXPECT_EQ(DeriveTableDepth(f.image, 0x4000, 0x300C, 0, 0), 0);
  // Real "09" data keeps the format.
  f.Put(0x3000, {0, 32, 0, 32});
  f.Put(0x4000, {9});
  EXPECT_EQ(f.Setup(img, table).picture.format, PictureFormat::Pal09);
}

TEST(PictureSetup, Raw09TableRecordInAMovedBlockDerivesDepthFromWhereItLay) {
  Fixture f;
  f.Put(0x3000, {0, 32, 0, 32, 0x10, 0, 0x40, 0});
  f.Put(0x3008, {0, 32, 0, 32, 0x10, 0, 0x46, 0});
  const std::vector<std::uint8_t> moved = {1, 2, 3};
  // The three bytes are placed in the free area, and slot 0x3004 is repointed from its earlier
  // target 0x4000 to the new block.
  const auto placed = AllocMovedBlock(f.image, moved, 0x3004, 0x4000, SlotKind::DeviceAddress);
  ASSERT_TRUE(placed);
  const auto table = f.AddLine(R"(<pictable ofs="0x3000" reclen="8" ofswidth="0" ofsheight="2" ofsptr="4" bpp="09">)");
  const auto img = f.AddLine(R"(<img index="0">)");
  const PictureSetup s = f.Setup(img, table);
  ASSERT_TRUE(s.ok());
  // The data offset follows the repointed slot to the moved payload, not the earlier 0x4000.
  EXPECT_EQ(s.picture.dataOffset, placed->payload);
  // 0x600 bytes from the earlier 0x4000 to the next picture at 32 x 32: 12 bits.
  EXPECT_EQ(s.picture.bpp, 12);
}

TEST(PictureSetup, IndexesWalkRecords) {
  Fixture f;
  f.Put(0x3000, {0, 4, 0, 4, 0x10, 0, 0x40, 0});
  f.Put(0x3008, {0, 8, 0, 2, 0x10, 0, 0x41, 0});
  f.Put(0x3010, {0, 2, 0, 2, 0x10, 0, 0x42, 0});
  const auto table = f.AddLine(R"(<pictable ofs="0x3000" reclen="8" ofswidth="0" ofsheight="2" ofsptr="4" bpp="8">)");
  // Frame 0 is record 2 (pointer 0x4200, 2 x 2) and frame 1 is record 1 (pointer 0x4100, 8 x 2).
  const auto img = f.AddLine(R"(<img indexes="2,1">)");
  PictureSetup s = f.Setup(img, table);
  ASSERT_TRUE(s.ok());
  CurrentImage p = s.picture;
  EXPECT_EQ(p.frameCount, 2);
  EXPECT_EQ(p.dataOffset, 0x4200u);
  EXPECT_EQ(p.bpp, 8);
  p.currentFrame = 1;
  // ResolveCurrentFrame rewrites p in place for the chosen frame: its offset, width and height.
  const auto loc = ResolveCurrentFrame(f.image, p);
  ASSERT_TRUE(loc);
  EXPECT_EQ(p.dataOffset, 0x4100u);
  EXPECT_EQ(p.width, 8);
  EXPECT_EQ(p.height, 2);
}

TEST(PictureSetup, PatchNotices) {
  Fixture f;
  f.Put(0x500, {0xAA, 0xBB});
  // The bytes at patchofs equal patchdata, so there is nothing to report.
  const auto same = f.AddLine(R"(<img ofs="0x1000" width="1" height="1" bpp="8" patchofs="0x500" patchdata="AA BB" patchtitle="P">)");
  EXPECT_EQ(f.Setup(same).patch.kind, PatchNoticeKind::None);
  const auto differ = f.AddLine(R"(<img ofs="0x1000" width="1" height="1" bpp="8" patchofs="0x500" patchdata="AA BC" patchtitle="P">)");
  EXPECT_EQ(f.Setup(differ).patch.kind, PatchNoticeKind::Mismatch);
  // A patchtitle with no patchofs reports that the named patch is needed.
  const auto needs = f.AddLine(R"(<img ofs="0x1000" width="1" height="1" bpp="8" patchtitle="Needed">)");
  const PictureSetup n = f.Setup(needs);
  EXPECT_EQ(n.patch.kind, PatchNoticeKind::NeedsPatch);
  EXPECT_EQ(n.patch.patchTitle, "Needed");
}

TEST(ImageApply, InPlaceDeclaredHeightLimitsRows) {
  Fixture f;
  // Fills 80 rows' worth of the picture's bytes, more than the 50 rows declared, so bytes that
  // must stay untouched can be checked.
  std::fill_n(f.image.bytes().begin() + 0x1000, 100 * 80 * 2, 0x5A);
  const auto line = f.AddLine(R"(<img ofs="0x1000" width="100" height="50" bpp="16">)");
  PictureSetup s = f.Setup(line);
  ASSERT_TRUE(s.ok());
  const auto before = f.Bytes();
  // The bitmap has 80 rows, but only the 50 declared rows are written.
  const ApplyResult r = ApplyCurrentImage(f.image, s.picture, Solid(100, 80, 0xFFFFFF), std::nullopt);
  ASSERT_TRUE(r.status.ok) << r.status.message;
  EXPECT_TRUE(f.image.imageModified());
  const auto after = f.Bytes();
  // Exactly 50 rows of white (0xFFDF little-endian... big-endian image: the raw words follow
  // the pixel format, little-endian unless swapped).
  for (std::size_t i = 0; i < 100 * 50; ++i) {
    ASSERT_EQ(after[0x1000 + 2 * i], 0xDF) << i;
    ASSERT_EQ(after[0x1000 + 2 * i + 1], 0xFF) << i;
  }
  EXPECT_TRUE(std::equal(after.begin() + 0x1000 + 100 * 50 * 2, after.end(), before.begin() + 0x1000 + 100 * 50 * 2));
  EXPECT_TRUE(std::equal(after.begin(), after.begin() + 0x1000, before.begin()));
}

TEST(ImageApply, NarrowerBitmapKeepsTheRowStride) {
  Fixture f;
  std::fill_n(f.image.bytes().begin() + 0x1000, 8 * 4, 0x11);
  const auto line = f.AddLine(R"(<img ofs="0x1000" width="8" height="4" bpp="8">)");
  PictureSetup s = f.Setup(line);
  // A 3-wide bitmap on an 8-wide picture writes the first 3 bytes of each row and steps 8 bytes to
  // the next row. The other 5 bytes keep 0x11.
  ASSERT_TRUE(ApplyCurrentImage(f.image, s.picture, Solid(3, 4, 0xFFFFFF), std::nullopt).status.ok);
  const auto after = f.Bytes();
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(after[0x1000 + y * 8 + x], x < 3 ? 0xFF : 0x11) << x << "," << y;
}

TEST(ImageApply, NarrowerBitmapAtTwelveBitsTouchesOnlyItsNibbles) {
  Fixture f;
  std::fill_n(f.image.bytes().begin() + 0x1000, 6, 0x77);
  const auto line = f.AddLine(R"(<img ofs="0x1000" width="4" height="1" bpp="12">)");
  PictureSetup s = f.Setup(line);
  // One 12-bit pixel covers all of byte 0 and one nibble of byte 1, so the other nibble of byte 1
  // keeps its 7.
  ASSERT_TRUE(ApplyCurrentImage(f.image, s.picture, Solid(1, 1, 0xFFFFFF), std::nullopt).status.ok);
  const auto after = f.Bytes();
  EXPECT_EQ(after[0x1000], 0xFF);
  EXPECT_EQ(after[0x1001], 0xF7);
  EXPECT_EQ(after[0x1002], 0x77);
}

TEST(ImageApply, Longer09InPlaceIsRefused) {
  Fixture f;
  const auto small = EncodePal09(Solid(8, 2, 0x00FF00), 8, 2);
  ASSERT_TRUE(small.status.ok);
  f.Put(0x1000, small.bytes);
  // Two bytes right after the encoded picture. An in-place write longer than the old data would
  // overwrite them.
  f.Put(0x1000 + small.bytes.size(), {0xDE, 0xAD});  // the neighbour
  const auto line = f.AddLine(R"(<img ofs="0x1000" width="8" height="2" type="09">)");
  PictureSetup s = f.Setup(line);
  ASSERT_TRUE(s.ok());
  ASSERT_EQ(s.picture.format, PictureFormat::Pal09);
  const auto before = f.Bytes();
  // Sixteen colours encode longer than the solid picture already there, so the apply is refused
  // with nothing written.
  const ApplyResult r = ApplyCurrentImage(f.image, s.picture, Colourful(8, 2, 16), std::nullopt);
  EXPECT_FALSE(r.status.ok);
  EXPECT_EQ(f.Bytes(), before);
  EXPECT_FALSE(f.image.imageModified());
  // The same length fits.
  const ApplyResult ok = ApplyCurrentImage(f.image, s.picture, Solid(8, 2, 0x0000FF), std::nullopt);
  EXPECT_TRUE(ok.status.ok) << ok.status.message;
  EXPECT_EQ(f.image.ImageReadU8(0x1000 + small.bytes.size()), 0xDE);
}

TEST(ImageApply, HugeDeclared09InPlaceIsRefused) {
  // The description declares a size no picture has; the bitmap (from a file) is small.
  Fixture f;
  f.Put(0x1000, {9, 0});
  const auto line = f.AddLine(R"(<img ofs="0x1000" width="2147483647" height="2147483647" type="09">)");
  PictureSetup s = f.Setup(line);
  ASSERT_TRUE(s.ok());
  ASSERT_EQ(s.picture.format, PictureFormat::Pal09);
  const auto before = f.Bytes();
  // Refused, and the image is left byte-identical and not modified.
  const ApplyResult r = ApplyCurrentImage(f.image, s.picture, Solid(4, 4, 0x00FF00), std::nullopt);
  EXPECT_FALSE(r.status.ok);
  EXPECT_EQ(f.Bytes(), before);
  EXPECT_FALSE(f.image.imageModified());
}

// An MF04 picture at 0x2000, its slot at 0x3004 with format word 0x30C at 0x3000.
struct Mf04Fixture : Fixture {
  std::uint32_t line = 0;
  explicit Mf04Fixture(std::string mode = "", std::uint32_t base = kPageBase) : Fixture(mode, base) {
    // The picture's bytes encode an 8 x 4 bitmap of 6 colours. The format word 0x30C goes at
    // 0x3000 and the slot at 0x3004 holds the picture's device address.
    const auto mf = EncodeMF04(Colourful(8, 4, 6), 8, 4);
    EXPECT_TRUE(mf.status.ok);
    Put(0x2000, mf.bytes);
    image.ImageWriteU16(0x3000, 0x30C);
    image.ImageWriteU32(0x3004, 0x2000 + base);
    line = AddLine(R"(<img ofs="0x2000" width="8" height="4" type="MF04" areafrom="0x2800">)");
  }
};

TEST(ImageApply, SlotSearchUsesTheDeviceAddressInImageOrder) {
  // The same slot and the same decoded picture are expected with the mode left empty and with
  // "D500".
  for (const char* mode : {"", "D500"}) {
    Mf04Fixture f(mode);
    PictureSetup s = f.Setup(f.line);
    ASSERT_TRUE(s.ok());
    RenderResult r = RenderCurrentImage(f.image, s.picture, {});
    EXPECT_EQ(s.picture.ptrSlot, 0x3004u) << mode;
    EXPECT_EQ(r.frameStart, 0x2000u);
    EXPECT_EQ(s.picture.format, PictureFormat::MF04);
    EXPECT_EQ(r.picture, Colourful(8, 4, 6));
  }
}

TEST(ImageApply, Mf04ApplyThenRestoreIsByteIdentical) {
  Mf04Fixture f;
  const auto before = f.Bytes();
  PictureSetup s = f.Setup(f.line);
  RenderCurrentImage(f.image, s.picture, {});
  // An MF04 picture is not written in place. It goes to a moved block, and the slot is repointed
  // to it.
  ApplyResult r = ApplyCurrentImage(f.image, s.picture, Colourful(8, 4, 3), std::nullopt);
  ASSERT_TRUE(r.status.ok) << r.status.message;
  EXPECT_TRUE(r.movedBlock);
  EXPECT_FALSE(r.fellBackTo030B);
  EXPECT_EQ(f.image.ImageReadU32(0x3004), r.writtenAt + kPageBase);
  EXPECT_EQ(f.image.ImageReadU16(0x3000), 0x30Cu);
  // The next selection shows the new picture through the slot.
  PictureSetup again = f.Setup(f.line);
  RenderResult shown = RenderCurrentImage(f.image, again.picture, {});
  EXPECT_EQ(shown.picture, Colourful(8, 4, 3));
  EXPECT_TRUE(RestoreButtonFor(f.image, again.picture).enabled);
  const RestoreResult back = RestoreCurrentImage(f.image, again.picture);
  ASSERT_TRUE(back.status.ok) << back.status.message;
  // Restore reports the offset the slot held before the move, and the image ends up exactly as it
  // was before apply.
  EXPECT_EQ(back.earlierOffset, 0x2000u);
  EXPECT_EQ(f.Bytes().size(), before.size());
  EXPECT_EQ(f.Bytes(), before);
}

TEST(ImageApply, Mf04WithTooManyColoursFallsBackTo030B) {
  Mf04Fixture f;
  const auto before = f.Bytes();
  f.lines[f.line] = R"(<img ofs="0x2000" width="20" height="15" type="MF04" areafrom="0x2800">)";
  PictureSetup s = f.Setup(f.line);
  RenderCurrentImage(f.image, s.picture, {});
  const Bitmap many = Colourful(20, 15, 300);
  // 300 colours in MF04 fall back to 030B. The format word in front of the slot becomes 0x30B, and
  // the written data has no "MF04" mark.
  ApplyResult r = ApplyCurrentImage(f.image, s.picture, many, std::nullopt);
  ASSERT_TRUE(r.status.ok) << r.status.message;
  EXPECT_TRUE(r.fellBackTo030B);
  EXPECT_EQ(f.image.ImageReadU16(0x3000), 0x30Bu);
  EXPECT_FALSE(f.image.ImageMatchAt(r.writtenAt, "MF04"));
  // Shown again, the picture is taken as "030B".
  PictureSetup again = f.Setup(f.line);
  RenderResult shown = RenderCurrentImage(f.image, again.picture, {});
  EXPECT_EQ(again.picture.format, PictureFormat::Rle030B);
  EXPECT_NE(again.picture.format, PictureFormat::MF04);
  Bitmap want(20, 15);
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 20; ++x) want.SetPixel(x, y, Color565To24(Color24To565(many.Pixel(x, y))));
  EXPECT_EQ(shown.picture, want);
  // Restore re-derives the format word from the MF04 data that comes back.
  ASSERT_TRUE(RestoreCurrentImage(f.image, again.picture).status.ok);
  EXPECT_EQ(f.image.ImageReadU16(0x3000), 0x30Cu);
  EXPECT_EQ(f.Bytes(), before);
}

TEST(ImageApply, FailedApplyChangesNothing) {
  Mf04Fixture f;
  // Only 32 bytes are free, too few for the encoded picture.
  f.image.freeEnd = f.image.freeStart + 32;  // far too small
  PictureSetup s = f.Setup(f.line);
  RenderCurrentImage(f.image, s.picture, {});
  const auto before = f.Bytes();
  ApplyResult r = ApplyCurrentImage(f.image, s.picture, Colourful(8, 4, 3), std::nullopt);
  EXPECT_FALSE(r.status.ok);
  // The caller shows why.
  EXPECT_NE(r.status.message.find("no room left in the free area"), std::string::npos) << r.status.message;
  EXPECT_FALSE(f.image.imageModified());
  EXPECT_EQ(f.Bytes(), before);
  // The used end does not move, so a failed allocation leaves no trace.
  EXPECT_EQ(f.image.usedEnd(), 0x10000u);
}

TEST(ImageApply, NoSlotNoMove) {
  Mf04Fixture f;
  // With no slot holding the picture's address there is nothing to repoint, so apply is refused.
  f.image.ImageWriteU32(0x3004, 0);  // nothing points at the picture now
  PictureSetup s = f.Setup(f.line);
  RenderResult r = RenderCurrentImage(f.image, s.picture, {});
  EXPECT_EQ(s.picture.ptrSlot, 0u);
  const auto before = f.Bytes();
  EXPECT_FALSE(ApplyCurrentImage(f.image, s.picture, r.picture, std::nullopt).status.ok);
  EXPECT_EQ(f.Bytes(), before);
  EXPECT_FALSE(f.image.imageModified());
}

TEST(ImageApply, SlotIsCachedPerFrame) {
  Mf04Fixture f;
  f.lines[f.line] = R"(<img ofs="0x2000" width="8" height="4" type="MF04" areafrom="0x2800" frames="0,0x800">)";
  // A second frame at 0x2800 with its own slot at 0x3104.
  const auto mf = EncodeMF04(Solid(8, 4, 0xFF0000), 8, 4);
  f.Put(0x2800, mf.bytes);
  f.image.ImageWriteU32(0x3104, 0x2800 + kPageBase);
  PictureSetup s = f.Setup(f.line);
  CurrentImage& p = s.picture;
  ASSERT_EQ(p.frameCount, 2);
  RenderCurrentImage(f.image, p, {});
  // Clearing ptrSlot forces a lookup for frame 1, which finds its own slot at 0x3104 and stores it
  // in the cache at index 1.
  p.currentFrame = 1;
  p.ptrSlot = 0;
  RenderResult second = RenderCurrentImage(f.image, p, {});
  EXPECT_EQ(p.ptrSlot, 0x3104u);
  EXPECT_EQ(second.picture, Solid(8, 4, 0xFF0000));
  EXPECT_EQ(p.slotCache, (std::vector<std::uint64_t>{0x3004, 0x3104}));
  // With the cache filled, a slot that no search could find still holds: the cache answers.
  f.image.ImageWriteU32(0x3104, 0x2800 + kPageBase);
  p.currentFrame = 0;
  p.ptrSlot = 0;
  RenderCurrentImage(f.image, p, {});
  EXPECT_EQ(p.ptrSlot, 0x3004u);
}

TEST(ImageApply, RawTableRecordGoesIntoAMovedBlockAndBack) {
  Fixture f;
  f.Put(0x3000, {0, 4, 0, 2, 0x10, 0, 0x40, 0});
  std::fill_n(f.image.bytes().begin() + 0x4000, 16, 0x33);
  const auto table = f.AddLine(R"(<pictable ofs="0x3000" reclen="8" ofswidth="0" ofsheight="2" ofsptr="4" bpp="16">)");
  const auto img = f.AddLine(R"(<img index="0">)");
  const auto before = f.Bytes();
  PictureSetup s = f.Setup(img, table);
  // A table picture is written to a moved block and its record's pointer at 0x3004 is repointed.
  // The old 16 bytes at 0x4000 are left as they were.
  ApplyResult r = ApplyCurrentImage(f.image, s.picture, Solid(4, 2, 0xFFFFFF), std::nullopt);
  ASSERT_TRUE(r.status.ok) << r.status.message;
  EXPECT_TRUE(r.movedBlock);
  EXPECT_EQ(f.image.ImageReadU32(0x3004), r.writtenAt + kPageBase);
  EXPECT_EQ(f.image.ImageReadU16(r.writtenAt + 0, true), 0xDFFFu);
  EXPECT_EQ(f.image.ImageReadU8(0x4000), 0x33);  // the old pixels stay
  PictureSetup again = f.Setup(img, table);
  EXPECT_TRUE(RestoreButtonFor(f.image, again.picture).enabled);
  ASSERT_TRUE(RestoreCurrentImage(f.image, again.picture).status.ok);
  EXPECT_EQ(f.Bytes(), before);
}

TEST(ImageApply, RestoreOfAnUnmovedPictureIsRefused) {
  Mf04Fixture f;
  PictureSetup s = f.Setup(f.line);
  RenderCurrentImage(f.image, s.picture, {});
  const auto before = f.Bytes();
  // This picture was never moved, so there is no earlier offset to go back to. The button is
  // disabled and restore is refused.
  EXPECT_FALSE(RestoreButtonFor(f.image, s.picture).enabled);
  EXPECT_FALSE(RestoreCurrentImage(f.image, s.picture).status.ok);
  EXPECT_EQ(f.Bytes(), before);
  EXPECT_FALSE(f.image.imageModified());
}

TEST(ImageRender, Zoom) {
  // The zoom is a percentage: 128 at 150 is 192, and 160 at 150 is 240.
  EXPECT_EQ(ZoomedSide(128, 150), 192);
  EXPECT_EQ(ZoomedSide(160, 150), 240);
  // A huge typed or described width stays an int (no bitmap is made at it).
  EXPECT_EQ(ZoomedSide(INT_MAX, 300), INT_MAX);
  // INT_MAX at 50 is 1073741823.5, given as 1073741824.
  EXPECT_EQ(ZoomedSide(INT_MAX, 50), 1073741824);
}

TEST(ImageFiles, SaveAndLoadFrameRaw) {
  Fixture f;
  // Byte i holds i, so a byte's value shows where it came from. Frame 1 of a 16-byte frame starts
  // at 0x1010 with the value 16.
  for (int i = 0; i < 48; ++i) f.image.bytes()[0x1000 + i] = static_cast<std::uint8_t>(i);
  const auto line = f.AddLine(R"(<img ofs="0x1000" width="4" height="2" bpp="16" count="3">)");
  PictureSetup s = f.Setup(line, 0, 1);
  testing::TempDir dir;
  ASSERT_TRUE(SaveFrameRaw(f.image, s.picture, dir / "f.raw").ok);
  const std::string saved = testing::ReadFile(dir / "f.raw");
  ASSERT_EQ(saved.size(), 16u);
  EXPECT_EQ(static_cast<unsigned char>(saved[0]), 16);
  testing::WriteFile(dir / "in.raw", std::string(40, '\x7E'));
  // The file has 40 bytes, but only the frame's 16 are taken, at 0x1010 to 0x101F.
  ASSERT_TRUE(LoadFrameRaw(f.image, s.picture, dir / "in.raw").ok);
  EXPECT_TRUE(f.image.imageModified());
  EXPECT_EQ(f.image.ImageReadU8(0x1010), 0x7E);
  EXPECT_EQ(f.image.ImageReadU8(0x101F), 0x7E);
  EXPECT_EQ(f.image.ImageReadU8(0x1020), 0x20);  // only frameSize bytes
  // Exporting a raw picture's shown frame as ".raw" writes that frame's bytes.
  ASSERT_TRUE(ExportCurrentFrame(f.image, s.picture, Bitmap(4, 2), 0x1020, dir / "e.RAW").ok);
  EXPECT_EQ(static_cast<unsigned char>(testing::ReadFile(dir / "e.RAW")[0]), 0x20);
}

TEST(ImageFiles, FrameNamesAndImportOrder) {
  // Frame indexes count from 0 but names count from 1, so frame 0 becomes "_1" in front of the
  // extension.
  EXPECT_EQ(FrameFileName("/tmp/x/pic.bmp", 0), std::filesystem::path("/tmp/x/pic_1.bmp"));
  // The order is by number, not by text, so p10 comes after p2.
  const auto sorted = SortFramesForImport({"/a/p10.bmp", "/a/p2.bmp", "/a/p1.bmp"});
  EXPECT_EQ(sorted, (std::vector<std::filesystem::path>{"/a/p1.bmp", "/a/p2.bmp", "/a/p10.bmp"}));
}

// The frame loops: import stops at the first file it cannot read, with nothing of it written, and
// export writes every frame as the image now holds it.
TEST(ImageFiles, ImportAllStopsAtAnUnreadableFileAndExportAllWritesEveryFrame) {
  Fixture f;
  const auto line = f.AddLine(R"(<img ofs="0x1000" width="4" height="2" bpp="16" count="3">)");
  PictureSetup s = f.Setup(line, 0, 2);
  ASSERT_TRUE(s.ok());
  testing::TempDir dir;
  Bitmap red(4, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) red.SetPixel(x, y, 0xFF0000);
  ASSERT_TRUE(WriteBmp24(dir / "p1.bmp", red).ok);
  testing::WriteFile(dir / "p2.bmp", "not a picture");
  ASSERT_TRUE(WriteBmp24(dir / "p3.bmp", red).ok);
  const auto before = f.Bytes();

  const ImportAllResult r =
      ImportAllFrames(f.image, s.picture, {}, {dir / "p3.bmp", dir / "p2.bmp", dir / "p1.bmp"}, std::nullopt);
  EXPECT_FALSE(r.status.ok);
  EXPECT_EQ(r.applied, 1);
  EXPECT_EQ(s.picture.currentFrame, 2);
  const auto after = f.Bytes();
  // 0x1000 to 0x1010 is frame 0, the only frame changed.
  EXPECT_NE(std::vector<std::uint8_t>(after.begin() + 0x1000, after.begin() + 0x1010),
            std::vector<std::uint8_t>(before.begin() + 0x1000, before.begin() + 0x1010));
  EXPECT_TRUE(std::equal(after.begin() + 0x1010, after.end(), before.begin() + 0x1010));

  ASSERT_TRUE(ExportAllFrames(f.image, s.picture, {}, dir / "out.bmp").ok);
  EXPECT_EQ(s.picture.currentFrame, 2);
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    const std::string bytes = testing::ReadFile(dir / ("out_" + std::to_string(k) + ".bmp"));
    const BmpDecodeResult d = DecodeBmp(AsBytes(bytes));
    ASSERT_TRUE(d.status.ok);
    EXPECT_EQ(d.bitmap.width, 4);
    if (k == 1) {
      // Frame 0 holds red after a 16-bit round trip. Frames 1 and 2 still hold the image's zero
      // bytes, which show as black.
      EXPECT_EQ(d.bitmap.Pixel(3, 1), Color16To24(Color24To16(0xFF0000)));
    } else {
      EXPECT_EQ(d.bitmap.Pixel(3, 1), 0u);
    }
  }
}

}  // namespace
}  // namespace korvan
