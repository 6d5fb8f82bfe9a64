/*
 * Tests the update check: how an offer's version or date compares with the running program, how
 * dd.mm.yyyy dates map to day numbers, how offer lines are parsed, and which download addresses
 * are accepted and how they are escaped.
 */
#include "firmware/update_check.h"

#include <gtest/gtest.h>

#include <optional>

namespace korvan {
namespace {

TEST(UpdateCheck, NewerByVersionOrByDate) {
  struct Case {
    const char* version;
    const char* date;
    bool newer;
  };
  // The cases behave as for version 5.4 built on 21.04.2006: a higher version wins, an equal one
  // wins only with a later dd.mm.yyyy date, and dates in any other form never win.
  for (const Case& c : {Case{"5.5", "", true}, Case{"5.10", "", true}, Case{"5.4", "22.04.2006", true},
                        Case{"5.4", "21.04.2006", false}, Case{"5.3", "", false}, Case{"5.4.1", "", true},
                        Case{"5.4", "2006-04-22", false}, Case{"5.4", "22.4.2006", false}, Case{"", "01.01.2007", true},
                        Case{"4", "aa.bb.cccc", false}}) {
    SCOPED_TRACE(std::string(c.version) + " / " + c.date);
    UpdateOffer o;
    o.version = c.version;
    o.date = c.date;
    EXPECT_EQ(IsNewerOffer(o), c.newer);
  }
  EXPECT_EQ(UpdateDateNumber("21.04.2006"), kProgramBuildDateNumber);
  // Version parts compare as numbers, so 10 beats 4, and a missing part counts as 0.
  EXPECT_EQ(CompareProgramVersions("5.10", "5.4"), 1);
  EXPECT_EQ(CompareProgramVersions("5.4", "5.4.0"), 0);
}

// Only a real calendar day has a number; anything else is never newer by its date.
TEST(UpdateCheck, OnlyRealCalendarDaysHaveADateNumber) {
  struct Day {
    const char* date;
    std::optional<long> number;
  };
  // The number is day + 50 * month + 600 * year, so 21 + 200 + 1203600 = 1203821; 2000 and 2008
  // have a 29 February, but 2007 and 2100 do not.
  for (const Day& d : {Day{"21.04.2006", 1203821}, Day{"31.12.2099", 31 + 600 + 600L * 2099},
                       Day{"29.02.2008", 29 + 100 + 600L * 2008}, Day{"29.02.2000", 29 + 100 + 600L * 2000},
                       Day{"29.02.2007", std::nullopt}, Day{"29.02.2100", std::nullopt}, Day{"31.04.2006", std::nullopt},
                       Day{"99.99.9999", std::nullopt}, Day{"00.05.2006", std::nullopt}, Day{"10.00.2006", std::nullopt},
                       Day{"10.13.2006", std::nullopt}, Day{"01.01.0000", std::nullopt}, Day{"32.01.2006", std::nullopt}}) {
    SCOPED_TRACE(d.date);
    EXPECT_EQ(UpdateDateNumber(d.date), d.number);
    UpdateOffer o;
    o.version = "5.4";
    o.date = d.date;
    EXPECT_EQ(IsNewerOffer(o), d.number && *d.number > kProgramBuildDateNumber);
  }
}

TEST(UpdateCheck, OffersInOrder) {
  // Only exe and all lines become offers, kept in their order; the wrapper tag and other tags are
  // ignored.
  const auto offers = ParseUpdateOffers({"<update>", "<exe version=\"5.5\" filename=\"http://x/a.exe\">",
                                         "<all version=\"5.6\" date=\"01.05.2006\" filesize=\"1.2\">", "<other version=\"9\">"});
  ASSERT_EQ(offers.size(), 2u);
  EXPECT_FALSE(offers[0].all);
  EXPECT_EQ(offers[0].filename, "http://x/a.exe");
  EXPECT_TRUE(offers[1].all);
  EXPECT_EQ(offers[1].filesize, "1.2");
}

TEST(UpdateCheck, OnlyPlainWebAddressesAreOpened) {
  EXPECT_EQ(CheckedDownloadAddress("https://files.example/k.zip"), "https://files.example/k.zip");
  EXPECT_EQ(CheckedDownloadAddress("HTTP://files.example/k.zip"), "HTTP://files.example/k.zip");
  // Characters a web address may not hold as they are go escaped; an escape already there stays.
  EXPECT_EQ(CheckedDownloadAddress("http://files.example/{k}|v^2%20.zip?a=[1]"),
            "http://files.example/%7Bk%7D%7Cv%5E2%20.zip?a=[1]");
  // Addresses are refused without http or https and a host, or when they hold a blank, a quote or
  // a control character.
  for (const char* bad : {"file:///etc/passwd", "calc.exe", "\"http://x/\" & rm -rf", "http://x/a b", "http://x/\n",
                          "javascript:alert(1)", "http://", "ftp://x/y"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(CheckedDownloadAddress(bad));
  }
}

}  // namespace
}  // namespace korvan
