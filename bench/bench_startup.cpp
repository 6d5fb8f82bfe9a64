// Start-up to the first mapped window: Korvan on the demo folder, with demo.bin on its command
// line as `make run` starts it, against a bare Qt 6 window program (bare_qt_window) doing nothing
// else. Both are whole processes on a private Xvfb server, started alike with the same
// environment and arguments, in paired rounds. The clock runs from the process start to the
// server's first MapNotify of a top-level window, seen by an X client of this benchmark that
// watches the root window's children; the program is then killed. Korvan is timed with the sound
// library in the program folder and without it. Goal: at most 1.5 of the bare window. For reading,
// the same clock times a main window with only a menu bar of two menus (menu_bar_window) against
// the bare one, and Korvan against it: any text costs a window what the bare one never pays (the
// font configuration read, a font loaded, the titles shaped, the accessibility bridge asked for),
// which is the better part of what the goal leaves Korvan.
//
// Both run on a session bus, as in a desktop session: this process's own when it has one, else a
// private dbus-daemon for the run. Without any, Korvan's first widget text has Qt's accessibility
// bridge try to start a bus (a few milliseconds; the bare window shows no text and never asks),
// which no desktop user pays: that figure is printed too, for reading only, under "without a
// session bus".
//
// Usage: bench_startup [--rounds N] [--korvan PATH]; --korvan times another build of Korvan (an
// earlier one, say) in the same way. Without Xvfb (or without the programs built) it says so and
// ends with 0.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench_process.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const fs::path kBinary = KORVAN_BINARY_DIR;
constexpr double kGoal = 1.5;
// A program that has not mapped a window by then is taken as failed.
constexpr int kMapLimitMs = 60000;

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// The program found in PATH, empty when there is none.
std::string InPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string all = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t from = 0;
  while (from <= all.size()) {
    const std::size_t to = std::min(all.find(':', from), all.size());
    const fs::path candidate = fs::path(all.substr(from, to - from)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    from = to + 1;
  }
  return {};
}

void KillAndReap(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// A helper program that announces itself with one line on a pipe (Xvfb its display number, the
// bus daemon its address): `argsFor` gives its arguments for the pipe's write end. The line
// without its newline, or empty when none came in `seconds`; *pid is the program's (or -1).
std::string StartAnnouncing(const std::function<std::vector<std::string>(int fd)>& argsFor, int seconds, pid_t* pid) {
  *pid = -1;
  int fds[2];
  if (::pipe(fds) != 0) return {};
  *pid = bench::Spawn(argsFor(fds[1]));
  ::close(fds[1]);
  std::string line;
  pollfd p{fds[0], POLLIN, 0};
  const auto limit = Clock::now() + std::chrono::seconds(seconds);
  while (*pid > 0 && Clock::now() < limit && line.find('\n') == std::string::npos) {
    if (::poll(&p, 1, 200) <= 0) continue;
    char buf[256];
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    line.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  const std::size_t end = line.find('\n');
  return end == std::string::npos ? std::string() : line.substr(0, end);
}

// A private X server for this run: Xvfb picks a free display number and writes it to the pipe.
class XServer {
 public:
  ~XServer() {
    if (connection_ != nullptr) xcb_disconnect(connection_);
    KillAndReap(pid_);
  }

  bool Start(const std::string& xvfb) {
    const std::string number = StartAnnouncing(
        [&](int fd) {
          return std::vector<std::string>{xvfb, "-displayfd", std::to_string(fd), "-screen", "0", "1280x1024x24",
                                          "-nolisten", "tcp"};
        },
        30, &pid_);
    if (number.empty()) return false;
    display_ = ":" + number;
    // Named before every client can reach it: retry the connection for a while.
    for (int i = 0; i < 100; ++i) {
      connection_ = xcb_connect(display_.c_str(), nullptr);
      if (xcb_connection_has_error(connection_) == 0) break;
      xcb_disconnect(connection_);
      connection_ = nullptr;
      ::usleep(100000);
    }
    if (connection_ == nullptr) return false;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_void_cookie_t cookie = xcb_change_window_attributes_checked(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
      std::free(error);
      return false;
    }
    return true;
  }

  const std::string& Display() const { return display_; }

  // Seconds from the start of `args` to the first map of a top-level window (a child of the root
  // that is not override-redirect); negative when the program ended or mapped nothing in time.
  double FirstMapSeconds(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    // Whatever the previous program left (its unmaps and destroys) is not this run's.
    Sync();
    while (xcb_generic_event_t* e = xcb_poll_for_event(connection_)) std::free(e);
    const auto t0 = Clock::now();
    const pid_t pid = bench::Spawn(args, "/dev/null", &env);
    if (pid < 0) return -1;
    double seconds = -1;
    pollfd p{xcb_get_file_descriptor(connection_), POLLIN, 0};
    const auto limit = t0 + std::chrono::milliseconds(kMapLimitMs);
    while (seconds < 0 && Clock::now() < limit && xcb_connection_has_error(connection_) == 0) {
      while (xcb_generic_event_t* e = xcb_poll_for_event(connection_)) {
        if (seconds < 0 && (e->response_type & 0x7F) == XCB_MAP_NOTIFY) {
          const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(e);
          if (map->event == root_ && map->override_redirect == 0)
            seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        }
        std::free(e);
      }
      if (seconds >= 0) break;
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) return -1;  // ended without a window
      ::poll(&p, 1, 50);
    }
    KillAndReap(pid);
    return seconds;
  }

 private:
  // A round trip: every event the server sent before it has arrived.
  void Sync() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

  pid_t pid_ = -1;
  std::string display_;
  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = 0;
};

// A session bus for the run: the one this process was given, else a private dbus-daemon that goes
// with this object; an empty address when there is neither.
class SessionBus {
 public:
  SessionBus() {
    if (const char* given = std::getenv("DBUS_SESSION_BUS_ADDRESS"); given != nullptr && *given != '\0') {
      address_ = given;
      return;
    }
    const std::string daemon = InPath("dbus-daemon");
    if (daemon.empty()) return;
    address_ = StartAnnouncing(
        [&](int fd) {
          return std::vector<std::string>{daemon, "--session", "--nofork", "--print-address=" + std::to_string(fd)};
        },
        10, &pid_);
  }
  ~SessionBus() { KillAndReap(pid_); }
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  const std::string& Address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

// This process's environment with the display, the program folder, the temp folder and the
// session bus (none when `bus` is empty) replaced, and nothing that would send Qt elsewhere than
// the X server.
std::vector<std::string> ChildEnvironment(const std::string& display, const fs::path& home, const fs::path& tmp,
                                          const std::string& bus) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "QT_QPA_PLATFORM" || name == "KORVAN_HOME" ||
        name == "TMPDIR" || name == "DBUS_SESSION_BUS_ADDRESS")
      continue;
    env.push_back(entry);
  }
  env.push_back("DISPLAY=" + display);
  env.push_back("KORVAN_HOME=" + home.string());
  // A killed program leaves its per-process temp folder; it goes with the scratch folder.
  env.push_back("TMPDIR=" + tmp.string());
  if (!bus.empty()) env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus);
  return env;
}

bool MakeDemo(const fs::path& folder) {
  return bench::Run({(kBinary / "tools" / "make-demo").string(), folder.string()});
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 15;
  fs::path korvan = kBinary / "src" / "app" / "korvan" / "Korvan";
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
    if (std::string(argv[i]) == "--korvan") korvan = argv[i + 1];
  }

  const std::string xvfb = InPath("Xvfb");
  const fs::path bare = kBinary / "bench" / "bare_qt_window";
  const fs::path menuBar = kBinary / "bench" / "menu_bar_window";
  const fs::path soundLibrary = kBinary / "src" / "app" / "korvan" / "ma3smwemu_gsm.so";
  if (xvfb.empty()) {
    std::printf("SKIP bench_startup: Xvfb is not installed (scripts/install-deps.sh installs it)\n");
    return 0;
  }
  for (const fs::path& p : {korvan, bare, kBinary / "tools" / "make-demo"}) {
    if (::access(p.c_str(), X_OK) != 0) {
      std::printf("SKIP bench_startup: %s is not built\n", p.c_str());
      return 0;
    }
  }

  const fs::path scratch = bench::ScratchFolder("startup");
  const fs::path withSound = scratch / "demo";
  const fs::path withoutSound = scratch / "demo-without-sound";
  const fs::path tmp = scratch / "tmp";
  fs::create_directories(tmp);
  if (!MakeDemo(withSound) || !MakeDemo(withoutSound)) {
    std::printf("bench_startup: make-demo failed\n");
    return 1;
  }
  std::error_code ec;
  const bool haveSound = fs::exists(soundLibrary, ec);
  // As scripts/run-demo.sh does: the sound library built beside the program goes into the folder.
  if (haveSound) fs::create_symlink(soundLibrary, withSound / soundLibrary.filename(), ec);

  XServer server;
  if (!server.Start(xvfb)) {
    std::printf("SKIP bench_startup: Xvfb did not start\n");
    return 0;
  }
  const SessionBus bus;
  std::printf("Xvfb on %s; session bus: %s; load average before: %s\n", server.Display().c_str(),
              bus.Address().empty() ? "none (dbus-daemon is not installed)" : bus.Address().c_str(),
              LoadAverage().c_str());

  // A missed goal is printed, not an error: `make bench` goes on to the next program.
  bool ran = true;
  struct Side {
    const char* name;
    fs::path home;
    std::string bus;
    bool held;  // false: printed for reading only
    fs::path program;
    fs::path peer;
  };
  std::vector<Side> sides;
  if (haveSound) sides.push_back({"startup_first_map", withSound, bus.Address(), true, korvan, bare});
  sides.push_back({"startup_first_map_without_sound_library", withoutSound, bus.Address(), true, korvan, bare});
  if (!bus.Address().empty())
    sides.push_back({"startup_first_map_without_a_session_bus", withSound, "", false, korvan, bare});
  // What text alone costs a window, and Korvan against a window with no more than a menu bar.
  if (::access(menuBar.c_str(), X_OK) == 0) {
    sides.push_back({"menu_bar_window_first_map", withSound, bus.Address(), false, menuBar, bare});
    sides.push_back({"startup_first_map_over_a_menu_bar_window", withSound, bus.Address(), false, korvan, menuBar});
  }
  for (const Side& side : sides) {
    const std::string image = (side.home / "Firmwares" / "demo.bin").string();
    const std::vector<std::string> env = ChildEnvironment(server.Display(), side.home, tmp, side.bus);
    const std::vector<std::string> ours = {side.program.string(), image};
    const std::vector<std::string> peer = {side.peer.string(), image};
    // One of each first, so that neither side pays for a cold page cache in the rounds.
    if (server.FirstMapSeconds(ours, env) < 0 || server.FirstMapSeconds(peer, env) < 0) {
      std::printf("bench_startup: %s: a program mapped no window\n", side.name);
      ran = false;
      continue;
    }
    const bench::Paired p = bench::PairedRounds([&] { return server.FirstMapSeconds(ours, env); },
                                                [&] { return server.FirstMapSeconds(peer, env); }, rounds);
    if (side.held)
      bench::PrintRatio(side.name, p, kGoal);
    else
      bench::PrintReading(side.name, p);
    if (p.ratio < 0) ran = false;
  }
  std::printf("load average after: %s\n", LoadAverage().c_str());
  return ran ? 0 : 1;
}
