// A phone operation's result shown to the user: our own "ERROR: " texts are UTF-8 already, the
// phone's lines are Windows-1251, and neither may be converted twice.
#include <gtest/gtest.h>

#include <string>

#include "phonelink/phone_file_replace.h"

namespace korvan {
namespace {

TEST(PhoneResultText, OwnErrorsStayAndPhoneLinesAreConverted) {
  struct Case {
    std::string result, shown;
  };
  const Case cases[] = {
      {"ERROR: \"/tmp/\xD0\xB0.mmf\" cannot be read", "ERROR: \"/tmp/\xD0\xB0.mmf\" cannot be read"},
      {"+CME ERROR: 7", "+CME ERROR: 7"},
      {"TIMEOUT", "TIMEOUT"},
      {"\xE0\xE1", "\xD0\xB0\xD0\xB1"},
  };
  for (const Case& c : cases) EXPECT_EQ(ResultText(c.result), c.shown) << c.result;
}

}  // namespace
}  // namespace korvan
