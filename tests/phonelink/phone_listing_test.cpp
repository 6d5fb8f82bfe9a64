// The entries a folder listing's reply lines give: names, folders, and file sizes that are
// known, or unknown when the phone's size field is no plain number.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "phonelink/file_man.h"

namespace korvan {
namespace {

TEST(PhoneListing, ASizeFieldThatIsNoPlainNumberLeavesTheSizeUnknown) {
  struct Case {
    std::optional<std::string> field;  // nullopt: the line ends before it
    std::int64_t size;
  };
  const Case cases[] = {
      {"3000", 3000},
      {"0", 0},
      {" 42", 42},
      {"-5", kUnknownSize},
      {"-0", kUnknownSize},
      {"abc", kUnknownSize},
      {"12abc", kUnknownSize},
      {"", kUnknownSize},
      {"99999999999999999999", kUnknownSize},
      {std::nullopt, kUnknownSize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field.value_or("<missing>"));
    const std::string line = "+FSDL: 0,\"a.bin\",32,0,0,0" + (c.field ? "," + *c.field : std::string());
    PhoneListing listing;
    AddListingEntries({line}, "+FSDL:", true, false, listing);
    ASSERT_EQ(listing.size(), 1u);
    EXPECT_EQ(listing[0].name, "a.bin");
    EXPECT_EQ(listing[0].size, c.size);
  }
  // Folders stay folders, however their size field reads.
  PhoneListing listing;
  AddListingEntries({"+FSDI: 0,\"Sub\",0", "+FSDL: 1,\"Marked\",42405,0,0,0,abc"}, "+FSDI:", false, false, listing);
  AddListingEntries({"+FSDL: 1,\"Marked\",42405,0,0,0,abc"}, "+FSDL:", true, true, listing);
  ASSERT_EQ(listing.size(), 2u);
  EXPECT_EQ(listing[0].size, -1);
  EXPECT_EQ(listing[1].size, -1);
}

}  // namespace
}  // namespace korvan
