// A phone operation's result: callers test its kind; its text shown to the user keeps our own
// "ERROR: " texts (UTF-8 already) and converts the phone's lines (Windows-1251), neither twice.
#include <gtest/gtest.h>

#include <string>

#include "phonelink/phone_result.h"

namespace korvan {
namespace {

TEST(PhoneResultText, OwnErrorsStayAndPhoneLinesAreConverted) {
  struct Case {
    PhoneResult result;
    std::string shown;
  };
  const Case cases[] = {
      {PhoneResult::Failed("\"/tmp/\xD0\xB0.mmf\" cannot be read"), "ERROR: \"/tmp/\xD0\xB0.mmf\" cannot be read"},
      {PhoneResult::PhoneError("+CME ERROR: 7"), "+CME ERROR: 7"},
      {PhoneResult::Timeout(), "TIMEOUT"},
      {PhoneResult::PhoneError("\xE0\xE1"), "\xD0\xB0\xD0\xB1"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result.shown(), c.shown) << c.result.text;
}

TEST(PhoneResultText, EachKindHasItsTextAndOnlyTheLostLinkKindsAreUnanswered) {
  struct Case {
    PhoneResult result;
    PhoneOutcome kind;
    const char* text;
    bool ok, unanswered;
  };
  const Case cases[] = {
      {PhoneResult::Ok(), PhoneOutcome::Ok, "OK", true, false},
      {PhoneResult::Timeout(), PhoneOutcome::Timeout, "TIMEOUT", false, true},
      {PhoneResult::Disconnect(), PhoneOutcome::Disconnect, "DISCONNECT", false, true},
      {PhoneResult::Busy(), PhoneOutcome::Busy, "BUSY", false, false},
      {PhoneResult::Exists(), PhoneOutcome::Exists, "EXISTS", false, false},
      {PhoneResult::PhoneError("ERROR"), PhoneOutcome::PhoneError, "ERROR", false, false},
      {PhoneResult::Failed("no file"), PhoneOutcome::Failed, "ERROR: no file", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.result.kind, c.kind);
    EXPECT_EQ(c.result.text, c.text);
    EXPECT_EQ(c.result.ok(), c.ok);
    EXPECT_EQ(c.result.unanswered(), c.unanswered);
  }
  // A refusal with a code, also when our own failure quotes it.
  EXPECT_TRUE(PhoneResult::PhoneError("+CME ERROR: 4").cmeError());
  EXPECT_TRUE(PhoneResult::Failed("the phone answered +CME ERROR: 4").cmeError());
  EXPECT_FALSE(PhoneResult::PhoneError("ERROR").cmeError());
  // Why no copy was kept.
  EXPECT_EQ(PhoneResult::Failed("the copy is short").keepFailure(), "the copy is short");
  EXPECT_EQ(PhoneResult::PhoneError("+CME ERROR: 4").keepFailure(), "the phone answered +CME ERROR: 4");
}

}  // namespace
}  // namespace korvan
