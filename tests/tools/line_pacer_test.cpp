#include "simphone/line_pacer.h"

#include <gtest/gtest.h>

namespace {

using korvan::sim::LinePacer;
using std::chrono::microseconds;
using std::chrono::nanoseconds;

// 115200 baud, 10 bits a byte: 86805 ns a byte (truncated to whole nanoseconds per count).
constexpr int kRate = 115200;
const LinePacer::Time kStart{};

nanoseconds Bytes(std::size_t n) { return nanoseconds(static_cast<long long>(10.0 * 1e9 / kRate * static_cast<double>(n))); }

TEST(LinePacer, ARequestIsInWhenItsLastByteHasCrossedAndPiecesFollowOneAnother) {
  LinePacer line(kRate, kStart);
  const auto t = kStart + microseconds(1000);
  EXPECT_EQ(line.Received(t, 3), t + Bytes(3));
  // Read 10 us later, the rest of the same request still queues behind the first three bytes.
  EXPECT_EQ(line.Received(t + microseconds(10), 2), t + Bytes(3) + Bytes(2));
}

TEST(LinePacer, AReplyStartsWhenTheRequestIsInHoweverLateTheThreadGetsToIt) {
  LinePacer line(kRate, kStart);
  const auto in = line.Received(kStart + microseconds(1000), 5);
  // The thread took the request up late; that does not move the reply.
  line.ReplyStarts(line.InBefore(0));
  EXPECT_EQ(line.Due(32), in + Bytes(32));
  line.Sent(in + Bytes(32) + microseconds(700), 32, false);  // written late: the line went on
  EXPECT_EQ(line.Due(25), in + Bytes(32) + Bytes(25));
}

TEST(LinePacer, ThePcsAnswerToAReplyThatEndedLateCountsFromWhenItWouldHaveCome) {
  LinePacer line(kRate, kStart);
  (void)line.Received(kStart, 5);
  line.ReplyStarts(line.InBefore(0));
  const auto end = line.Due(40);
  const auto late = microseconds(900), pcTurn = microseconds(60);
  line.Sent(end + late, 40, true);
  EXPECT_EQ(line.Received(end + late + pcTurn, 5), end + pcTurn + Bytes(5));
  // Once: the next request is counted from when it was read.
  const auto next = end + late + pcTurn + microseconds(5000);
  EXPECT_EQ(line.Received(next, 5), next + Bytes(5));
}

TEST(LinePacer, NoTimeIsGivenBackWhenThePcDidNotTakeTheBytes) {
  LinePacer line(kRate, kStart);
  (void)line.Received(kStart, 5);
  line.ReplyStarts(line.InBefore(0));
  const auto end = line.Due(40);
  line.HeldByPc();
  line.Sent(end + microseconds(900), 40, true);
  const auto read = end + microseconds(1000);
  EXPECT_EQ(line.Received(read, 5), read + Bytes(5));
}

TEST(LinePacer, AReplyAfterAQuietLineStartsAtItsRequestNotWhenTheLineLastCarried) {
  LinePacer line(kRate, kStart);
  const auto in = line.Received(kStart + std::chrono::seconds(3), 5);
  line.ReplyStarts(line.InBefore(0));
  EXPECT_EQ(line.Due(9), in + Bytes(9));
}

TEST(LinePacer, APhoneTakesACommandLineAtItsCrAndAnswersWhileItsLfIsStillOnTheLine) {
  LinePacer line(kRate, kStart);
  const auto t = kStart + microseconds(1000);
  const auto in = line.Received(t, 5);  // "##>" CR LF, read at once
  const korvan::sim::InboundPiece request = korvan::sim::NextPiece("##>\r\n", line);
  EXPECT_EQ(request.size, 4u);
  EXPECT_EQ(request.in, in - Bytes(1));
  line.ReplyStarts(request.in);
  EXPECT_EQ(line.Due(32), in - Bytes(1) + Bytes(32));
  // The LF, and bytes without a CR (a write block's data), are taken once all of them are in.
  EXPECT_EQ(korvan::sim::NextPiece("\n", line).in, in);
  const korvan::sim::InboundPiece block = korvan::sim::NextPiece("data", line);
  EXPECT_EQ(block.size, 4u);
  EXPECT_EQ(block.in, in);
  // Two command lines in one read: the first is answered when its own CR is in.
  const auto both = line.Received(t + microseconds(5000), 8);  // "AT" CR LF "AT" CR LF, 2 x 4 bytes
  EXPECT_EQ(korvan::sim::NextPiece("AT\r\nAT\r\n", line).in, both - Bytes(5));
}

}  // namespace
