/*
 * Tests SerialDevice against a pseudo-terminal pair. Open sets the line raw at 8N1 with the
 * requested speed, holds it exclusively through TIOCEXCL and flock, and records why it failed in
 * openError. Read waits up to a timeout in milliseconds and gives 0 when nothing came or -1 once
 * closed. ListSerialPorts scans a sysfs-like folder for tty entries that have hardware and a node
 * under dev.
 */
#include "platform/serial_device.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "support/fixtures.h"

namespace korvan {
namespace {

// A pseudo-terminal pair of our own; the device under test opens the slave side.
class Pty {
 public:
  // Opens the master raw so bytes pass through unchanged. slave stays empty when the master cannot
  // be opened or named, and the tests check that before using it.
  Pty() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) return;
    termios t{};
    ::tcgetattr(master, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(master, TCSANOW, &t);
    ::grantpt(master);
    ::unlockpt(master);
    char name[128];
    if (::ptsname_r(master, name, sizeof name) == 0) slave = name;
  }
  ~Pty() {
    if (master >= 0) ::close(master);
  }
  // Reads until want bytes arrive or 200 reads have been tried, pausing 5 ms after a read that
  // gives nothing, and returns whatever came, which may be short.
  std::string ReadMaster(std::size_t want) {
    std::string got;
    char buf[256];
    for (int tries = 0; got.size() < want && tries < 200; ++tries) {
      ssize_t n = ::read(master, buf, sizeof buf);
      if (n > 0) got.append(buf, static_cast<std::size_t>(n));
      else ::usleep(5000);
    }
    return got;
  }
  int master = -1;
  std::string slave;
};

TEST(SerialDevice, OpensAPseudoTerminalRawExclusiveAndTalksBothWays) {
  Pty pty;
  ASSERT_FALSE(pty.slave.empty());
  SerialDevice dev;
  ASSERT_TRUE(dev.Open(pty.slave, 115200)) << "open";
  ASSERT_TRUE(dev.isOpen());

  termios t{};
  ASSERT_EQ(::tcgetattr(dev.fd(), &t), 0);
  // Expects 8 data bits, no parity, one stop bit, modem lines ignored and no hardware flow. The
  // lflag, iflag and oflag checks show no line editing, echo, signals, CR translation, XON/XOFF or
  // output processing.
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_FALSE(t.c_cflag & PARENB);
  EXPECT_FALSE(t.c_cflag & CSTOPB);
  EXPECT_TRUE(t.c_cflag & CLOCAL);
  EXPECT_FALSE(t.c_cflag & CRTSCTS);
  EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG));
  EXPECT_FALSE(t.c_iflag & (ICRNL | IXON));
  EXPECT_FALSE(t.c_oflag & OPOST);
  EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B115200));
#ifdef TIOCGEXCL
  // TIOCGEXCL reads the terminal's exclusive flag back, on platforms that define it.
  int excl = 0;
  ASSERT_EQ(::ioctl(dev.fd(), TIOCGEXCL, &excl), 0);
  EXPECT_NE(excl, 0);
#endif
  {  // root too: TIOCEXCL lets root through, the flock does not
    // Refused while dev is still open.
    SerialDevice second;
    EXPECT_FALSE(second.Open(pty.slave, 115200));
  }

  // CR and LF pass untouched in both directions.
  ASSERT_TRUE(dev.Write(std::string_view("AT\r\n\x00\xFF", 6)));
  // NUL, 0xFF, CR and LF all arrive exactly as sent.
  EXPECT_EQ(pty.ReadMaster(6), std::string("AT\r\n\x00\xFF", 6));
  ASSERT_EQ(::write(pty.master, "OK\r\n\r", 5), 5);
  std::uint8_t buf[16];
  std::string got;
  // The reply may come in pieces, so the loop gathers five bytes; each Read waits up to 2000 ms
  // and must return some data.
  while (got.size() < 5) {
    long n = dev.Read(buf, sizeof buf, 2000);
    ASSERT_GT(n, 0);
    got.append(reinterpret_cast<char*>(buf), static_cast<std::size_t>(n));
  }
  EXPECT_EQ(got, "OK\r\n\r");
}

TEST(SerialDevice, ReadGivesZeroWhenNothingComesAndPurgeDropsWaitingBytes) {
  Pty pty;
  SerialDevice dev;
  ASSERT_TRUE(dev.Open(pty.slave, 9600));
  std::uint8_t buf[8];
  // A zero timeout polls once; an empty queue gives 0, not an error.
  EXPECT_EQ(dev.Read(buf, sizeof buf, 0), 0);
  EXPECT_EQ(dev.Read(buf, sizeof buf, 30), 0);
  ASSERT_EQ(::write(pty.master, "junk", 4), 4);
  ::usleep(20000);
  // The 20 ms pause above lets the junk reach the slave's input, so Purge has something to drop.
  ASSERT_TRUE(dev.Purge());
  EXPECT_EQ(dev.Read(buf, sizeof buf, 30), 0);
  dev.Close();
  EXPECT_FALSE(dev.isOpen());
  // Once closed, Read gives -1 and Write fails.
  EXPECT_EQ(dev.Read(buf, sizeof buf, 0), -1);
  EXPECT_FALSE(dev.Write("x"));
}

#ifdef TIOCGEXCL
// True only when the ioctl succeeds and the flag is set.
bool Exclusive(int fd) {
  int excl = 0;
  return ::ioctl(fd, TIOCGEXCL, &excl) == 0 && excl != 0;
}

// Another program's hold on the port: a refused open (as any user, root included) leaves it as
// it was; our own hold goes when we close.
TEST(SerialDevice, ClosingNeverClearsAnotherProgramsHold) {
  Pty pty;
  // This descriptor is opened before any hold exists, so it can still read the flag after later
  // opens are refused.
  const int watcher = ::open(pty.slave.c_str(), O_RDWR | O_NOCTTY);  // sees the terminal's flag
  ASSERT_GE(watcher, 0);

  {  // a hold through TIOCEXCL alone, as programs that do not flock set it
    const int other = ::open(pty.slave.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_EQ(::ioctl(other, TIOCEXCL), 0);
    SerialDevice dev;
    // Open must fail as Busy, and closing the refused device must leave the other descriptor's
    // TIOCEXCL set.
    const Status s = dev.Open(pty.slave, 115200);
    EXPECT_FALSE(s);
    EXPECT_EQ(dev.openError(), SerialOpenError::Busy) << s.message;
    dev.Close();
    EXPECT_TRUE(Exclusive(watcher));
    ::ioctl(other, TIOCNXCL);
    ::close(other);
  }
  {  // a hold through flock alone
    const int other = ::open(pty.slave.c_str(), O_RDWR | O_NOCTTY);
    // A flock leaves the terminal flag clear, so the watcher can tell whether Open set its own.
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    SerialDevice dev;
    EXPECT_FALSE(dev.Open(pty.slave, 115200));
    EXPECT_EQ(dev.openError(), SerialOpenError::Busy);
    EXPECT_FALSE(Exclusive(watcher));  // refused before it set anything
    ::close(other);
  }
  {  // a second SerialDevice is refused and leaves the first one's hold alone
    SerialDevice first;
    ASSERT_TRUE(first.Open(pty.slave, 115200));
    EXPECT_TRUE(Exclusive(watcher));
    SerialDevice second;
    EXPECT_FALSE(second.Open(pty.slave, 115200));
    EXPECT_EQ(second.openError(), SerialOpenError::Busy);
    second.Close();
    EXPECT_TRUE(Exclusive(watcher));
    first.Close();
    EXPECT_FALSE(Exclusive(watcher));  // our own hold is ours to clear
  }
  // With every hold gone, a fresh Open succeeds and openError goes back to None.
  SerialDevice again;
  EXPECT_TRUE(again.Open(pty.slave, 115200));
  EXPECT_EQ(again.openError(), SerialOpenError::None);
  ::close(watcher);
}
#endif

// One device object is reused here, and each failed Open sets openError for that attempt only.
TEST(SerialDevice, RefusesWhatIsNoSerialPortAndSaysWhy) {
  testing::TempDir dir;
  testing::WriteFile(dir / "plain", "x");
  SerialDevice dev;
  EXPECT_FALSE(dev.Open(dir / "plain", 115200));
  EXPECT_EQ(dev.openError(), SerialOpenError::NotATerminal);
  EXPECT_FALSE(dev.Open(dir / "missing", 115200));
  EXPECT_EQ(dev.openError(), SerialOpenError::NotFound);
  Pty pty;
  // 250000 is not a supported rate, so Open fails, names the rate in its message and leaves the
  // device closed.
  Status odd = dev.Open(pty.slave, 250000);
  EXPECT_FALSE(odd);
  EXPECT_NE(odd.message.find("250000"), std::string::npos);
  EXPECT_EQ(dev.openError(), SerialOpenError::UnsupportedSpeed);
  EXPECT_FALSE(dev.isOpen());
  // Root ignores file modes, so the permission case runs only for other users.
  if (::geteuid() != 0) {
    testing::WriteFile(dir / "locked", "x");
    ::chmod((dir / "locked").c_str(), 0);
    EXPECT_FALSE(dev.Open(dir / "locked", 115200));
    EXPECT_EQ(dev.openError(), SerialOpenError::NoPermission);
  }
}

TEST(SerialDevice, SpeedsUpTo921600) {
  // The eight standard rates from 9600 to 921600 are accepted; 1250000 and 0 are not.
  for (int baud : {9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600}) EXPECT_TRUE(IsSupportedBaudRate(baud)) << baud;
  EXPECT_FALSE(IsSupportedBaudRate(1250000));
  EXPECT_FALSE(IsSupportedBaudRate(0));
  Pty pty;
  SerialDevice dev;
  ASSERT_TRUE(dev.Open(pty.slave, 921600));
  termios t{};
  ::tcgetattr(dev.fd(), &t);
  EXPECT_EQ(::cfgetispeed(&t), static_cast<speed_t>(B921600));
}

TEST(ListSerialPorts, ListsDevicesWithHardwareInNaturalOrder) {
  testing::TempDir dir;
  const auto sys = dir / "sys";
  const auto dev = dir / "dev";
  std::filesystem::create_directories(dev);
  // Each port gets a folder under sys, with a device folder when hardware backs it and an optional
  // type file, plus an empty node under dev.
  auto port = [&](const std::string& name, bool device, const char* type) {
    std::filesystem::create_directories(sys / name);
    if (device) std::filesystem::create_directories(sys / name / "device");
    if (type) testing::WriteFile(sys / name / "type", type);
    testing::WriteFile(dev / name, "");
  };
  port("tty0", false, nullptr);        // a console
  port("ttyS0", true, "4\n");          // a UART that answered
  port("ttyS1", true, "0\n");          // an empty legacy slot
  port("ttyUSB10", true, nullptr);
  port("ttyUSB2", true, nullptr);
  port("ttyACM0", true, nullptr);
  std::filesystem::create_directories(sys / "ttyUSB9" / "device");  // no node under dev
  // tty0 has no device, ttyS1 has type 0 and ttyUSB9 has no node, so all three are dropped. The
  // rest sort by name with digit runs compared as numbers, which puts ttyUSB2 before ttyUSB10.
  auto ports = ListSerialPorts(sys, dev);
  EXPECT_EQ(ports, (std::vector<std::string>{(dev / "ttyACM0").string(), (dev / "ttyS0").string(),
                                            (dev / "ttyUSB2").string(), (dev / "ttyUSB10").string()}));
  // A missing sys folder gives an empty list, not an error.
  EXPECT_TRUE(ListSerialPorts(dir / "none", dev).empty());
}

}  // namespace
}  // namespace korvan
