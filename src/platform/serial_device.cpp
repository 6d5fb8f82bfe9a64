/*
 * Opens a serial device or pseudo-terminal for the phone links and reads and writes it within
 * deadlines taken from NowMs. Open holds the port with both an flock and TIOCEXCL, sets raw 8N1 at
 * a speed from kSpeeds, and stores the descriptor only after every step has worked. Read, Write
 * and Purge need a successful Open; before it they return -1 or "port not open". Every failed Open
 * goes through FailOpen, which closes the descriptor and records a SerialOpenError. Close and the
 * destructor clear the exclusive flag only when ownExclusive_ shows this device set it.
 * ListSerialPorts does not use any of this: it scans a sysfs-style tty folder and returns device
 * paths sorted by NameKey.
 */
#include "platform/serial_device.h"

#include "platform/bytes.h"
#include "platform/clock.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>
#include <utility>

namespace korvan {
namespace {

// Pairs a numeric baud rate with the termios speed constant that selects it.
struct SpeedEntry {
  int baud;
  speed_t code;
};

// The only list of accepted speeds: SpeedCode, IsSupportedBaudRate and SupportedBaudRates all read
// it, so adding a row makes a speed valid everywhere.
constexpr SpeedEntry kSpeeds[] = {
    {1200, B1200},     {2400, B2400},     {4800, B4800},     {9600, B9600},
    {19200, B19200},   {38400, B38400},   {57600, B57600},   {115200, B115200},
    {230400, B230400}, {460800, B460800}, {500000, B500000}, {576000, B576000},
    {921600, B921600},
};

// Linear search. An unlisted rate such as 14400 returns false and leaves `code` untouched, so Open
// fails with UnsupportedSpeed before it touches the device.
bool SpeedCode(int baud, speed_t& code) {
  for (const auto& s : kSpeeds)
    if (s.baud == baud) {
      code = s.code;
      return true;
    }
  return false;
}

// Callers pass a copy of errno taken right after the failing call, because a later close or ioctl
// may overwrite errno.
std::string DeviceErrnoText(const char* what, int err) {
  return std::string(what) + ": " + std::strerror(err);
}

// Pseudo-terminals have no modem lines; the ioctl fails there and that is fine.
void RaiseDtrRts(int fd) {
  // TIOCMBIS sets only these two bits and leaves the other modem lines as they are.
  int bits = TIOCM_DTR | TIOCM_RTS;
  (void)::ioctl(fd, TIOCMBIS, &bits);
}

// "ttyUSB10" -> ("ttyUSB", 10) so that ports sort as people count them.
std::pair<std::string, long> NameKey(const std::string& name) {
  // Walks back over trailing digits. For "ttyUSB10", i ends at 6; for "ttyS", i stays at the size
  // and n stays -1, so an unnumbered name sorts before the numbered ones with the same prefix.
  std::size_t i = name.size();
  while (i > 0 && name[i - 1] >= '0' && name[i - 1] <= '9') --i;
  long n = -1;
  // Only digit runs of up to eight characters are parsed; longer runs keep -1 and are not passed
  // to stol.
  if (i < name.size() && name.size() - i < 9) n = std::stol(name.substr(i));
  // Pairs compare the prefix first and then the number, so ttyUSB2 sorts before ttyUSB10, unlike
  // plain string order.
  return {name.substr(0, i), n};
}

}  // namespace

const std::vector<int>& SupportedBaudRates() {
  // Built once on first use, in table order, which is ascending.
  static const std::vector<int> rates = [] {
    std::vector<int> r;
    for (const auto& s : kSpeeds) r.push_back(s.baud);
    return r;
  }();
  return rates;
}

bool IsSupportedBaudRate(int baud) {
  speed_t code;
  return SpeedCode(baud, code);
}

SerialDevice::~SerialDevice() { Close(); }

// The descriptor is closed here because fd_ is still -1 during Open: Close ran first, and fd_ is
// assigned only on success. The message goes back in the Status, and openError() keeps the
// category.
Status SerialDevice::FailOpen(int fd, SerialOpenError why, std::string message) {
  if (fd >= 0) ::close(fd);  // the flock goes with the descriptor
  openError_ = why;
  return Status::Fail(std::move(message));
}

Status SerialDevice::Open(const std::filesystem::path& path, int baud) {
  // Reopening releases any port already held. Resetting openError_ means a successful Open reports
  // None.
  Close();
  openError_ = SerialOpenError::None;
  speed_t speed;
  if (!SpeedCode(baud, speed))
    return FailOpen(-1, SerialOpenError::UnsupportedSpeed, "unsupported speed " + std::to_string(baud));
  // O_NONBLOCK stops open from waiting for carrier and makes read and write return EAGAIN, which
  // Read and Write turn into polls. O_NOCTTY keeps the port from becoming the controlling
  // terminal.
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    // ENXIO and ENODEV count as NotFound, the same as a missing path.
    const SerialOpenError why = err == ENOENT || err == ENXIO || err == ENODEV ? SerialOpenError::NotFound
                                : err == EACCES || err == EPERM              ? SerialOpenError::NoPermission
                                : err == EBUSY                               ? SerialOpenError::Busy
                                                                             : SerialOpenError::Other;
    return FailOpen(-1, why, DeviceErrnoText(path.c_str(), err));
  }
  if (!::isatty(fd)) return FailOpen(fd, SerialOpenError::NotATerminal, path.string() + ": not a terminal device");
  // Programs that lock ports cooperate through flock; it also keeps out a second open by root,
  // which TIOCEXCL lets through.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // With LOCK_NB, EWOULDBLOCK means another descriptor holds the lock, so the port is reported
    // Busy.
    const int err = errno;
    return FailOpen(fd, err == EWOULDBLOCK ? SerialOpenError::Busy : SerialOpenError::Other, DeviceErrnoText("flock", err));
  }
#ifdef TIOCGEXCL
  // Another process's exclusive hold (we got past it as root): the port is in use, and its hold
  // is not ours to clear.
  int held = 0;
  if (::ioctl(fd, TIOCGEXCL, &held) == 0 && held != 0)
    return FailOpen(fd, SerialOpenError::Busy, path.string() + ": in use by another program");
#endif
  // Exclusive: a second open of the same port fails with EBUSY (root excepted).
  if (::ioctl(fd, TIOCEXCL) != 0) {
    const int err = errno;
    return FailOpen(fd, SerialOpenError::Other, DeviceErrnoText("TIOCEXCL", err));
  }
  // Set before the remaining steps so that failHeld and Close know the flag is this device's to
  // clear.
  ownExclusive_ = true;
  // errno is captured before TIOCNXCL, whose own result could overwrite it.
  auto failHeld = [&](const char* what) {
    const int err = errno;
    (void)::ioctl(fd, TIOCNXCL);
    ownExclusive_ = false;
    return FailOpen(fd, SerialOpenError::Other, DeviceErrnoText(what, err));
  };
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) return failHeld("tcgetattr");
  ::cfmakeraw(&tio);
  // After cfmakeraw, forces 8 data bits, no parity, one stop bit and no hardware flow control.
  // CLOCAL ignores carrier and CREAD enables the receiver.
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  tio.c_cflag |= CS8 | CREAD | CLOCAL;
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK);
  // With VMIN and VTIME both 0, read returns at once with what is queued, or 0 when nothing is.
  // All timing is left to poll in Read.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  ::cfsetispeed(&tio, speed);
  ::cfsetospeed(&tio, speed);
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) return failHeld("tcsetattr");
  // Lines are raised only after the line settings are in place, and a failed ioctl is ignored.
  RaiseDtrRts(fd);
  ::tcflush(fd, TCIOFLUSH);
  // isOpen() becomes true only here, after every step has succeeded.
  fd_ = fd;
  path_ = path;
  return Status::Ok();
}

void SerialDevice::Close() {
  if (fd_ < 0) return;
  RaiseDtrRts(fd_);
  // The exclusive flag belongs to the terminal, not to this descriptor: clear only our own.
  if (ownExclusive_) (void)::ioctl(fd_, TIOCNXCL);
  // Cleared even when the ioctl was skipped, so the next Open starts without a stale claim.
  ownExclusive_ = false;
  ::close(fd_);
  // A second Close, or the destructor after Close, does nothing.
  fd_ = -1;
}

Status SerialDevice::Purge() {
  if (fd_ < 0) return Status::Fail("port not open");
  if (::tcflush(fd_, TCIOFLUSH) != 0) return Status::Fail(DeviceErrnoText("tcflush", errno));
  return Status::Ok();
}

long SerialDevice::Read(std::uint8_t* buffer, std::size_t capacity, int waitMs) {
  if (fd_ < 0) return -1;
  // A zero capacity returns 0 without reading or waiting.
  if (capacity == 0) return 0;
  // A negative waitMs counts as 0. With an empty queue, the first read gives 0 or EAGAIN, `left`
  // is not positive, and Read returns 0 without polling.
  const std::int64_t deadline = NowMs() + std::max(waitMs, 0);
  for (;;) {
    // Reading before polling returns bytes that are already queued without any wait.
    ssize_t n = ::read(fd_, buffer, capacity);
    if (n > 0) return static_cast<long>(n);
    if (n == 0) {
      // A terminal in raw mode with VMIN 0 reads 0 when empty; only a hang-up shows in poll.
    } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      return -1;
    }
    std::int64_t left = deadline - NowMs();
    if (left <= 0) return 0;
    pollfd p{fd_, POLLIN, 0};
    // Each poll lasts at most 1000 ms and is followed by a new read and a deadline check.
    int r = ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left, 1000)));
    // EINTR, and a poll with nothing ready, loop back to read again.
    if (r < 0 && errno != EINTR) return -1;
    if (r > 0 && (p.revents & (POLLERR | POLLNVAL))) return -1;
    // A hang-up still carrying POLLIN loops once more so the remaining bytes are read first.
    // Without POLLIN, it is a failure.
    if (r > 0 && (p.revents & POLLHUP) && !(p.revents & POLLIN)) return -1;
  }
}

Status SerialDevice::Write(std::span<const std::uint8_t> bytes, int limitMs) {
  if (fd_ < 0) return Status::Fail("port not open");
  // limitMs is the budget for the whole buffer, not for each chunk; progress does not extend it.
  // If the driver keeps refusing bytes past the deadline, the call fails even after a partial
  // send.
  const std::int64_t deadline = NowMs() + std::max(limitMs, 0);
  std::size_t done = 0;
  while (done < bytes.size()) {
    // A partial write advances `done`, and the loop writes the rest.
    ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    // EAGAIN means the output queue is full, so the loop waits for POLLOUT.
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
      return Status::Fail(DeviceErrnoText("write", errno));
    std::int64_t left = deadline - NowMs();
    if (left <= 0) return Status::Fail("write timed out");
    pollfd p{fd_, POLLOUT, 0};
    int r = ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left, 1000)));
    if (r < 0 && errno != EINTR) return Status::Fail(DeviceErrnoText("poll", errno));
    // Unlike Read, Write treats POLLHUP as a failure at once.
    if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) return Status::Fail("port hung up");
  }
  return Status::Ok();
}

// Forwards to the byte overload through AsBytes with the same time limit.
Status SerialDevice::Write(std::string_view bytes, int limitMs) {
  return Write(AsBytes(bytes),
               limitMs);
}

std::vector<std::string> ListSerialPorts(const std::filesystem::path& sysClassTty,
                                         const std::filesystem::path& devFolder) {
  std::vector<std::string> names;
  std::error_code ec;
  // Errors from the iterator, such as a missing folder, end the scan and give an empty list
  // instead of throwing.
  for (auto it = std::filesystem::directory_iterator(sysClassTty, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::filesystem::path entry = it->path();
    std::error_code e2;
    // Virtual consoles and pseudo-terminals have no device behind them.
    if (!std::filesystem::exists(entry / "device", e2)) continue;
    // Legacy 8250 slots exist whether or not a UART answers; the driver says type 0 then.
    std::ifstream type(entry / "type");
    int t = -1;
    // When the type file is missing or unreadable, t stays -1 and the entry is kept; only a
    // readable 0 drops it.
    if (type >> t && t == 0) continue;
    std::string name = entry.filename().string();
    // The entry is kept only when a node of the same name exists in devFolder.
    if (!std::filesystem::exists(devFolder / name, e2)) continue;
    names.push_back(name);
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return NameKey(a) < NameKey(b); });
  std::vector<std::string> out;
  // Names are sorted before they are joined to devFolder, so the order is by NameKey and not by
  // the full path.
  for (const auto& n : names) out.push_back((devFolder / n).string());
  return out;
}

}  // namespace korvan
