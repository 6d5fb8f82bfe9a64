/*
 * Tests the S-record reader and writer. ParseSRecordLine classifies one line. ReadSRecordText and
 * ReadSRecordFile load 32-bit data records into a caller's buffer relative to a base and fill
 * SRecordStats, which SRecordWarningText turns into a message. FormatSRecordText and
 * WriteSRecordFile produce the text. Most inputs are built with FormatSRecordLine, so the reader
 * tests lean on the writer's line format, and the last fixture checks both sides against srec_cat
 * and objcopy, skipping when either is absent.
 */
#include "firmware/srecord.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "firmware/image_loader.h"
#include "support/fakes.h"
#include "support/fixtures.h"

namespace korvan {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::TempDir;

// The same seed gives the same bytes on every run because std::mt19937 is a fully specified
// engine; each byte keeps only the low eight bits of one draw.
Bytes RandomData(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

// Every line gets the terminator, the last one included, so a caller passes "\n" or another ending
// to test other line-end styles.
std::string RecordLines(std::initializer_list<std::string> lines, std::string_view end = "\r\n") {
  std::string text;
  for (const std::string& l : lines) text += l + std::string(end);
  return text;
}

// The pass over text into a fresh buffer that does not grow.
struct Loaded {
  SRecordStats stats;
  Bytes buffer;
};
// Zero-filling to capacity lets tests count untouched bytes; with the default 0x10000, a record
// whose offset plus length passes that size is skipped rather than stored.
Loaded LoadText(std::string_view text, std::size_t capacity = 0x10000) {
  Loaded l;
  l.buffer.assign(capacity, 0);
  l.stats = ReadSRecordText(text, l.buffer);
  return l;
}

TEST(SRecordLine, RecordsAreCheckedBeforeUse) {
  struct Case {
    std::string line;
    SRecordLineKind kind;
    bool checksumOk;
    std::size_t dataLength;
  };
  const std::string good = FormatSRecordLine(0xA0000000, Bytes{1, 2, 3});  // "S308A0000000010203.."
  std::string lower = good;
  // Lowercases everything after the leading 'S', so this case checks that hex digits are read in
  // either case.
  std::transform(lower.begin() + 1, lower.end(), lower.begin() + 1, [](char c) { return std::tolower(c); });
  std::string badChecksum = good;
  // Swapping the last digit between '0' and '1' always changes the checksum while keeping it a
  // valid hex digit.
  badChecksum.back() = badChecksum.back() == '0' ? '1' : '0';
  std::string badDigit = good;
  // 'S3', two count digits and eight address digits end at index 11, so index 14 is the first
  // digit of the data byte 02.
  badDigit[14] = 'G';
  // Trailing CR or spaces are tolerated, but a line even one byte longer than its count is
  // Malformed; "S30400000000" has a count that covers only the address with no checksum, S5 is
  // NoData and S1 is OtherData.
  const std::vector<Case> cases = {
      {good, SRecordLineKind::Data, true, 3},
      {good + "\r", SRecordLineKind::Data, true, 3},
      {good + "  ", SRecordLineKind::Data, true, 3},
      {lower, SRecordLineKind::Data, true, 3},
      {badChecksum, SRecordLineKind::Data, false, 3},
      {"S305A00000005A", SRecordLineKind::Data, true, 0},        // count 5: address and checksum only
      {good.substr(0, good.size() - 2), SRecordLineKind::Malformed, true, 0},  // truncated
      {good + "00", SRecordLineKind::Malformed, true, 0},        // longer than its count
      {badDigit, SRecordLineKind::Malformed, true, 0},
      {"S30400000000", SRecordLineKind::Malformed, true, 0},     // count too small for an S3 address
      {"S3", SRecordLineKind::Malformed, true, 0},
      {"S4030000FC", SRecordLineKind::Malformed, true, 0},       // no such record type
      {"hello", SRecordLineKind::Malformed, true, 0},
      {"", SRecordLineKind::Blank, true, 0},
      {"\r", SRecordLineKind::Blank, true, 0},
      {std::string(kSRecordHeaderLine), SRecordLineKind::NoData, true, 0},
      {std::string(kSRecordEndLine), SRecordLineKind::NoData, true, 0},
      {"S5030003F9", SRecordLineKind::NoData, true, 0},
      {"S1060000010203F3", SRecordLineKind::OtherData, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const SRecordLine r = ParseSRecordLine(c.line);
    EXPECT_EQ(r.kind, c.kind);
    // Only Data lines carry an address and payload worth comparing, and every Data case here is at
    // 0xA0000000.
    if (c.kind == SRecordLineKind::Data) {
      EXPECT_EQ(r.checksumOk, c.checksumOk);
      EXPECT_EQ(r.dataLength, c.dataLength);
      EXPECT_EQ(r.address, 0xA0000000u);
    }
  }
  // A lower-case line decodes to the same bytes as its upper-case form.
  const SRecordLine r = ParseSRecordLine(lower);
  EXPECT_EQ(Bytes(r.data.begin(), r.data.begin() + 3), (Bytes{1, 2, 3}));
}

TEST(SRecordLine, LongestRecordIsRead) {
  const Bytes data = RandomData(250, 7);
  const std::string line = FormatSRecordLine(0x12345678, data);
  // A count of 255 is the largest one byte holds: 4 address bytes, 250 data bytes and 1 checksum,
  // each as two hex digits after 'S3' and the count, 514 characters.
  ASSERT_EQ(line.size(), 4u + 2 * 255);  // far past the 255 characters a line once held
  const SRecordLine r = ParseSRecordLine(line);
  ASSERT_EQ(r.kind, SRecordLineKind::Data);
  EXPECT_TRUE(r.checksumOk);
  EXPECT_EQ(Bytes(r.data.begin(), r.data.begin() + 250), data);
}

TEST(SRecordRead, BaseIsTheFirstRecordsMegabyte) {
  const Bytes data = RandomData(20, 1);
  const std::string text = RecordLines({std::string(kSRecordHeaderLine), FormatSRecordLine(0x10100345, data),
                                  std::string(kSRecordEndLine)});
  // The base is the first data address rounded down to a megabyte: 0x10100345 gives 0x10100000 and
  // offset 0x345, so end is 0x345 + 20 = 0x359.
  const Loaded l = LoadText(text);
  EXPECT_TRUE(l.stats.hasBase);
  EXPECT_EQ(l.stats.base, 0x10100000u);
  EXPECT_EQ(l.stats.end, 0x345u + 20);
  EXPECT_EQ(l.stats.storedRecords, 1u);
  EXPECT_TRUE(l.stats.clean());
  EXPECT_EQ(Bytes(l.buffer.begin() + 0x345, l.buffer.begin() + 0x345 + 20), data);
  // All 0x345 bytes below the record keep LoadText's zero fill.
  EXPECT_EQ(std::count(l.buffer.begin(), l.buffer.begin() + 0x345, 0), 0x345);
}

// Nothing to read: no lines, no base, no bytes; an empty view with no bytes behind it at all too.
TEST(SRecordRead, AnEmptyTextHasNoRecords) {
  std::vector<std::uint8_t> buffer(16, 0xAA);
  // A default string_view has a null data pointer; the second has a pointer but zero length, and
  // neither may write to the buffer.
  for (const std::string_view text : {std::string_view(), std::string_view("", 0)}) {
    const SRecordStats stats = ReadSRecordText(text, buffer);
    EXPECT_EQ(stats.lines, 0u);
    EXPECT_EQ(stats.dataRecords, 0u);
    EXPECT_FALSE(stats.hasBase);
    EXPECT_EQ(stats.end, 0u);
    EXPECT_TRUE(stats.clean());
  }
  // All 16 bytes must still be 0xAA, so nothing was written.
  EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0xAA), 16);
}

TEST(SRecordRead, CountFiveStoresNothingButCounts) {
  // The second record has count 5, which covers only its address 0x20000100 and the checksum, with
  // no data bytes.
  const std::string text = RecordLines({FormatSRecordLine(0x20000000, Bytes{9, 9}), "S30520000100D9"});
  ASSERT_EQ(ParseSRecordLine("S30520000100D9").kind, SRecordLineKind::Data);
  const Loaded l = LoadText(text);
  EXPECT_EQ(l.stats.dataRecords, 2u);
  EXPECT_EQ(l.stats.end, 0x100u);  // the empty record's offset still ends the image
  // Only the two bytes 9, 9 were written, and everything after them, offset 0x100 included, stays
  // zero.
  EXPECT_EQ(std::count(l.buffer.begin() + 2, l.buffer.end(), 0), static_cast<long>(l.buffer.size() - 2));
}

TEST(SRecordRead, BadLinesAreLeftOutAndReportedOnce) {
  const std::string good1 = FormatSRecordLine(0x30000000, Bytes{1, 2, 3, 4});
  const std::string good2 = FormatSRecordLine(0x30000010, Bytes{5, 6});
  std::string badSum = FormatSRecordLine(0x30000020, Bytes{7});
  badSum[badSum.size() - 1] = badSum.back() == 'F' ? 'E' : 'F';
  // Line numbers are 1 header, 2 good1, 3 truncated, 4 overlong, 5 S1, 6 below the base, 7 above
  // it, 8 bad checksum and 9 good2.
  const std::string text = RecordLines({std::string(kSRecordHeaderLine), good1,
                                  good2.substr(0, good2.size() - 3),  // truncated
                                  good2 + "ABCD",                     // overlong
                                  "S1060000010203F3",                 // 16-bit address: not loaded
                                  FormatSRecordLine(0x2FF00000, Bytes{1}),  // below the base
                                  FormatSRecordLine(0x36000000, Bytes{1}),  // 0x6000000 above it
                                  badSum, good2});
  const Loaded l = LoadText(text);
  // The base comes from good1, the first 32-bit data record, and 0x30000000 is already
  // megabyte-aligned.
  EXPECT_EQ(l.stats.base, 0x30000000u);
  EXPECT_EQ(l.stats.malformedLines, 2u);
  EXPECT_EQ(l.stats.firstMalformedLine, 3u);
  EXPECT_EQ(l.stats.skippedRecords, 2u);
  EXPECT_EQ(l.stats.otherDataRecords, 1u);
  EXPECT_EQ(l.stats.firstSkippedLine, 5u);
  EXPECT_EQ(l.stats.checksumErrors, 1u);
  EXPECT_EQ(l.stats.firstChecksumLine, 8u);
  // good1, the bad-checksum record and good2 are stored, so end is 0x20 + 1 = 0x21.
  EXPECT_EQ(l.stats.storedRecords, 3u);
  EXPECT_EQ(l.stats.end, 0x21u);
  // The record with the wrong checksum is loaded as written.
  EXPECT_EQ(l.buffer[0x20], 7);
  EXPECT_EQ(l.buffer[0x10], 5);

  const std::string warning = SRecordWarningText(l.stats);
  EXPECT_NE(warning.find("2 lines are not a valid record"), std::string::npos) << warning;
  EXPECT_NE(warning.find("first at line 3"), std::string::npos) << warning;
  EXPECT_NE(warning.find("wrong checksum"), std::string::npos) << warning;
  EXPECT_NE(warning.find("first at line 8"), std::string::npos) << warning;
  EXPECT_NE(warning.find("16- or 24-bit"), std::string::npos) << warning;
  // Clean data followed by an end record yields an empty warning.
  EXPECT_TRUE(SRecordWarningText(LoadText(RecordLines({good1, std::string(kSRecordEndLine)})).stats).empty());
}

TEST(SRecordRead, RecordsFarApartAreBothKeptByGrowingTheBuffer) {
  const Bytes a = RandomData(16, 2), b = RandomData(16, 3);
  // Lines end in LF only, and the second record sits 0x5F00000 above the base 0x40000000, far past
  // the 0x100-byte buffer.
  const std::string text = RecordLines({FormatSRecordLine(0x40000000, a), FormatSRecordLine(0x45F00000, b)}, "\n");
  Bytes buffer(0x100);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
  // The callback receives the size needed and the count of bytes in use to keep; it resizes the
  // vector and returns a span over the new storage, which the reader writes into from then on.
  const SRecordStats stats = ReadSRecordText(text, buffer, [&](std::uint64_t needed, std::uint64_t keep) {
    calls.emplace_back(needed, keep);
    buffer.resize(needed);
    return std::span<std::uint8_t>(buffer);
  });
  // There is exactly one call: needed is 0x5F00000 + 16 = 0x5F00010, and keep is 16, the first
  // record's bytes.
  EXPECT_EQ(calls, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0x5F00010u, 16u}}));
  EXPECT_EQ(stats.end, 0x5F00010u);
  EXPECT_EQ(stats.storedRecords, 2u);
  EXPECT_TRUE(stats.clean());
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 16), a);
  EXPECT_EQ(Bytes(buffer.begin() + 0x5F00000, buffer.begin() + 0x5F00010), b);
}

TEST(SRecordRead, EveryLineEndIsALineEnd) {
  const Bytes a = RandomData(16, 11), b = RandomData(7, 12), c = RandomData(3, 13);
  const std::string la = FormatSRecordLine(0x20000000, a), lb = FormatSRecordLine(0x20000010, b),
                    lc = FormatSRecordLine(0x20000017, c);
  // The three records are contiguous from offset 0, so each layout must give 16 + 7 + 3 = 26 =
  // 0x1A bytes.
  const std::vector<std::string> texts = {
      la + "\r" + lb + "\r" + lc + "\r",      // CR only
      la + "\r\n" + lb + "\n" + lc,           // mixed, no end after the last
      la + "\r\r" + lb + "\n\n" + lc + "\r\n",  // blank lines of either kind
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(::testing::PrintToString(text));
    const Loaded l = LoadText(text);
    EXPECT_EQ(l.stats.storedRecords, 3u);
    EXPECT_EQ(l.stats.malformedLines, 0u);
    EXPECT_EQ(l.stats.end, 0x1Au);
    Bytes all = a;
    all.insert(all.end(), b.begin(), b.end());
    all.insert(all.end(), c.begin(), c.end());
    EXPECT_EQ(Bytes(l.buffer.begin(), l.buffer.begin() + 0x1A), all);
  }
  // Line numbers in warnings count a CR LF once and a lone CR once.
  const Loaded bad = LoadText(la + "\r\n" + lb + "\r" + "S3ZZ\r\n" + lc);
  EXPECT_EQ(bad.stats.firstMalformedLine, 3u);
}

// A file that does not end with its end record may have been cut short: what it holds is read
// and the warning says so. A bad line after the end record is reported as a bad line only.
TEST(SRecordRead, AFileThatDoesNotEndWithAnEndRecordIsReported) {
  const Bytes data = RandomData(40, 14);
  std::string whole;
  // Forty bytes become three data records of 16, 16 and 8 between the header and the end record.
  ASSERT_TRUE(FormatSRecordText(data, 0x80000000, whole).ok);
  const std::size_t endLine = whole.rfind(kSRecordEndLine);
  // Cutting where the end line starts keeps the CR LF of the last data record.
  const std::string body = whole.substr(0, endLine);  // header and data records, cut at a line end
  struct Case {
    const char* what;
    std::string text;
    bool ended;
    std::uint64_t malformed;
  };
  // ended is true when the last record is an end record or a record count; a header or data record
  // after the end clears it, trailing blank lines do not, and a cut inside a line also leaves one
  // malformed line.
  const std::vector<Case> cases = {
      {"as written", whole, true, 0},
      {"blank lines after the end", whole + "\r\n\n", true, 0},
      {"no line end after the end", whole.substr(0, whole.size() - 2), true, 0},
      {"an S8 end", body + "S804000000FB\r\n", true, 0},
      {"an S9 end", body + "S9030000FC\n", true, 0},
      {"junk after the end", whole + "\x1A", true, 1},
      {"cut at a line end", body, false, 0},
      {"cut inside the last data record", body.substr(0, body.size() - 9), false, 1},
      {"cut inside the end record", body + std::string(kSRecordEndLine.substr(0, 6)), false, 1},
      {"a record count last", body + "S5030003F9\r\n", true, 0},
      {"a record count before the end", body + "S5030003F9\r\n" + std::string(kSRecordEndLine), true, 0},
      {"a header last", whole + std::string(kSRecordHeaderLine) + "\r\n", false, 0},
      {"data after the end", whole + FormatSRecordLine(0x80000040, Bytes{1}) + "\r\n", false, 0},
      {"empty", "", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Loaded l = LoadText(c.text);
    // complete() must agree with endRecordLast in every case.
    EXPECT_EQ(l.stats.endRecordLast, c.ended);
    EXPECT_EQ(l.stats.complete(), c.ended);
    EXPECT_EQ(l.stats.malformedLines, c.malformed);
    const std::string warning = SRecordWarningText(l.stats);
    EXPECT_EQ(warning.find("does not end with an end record (S7, S8 or S9) or a record count (S5, S6), so it "
                           "may have been cut short") != std::string::npos,
              !c.ended)
        << warning;
    // A warning appears exactly when the file is cut or holds a bad line.
    EXPECT_EQ(warning.empty(), c.ended && c.malformed == 0) << warning;
  }
  // Cut at a line end, every record before the cut is kept.
  const Loaded cut = LoadText(body);
  EXPECT_TRUE(cut.stats.clean());
  EXPECT_EQ(cut.stats.storedRecords, 3u);
  EXPECT_EQ(Bytes(cut.buffer.begin(), cut.buffer.begin() + 40), data);
}

TEST(SRecordRead, RecordPastTheBufferIsSkippedNotWritten) {
  const std::string text = RecordLines({FormatSRecordLine(0x50000000, Bytes{1}), FormatSRecordLine(0x5000FFFE, Bytes{2, 3, 4})});
  // The second record covers offsets 0xFFFE to 0x10000, one past the buffer, so the whole record
  // is skipped and not even its first byte is written.
  const Loaded l = LoadText(text, 0x10000);
  EXPECT_EQ(l.stats.storedRecords, 1u);
  EXPECT_EQ(l.stats.skippedRecords, 1u);
  EXPECT_EQ(l.buffer[0xFFFE], 0);
}

// An overlong garbage line is one bad line and the records around it are read: also when its CR
// is the last byte of a read chunk, whether an LF follows in the next chunk or not.
TEST(SRecordRead, OverlongGarbageLineInAFileIsOneBadLine) {
  TempDir dir;
  const std::string first = FormatSRecordLine(0x60000000, Bytes{1, 2});
  struct Case {
    std::size_t garbage;
    std::string end;
  };
  // The first line takes first.size() + 1 bytes and the garbage takes border bytes, so the CR
  // after the garbage sits at index kSRecordProgressStep - 1.
  const std::size_t border = kSRecordProgressStep - first.size() - 2;  // the CR lands on the chunk's last byte
  // The first case makes a line a million characters long; the other two end the garbage with a
  // lone CR or a CR LF at that border.
  for (const Case& c : {Case{1000000, "\n"}, Case{border, "\r"}, Case{border, "\r\n"}}) {
    SCOPED_TRACE(::testing::PrintToString(c.end));
    // Only the first character of end follows the first record, so the lines are first (1),
    // garbage (2) and the last record (3).
    const std::string text = first + c.end.substr(0, 1) + std::string(c.garbage, 'S') + c.end +
                             FormatSRecordLine(0x60000002, Bytes{3}) + c.end;
    testing::WriteFile(dir / "g.s3", text);
    Bytes buffer(16);
    SRecordStats stats;
    ASSERT_TRUE(ReadSRecordFile(dir / "g.s3", buffer, stats).ok);
    EXPECT_EQ(stats.lines, 3u);
    EXPECT_EQ(stats.malformedLines, 1u);
    EXPECT_EQ(stats.firstMalformedLine, 2u);
    EXPECT_EQ(stats.storedRecords, 2u);
    // The records at 0x60000000 and 0x60000002 both land despite the bad line between them.
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 3), (Bytes{1, 2, 3}));
  }
}

// The file reader and the text reader agree, also when lines and their CR LF straddle read
// chunks, with CR-only line ends, and when the last line has no line end.
TEST(SRecordRead, FileReadMatchesTextRead) {
  TempDir dir;
  // 0x40000 * 3 + 77 bytes give many lines, and a final record of 77 % 16 = 13 bytes.
  const Bytes image = RandomData(0x40000 * 3 + 77, 4);
  std::string crlf;
  ASSERT_TRUE(FormatSRecordText(image, 0x70000000, crlf).ok);
  crlf.pop_back();
  crlf.pop_back();  // no line end after the last line
  std::string cr = crlf;
  // Removing every LF leaves CR-only line ends.
  std::erase(cr, '\n');
  // One more byte in front moves every chunk border to another place in the lines.
  for (const std::string& text : {crlf, cr, "\n" + crlf, "\r" + cr}) {
    testing::WriteFile(dir / "f.s3", text);
    testing::RecordingProgress progress;
    Bytes buffer(image.size());
    SRecordStats stats;
    ASSERT_TRUE(ReadSRecordFile(dir / "f.s3", buffer, stats, &progress).ok);
    EXPECT_EQ(buffer, image);
    EXPECT_TRUE(stats.clean());
    Bytes other(image.size());
    const SRecordStats fromText = ReadSRecordText(text, other);
    // Line and record counts must match the text reader on the same bytes, the extra blank first
    // line included.
    EXPECT_EQ(stats.lines, fromText.lines);
    EXPECT_EQ(stats.storedRecords, fromText.storedRecords);
    ASSERT_FALSE(progress.events.empty());
    // The first event has kind 'S' with the file size as its maximum, and the last event reports
    // the whole file as read.
    EXPECT_EQ(progress.events.front().kind, 'S');
    EXPECT_EQ(progress.events.front().maximum, static_cast<long long>(text.size()));
    EXPECT_EQ(progress.events.back().position, static_cast<long long>(text.size()));
    // The fake must count more than two pumps, so the read drives it repeatedly and not only at
    // its start and end.
    EXPECT_GT(progress.pumps, 2);
  }
}

TEST(SRecordRead, OnlyRegularFilesAreRead) {
  TempDir dir;
  // Opening a FIFO for reading blocks until a writer appears and /dev/zero never ends, so both
  // must be turned away with a "not a regular file" error.
  ASSERT_EQ(::mkfifo((dir / "pipe.s3").c_str(), 0600), 0);
  Bytes buffer(16);
  SRecordStats stats;
  for (const std::filesystem::path& p : {dir / "pipe.s3", std::filesystem::path("/dev/zero")}) {
    const Status s = ReadSRecordFile(p, buffer, stats);  // must neither hang nor run on
    EXPECT_FALSE(s.ok) << p;
    EXPECT_NE(s.message.find("not a regular file"), std::string::npos) << s.message;
  }
}

TEST(SRecordWrite, ThirtyThreeBytesMakeThreeRecords) {
  const Bytes image = RandomData(33, 5);
  std::string text;
  ASSERT_TRUE(FormatSRecordText(image, 0xA0000000, text).ok);
  // Records hold 16 data bytes each, so 33 bytes become records of 16, 16 and 1 at 0xA0000000,
  // 0xA0000010 and 0xA0000020.
  const std::string expected = RecordLines({std::string(kSRecordHeaderLine), FormatSRecordLine(0xA0000000, {image.data(), 16}),
                                      FormatSRecordLine(0xA0000010, {image.data() + 16, 16}),
                                      FormatSRecordLine(0xA0000020, {image.data() + 32, 1}), std::string(kSRecordEndLine)});
  EXPECT_EQ(text, expected);
  // The header plus CR LF takes 18 characters; the next count, 0x15 = 21, is 4 address bytes, 16
  // data bytes and the checksum.
  EXPECT_EQ(text.substr(18, 4), "S315");
  // The last record's count of 6 is the address, one data byte and the checksum.
  EXPECT_NE(text.find("\r\nS306A0000020"), std::string::npos);
}

TEST(SRecordWrite, AddressesPastFourGigabytesAreRefused) {
  std::string text;
  // 0xFFFFFFF0 + 0x20 passes 2^32, while 0xFFFFFFF0 + 0x10 ends exactly at 2^32, so its last byte
  // still has address 0xFFFFFFFF.
  EXPECT_FALSE(FormatSRecordText(Bytes(0x20), 0xFFFFFFF0u, text).ok);
  EXPECT_TRUE(FormatSRecordText(Bytes(0x10), 0xFFFFFFF0u, text).ok);
  TempDir dir;
  testing::WriteFile(dir / "old.s3", "old");
  // A refused write must leave an existing file as it was.
  EXPECT_FALSE(WriteSRecordFile(dir / "old.s3", Bytes(0x20), 0xFFFFFFF0u).ok);
  EXPECT_EQ(testing::ReadFile(dir / "old.s3"), "old");
}

TEST(SRecordWrite, FileRoundTripsWithProgress) {
  TempDir dir;
  // Two 0x40000-byte spans plus 5 bytes give position updates at 0, 0x40000, 0x80000 and the full
  // size.
  const Bytes image = RandomData(0x40000 * 2 + 5, 6);
  testing::RecordingProgress progress;
  ASSERT_TRUE(WriteSRecordFile(dir / "w.s3", image, 0x10000000, &progress).ok);
  std::string expected;
  ASSERT_TRUE(FormatSRecordText(image, 0x10000000, expected).ok);
  // The file holds exactly what FormatSRecordText produces for the same image and address.
  EXPECT_EQ(testing::ReadFile(dir / "w.s3"), expected);
  std::vector<long long> sets;
  for (const auto& e : progress.events) {
    if (e.kind == 's') sets.push_back(e.position);
  }
  EXPECT_EQ(progress.events.front().kind, 'S');
  // Unlike the reader, the writer's progress maximum counts image bytes, not file characters.
  EXPECT_EQ(progress.events.front().maximum, static_cast<long long>(image.size()));
  EXPECT_EQ(progress.events.back().kind, 'H');
  EXPECT_EQ(sets, (std::vector<long long>{0, 0x40000, 0x80000, static_cast<long long>(image.size())}));
  EXPECT_GE(progress.pumps, 3);
}

// ---- Independent tools as the reference ----

class SRecordTools : public ::testing::Test {
 protected:
  // Both tools serve as the reference below; without them each test is skipped, not failed.
  void SetUp() override {
    if (!testing::HaveProgram("srec_cat") || !testing::HaveProgram("objcopy")) GTEST_SKIP() << "srecord/binutils missing";
  }
  // Reads an S-record file the way an open does and returns the used bytes.
  Bytes Open(const std::filesystem::path& path, std::uint32_t* base = nullptr) {
    FirmwareImage image;
    ImageLoadReport report;
    const Status s = LoadImageFile(path, image, report);
    EXPECT_TRUE(s.ok) << s.message;
    // Any loader warning fails the test, so the tool output must read with no complaint.
    EXPECT_TRUE(report.warning.empty()) << report.warning;
    if (base) *base = image.baseAddress;
    // The used bytes run from the base through the last stored byte, as the size check in the
    // objcopy test shows.
    return Bytes(image.usedBytes().begin(), image.usedBytes().end());
  }
  TempDir dir;
};

TEST_F(SRecordTools, SrecCatOutputReadsBackExactly) {
  const Bytes image = RandomData(100003, 8);
  testing::WriteFile(dir / "in.bin", std::string(image.begin(), image.end()));
  // The image is placed at 0x10000000 with 32-bit addresses, 16 bytes per record.
  const std::string cmd = "srec_cat '" + (dir / "in.bin").string() + "' -binary -offset 0x10000000 -o '" +
                          (dir / "out.s3").string() + "' -motorola -address-length=4 -obs=16";
  ASSERT_EQ(testing::RunCommand(cmd), 0);
  ASSERT_EQ(testing::ReadFile(dir / "out.s3").find('\r'), std::string::npos);  // LF only
  std::uint32_t base = 0;
  // 0x10000000 is already on a megabyte, so the base is that address and the used bytes are
  // exactly the image.
  EXPECT_EQ(Open(dir / "out.s3", &base), image);
  EXPECT_EQ(base, 0x10000000u);
}

TEST_F(SRecordTools, ObjcopyOutputReadsBackExactlyWithEitherLineEnd) {
  const Bytes image = RandomData(70001, 9);
  testing::WriteFile(dir / "in.bin", std::string(image.begin(), image.end()));
  // 0x345 above a megabyte: the base is that megabyte and the bytes land at 0x345.
  const std::string cmd = "objcopy -I binary -O srec --srec-forceS3 --srec-len=16 --change-addresses=0x10100345 '" +
                          (dir / "in.bin").string() + "' '" + (dir / "crlf.s3").string() + "'";
  ASSERT_EQ(testing::RunCommand(cmd), 0);
  // Dropping every CR gives an LF-only copy of the same records.
  std::string text = testing::ReadFile(dir / "crlf.s3");
  std::erase(text, '\r');
  testing::WriteFile(dir / "lf.s3", text);
  for (const char* name : {"crlf.s3", "lf.s3"}) {
    SCOPED_TRACE(name);
    std::uint32_t base = 0;
    const Bytes got = Open(dir / name, &base);
    EXPECT_EQ(base, 0x10100000u);
    // The base is followed by 0x345 zero bytes before the first record.
    ASSERT_EQ(got.size(), 0x345u + image.size());
    EXPECT_EQ(Bytes(got.begin() + 0x345, got.end()), image);
  }
}

TEST_F(SRecordTools, WriterMatchesObjcopyAndSrecInfoReadsIt) {
  const Bytes image = RandomData(33, 10);
  testing::WriteFile(dir / "in.bin", std::string(image.begin(), image.end()));
  ASSERT_EQ(testing::RunCommand("objcopy -I binary -O srec --srec-forceS3 --srec-len=16 --change-addresses=0xA0000000 '" +
                                (dir / "in.bin").string() + "' '" + (dir / "ref.s3").string() + "'"),
            0);
  ASSERT_TRUE(WriteSRecordFile(dir / "ours.s3", image, 0xA0000000).ok);
  // CRs are removed and lines split on LF, and only lines starting with S3 are kept, so header and
  // end lines stay out of the comparison.
  auto dataRecords = [](std::string text) {
    std::erase(text, '\r');
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
      std::size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(at, end - at);
      if (line.rfind("S3", 0) == 0) out += line + "\n";
      at = end + 1;
    }
    return out;
  };
  const std::string ours = testing::ReadFile(dir / "ours.s3");
  EXPECT_EQ(dataRecords(ours), dataRecords(testing::ReadFile(dir / "ref.s3")));
  // The header is 16 characters plus CR LF, and the end record plus CR LF fills the last 16
  // characters, so it is 14 long.
  EXPECT_EQ(ours.substr(0, 18), std::string(kSRecordHeaderLine) + "\r\n");
  EXPECT_EQ(ours.substr(ours.size() - 16), std::string(kSRecordEndLine) + "\r\n");

  // srec_info is optional, and its range check runs only when the program is installed.
  if (testing::HaveProgram("srec_info")) {
    std::string info;
    ASSERT_EQ(testing::RunCommand("srec_info '" + (dir / "ours.s3").string() + "' 2>&1", &info), 0) << info;
    // 33 bytes from 0xA0000000 end at 0xA0000020 inclusive.
    EXPECT_NE(info.find("A0000000 - A0000020"), std::string::npos) << info;
  }
  // And srec_cat turns it back into the same bytes.
  ASSERT_EQ(testing::RunCommand("srec_cat '" + (dir / "ours.s3").string() + "' -offset -0xA0000000 -o '" +
                                (dir / "back.bin").string() + "' -binary"),
            0);
  // Shifting addresses back by 0xA0000000 must give a binary equal to the input.
  EXPECT_EQ(testing::ReadFile(dir / "back.bin"), std::string(image.begin(), image.end()));
}

}  // namespace
}  // namespace korvan
