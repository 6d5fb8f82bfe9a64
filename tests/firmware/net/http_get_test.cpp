// HttpGet against scripted peers on 127.0.0.1 and through tinyproxy with Basic credentials.
#include <gtest/gtest.h>

#include <chrono>
#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "firmware/http_client.h"
#include "support/fixtures.h"
#include "support/loopback_http.h"

namespace korvan {
namespace {

using testing::HttpReply;
using testing::LoopbackHttp;
using namespace std::chrono_literals;

HttpGetRequest Request(const std::string& url) {
  HttpGetRequest r;
  r.url = url;
  r.io.connectTimeout = 2000ms;
  r.io.idleTimeout = 2000ms;
  return r;
}

TEST(HttpGetNet, ACompleteReplyReachesTheFileByItsExtension) {
  LoopbackHttp server([](int fd, const std::string&) {
    LoopbackHttp::Send(fd, HttpReply(200, "<patch id=\"1\">\r\nline 2\r\n"));
  });
  testing::TempDir dir;
  testing::WriteFile(dir / "temp.upd", "old");
  HttpGetRequest r = Request(server.url("/list?cmd=patcheslist&firmware=E700 XA"));
  r.outputFile = dir / "temp.tmp";
  r.contentExtension = ".upd";
  const HttpGetResult got = HttpGet(r);
  ASSERT_TRUE(got.ok()) << got.error;
  EXPECT_EQ(got.writtenFile, dir / "temp.upd");
  EXPECT_EQ(testing::ReadFile(dir / "temp.upd"), "<patch id=\"1\">\r\nline 2\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "temp.tmp"));
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].rfind("GET /list?cmd=patcheslist&firmware=E700+XA HTTP/1.1\r\n", 0), 0u)
      << server.requests()[0];
}

// The caller places the file once the reply's extension is known: it is asked with the name as
// the reply made it, and a refusal writes nothing and says why.
TEST(HttpGetNet, TheCallerPlacesTheFileByTheNameTheReplyGives) {
  LoopbackHttp server([](int fd, const std::string&) {
    LoopbackHttp::Send(fd, HttpReply(200, "BZh9", "Content-Type: application/x-smpbz\r\n"));
  });
  testing::TempDir dir;
  for (const bool refuse : {false, true}) {
    SCOPED_TRACE(refuse);
    HttpGetRequest r = Request(server.url("/p"));
    r.outputFile = dir / "Pack_v1.smp";
    r.contentExtension = ".smp";
    std::vector<std::filesystem::path> asked;
    r.placeOutput = [&](const std::filesystem::path& named, std::string& refusal) {
      asked.push_back(named);
      if (refuse) refusal = "no name is free";
      return refuse ? std::filesystem::path() : dir / "Pack_v1_2.smpbz";
    };
    const HttpGetResult got = HttpGet(r);
    EXPECT_EQ(asked, std::vector<std::filesystem::path>{dir / "Pack_v1.smpbz"});
    EXPECT_EQ(got.ok(), !refuse) << got.error;
    EXPECT_EQ(got.error, refuse ? "no name is free" : "");
    EXPECT_EQ(got.writtenFile, refuse ? std::filesystem::path() : dir / "Pack_v1_2.smpbz");
    EXPECT_FALSE(std::filesystem::exists(dir / "Pack_v1.smpbz"));
  }
  EXPECT_EQ(testing::ReadFile(dir / "Pack_v1_2.smpbz"), "BZh9");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// A server that sends a byte now and then, never idle long enough for the idle time-out: the
// request's own limit ends it, says so, and writes nothing.
TEST(HttpGetNet, ATricklingServerIsStoppedByTheRequestLimit) {
  LoopbackHttp server([](int fd, const std::string&) {
    const std::string reply = HttpReply(200, std::string(5000, 'x'));
    for (std::size_t i = 0; i < reply.size(); ++i) {
      // Ends once the client has gone.
      if (::send(fd, reply.data() + i, 1, MSG_NOSIGNAL) != 1) return;
      std::this_thread::sleep_for(20ms);
    }
  });
  testing::TempDir dir;
  HttpGetRequest r = Request(server.url("/slow.smp"));
  r.requestTimeout = 600ms;
  r.outputFile = dir / "slow.tmp";
  r.contentExtension = ".smp";
  const HttpGetResult got = HttpGet(r);
  EXPECT_FALSE(got.ok());
  EXPECT_FALSE(got.complete);
  EXPECT_EQ(got.status, 200);
  EXPECT_NE(got.error.find("longer than 0.6 seconds"), std::string::npos) << got.error;
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  // A cancel of the caller's still reads as a cancel.
  HttpGetRequest c = Request(server.url("/slow.smp"));
  c.io.cancelled = [] { return true; };
  const HttpGetResult cancelled = HttpGet(c);
  EXPECT_EQ(cancelled.error.find("longer than"), std::string::npos) << cancelled.error;
  EXPECT_FALSE(cancelled.error.empty());
}

TEST(HttpGetNet, ChunkedAndReadToTheCloseGiveLines) {
  LoopbackHttp server([](int fd, const std::string& request) {
    if (request.find("/chunked") != std::string::npos) {
      LoopbackHttp::Send(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4;x=y\r\na\r\nb\r\n");
      std::this_thread::sleep_for(20ms);
      LoopbackHttp::Send(fd, "3\r\n\r\nc\r\n0\r\nTrailer: z\r\n\r\n");
    } else {
      LoopbackHttp::Send(fd, "HTTP/1.0 200 OK\r\n\r\na\nb\r\nc");
    }
  });
  for (const char* path : {"/chunked", "/close"}) {
    SCOPED_TRACE(path);
    const HttpGetResult got = HttpGet(Request(server.url(path)));
    ASSERT_TRUE(got.ok()) << got.error;
    EXPECT_EQ(got.bodyLines, (std::vector<std::string>{"a", "b", "c"}));
  }
}

TEST(HttpGetNet, FailuresNeverReachTheFile) {
  LoopbackHttp server([](int fd, const std::string& request) {
    if (request.find("/missing") != std::string::npos) LoopbackHttp::Send(fd, HttpReply(404, "no such pack"));
    else if (request.find("/cut") != std::string::npos) LoopbackHttp::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly this");
    else if (request.find("/huge") != std::string::npos) LoopbackHttp::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 99999999\r\n\r\n");
    else LoopbackHttp::Send(fd, "HTTP/1.1 200 OK\r\n\r\n" + std::string(5000, 'x'));  // over the cap, read to the close
  });
  testing::TempDir dir;
  for (const char* path : {"/missing", "/cut", "/huge", "/big"}) {
    SCOPED_TRACE(path);
    testing::WriteFile(dir / "pack.smp", "the pack as it was");
    HttpGetRequest r = Request(server.url(path));
    r.outputFile = dir / "pack.smp";
    r.contentExtension = ".smp";
    r.bodyCap = 4096;
    const HttpGetResult got = HttpGet(r);
    EXPECT_FALSE(got.ok());
    EXPECT_FALSE(got.error.empty());
    EXPECT_TRUE(got.writtenFile.empty());
    EXPECT_EQ(testing::ReadFile(dir / "pack.smp"), "the pack as it was");
  }
}

TEST(HttpGetNet, ASilentServerTimesOutAndACancelEndsTheWait) {
  LoopbackHttp server([&](int, const std::string&) {
    const auto until = std::chrono::steady_clock::now() + 3s;
    while (std::chrono::steady_clock::now() < until && !server.stopping()) std::this_thread::sleep_for(10ms);
  });
  HttpGetRequest r = Request(server.url("/slow"));
  int pumps = 0;
  r.io.idleTimeout = 200ms;
  r.io.pump = [&] { ++pumps; };
  HttpGetResult got = HttpGet(r);
  EXPECT_FALSE(got.ok());
  EXPECT_NE(got.error.find("in time"), std::string::npos) << got.error;
  EXPECT_GT(pumps, 3);  // the window kept running while it waited

  r.io.idleTimeout = 5000ms;
  r.io.cancelled = [&] { return pumps > 30; };
  got = HttpGet(r);
  EXPECT_NE(got.error.find("cancelled"), std::string::npos) << got.error;
}

TEST(HttpGetNet, ASecondRequestWhileOneRunsIsRefused) {
  std::atomic<bool> release{false};
  LoopbackHttp server([&](int fd, const std::string&) {
    while (!release && !server.stopping()) std::this_thread::sleep_for(5ms);
    LoopbackHttp::Send(fd, HttpReply(200, "first"));
  });
  HttpGetResult first;
  std::thread t([&] { first = HttpGet(Request(server.url("/first"))); });
  while (server.requests().empty()) std::this_thread::sleep_for(5ms);
  const HttpGetResult second = HttpGet(Request(server.url("/second")));
  EXPECT_EQ(second.error, "Another request is still running.");
  release = true;
  t.join();
  EXPECT_TRUE(first.ok()) << first.error;
  EXPECT_EQ(first.body, "first");
}

TEST(HttpGetNet, NoServerAtThePortIsAnError) {
  int port = 0;
  { LoopbackHttp gone([](int, const std::string&) {}); port = gone.port(); }
  const HttpGetResult got = HttpGet(Request("http://127.0.0.1:" + std::to_string(port) + "/"));
  EXPECT_FALSE(got.ok());
  EXPECT_EQ(got.status, 0);
  EXPECT_FALSE(got.error.empty());
}

// tinyproxy on a free loopback port with Basic credentials, in front of the scripted server.
class Tinyproxy {
 public:
  explicit Tinyproxy(const std::filesystem::path& dir) {
    { LoopbackHttp probe([](int, const std::string&) {}); port_ = probe.port(); }
    const auto conf = dir / "tinyproxy.conf";
    std::ofstream(conf) << "Port " << port_ << "\nListen 127.0.0.1\nTimeout 10\nMaxClients 4\n"
                        << "BasicAuth Aladdin sesame\nAllow 127.0.0.1\nLogLevel Critical\n";
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execlp("tinyproxy", "tinyproxy", "-d", "-c", conf.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Ready when it accepts connections.
    for (int i = 0; i < 200 && !ready_; ++i) {
      TcpConnection c;
      TcpOptions o;
      o.connectTimeout = 50ms;
      ready_ = c.Connect("127.0.0.1", static_cast<std::uint16_t>(port_), o).ok;
      if (!ready_) std::this_thread::sleep_for(20ms);
    }
  }
  ~Tinyproxy() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool ready() const { return ready_; }
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  bool ready_ = false;
};

TEST(HttpGetNet, ThroughTinyproxyWithBasicCredentials) {
  if (std::system("command -v tinyproxy >/dev/null 2>&1") != 0) GTEST_SKIP() << "tinyproxy is not installed";
  LoopbackHttp server([](int fd, const std::string& request) {
    LoopbackHttp::Send(fd, HttpReply(200, request.find("GET /via?x=1 ") == 0 ? "relayed" : "wrong path"));
  });
  testing::TempDir dir;
  Tinyproxy proxy(dir.path());
  ASSERT_TRUE(proxy.ready());
  HttpGetRequest r = Request(server.url("/via?x=1"));
  r.proxy = {true, "127.0.0.1", proxy.port(), "Aladdin", "sesame"};
  HttpGetResult got = HttpGet(r);
  ASSERT_TRUE(got.ok()) << got.error << " " << got.status;
  EXPECT_EQ(got.body, "relayed");
  r.proxy.pass = "wrong";
  got = HttpGet(r);
  EXPECT_TRUE(got.status == 407 || got.status == 401) << got.status;  // tinyproxy answers 401
  EXPECT_FALSE(got.ok());
}

TEST(HttpGetNet, TheProxySeesTheAbsoluteAddressAndTheCredentials) {
  LoopbackHttp proxy([](int fd, const std::string&) { LoopbackHttp::Send(fd, HttpReply(200, "ok")); });
  HttpGetRequest r = Request("http://user:pw@files.example:8080/p");
  r.proxy = {true, "127.0.0.1", proxy.port(), "Aladdin", "open sesame"};
  ASSERT_TRUE(HttpGet(r).ok());
  const std::string seen = proxy.requests().at(0);
  EXPECT_EQ(seen.rfind("GET http://files.example:8080/p HTTP/1.1\r\n", 0), 0u) << seen;
  EXPECT_NE(seen.find("Proxy-Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n"), std::string::npos);
  EXPECT_EQ(seen.find("user:pw"), std::string::npos);
}

}  // namespace
}  // namespace korvan
