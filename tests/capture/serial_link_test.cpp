/*
 * Drives TSerialLink against a ScriptedChannel whose arrivals are stamped with FakeClock times, so
 * every timeout is exact and no test waits in real time. A table of LineCase scripts checks how
 * ReadLine splits bytes into lines: a bare CR or LF ends a line, CRLF counts as one end, and empty
 * lines are skipped. A maximum length cuts a line into parts, and one limit in milliseconds covers
 * the whole call. The other tests cover ReadBytes, a hang-up and SendCommand. Attach has to come
 * before any read or send, and attaching again starts afresh.
 */
#include "capture/serial_link.h"

#include <gtest/gtest.h>

#include "capture/capture_fakes.h"

namespace snapvale {
namespace {

using testing::FakeClock;
using testing::ScriptedChannel;

// One ReadLine call: its limit and maximum length, the expected result, and the line, which is
// compared only when the call should succeed.
struct Read {
  int limitMs;
  std::size_t maxLength;
  bool ok;
  std::string line;
};

struct LineCase {
  const char* name;
  std::vector<ScriptedChannel::Arrival> arrivals;
  std::vector<Read> reads;
};

class LineReader : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineReader, GivesTheLinesOfTheScript) {
  const LineCase& c = GetParam();
  FakeClock clock;
  ScriptedChannel channel(clock);
  // All arrivals are scripted before the link is attached; the channel delivers each one once the
  // fake clock reaches its time.
  for (const auto& a : c.arrivals) channel.script.push_back(a);
  TSerialLink link(clock);
  link.Attach(&channel);
  for (std::size_t i = 0; i < c.reads.size(); ++i) {
    const Read& r = c.reads[i];
    std::string line;
    const bool ok = link.ReadLine(line, r.limitMs, r.maxLength);
    EXPECT_EQ(ok, r.ok) << c.name << " read " << i;
    if (r.ok) {
      EXPECT_EQ(line, r.line) << c.name << " read " << i;
    }
  }
}

// Worked cases: with a maximum of 4, "ABCDEF\r\n" gives "ABCD" then "EF", and the last read fails
// because nothing is left. "+FSFR:   512,    0," is exactly 19 characters, so a maximum of 19
// returns the header and leaves DATA unread. In LaterLineAfterATimeout, the first two reads time
// out at 1000 and 2000 ms and the third gets the line sent at 2500.
const std::vector<LineCase> kLineCases = {
    {"CrLfEndsALine", {{0, "OK\r\n"}}, {{1000, 512, true, "OK"}}},
    {"EchoEndingCrCrLf",
     {{0, "AT+CGMI\r\r\nSAMSUNG\r\nOK\r\n"}},
     {{1000, 512, true, "AT+CGMI"}, {1000, 512, true, "SAMSUNG"}, {1000, 512, true, "OK"}}},
    {"EmptyLinesAreSkipped", {{0, "\r\n\r\n\r\nOK\r\n"}}, {{1000, 512, true, "OK"}}},
    {"LfAsFirstByteEndsAnEmptyLine", {{0, "\nOK\r\n"}}, {{1000, 512, true, "OK"}}},
    // A bare CR or a bare LF ends a line too, and no byte around it is lost.
    {"BareCrEndsALineAndKeepsTheNextByte", {{0, "AB\rCD\r\n"}}, {{1000, 512, true, "AB"}, {1000, 512, true, "CD"}}},
    {"BareLfEndsALineAndKeepsTheByteBeforeIt", {{0, "ABC\nXY\r\n"}}, {{1000, 512, true, "ABC"}, {1000, 512, true, "XY"}}},
    {"EchoAndRepliesEndedByBareLf",
     {{0, "AT+CGMM\nSGH-E700\nOK\n"}},
     {{1000, 512, true, "AT+CGMM"}, {1000, 512, true, "SGH-E700"}, {1000, 512, true, "OK"}}},
    {"EchoAndRepliesEndedByBareCr",
     {{0, "AT+CGMM\rSGH-E700\rOK\r"}},
     {{1000, 512, true, "AT+CGMM"}, {1000, 512, true, "SGH-E700"}, {1000, 512, true, "OK"}}},
    {"LfCrCountsAsTwoEndsAroundNothing", {{0, "A\n\rB\n\r"}}, {{1000, 512, true, "A"}, {1000, 512, true, "B"}}},
    {"MaximumLengthGivesThePartAndTheRestFollows",
     {{0, "ABCDEF\r\nGHIJ\r\n"}},
     {{1000, 4, true, "ABCD"}, {1000, 4, true, "EF"}, {1000, 4, true, "GHIJ"}, {1000, 4, false, ""}}},
    {"LineEndAtTheMaximumLengthIsNoPartOfIt",
     {{0, "EFG\r\nOK\r\n"}},
     {{1000, 4, true, "EFG"}, {1000, 4, true, "OK"}}},
    {"LineEndSplitAcrossReads", {{0, "OK\r"}, {10, "\nNEXT\r"}, {20, "\n"}}, {{1000, 512, true, "OK"}, {1000, 512, true, "NEXT"}}},
    {"NineteenCharacterBlockHeaderWithoutLineEnd",
     {{0, "+FSFR:   512,    0,DATA"}},
     {{5000, 19, true, "+FSFR:   512,    0,"}}},
    {"NothingComes", {}, {{1000, 512, false, ""}}},
    {"PartialLineThenSilence", {{0, "AB"}}, {{1000, 512, false, ""}}},
    {"ArrivesJustInTime", {{999, "OK\r\n"}}, {{1000, 512, true, "OK"}}},
    {"ArrivesAfterTheLimit", {{1001, "OK\r\n"}}, {{1000, 512, false, ""}}},
    {"OneLimitForTheWholeLineEvenAcrossEmptyLines",
     {{0, "\r\n"}, {1500, "OK\r\n"}},
     {{1000, 512, false, ""}}},
    {"SlowBytesOfOneLineWithinTheLimit",
     {{0, "O"}, {400, "K"}, {800, "\r"}, {900, "\n"}},
     {{1000, 512, true, "OK"}}},
    {"LaterLineAfterATimeout",
     {{2500, "OK\r\n"}},
     {{1000, 512, false, ""}, {1000, 512, false, ""}, {1000, 512, true, "OK"}}},
};

// Each case's name becomes its test name, so names must stay unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Table, LineReader, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LineReaderTiming, GivesUpExactlyAtTheLimitOfTheFakeClock) {
  FakeClock clock;
  // Starting at 10000 shows that the limit counts from the current clock time, not from zero: a
  // 3000 ms timeout leaves the clock at 13000.
  clock.now = 10'000;
  ScriptedChannel channel(clock);
  TSerialLink link(clock);
  link.Attach(&channel);
  std::string line;
  EXPECT_FALSE(link.ReadLine(line, 3000, 512));
  EXPECT_EQ(clock.now, 13'000);
}

TEST(LineReaderBulk, TakesWhatWaitsInOneReadAndKeepsTheRestForLater) {
  FakeClock clock;
  ScriptedChannel channel(clock);
  std::string data(600, 'x');
  // The header, 600 data bytes and then two lines all come in one arrival.
  channel.script.push_back({0, "+FSFR:   600,    0," + data + "#OK#\r\nOK\r\n"});
  TSerialLink link(clock);
  link.Attach(&channel);
  std::string line;
  ASSERT_TRUE(link.ReadLine(line, 5000, 19));
  EXPECT_EQ(line, "+FSFR:   600,    0,");
  std::vector<std::uint8_t> got(600);
  // The data bytes come from what the link already buffered while reading the header line.
  ASSERT_TRUE(link.ReadBytes(got.data(), got.size(), 5000));
  EXPECT_EQ(std::string(got.begin(), got.end()), data);
  ASSERT_TRUE(link.ReadLine(line, 5000, 16));
  EXPECT_EQ(line, "#OK#");
  ASSERT_TRUE(link.ReadLine(line, 5000, 4096));
  EXPECT_EQ(line, "OK");
  EXPECT_GT(channel.largestRead, 600u);  // not byte by byte from the channel
}

TEST(ReadBytes, ZeroIsAtOnceAndAShortRunTimesOut) {
  FakeClock clock;
  ScriptedChannel channel(clock);
  channel.script.push_back({0, "abc"});
  channel.script.push_back({6000, "d"});
  TSerialLink link(clock);
  link.Attach(&channel);
  std::uint8_t buf[4];
  // Zero bytes succeed at once without moving the clock.
  EXPECT_TRUE(link.ReadBytes(buf, 0, 5000));
  EXPECT_EQ(clock.now, 0);
  // Only "abc" arrives within 5000 ms, and "d" at 6000 is too late, so the read fails with the
  // clock at 5000.
  EXPECT_FALSE(link.ReadBytes(buf, 4, 5000));
  EXPECT_EQ(clock.now, 5000);
}

TEST(LineGone, AHangUpEndsEveryReadAtOnceAndKeepsWhatCameBefore) {
  FakeClock clock;
  ScriptedChannel channel(clock);
  channel.script.push_back({0, "LAST\r\nab"});
  // The channel reports a hang-up once its script is used up.
  channel.goneWhenEmpty = true;
  TSerialLink link(clock);
  link.Attach(&channel);
  std::string line;
  ASSERT_TRUE(link.ReadLine(line, 5000, 512));
  EXPECT_EQ(line, "LAST");
  std::uint8_t two[2];
  // "ab" came in with LAST and is still buffered, so this read succeeds and the hang-up is not
  // seen yet.
  ASSERT_TRUE(link.ReadBytes(two, 2, 5000));
  EXPECT_FALSE(link.lineGone());
  // Nothing is left, so this read finds the line gone.
  EXPECT_FALSE(link.ReadLine(line, 5000, 512));
  EXPECT_TRUE(link.lineGone());
  EXPECT_FALSE(link.ReadBytes(two, 1, 5000));
  EXPECT_EQ(clock.now, 0);  // no wait for a line that is gone
  link.Attach(&channel);    // a new port starts afresh
  EXPECT_FALSE(link.lineGone());
}

TEST(SendCommand, AppendsCrLfAndFailsWithoutAChannel) {
  FakeClock clock;
  ScriptedChannel channel(clock);
  TSerialLink link(clock);
  // Without an attached channel, nothing can be sent.
  EXPECT_FALSE(link.SendCommand("ATZ"));
  link.Attach(&channel);
  EXPECT_TRUE(link.SendCommand("ATZ"));
  EXPECT_TRUE(link.SendCommand("##>"));
  EXPECT_EQ(channel.written, "ATZ\r\n##>\r\n");
}

}  // namespace
}  // namespace snapvale
