// One HTTP/1.1 GET at a time, for the patch server and the program-update check: plain HTTP only,
// optionally through a proxy with Basic credentials. The caller's thread waits while a pump keeps
// the window responsive; connect and idle time-outs, a limit on the whole request and a cancel
// end the wait. Only a complete 200 reply reaches an output file, written whole and renamed into
// place.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings.h"
#include "platform/status.h"
#include "platform/tcp_connection.h"

namespace korvan {

struct UrlParts {
  std::string host;
  std::string path = "/";
  std::uint16_t port = 80;
  Status status;  // a refused address: https, a bad port, no host, CR or LF in it
};
// "http://" (any case) is dropped; only an "@" before the first "/" ends user information.
UrlParts SplitUrl(std::string_view url);

// Bytes 34..47 and 58..64 as "%XX", a blank as "+", every other byte kept.
std::string EncodeQueryValue(std::string_view text);

// Fields separated by runs of `delimiter` (leading and trailing ones ignored).
int CountWords(std::string_view text, char delimiter);
std::string ExtractWord(std::string_view text, char delimiter, int n);  // n from 1; "" past the end
// Blanks cut at both ends (a one-character text stays as it is); with `collapse` and more than
// three characters, double blanks become one and the text is lower-cased.
std::string TrimSpaces(std::string_view text, bool collapse);
std::string UpperCaseAscii(std::string_view text);
std::string LowerCaseAscii(std::string_view text);
char LowerCaseChar(char c);

// Reads a reply as it arrives: the status line, headers (names in any case), then a body framed by
// Content-Length, by chunks, or by the close of the connection.
class HttpReplyParser {
 public:
  explicit HttpReplyParser(std::size_t bodyCap) : cap_(bodyCap) {}
  // An error ends the reply (a bad chunk, a body over the cap, a header line too long).
  Status Feed(std::string_view bytes);
  // The peer closed: a body read to the close is complete; anything shorter than announced is not.
  Status Finish();
  bool complete() const { return state_ == State::Done; }

  int status = 0;
  std::string version;                   // "1.0" or "1.1"
  std::vector<std::string> headerLines;  // status line first, the empty line last
  std::string body;
  bool smpbz = false;  // the Content-Type names "smpbz"

 private:
  enum class State { StatusLine, Headers, Body, ChunkSize, ChunkData, ChunkEnd, Trailers, Done };
  enum class Framing { Length, Chunked, ToClose };
  Status Line(std::string_view line);
  Status Append(std::string_view bytes);
  Status HeadersDone();

  std::size_t cap_;
  State state_ = State::StatusLine;
  Framing framing_ = Framing::ToClose;
  std::string pending_;  // a header, chunk-size or trailer line not yet ended by LF
  std::uint64_t length_ = 0;
  std::string lengthText_;  // the Content-Length as sent
  std::size_t trailerLines_ = 0;
  std::uint64_t chunkLeft_ = 0;
};

struct HttpProxy {
  bool use = false;
  std::string server;
  int port = 0;
  std::string user;
  std::string pass;
};
HttpProxy ProxyOf(const UpdateSettings& update);

struct HttpGetRequest {
  std::string url;
  std::string extraHeader;              // the X-Client-Info value; empty: no such line
  std::filesystem::path outputFile;     // empty: the body is returned in lines
  std::string contentExtension;         // the output file's extension (".upd", ".smp")
  // Once the reply is whole and the output file has its extension (the reply may have changed
  // it): the file to write instead, or an empty path to write none (the request then fails with
  // `refusal`). Unset: the output file as named.
  std::function<std::filesystem::path(const std::filesystem::path& named, std::string& refusal)> placeOutput;
  HttpProxy proxy;
  TcpOptions io;
  // The most the whole request may take, connect to the last byte, however steadily bytes come.
  std::chrono::milliseconds requestTimeout{300000};
  std::size_t bodyCap = 64u << 20;
};

struct HttpGetResult {
  int status = 0;
  bool complete = false;
  std::string error;                     // why the request failed (UTF-8); empty on a full reply
  std::vector<std::string> headerLines;
  std::string body;
  std::vector<std::string> bodyLines;    // without an output file
  std::filesystem::path writtenFile;     // the file a complete 200 reply went to
  bool ok() const { return complete && status == 200 && error.empty(); }
};

// The request line, headers and empty line as sent (for the proxy: the absolute URL).
std::string BuildHttpRequest(const UrlParts& url, const HttpProxy& proxy, std::string_view extraHeader);

// Runs the request; a second one while one runs is refused.
HttpGetResult HttpGet(const HttpGetRequest& request);

// Text lines of a body split at LF, one CR before it dropped.
std::vector<std::string> SplitBodyLines(std::string_view body);

}  // namespace korvan
