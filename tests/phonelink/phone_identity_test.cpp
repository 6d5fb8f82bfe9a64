// The identity texts from the phone's answers, the stop at the first unanswered question, and the
// clock command.
#include <gtest/gtest.h>

#include <deque>

#include "phonelink/phone_identity.h"

namespace korvan {
namespace {

TEST(PhoneIdentity, ValuesAsTheRowsTreatTheBodies) {
  struct Case {
    IdentityField field;
    const char* body;
    const char* shown;
  };
  // The software field needs the +SWVER: tag and keeps everything after its first colon, trimmed.
  // The clock field takes the text after a colon, or all of it, and strips one quote from each
  // end.
  const Case cases[] = {
      {kMakerField, "SAMSUNG", "SAMSUNG"},
      {kSoftwareField, "+SWVER: X100XXKA1 ", "X100XXKA1"},
      {kSoftwareField, "+SWVER:a:b", "a:b"},
      {kSoftwareField, "X100XXKA1", ""},                      // no tag: empty
      {kSoftwareField, "", ""},
      {kClockField, "+CCLK: \"06/03/07,09:05:03+00\"", "06/03/07,09:05:03+00"},
      {kClockField, " \"06/03/07,09.05.03\" ", "06/03/07,09.05.03"},  // no colon: all of it
      {kClockField, "+CCLK: \"\"\"x\"\"", "\"\"x\""},            // one quote off each end
      {kClockField, "+CCLK: \"", ""},
      {kSerialField, "354000000000001", "354000000000001"},
  };
  for (const Case& c : cases) EXPECT_EQ(IdentityValue(c.field, c.body), c.shown) << c.body;
}

TEST(PhoneIdentity, AsksInOrderAndStopsAtTheFirstUnansweredQuestion) {
  // Timeout and disconnect both end the questions and set linkLost. answered still counts the
  // unanswered AT+CGSN, giving 5, but only 4 values are shown.
  for (const PhoneResult& unanswered : {PhoneResult::Timeout(), PhoneResult::Disconnect()}) {
    std::vector<std::string> sent;
    std::vector<std::pair<IdentityField, std::string>> shown;
    const PhoneIdentity id = ReadPhoneIdentity(
        [&](const std::string& command) {
          sent.push_back(command);
          PhoneReply r;
          if (command == "AT+CGSN") {
            static_cast<PhoneResult&>(r) = unanswered;
            return r;
          }
          // a refusal is still an answer
          static_cast<PhoneResult&>(r) = command == "AT+CGMR" ? PhoneResult::PhoneError("ERROR") : PhoneResult::Ok();
          // Every body except SWVER's is the command without "AT+", so the refused AT+CGMR still
          // yields the revision text "CGMR".
          r.body = command == "AT+SWVER" ? "+SWVER: V1" : command.substr(3);
          return r;
        },
        [&](IdentityField f, const std::string& text) { shown.emplace_back(f, text); });
    EXPECT_EQ(sent, (std::vector<std::string>{"AT+CGMI", "AT+CGMM", "AT+SWVER", "AT+CGMR", "AT+CGSN"}));
    EXPECT_TRUE(id.linkLost);
    EXPECT_EQ(id.answered, 5);
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[2], std::make_pair(kSoftwareField, std::string("V1")));
    EXPECT_EQ(id.values[kRevisionField], "CGMR");
    EXPECT_EQ(id.values[kSerialField], "");
  }
}

TEST(PhoneIdentity, ClockCommandText) {
  // Only the last two digits of the year are printed, so 2107 gives 07; the zone is +00 in every
  // case shown.
  EXPECT_EQ(ClockCommand({2006, 3, 7, 9, 5, 3}), "AT+CCLK=\"06/03/07,09:05:03+00\"");
  EXPECT_EQ(ClockCommand({2000, 12, 31, 23, 59, 59}), "AT+CCLK=\"00/12/31,23:59:59+00\"");
  EXPECT_EQ(ClockCommand({2107, 1, 1, 0, 0, 0}), "AT+CCLK=\"07/01/01,00:00:00+00\"");
  // LocalClockNow is checked only for a plausible year and month range.
  const LocalClock now = LocalClockNow();
  EXPECT_GE(now.year, 2020);
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
}

}  // namespace
}  // namespace korvan
