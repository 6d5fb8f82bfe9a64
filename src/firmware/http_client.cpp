#include "firmware/http_client.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>

#include "core/base64.h"
#include "platform/atomic_file.h"
#include "platform/cp1251.h"
#include "platform/text.h"

namespace korvan {

namespace {

// Caps on the bytes of one buffered line and on the header lines per reply; trailers share the
// count limit.
constexpr std::size_t kMaxHeaderLine = 16 * 1024;
constexpr std::size_t kMaxHeaderLines = 200;

bool ContainsNoCase(std::string_view text, std::string_view part) {
  return AsciiLowerCopy(text).find(AsciiLowerCopy(part)) != std::string::npos;
}

// The value of a "Name: value" line when its name is `name` (any case).
std::optional<std::string_view> HeaderValue(std::string_view line, std::string_view name) {
  // The trimmed name must have the same length and match as a prefix ignoring case, so
  // "content-length : 12" yields "12" but "Content-Lengthx" is not matched.
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || Trim(line.substr(0, colon), TrimSet::BlanksAndTabs).size() != name.size() ||
      !AsciiStartsWithNoCase(Trim(line.substr(0, colon), TrimSet::BlanksAndTabs), name))
    return std::nullopt;
  return Trim(line.substr(colon + 1), TrimSet::BlanksAndTabs);
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// Set for the whole of an HttpGet call.
std::atomic<bool> g_busy{false};

}  // namespace

UrlParts SplitUrl(std::string_view url) {
  UrlParts out;
  // Rejected so the address cannot carry extra request lines.
  if (HasLineBreak(url)) {
    out.status = Status::Fail("The address holds a line break.");
    return out;
  }
  if (AsciiStartsWithNoCase(url, "https://")) {
    out.status = Status::Fail("Secure (https) addresses are not supported: use an http:// address.");
    return out;
  }
  // Without a scheme, the text is taken as host and path directly.
  if (AsciiStartsWithNoCase(url, "http://")) url.remove_prefix(7);
  const std::size_t slash = url.find('/');
  std::string_view authority = url.substr(0, slash);
  out.path = slash == std::string_view::npos ? "/" : std::string(url.substr(slash));
  // Anything up to the last "@" is dropped from the host.
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
    const std::string_view digits = authority.substr(colon + 1);
    std::uint32_t port = 0;
    // Five digits at most, so the number cannot overflow before the range test. ":8080" gives
    // 8080; ":0" and ":70000" fail.
    bool valid = !digits.empty() && digits.size() <= 5;
    for (char c : digits) {
      if (c < '0' || c > '9') valid = false;
      else port = port * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (!valid || port == 0 || port > 65535) {
      out.status = Status::Fail("The address has no valid port.");
      return out;
    }
    out.port = static_cast<std::uint16_t>(port);
    authority = authority.substr(0, colon);
  }
  out.host = std::string(authority);
  if (out.host.empty()) out.status = Status::Fail("The address names no server.");
  return out;
}

std::string EncodeQueryValue(std::string_view text) {
  std::string out;
  for (char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    if (b == ' ') {
      out += '+';
    } else if ((b >= 34 && b <= 47) || (b >= 58 && b <= 64)) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", b);
      out += hex;
    } else {
      out += ch;
    }
  }
  return out;
}

// A run of delimiters counts as one break, so "a,,b," holds 2 words.
int CountWords(std::string_view text, char delimiter) {
  int n = 0;
  bool inWord = false;
  for (char c : text) {
    if (c == delimiter) {
      inWord = false;
    } else if (!inWord) {
      inWord = true;
      ++n;
    }
  }
  return n;
}

// Words count from 1, and an out-of-range n gives an empty string. ExtractWord("a,,b", ',', 2)
// returns "b".
std::string ExtractWord(std::string_view text, char delimiter, int n) {
  int k = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == delimiter) ++i;
    if (i >= text.size()) break;
    const std::size_t start = i;
    while (i < text.size() && text[i] != delimiter) ++i;
    if (++k == n) return std::string(text.substr(start, i - start));
  }
  return {};
}

std::string TrimSpaces(std::string_view text, bool collapse) {
  // A single character is returned untrimmed, so " " stays " ".
  if (text.size() == 1) return std::string(text);
  std::string out(Trim(text, TrimSet::Blanks));
  // Collapsing applies only to results longer than 3 characters. Runs of blanks shrink to one, and
  // the whole text is lowercased.
  if (collapse && out.size() > 3) {
    std::string joined;
    for (char c : out)
      if (!(c == ' ' && !joined.empty() && joined.back() == ' ')) joined += c;
    out = LowerCaseAscii(joined);
  }
  return out;
}

std::string UpperCaseAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}
std::string LowerCaseAscii(std::string_view text) { return AsciiLowerCopy(text); }
char LowerCaseChar(char c) { return AsciiLower(c); }

Status HttpReplyParser::Append(std::string_view bytes) {
  // Tested before appending, so body never grows past cap_.
  if (body.size() + bytes.size() > cap_) return Status::Fail("The reply is larger than the program accepts.");
  body.append(bytes);
  return Status::Ok();
}

Status HttpReplyParser::HeadersDone() {
  // Header lines of the interim reply stay in headerLines and count toward the limit.
  if (status >= 100 && status < 200) {  // an interim reply: the real one follows
    state_ = State::StatusLine;
    return Status::Ok();
  }
  // No body is read for 204, 304 or a zero Content-Length.
  if (status == 204 || status == 304 || (framing_ == Framing::Length && length_ == 0)) {
    state_ = State::Done;
  } else if (framing_ == Framing::Chunked) {
    state_ = State::ChunkSize;
  } else {
    // An announced length over the cap fails before any body byte is stored.
    if (framing_ == Framing::Length && length_ > cap_) {
      return Status::Fail("The reply is larger than the program accepts: it announces " + lengthText_ +
                          " bytes, and at most " + std::to_string(cap_) + " are taken.");
    }
    state_ = State::Body;
  }
  return Status::Ok();
}

Status HttpReplyParser::Line(std::string_view line) {
  // Everything from the first CR on is dropped.
  if (const std::size_t cr = line.find('\r'); cr != std::string_view::npos) line = line.substr(0, cr);
  switch (state_) {
    case State::StatusLine:
    case State::Headers: {
      // The status line counts toward the same limit.
      if (headerLines.size() >= kMaxHeaderLines) return Status::Fail("The reply has too many header lines.");
      headerLines.emplace_back(line);
      if (state_ == State::StatusLine) {
        if (!AsciiStartsWithNoCase(line, "HTTP/1.")) return Status::Fail("The server did not answer with HTTP.");
        version = line.find("HTTP/1.1") != std::string_view::npos ? "1.1" : "1.0";
        const std::size_t blank = line.find(' ');
        status = 0;
        // Reads the digits after the first blank: "HTTP/1.1 404 Not Found" gives 404. Parsing
        // stops once status passes 999.
        for (std::size_t i = blank == std::string_view::npos ? line.size() : blank + 1; i < line.size(); ++i) {
          if (line[i] < '0' || line[i] > '9' || status > 999) break;
          status = status * 10 + (line[i] - '0');
        }
        // Framing is reset for each status line, so an interim reply's headers do not carry over.
        framing_ = Framing::ToClose;
        length_ = 0;
        state_ = State::Headers;
        return Status::Ok();
      }
      if (line.empty()) return HeadersDone();
      if (auto v = HeaderValue(line, "Content-Length")) {
        // Digits only; a number past any body held stays "too large" however long it is.
        constexpr std::uint64_t kTooLarge = 1ull << 62;
        std::uint64_t n = 0;
        if (v->empty()) return Status::Fail("The reply's length is not a number.");
        for (char c : *v) {
          if (c < '0' || c > '9') return Status::Fail("The reply's length is not a number.");
          n = n >= kTooLarge / 10 ? kTooLarge : n * 10 + static_cast<std::uint64_t>(c - '0');
        }
        // Chunked framing wins over Content-Length whatever order the headers come in.
        if (framing_ != Framing::Chunked) framing_ = Framing::Length;
        length_ = n;
        // Kept only for the too-large message, cut to 24 characters.
        lengthText_ = std::string(v->substr(0, 24));
      } else if (auto te = HeaderValue(line, "Transfer-Encoding")) {
        if (ContainsNoCase(*te, "chunked")) framing_ = Framing::Chunked;
      } else if (auto ct = HeaderValue(line, "Content-Type")) {
        // The flag later decides the stored file's extension.
        if (ContainsNoCase(*ct, "smpbz")) smpbz = true;
      }
      return Status::Ok();
    }
    case State::ChunkSize: {
      std::uint64_t n = 0;
      std::size_t digits = 0;
      for (char c : line) {
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        if (d < 0) break;  // ";" starts an extension, blanks may follow the size
        // Twelve hex digits reach at most 2^48 - 1, so n * 16 cannot overflow.
        if (++digits > 12) return Status::Fail("A chunk of the reply is too large.");
        n = n * 16 + static_cast<std::uint64_t>(d);
      }
      if (digits == 0) return Status::Fail("The reply's chunks are damaged.");
      // A zero size ends the chunks; trailers follow.
      if (n == 0) {
        state_ = State::Trailers;
      } else {
        // Each announced chunk is checked against the cap before any of its bytes arrive.
        if (body.size() + n > cap_) return Status::Fail("The reply is larger than the program accepts.");
        chunkLeft_ = n;
        state_ = State::ChunkData;
      }
      return Status::Ok();
    }
    case State::ChunkEnd:
      // The CRLF after chunk data must arrive as an empty line.
      if (!line.empty()) return Status::Fail("The reply's chunks are damaged.");
      state_ = State::ChunkSize;
      return Status::Ok();
    case State::Trailers:
      if (line.empty()) {
        state_ = State::Done;
      } else if (++trailerLines_ > kMaxHeaderLines) {
        return Status::Fail("The reply has too many trailer lines.");
      }
      return Status::Ok();
    default:
      return Status::Ok();
  }
}

Status HttpReplyParser::Feed(std::string_view bytes) {
  while (!bytes.empty() && state_ != State::Done) {
    if (state_ == State::Body) {
      std::string_view take = bytes;
      // With a length, at most the remaining bytes are taken; anything past them is left unread
      // once Done ends the loop.
      if (framing_ == Framing::Length) take = bytes.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), length_ - body.size())));
      if (Status s = Append(take); !s) return s;
      bytes.remove_prefix(take.size());
      if (framing_ == Framing::Length && body.size() == length_) state_ = State::Done;
      continue;
    }
    if (state_ == State::ChunkData) {
      // Data bytes are taken up to the chunk's remaining size; the rest of the input is read as
      // the CRLF after the chunk and the next size line.
      const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), chunkLeft_));
      if (Status s = Append(bytes.substr(0, take)); !s) return s;
      bytes.remove_prefix(take);
      chunkLeft_ -= take;
      if (chunkLeft_ == 0) state_ = State::ChunkEnd;
      continue;
    }
    // A line: buffered until its LF.
    const std::size_t lf = bytes.find('\n');
    const std::string_view part = bytes.substr(0, lf);
    // The limit spans Feed calls, since a line may arrive in pieces.
    if (pending_.size() + part.size() > kMaxHeaderLine) return Status::Fail("A line of the reply is too long.");
    pending_.append(part);
    // The partial line waits in pending_ for the next Feed.
    if (lf == std::string_view::npos) return Status::Ok();
    bytes.remove_prefix(lf + 1);
    // Moved out and then cleared, so pending_ is a usable empty string again.
    const std::string line = std::move(pending_);
    pending_.clear();
    if (Status s = Line(line); !s) return s;
  }
  return Status::Ok();
}

Status HttpReplyParser::Finish() {
  if (state_ == State::Done) return Status::Ok();
  // Only a body framed by the connection close may end at the close; a short length-framed or
  // chunked body fails.
  if (state_ == State::Body && framing_ == Framing::ToClose) {
    state_ = State::Done;
    return Status::Ok();
  }
  // Closed before a single line arrived.
  if (state_ == State::StatusLine && headerLines.empty()) return Status::Fail("The server closed the connection without an answer.");
  return Status::Fail("The reply was cut off before its end.");
}

HttpProxy ProxyOf(const UpdateSettings& update) {
  HttpProxy p;
  p.use = update.useProxy;
  p.server = update.proxyServer;
  p.port = update.proxyPort;
  p.user = update.proxyUser;
  p.pass = update.proxyPass;
  return p;
}

// CRs before LFs are stripped, and a final LF adds no empty line: "a\r\nb\n" gives {"a", "b"}.
std::vector<std::string> SplitBodyLines(std::string_view body) {
  std::vector<std::string> lines;
  while (!body.empty()) {
    const std::size_t lf = body.find('\n');
    std::string_view line = body.substr(0, lf);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    if (lf == std::string_view::npos) break;
    body.remove_prefix(lf + 1);
  }
  return lines;
}

std::string BuildHttpRequest(const UrlParts& url, const HttpProxy& proxy, std::string_view extraHeader) {
  // Blanks become "+", control bytes are percent-encoded: nothing in the path can end the line.
  std::string path;
  for (char ch : url.path) {
    const auto b = static_cast<unsigned char>(ch);
    if (b == ' ') {
      path += '+';
    } else if (b < 0x20 || b == 0x7F) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", b);
      path += hex;
    } else {
      path += ch;
    }
  }
  // Port 80 is left out of the Host value.
  const std::string hostPort = url.port == 80 ? url.host : url.host + ":" + std::to_string(url.port);
  std::string r = "GET " + (proxy.use ? "http://" + hostPort + path : path) + " HTTP/1.1\r\n";
  r += "Host: " + hostPort + "\r\n";
  // Sent only when a proxy user is set; the password may be empty.
  if (proxy.use && !proxy.user.empty())
    r += "Proxy-Authorization: Basic " + EncodeBase64(proxy.user + ":" + proxy.pass) + "\r\n";
  if (!extraHeader.empty()) r += "X-Client-Info: " + std::string(extraHeader) + "\r\n";
  // The server is asked to close, so a reply without length framing ends at the close.
  r += "Connection: close\r\n\r\n";
  return r;
}

HttpGetResult HttpGet(const HttpGetRequest& request) {
  HttpGetResult out;
  bool expected = false;
  // A second call while one runs fails at once instead of waiting.
  if (!g_busy.compare_exchange_strong(expected, true)) {
    out.error = "Another request is still running.";
    return out;
  }
  // Its destructor clears g_busy on every return path.
  struct Release {
    ~Release() { g_busy = false; }
  } release;

  const UrlParts url = SplitUrl(request.url);
  if (!url.status) {
    out.error = url.status.message;
    return out;
  }
  // Line breaks in these values would start extra header lines, so they are refused.
  if (HasLineBreak(request.extraHeader) || HasLineBreak(request.proxy.user) || HasLineBreak(request.proxy.pass)) {
    out.error = "A header value holds a line break.";
    return out;
  }
  std::string host = url.host;
  int port = url.port;
  if (request.proxy.use) {
    host = request.proxy.server;
    port = request.proxy.port;
    if (host.empty() || port < 1 || port > 65535) {
      out.error = "The proxy server or its port is not set.";
      return out;
    }
  }
  // The whole request has a time limit besides the idle one, so a server that sends a byte now
  // and then cannot hold it for ever; it ends the wait the way a cancel does.
  const auto deadline = std::chrono::steady_clock::now() + request.requestTimeout;
  bool overdue = false;
  TcpOptions io = request.io;
  // The caller's cancel is asked first, then the deadline. Once overdue, the flag stays set.
  io.cancelled = [&overdue, deadline, cancelled = request.io.cancelled] {
    if (cancelled && cancelled()) return true;
    overdue = overdue || std::chrono::steady_clock::now() >= deadline;
    return overdue;
  };
  // A failure after the deadline reports the time limit instead: a limit of 30 seconds reads "30".
  auto failed = [&](const Status& s) {
    if (!overdue) return s.message;
    const auto seconds = std::chrono::duration_cast<std::chrono::duration<double>>(request.requestTimeout).count();
    char limit[32];
    std::snprintf(limit, sizeof limit, "%g", seconds);
    return std::string("The server took longer than ") + limit + " seconds to answer; the request was stopped.";
  };
  TcpConnection tcp;
  if (Status s = tcp.Connect(host, static_cast<std::uint16_t>(port), io); !s) {
    out.error = failed(s);
    return out;
  }
  if (Status s = tcp.SendAll(BuildHttpRequest(url, request.proxy, request.extraHeader)); !s) {
    out.error = failed(s);
    return out;
  }
  HttpReplyParser reply(request.bodyCap);
  Status failure;
  while (!reply.complete()) {
    TcpConnection::Received got = tcp.Receive();
    if (!got.status) {
      failure = got.status;
      break;
    }
    if (got.closed) {
      // On close, Finish decides whether the reply ended properly.
      failure = reply.Finish();
      break;
    }
    if (Status s = reply.Feed(got.bytes); !s) {
      failure = s;
      break;
    }
  }
  tcp.Close();
  out.status = reply.status;
  out.complete = reply.complete();
  out.headerLines = std::move(reply.headerLines);
  // A recorded failure ends here, still returning the status and header lines read so far.
  if (!failure) {
    out.error = failed(failure);
    return out;
  }
  // Non-200 bodies are returned for the caller along with the error.
  if (out.status != 200) {
    out.error = out.status == 404 ? "The server has no such file (404)." : "The server answered " + std::to_string(out.status) + ".";
    out.body = std::move(reply.body);
    return out;
  }
  // Without an output file, the body is returned in memory together with its lines.
  if (request.outputFile.empty()) {
    out.bodyLines = SplitBodyLines(reply.body);
    out.body = std::move(reply.body);
    return out;
  }
  std::filesystem::path target = request.outputFile;
  // An smpbz content type overrides the requested extension.
  const std::string extension = reply.smpbz ? ".smpbz" : request.contentExtension;
  if (!extension.empty()) target.replace_extension(extension);
  if (request.placeOutput) {
    std::string refusal;
    // placeOutput may move the target, or refuse by returning an empty path and setting its
    // reason.
    target = request.placeOutput(target, refusal);
    if (target.empty()) {
      out.error = refusal.empty() ? "The reply was not stored." : refusal;
      out.complete = false;
      return out;
    }
  }
  // A failed write clears complete even though the reply itself was whole.
  if (Status s = WriteFileAtomic(target, reply.body); !s) {
    out.error = s.message;
    out.complete = false;
    return out;
  }
  out.writtenFile = target;
  return out;
}

}  // namespace korvan
