// The HTTP client's reply parser and address splitter. Header: +0 the body cap (16 << (b % 12)),
// +1 the split lengths (SplitLengths), then the bytes. The bytes, as a reply, must parse alike
// whether fed whole or in the chosen pieces (a failed reply up to its body, which is thrown
// away), and never give a body over the cap.
// The bytes as a body, framed by Content-Length or in chunks of the split lengths, must come
// back whole. The bytes as an address: a server, port and path read from it must read the same
// when written back as "http://server:port/path".
#include <string>
#include <vector>

#include "firmware/http_client.h"
#include "fuzz_support.h"

using namespace korvan;
using namespace korvan::fuzz;

namespace {

struct Parsed {
  bool ok = true;
  std::string error;
  bool finishOk = false;
  std::string finishError;
  bool complete = false;
  int status = 0;
  std::string version;
  std::vector<std::string> headerLines;
  std::string body;
  bool smpbz = false;
};

template <typename NextLength>
Parsed Parse(std::string_view reply, std::size_t cap, NextLength next) {
  HttpReplyParser parser(cap);
  Parsed p;
  for (std::size_t at = 0; at < reply.size() && p.ok;) {
    const std::size_t n = std::min(next(), reply.size() - at);
    const std::string piece(reply.substr(at, n));
    const Status s = parser.Feed(piece);
    p.ok = s.ok;
    if (!s.ok) p.error = s.message;
    at += n;
    FUZZ_CHECK(parser.body.size() <= cap);
  }
  if (p.ok) {
    const Status f = parser.Finish();
    p.finishOk = f.ok;
    p.finishError = f.message;
  }
  p.complete = parser.complete();
  p.status = parser.status;
  p.version = parser.version;
  p.headerLines = parser.headerLines;
  p.body = parser.body;
  p.smpbz = parser.smpbz;
  return p;
}

// A failed reply's body is thrown away, so how much of it was kept does not matter.
bool Same(const Parsed& a, const Parsed& b) {
  return a.ok == b.ok && a.error == b.error && a.finishOk == b.finishOk && a.finishError == b.finishError &&
         a.complete == b.complete && a.status == b.status && a.version == b.version &&
         a.headerLines == b.headerLines && (!a.ok || a.body == b.body) && a.smpbz == b.smpbz;
}

void CheckUrl(std::string_view url) {
  const UrlParts parts = SplitUrl(url);
  if (!parts.status.ok) return;
  FUZZ_CHECK(!parts.host.empty() && parts.port != 0 && !parts.path.empty() && parts.path[0] == '/');
  for (char c : parts.host) FUZZ_CHECK(c != '/' && c != ':' && c != '@' && c != '\r' && c != '\n');
  for (char c : parts.path) FUZZ_CHECK(c != '\r' && c != '\n');
  const UrlParts again = SplitUrl("http://" + parts.host + ":" + std::to_string(parts.port) + parts.path);
  FUZZ_CHECK(again.status.ok && again.host == parts.host && again.port == parts.port && again.path == parts.path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  const std::size_t cap = std::size_t{16} << (in.U8() % 12);
  const std::vector<std::size_t> splits = SplitLengths(in, 5);
  const std::vector<std::uint8_t> rest = Copy(in.Rest());
  const std::string_view bytes = AsText(rest);

  const Parsed whole = Parse(bytes, cap, [&] { return bytes.size(); });
  std::size_t k = 0;
  const Parsed split = Parse(bytes, cap, [&] { return splits[k++ % splits.size()]; });
  FUZZ_CHECK(Same(whole, split));
  if (whole.complete) FUZZ_CHECK(whole.ok && whole.finishOk);

  // The bytes as the body of a well-formed reply, in both framings.
  if (bytes.size() <= cap) {
    const std::string body(bytes);
    const std::string sized = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                              "\r\nContent-Type: application/x-smpbz\r\n\r\n" + body;
    const Parsed a = Parse(sized, cap, [&] { return splits[k++ % splits.size()]; });
    FUZZ_CHECK(a.ok && a.finishOk && a.complete && a.status == 200 && a.body == body && a.smpbz);
    std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    static constexpr char kHex[] = "0123456789abcdef";
    for (std::size_t at = 0, i = 0; at < body.size(); ++i) {
      const std::size_t len = std::min(splits[i % splits.size()], body.size() - at);
      std::string hex;
      for (std::size_t v = len; v != 0; v >>= 4) hex.insert(hex.begin(), kHex[v & 15]);
      chunked += hex + (i % 2 ? ";ext=1\r\n" : "\r\n") + body.substr(at, len) + "\r\n";
      at += len;
    }
    chunked += "0\r\nX-Trailer: 1\r\n\r\n";
    const Parsed b = Parse(chunked, cap, [&] { return splits[k++ % splits.size()]; });
    FUZZ_CHECK(b.ok && b.finishOk && b.complete && b.status == 200 && b.body == body && !b.smpbz);
  }

  const std::string_view url = bytes.substr(0, bytes.find('\0'));
  CheckUrl(url);
  return 0;
}
