// The two transports over a bare pseudo-terminal whose other end the test drives.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "phonelink/blocking_port.h"
#include "platform/dispatcher.h"
#include "phonelink/serial_port.h"
#include "support/fixtures.h"

namespace korvan {
namespace {

using namespace std::chrono_literals;

// The test drives the master side; path names the slave side, which the ports under test open.
class Pty {
 public:
  Pty() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    ::tcgetattr(master, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(master, TCSANOW, &tio);
    char name[128];
    ::grantpt(master);
    ::unlockpt(master);
    ::ptsname_r(master, name, sizeof name);
    path = name;
  }
  ~Pty() { Close(); }
  void Send(std::string_view s) { ASSERT_EQ(::write(master, s.data(), s.size()), static_cast<ssize_t>(s.size())); }
  // Reads until n bytes arrive or two seconds pass, and may return fewer. Each read asks only for
  // the bytes still wanted, so it never takes bytes beyond n.
  std::string Take(std::size_t n) {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + 2s;
    while (got.size() < n && std::chrono::steady_clock::now() < end) {
      char b[256];
      const ssize_t r = ::read(master, b, std::min(sizeof b, n - got.size()));
      if (r > 0) got.append(b, static_cast<std::size_t>(r));
      else std::this_thread::sleep_for(1ms);
    }
    return got;
  }
  // Can be called twice. Closing the master hangs up the slave side, which the hang-up tests use.
  void Close() {
    if (master >= 0) ::close(master);
    master = -1;
  }
  int master = -1;
  std::string path;
};

TEST(BlockingPortPty, LinesPartialLinesAndTheWaitFlag) {
  Pty pty;
  BlockingPort port;
  ASSERT_GE(PortOpen(port, pty.path, 115200), 0) << port.lastError.message;
  // A CR CR LF echo, a full line, and a tail with no line end.
  pty.Send("ATZ\r\r\nOK\r\nhalf a li");
  std::string line;
  ASSERT_TRUE(PortReadLine(port, line, 1000));
  EXPECT_EQ(line, "ATZ\r");  // a CR CR LF echo keeps one CR
  ASSERT_TRUE(PortReadLine(port, line, 1000));
  EXPECT_EQ(line, "OK");
  // A timed-out read returns false but still hands back the partial text.
  EXPECT_FALSE(PortReadLine(port, line, 100));
  EXPECT_EQ(line, "half a li");

  std::atomic<bool> open{true};
  // Clearing the flag from another thread must end a five-second wait early; the check allows two
  // seconds.
  port.waitFlag = &open;
  std::thread closer([&] {
    std::this_thread::sleep_for(100ms);
    open = false;
  });
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(PortReadLine(port, line, 5000));
  closer.join();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);

  ASSERT_TRUE(PortWriteLine(port, "AT+CGMM"));
  EXPECT_EQ(pty.Take(9), "AT+CGMM\r\n");
  // The length is given explicitly because the literal starts with a NUL.
  ASSERT_TRUE(PortWriteRaw(port, std::string("\0##", 3)));
  EXPECT_EQ(pty.Take(3), std::string("\0##", 3));
  PortClose(port);
  EXPECT_FALSE(port.device.isOpen());
  EXPECT_FALSE(PortWriteLine(port, "AT"));
}

TEST(BlockingPortPty, HangUpEndsTheWaitAtOnce) {
  Pty pty;
  BlockingLink link;
  ASSERT_TRUE(link.Open(pty.path, 115200));
  // Closing the master hangs up the line under the open link, so Receive must return -1 well
  // before its 3 s timeout.
  pty.Close();
  std::string got;
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(link.Receive(got, 3000), -1);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);
}

TEST(BlockingPortPty, NoRightToThePortSaysHowToGetIt) {
  Pty pty;
  // 0600 leaves the port to its owner. Without root rights the open must fail with a message
  // naming the dialout group; where rights cannot be dropped the test is skipped.
  ASSERT_EQ(::chmod(pty.path.c_str(), 0600), 0);
  const int verdict = testing::RunWithoutRootRights([&] {
    BlockingPort port;
    return PortOpen(port, pty.path, 115200) < 0 && port.lastError.message.find("dialout") != std::string::npos;
  });
  if (verdict == testing::kCannotDropRights) GTEST_SKIP() << "cannot drop rights here";
  EXPECT_EQ(verdict, 0);
}

TEST(SerialPortPty, DataArrivesOnTheDispatchingThreadAndWritesGoOut) {
  Pty pty;
  QueueDispatcher dispatcher;
  SerialPort port(dispatcher);
  EXPECT_FALSE(port.Write("AT")) << "no writer while closed";
  port.PortName = pty.path;
  std::string received;
  const auto self = std::this_thread::get_id();
  bool onThisThread = true;
  int errors = 0;
  // Data must be delivered through the dispatcher on the thread that calls RunPending, which here
  // is the test thread.
  port.SetOnData([&](const std::uint8_t* d, std::size_t n) {
    onThisThread = onThisThread && std::this_thread::get_id() == self;
    received.append(reinterpret_cast<const char*>(d), n);
  });
  port.SetOnError([&](const std::string&) { ++errors; });
  ASSERT_TRUE(port.Open()) << port.lastError().message;
  EXPECT_FALSE(port.Open()) << "already open";
  ASSERT_TRUE(port.Write("AT+CGMM\r\n"));
  EXPECT_EQ(pty.Take(9), "AT+CGMM\r\n");
  const std::string big(20000, 'x');
  pty.Send(big);
  // Up to 100 pumps of 50 ms each, stopping once all 20000 bytes have arrived.
  for (int i = 0; i < 100 && received.size() < big.size(); ++i) dispatcher.RunPending(50);
  EXPECT_EQ(received, big);
  EXPECT_TRUE(onThisThread);
  // A hang-up is reported once.
  pty.Close();
  for (int i = 0; i < 10; ++i) dispatcher.RunPending(50);
  // Ten pumps after the hang-up still give exactly one error.
  EXPECT_EQ(errors, 1);
  const auto t0 = std::chrono::steady_clock::now();
  port.Close();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 1000ms);
  EXPECT_FALSE(port.Write("AT"));
}

TEST(SerialPortPty, WritesLeaveInTheirOrderWhenTheDriverCannotTakeThemAtOnce) {
  Pty pty;
  QueueDispatcher dispatcher;
  SerialPort port(dispatcher);
  port.PortName = pty.path;
  ASSERT_TRUE(port.Open()) << port.lastError().message;
  // More than the terminal holds, read while it is written: writes find the driver full, with
  // room, and the writer thread busy with the rest of an earlier one; each must leave after all
  // that came before it.
  std::string all;
  std::vector<std::string> pieces;
  // Every third piece is large (9000 + 500·i bytes, e.g. 10500 for i=3) and the rest are 5 bytes.
  // Each byte depends on its position and the piece index, so any reordering changes the result.
  for (std::size_t i = 0; i < 60; ++i) {
    std::string p(i % 3 == 0 ? 9000 + i * 500 : 5, '\0');
    for (std::size_t k = 0; k < p.size(); ++k) p[k] = static_cast<char>((k * 7 + i * 13) % 251);
    all += p;
    pieces.push_back(std::move(p));
  }
  std::string got;
  // Reading on another thread while the writes go out lets the terminal buffer drain mid-stream.
  std::thread reader([&] { got = pty.Take(all.size()); });
  for (const std::string& p : pieces) ASSERT_TRUE(port.Write(p));
  reader.join();
  EXPECT_EQ(got.size(), all.size());
  EXPECT_TRUE(got == all) << "the bytes came out of order";
  port.Close();
}

TEST(SerialPortPty, CloseWhileTheReaderWaitsEndsPromptly) {
  Pty pty;
  QueueDispatcher dispatcher;
  SerialPort port(dispatcher);
  port.PortName = pty.path;
  ASSERT_TRUE(port.Open());
  // Gives the port's reader time to start waiting before Close interrupts it.
  std::this_thread::sleep_for(50ms);
  const auto t0 = std::chrono::steady_clock::now();
  port.Close();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 1000ms);
  EXPECT_FALSE(port.IsOpen());
  // A second session on the same object works.
  ASSERT_TRUE(port.Open());
  port.Close();
}

}  // namespace
}  // namespace korvan
