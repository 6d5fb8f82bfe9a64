// The connection dialog's values against FileMan's state, and the description that holds a
// phone's profile.
#include <gtest/gtest.h>

#include "phonelink/file_man_seam.h"
#include "phonelink/phone_connection.h"
#include "platform/dispatcher.h"

namespace korvan {
namespace {

// With an empty path, ports 1 and 16 need no dialog while 0, 17 and 123 do. A path makes port 17
// acceptable, and AskSettings forces the dialog even for port 3.
TEST(PhoneConnection, DialogNeededWhenAskedOrWithoutAPathOutsideOneToSixteen) {
  struct Case {
    int port;
    const char* path;
    bool ask;
    bool needed;
  };
  const Case cases[] = {
      {1, "", false, false}, {16, "", false, false}, {0, "", false, true},     {17, "", false, true},
      {123, "", false, true}, {17, "/dev/pts/4", false, false}, {3, "", true, true},
  };
  for (const Case& c : cases) {
    FileManState s;
    s.PortNumber = c.port;
    s.PortName = c.path;
    s.AskSettings = c.ask;
    EXPECT_EQ(ConnectionSettingsNeeded(s), c.needed) << c.port << " " << c.path;
  }
}

TEST(PhoneConnection, ChoiceRoundTripComNamesPathsAndPims) {
  FileManState s;
  s.PortNumber = 0;
  s.BaudRate = 0;
  // With port 0 and baud 0, the choice shows the device path passed in and falls back to 115200
  // for the speed.
  ConnectionChoice shown = ConnectionChoiceOf(s, "/dev/ttyS0", true);
  EXPECT_EQ(shown.port, "/dev/ttyS0");
  EXPECT_EQ(shown.speed, "115200");

  struct Case {
    const char* port;
    int number;
    const char* path;
  };
  // Only COM followed by digits, in either case, sets the number and clears the path. A device
  // path or a malformed COM name keeps the old number 5 and becomes the path, replacing /dev/old.
  const Case cases[] = {{"COM123", 123, ""}, {"com7", 7, ""}, {"/dev/ttyUSB0", 5, "/dev/ttyUSB0"},
                        {"COM", 5, "COM"}, {"COM1x", 5, "COM1x"}};
  for (const Case& c : cases) {
    FileManState t;
    t.PortNumber = 5;
    t.PortName = "/dev/old";
    ConnectionChoice choice;
    choice.port = c.port;
    choice.speed = "230400";
    bool readFs = true;
    TakeConnectionChoice(choice, t, readFs);
    EXPECT_EQ(t.PortNumber, c.number) << c.port;
    EXPECT_EQ(t.PortName, c.path) << c.port;
    EXPECT_EQ(t.BaudRate, 230400);
    EXPECT_TRUE(readFs);
  }
  // PIMS mode does not read the folders.
  FileManState p;
  ConnectionChoice pims;
  pims.port = "/dev/ttyS0";
  pims.speed = "115200";
  pims.pimsMode = true;
  pims.blockingTransport = false;
  bool readFs = true;
  // The PIMS and transport flags are copied into the state, and readFs is cleared though it
  // started true.
  TakeConnectionChoice(pims, p, readFs);
  EXPECT_FALSE(readFs);
  EXPECT_TRUE(p.PimsMode);
  EXPECT_FALSE(p.BlockingTransport);
}

TEST(PhoneConnection, ClampAndSpeedChecks) {
  struct Case {
    int port, baud, wantPort, wantBaud;
  };
  // Port 0 rises to 1 and 300 falls to 255. Baud 1000000 becomes 115200 and 4800 becomes 9600,
  // while 123 and 921600 pass unchanged.
  const Case cases[] = {{0, 1000000, 1, 115200}, {300, 4800, 255, 9600}, {123, 921600, 123, 921600}};
  for (const Case& c : cases) {
    FileManState s;
    s.PortNumber = c.port;
    s.BaudRate = c.baud;
    ClampConnectionValues(s);
    EXPECT_EQ(s.PortNumber, c.wantPort);
    EXPECT_EQ(s.BaudRate, c.wantBaud);
  }
  for (const char* good : {"9600", "115200", "921600"}) EXPECT_EQ(ConnectionSpeedProblem(good), "") << good;
  // Rejected: empty text, a sign, trailing characters, rates outside the accepted set such as
  // 250000 and 1843200, and an eleven-digit number.
  for (const char* bad : {"", "-115200", "115200x", "250000", "1843200", "99999999999"})
    EXPECT_NE(ConnectionSpeedProblem(bad), "") << bad;
}

TEST(PhoneConnection, ProfileLinesComeFromTheFirstFileWithAClosedSectionForTheModel) {
  DescriptionLibrary library;
  library.files.push_back({"a.rxt", {"; <filemanager model=\"SGH-X100\">", "<filemanager model=\"SGH-X100\">"}});
  library.files.push_back({"b.rxt", {"", "<filemanager model=\"SGH-E700,SGH-X100\">", "</filemanager>"}});
  library.files.push_back({"c.rxt", {"<filemanager model=\"SGH-X100\">", "</filemanager>"}});
  // a.rxt has only a commented-out tag and an unclosed section, so b.rxt wins because its model
  // list contains the name; c.rxt also matches but comes later.
  EXPECT_EQ(FileManagerProfileLines(library, "SGH-X100"), &library.files[1].lines);
  // The model comparison is case-sensitive, and an empty model matches nothing.
  EXPECT_EQ(FileManagerProfileLines(library, "sgh-x100"), nullptr);
  EXPECT_EQ(FileManagerProfileLines(library, ""), nullptr);
  // The current file is read from its working copy.
  library.currentIndex = 2;
  library.currentLines = {"<filemanager model=\"SGH-Q1\">", "</filemanager>"};
  EXPECT_EQ(FileManagerProfileLines(library, "SGH-Q1"), &library.currentLines);
  EXPECT_EQ(FileManagerProfileLines(library, "SGH-X100"), &library.files[1].lines);
}

// The connect's lookup and FileMan's own reading of the profile find the same section.
TEST(PhoneConnection, TheSectionFoundIsTheOneFileManReads) {
  struct Case {
    const char* model;
    DescriptionLines lines;
    std::optional<std::pair<int, int>> section;
  };
  // Each pair holds the first and last line index. The third row skips the E700 section and the
  // ';'-prefixed close, so it ends at 4; a section without a close finds nothing.
  const Case cases[] = {
      {"SGH-X100", {"<filemanager model=\"SGH-X100\">", "<dir name=\"/\">", "</filemanager>"}, std::pair{0, 2}},
      {"SGH-X100", {"; <filemanager model=\"SGH-X100\">", "", "<filemanager model=\"SGH-E700,SGH-X100\">", "</filemanager>"},
       std::pair{2, 3}},
      {"SGH-X100", {"<filemanager model=\"SGH-E700\">", "</filemanager>", "<filemanager model=\"SGH-X100\">", ";</filemanager>",
                    "</filemanager>"},
       std::pair{2, 4}},
      {"X100", {"<filemanager model=\"SGH-X100\">", "</filemanager>"}, std::pair{0, 1}},  // a part of the name will do
      {"sgh-x100", {"<filemanager model=\"SGH-X100\">", "</filemanager>"}, std::nullopt},
      {"SGH-X100", {"<filemanager model=\"SGH-X100\">"}, std::nullopt},
      {"", {"<filemanager model=\"SGH-X100\">", "</filemanager>"}, std::nullopt},
  };
  QueueDispatcher dispatcher;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " / " + c.lines.front());
    EXPECT_EQ(FindFileManagerSection(c.lines, c.model), c.section);
    // Each case gets a fresh FileMan whose profile hook serves that case's lines. FmLoadProfile
    // must succeed exactly when the lookup does, and record the same bounds.
    FileMan fm(dispatcher);
    FileManHooks hooks;
    hooks.profileLines = [&c] { return &c.lines; };
    fm.SetHooks(hooks);
    FileManTestSeam::SetPhoneModel(fm, c.model);
    ASSERT_EQ(fm.FmLoadProfile(), c.section.has_value());
    if (c.section) {
      EXPECT_EQ(fm.state().ProfileFirstLine, c.section->first);
      EXPECT_EQ(fm.state().ProfileLastLine, c.section->second);
    }
  }
}

// A connect makes the description with the phone's profile the current one; none leaves it.
TEST(PhoneConnection, TheConnectSelectsTheDescriptionWithTheProfile) {
  DescriptionLibrary library;
  library.files.push_back({"a.rxt", {"<filemanager model=\"SGH-E700\">", "</filemanager>"}});
  library.files.push_back({"b.rxt", {"<filemanager model=\"SGH-X100\">", "</filemanager>"}});
  ASSERT_TRUE(library.SelectDescription(0));
  // SGH-Z9 has no profile, so null is returned and currentIndex stays 0.
  EXPECT_EQ(SelectFileManagerProfile(library, "SGH-Z9"), nullptr);
  EXPECT_EQ(library.currentIndex, 0);
  // The match in b.rxt makes it current and copies its lines into currentLines, which is the
  // pointer returned.
  EXPECT_EQ(SelectFileManagerProfile(library, "SGH-X100"), &library.currentLines);
  EXPECT_EQ(library.currentIndex, 1);
  EXPECT_EQ(library.currentLines, library.files[1].lines);
  EXPECT_EQ(FileManagerProfileIndex(library, "SGH-E700"), 0);
  // The current file counts as its working copy says.
  library.currentLines = {"<filemanager model=\"SGH-Q1\">", "</filemanager>"};
  // The match comes through the edited working copy, so currentIndex stays 1 and the working
  // copy's address is returned.
  EXPECT_EQ(SelectFileManagerProfile(library, "SGH-Q1"), &library.currentLines);
  EXPECT_EQ(library.currentIndex, 1);
}

TEST(PhoneConnection, PortListKeepsThePresentPortsAndAddsTheCurrentOne) {
  // A current port missing from the present list is appended last; one already present is not
  // added twice.
  EXPECT_EQ(ConnectionPortList({"/dev/ttyS0"}, "/dev/pts/3"), (std::vector<std::string>{"/dev/ttyS0", "/dev/pts/3"}));
  EXPECT_EQ(ConnectionPortList({"/dev/ttyS0"}, "/dev/ttyS0"), (std::vector<std::string>{"/dev/ttyS0"}));
}

}  // namespace
}  // namespace korvan
