/*
 * Serial transport used without threads. The port struct holds the device, a buffer of received
 * bytes not yet handed out, and a lost flag. Reads go through PortRead, which marks the port lost
 * on any failure, so every later read or write refuses at once. PortReadLine fills the buffer in
 * chunks and cuts CR LF lines from its front. BlockingLink adapts the same functions to the
 * PhoneLink interface and hands out buffered bytes before reading the device again.
 */
#include "phonelink/blocking_port.h"

#include <algorithm>

#include "platform/clock.h"

namespace korvan {
namespace {

// Bytes read in one go; each read keeps its chunk on the stack.
constexpr std::size_t kReadChunk = 8192;
// A wait looks at the wait flag this often.
constexpr int kFlagSliceMs = 20;

// Moves what the driver holds into the buffer; false when the link is lost.
bool Fill(BlockingPort& port, int waitMs) {
  std::uint8_t chunk[kReadChunk];
  // A read of 0 bytes still counts as success. Only a negative count, which PortRead has already
  // turned into a lost port, ends the caller's wait.
  const long n = PortRead(port, chunk, sizeof chunk, waitMs);
  if (n < 0) return false;
  port.buffered.append(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(n));
  return true;
}

}  // namespace

std::string PortOpenMessage(const std::string& path, SerialOpenError why, const std::string& detail) {
  switch (why) {
    case SerialOpenError::NoPermission:
      return "You may not open " + path +
             ". On Debian the serial ports belong to the group \"dialout\": add yourself to it "
             "(sudo adduser $USER dialout) and log in again.";
    case SerialOpenError::NotFound: return path + " does not exist.";
    case SerialOpenError::Busy: return path + " is in use by another program.";
    case SerialOpenError::NotATerminal: return path + " is not a serial port.";
    case SerialOpenError::UnsupportedSpeed: return "The port does not offer this speed.";
    case SerialOpenError::None:
    case SerialOpenError::Other: break;
  }
  // None and Other land here and use the device's own detail when there is one; with no detail the
  // text is, e.g., "Cannot open /dev/ttyS0."
  return "Cannot open " + path + (detail.empty() ? "." : ": " + detail);
}

int PortOpen(BlockingPort& port, const std::string& path, int speed, int parity) {
  // The buffer and the lost flag are reset before any check, so even a refused open keeps no bytes
  // or lost state from an earlier link.
  port.name = path;
  port.buffered.clear();
  port.lost = false;
  if (parity != 0) {
    port.lastError = Status::Fail("Parity is not offered.");
    return -1;
  }
  Status s = port.device.Open(path, speed);
  if (!s) {
    port.lastError = Status::Fail(PortOpenMessage(path, port.device.openError(), s.message));
    return -1;
  }
  port.lastError = Status::Ok();
  return port.device.fd();
}

void PortClose(BlockingPort& port) {
  port.device.Close();
  port.buffered.clear();
}

long PortRead(BlockingPort& port, std::uint8_t* buffer, std::size_t count, int waitMs) {
  // Once lost, the port stays refused until PortOpen clears the flag.
  if (port.lost || !port.device.isOpen()) return -1;
  const long n = port.device.Read(buffer, count, waitMs);
  if (n < 0) port.lost = true;
  return n;
}

bool PortReadLine(BlockingPort& port, std::string& line, int limitMs) {
  line.clear();
  const std::int64_t deadline = NowMs() + std::max(limitMs, 0);
  std::size_t scanned = 0;
  for (;;) {
    const std::size_t end = port.buffered.find("\r\n", scanned);
    if (end != std::string::npos) {
      line.assign(port.buffered, 0, end);
      port.buffered.erase(0, end + 2);
      return true;
    }
    // The next search restarts at the last byte, so a CR that ended this fill still pairs with an
    // LF at the start of the next one.
    scanned = port.buffered.empty() ? 0 : port.buffered.size() - 1;
    if (port.waitFlag && !port.waitFlag->load()) break;
    const std::int64_t left = deadline - NowMs();
    if (left <= 0) break;
    // With a wait flag each read waits at most 20 ms, so a dropped flag is noticed within about
    // that time. Without a flag, a single read may wait the whole remaining time.
    if (!Fill(port, static_cast<int>(std::min<std::int64_t>(left, port.waitFlag ? kFlagSliceMs : left)))) break;
  }
  // The partial line is copied, not taken: it stays in the buffer for the next read.
  line = port.buffered;
  return false;
}

bool PortWrite(BlockingPort& port, const std::uint8_t* buffer, std::size_t count) {
  if (port.lost || !port.device.isOpen()) return false;
  if (!port.device.Write(std::span<const std::uint8_t>(buffer, count))) {
    port.lost = true;
    return false;
  }
  return true;
}

bool PortWriteRaw(BlockingPort& port, std::string_view bytes) {
  return PortWrite(port, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

bool PortWriteLine(BlockingPort& port, std::string_view text) {
  std::string line(text);
  line += "\r\n";
  return PortWriteRaw(port, line);
}

Status BlockingLink::Open(const std::string& path, int baud) {
  if (PortOpen(port_, path, baud) < 0) return port_.lastError;
  return Status::Ok();
}

long BlockingLink::Receive(std::string& out, int waitMs) {
  // Bytes left over by line reads are handed out first, without touching the device, so nothing
  // buffered is skipped when callers mix both kinds of read.
  if (!port_.buffered.empty()) {
    const long n = static_cast<long>(port_.buffered.size());
    out += port_.buffered;
    port_.buffered.clear();
    return n;
  }
  std::uint8_t chunk[kReadChunk];
  const long n = PortRead(port_, chunk, sizeof chunk, waitMs);
  if (n > 0) out.append(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(n));
  return n;
}

}  // namespace korvan
