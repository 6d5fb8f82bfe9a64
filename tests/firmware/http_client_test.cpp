#include "firmware/http_client.h"

#include <gtest/gtest.h>

#include <string>

namespace korvan {
namespace {

TEST(SplitUrl, HostPortPathAndRefusals) {
  struct Case {
    const char* url;
    const char* host;
    int port;
    const char* path;
  };
  const Case good[] = {
      {"http://files.example:8080/list?a=b", "files.example", 8080, "/list?a=b"},
      {"HTTP://files.example", "files.example", 80, "/"},
      {"files.example/a b", "files.example", 80, "/a b"},
      {"http://me:secret@files.example:81/x@y", "files.example", 81, "/x@y"},  // only before the first "/"
      {"127.0.0.1:65535/", "127.0.0.1", 65535, "/"},
  };
  for (const Case& c : good) {
    SCOPED_TRACE(c.url);
    const UrlParts u = SplitUrl(c.url);
    ASSERT_TRUE(u.status.ok) << u.status.message;
    EXPECT_EQ(u.host, c.host);
    EXPECT_EQ(u.port, c.port);
    EXPECT_EQ(u.path, c.path);
  }
  for (const char* bad : {"https://files.example/", "http://h:0/", "http://h:70000/", "http://h:8a/", "http://h:/",
                          "http://:80/", "http:///x", "http://h/a\r\nX: y"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(SplitUrl(bad).status.ok);
  }
}

TEST(HttpText, QueryValuesWordsAndBlanks) {
  EXPECT_EQ(EncodeQueryValue("a b/c_!9Z"), "a+b%2Fc_!9Z");
  EXPECT_EQ(EncodeQueryValue("\"#&=?@:~[`\x80"), "%22%23%26%3D%3F%40%3A~[`\x80");
  EXPECT_EQ(CountWords(";;a;;b;c;", ';'), 3);
  EXPECT_EQ(CountWords("", ';'), 0);
  EXPECT_EQ(ExtractWord(";;a;;b;c;", ';', 2), "b");
  EXPECT_EQ(ExtractWord("a;b", ';', 3), "");
  EXPECT_EQ(TrimSpaces("  Big  Font ", true), "big font");
  EXPECT_EQ(TrimSpaces("  Big  Font ", false), "Big  Font");
  EXPECT_EQ(TrimSpaces(" ", false), " ");
  EXPECT_EQ(TrimSpaces("   ", false), "");
  EXPECT_EQ(UpperCaseAscii("ab\xE0z"), "AB\xE0Z");
  EXPECT_EQ(LowerCaseChar('Q'), 'q');
}

// Feeds the reply whole and byte by byte; both must give the same outcome.
struct Parsed {
  bool fed = true;
  bool finished = true;
  bool complete = false;
  int status = 0;
  std::string body;
  bool smpbz = false;
};
Parsed ParseReply(const std::string& reply, bool close, bool bytewise, std::size_t cap = 1 << 20) {
  HttpReplyParser p(cap);
  Parsed out;
  if (bytewise) {
    for (char c : reply)
      if (!p.Feed(std::string_view(&c, 1))) {
        out.fed = false;
        break;
      }
  } else {
    out.fed = p.Feed(reply).ok;
  }
  if (out.fed && close && !p.complete()) out.finished = p.Finish().ok;
  out.complete = p.complete();
  out.status = p.status;
  out.body = p.body;
  out.smpbz = p.smpbz;
  return out;
}

TEST(HttpReplyParser, FramingsAndDamage) {
  struct Case {
    const char* name;
    std::string reply;
    bool close;  // the peer closes after these bytes
    bool ok;     // complete and nothing refused
    const char* body;
  };
  const Case cases[] = {
      {"length", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789", false, true, "0123456789"},
      {"length, header name in any case", "HTTP/1.1 200 OK\r\ncontent-LENGTH:  3 \r\n\r\nabcEXTRA", false, true, "abc"},
      {"length 0 completes at the headers", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", false, true, ""},
      {"chunked with an extension and trailers",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;name=x\r\nhello\r\n3\r\n, w\r\n0\r\nX-T: 1\r\n\r\n", false, true,
       "hello, w"},
      {"chunked wins over a length", "HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n",
       false, true, "ab"},
      {"read to the close, 1.1", "HTTP/1.1 200 OK\r\n\r\nall of it", true, true, "all of it"},
      {"read to the close, 1.0", "HTTP/1.0 200 OK\nServer: x\n\nbare LF", true, true, "bare LF"},
      {"interim reply first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", false, true, "ok"},
      {"truncated length", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n01234", true, false, "01234"},
      {"truncated chunks", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel", true, false, "hel"},
      {"bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false, false, ""},
      {"missing chunk end", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\naXY\r\n", false, false, "a"},
      {"not HTTP", "SSH-2.0-x\r\n", true, false, ""},
      {"closed at once", "", true, false, ""},
  };
  for (const Case& c : cases) {
    for (const bool bytewise : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (bytewise ? " (bytewise)" : ""));
      const Parsed p = ParseReply(c.reply, c.close, bytewise);
      EXPECT_EQ(p.fed && p.finished && p.complete, c.ok);
      EXPECT_EQ(p.body, c.body);
    }
  }
  const Parsed notFound = ParseReply("HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnope", false, false);
  EXPECT_EQ(notFound.status, 404);
  EXPECT_TRUE(notFound.complete);
  EXPECT_TRUE(ParseReply("HTTP/1.1 200 OK\r\nContent-Type: application/x-SMPBZ\r\nContent-Length: 0\r\n\r\n", false, false).smpbz);
}

TEST(HttpReplyParser, BodiesOverTheCapAreRefused) {
  EXPECT_FALSE(ParseReply("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n", false, false, 50).fed);
  EXPECT_FALSE(ParseReply("HTTP/1.1 200 OK\r\n\r\n" + std::string(60, 'x'), true, false, 50).fed);
  EXPECT_FALSE(ParseReply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n40\r\n", false, false, 50).fed);
  EXPECT_FALSE(ParseReply("HTTP/1.1 200 OK\r\nX: " + std::string(20000, 'y'), false, false).fed);
}

// What a refused reply says: a length too large is not "not a number", endless trailers end.
TEST(HttpReplyParser, RefusalsSayWhy) {
  struct Case {
    const char* name;
    std::string reply;
    const char* says;
  };
  std::string trailers = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\na\r\n0\r\n";
  for (int i = 0; i < 300; ++i) trailers += "X-T" + std::to_string(i) + ": 1\r\n";
  const Case cases[] = {
      {"huge length", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999\r\n\r\n", "announces 99999999999999 bytes"},
      {"length past 64 bits", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999999\r\n\r\n", "larger than"},
      {"length with a sign", "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n", "not a number"},
      {"length with letters", "HTTP/1.1 200 OK\r\nContent-Length: 12ab\r\n\r\n", "not a number"},
      {"trailers without end", trailers, "too many trailer lines"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpReplyParser p(1 << 20);
    const Status s = p.Feed(c.reply);
    ASSERT_FALSE(s.ok);
    EXPECT_NE(s.message.find(c.says), std::string::npos) << s.message;
    EXPECT_FALSE(p.complete());
  }
  // A few trailers are fine.
  EXPECT_TRUE(ParseReply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\nA: 1\r\nB: 2\r\n\r\n", false, false).complete);
}

TEST(BuildHttpRequest, DirectAndThroughAProxy) {
  const UrlParts u = SplitUrl("http://user:pw@files.example:8080/get list?id=1\x01");
  ASSERT_TRUE(u.status.ok);
  EXPECT_EQ(BuildHttpRequest(u, {}, ""),
            "GET /get+list?id=1%01 HTTP/1.1\r\nHost: files.example:8080\r\nConnection: close\r\n\r\n");
  HttpProxy proxy{true, "127.0.0.1", 3128, "Aladdin", "open sesame"};
  EXPECT_EQ(BuildHttpRequest(u, proxy, "v=5.4;d=21.04.2006"),
            "GET http://files.example:8080/get+list?id=1%01 HTTP/1.1\r\nHost: files.example:8080\r\n"
            "Proxy-Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\nX-Client-Info: v=5.4;d=21.04.2006\r\n"
            "Connection: close\r\n\r\n");
}

TEST(HttpGet, RefusesBadAddressesAndHeaderValuesWithoutConnecting) {
  HttpGetRequest r;
  r.url = "https://files.example/";
  EXPECT_FALSE(HttpGet(r).error.empty());
  r.url = "http://127.0.0.1:1/";
  r.extraHeader = "a\r\nInjected: 1";
  const HttpGetResult got = HttpGet(r);
  EXPECT_EQ(got.error, "A header value holds a line break.");
  r.extraHeader.clear();
  r.proxy = {true, "", 0, "", ""};
  EXPECT_EQ(HttpGet(r).error, "The proxy server or its port is not set.");
}

}  // namespace
}  // namespace korvan
