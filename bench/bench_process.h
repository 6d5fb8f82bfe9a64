// Timing whole processes for the benchmarks that compare us with another program: the peer and
// our own one-shot run (this benchmark binary started again with a mode argument) are started
// the same way, with an argument list and no shell, and timed from start to exit.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <malloc.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_read.h"

extern char** environ;

namespace bench {

// A step the benchmark cannot go on without (a buffer, a setup write, a restore between rounds):
// its failure ends the program rather than timing work on a broken state.
template <class Result>
void Require(const Result& result) {
  if (!result.ok) {
    std::fprintf(stderr, "a benchmark step failed\n");
    std::abort();
  }
}

// The first of the given programs that exists, else the last name as it stands (looked up in
// PATH). The system's own copies come first, so that a wrapper earlier in PATH is not timed.
inline std::string Program(const std::vector<std::string>& candidates) {
  for (const std::string& c : candidates) {
    std::error_code ec;
    if (c.find('/') != std::string::npos && std::filesystem::exists(c, ec)) return c;
  }
  return candidates.back();
}

// This benchmark program, for the one-shot runs.
inline std::string Self() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

// Starts the program with its input from /dev/null and its output to `out`, with this process's
// environment or `env` as its whole environment; the process id, or -1. Some programs skip their
// work when the output is /dev/null (cmp stops at the first difference): give those a real file.
inline pid_t Spawn(const std::vector<std::string>& args, const char* out = "/dev/null",
                   const std::vector<std::string>* env = nullptr) {
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  if (env != nullptr) {
    for (const std::string& e : *env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env != nullptr ? envp.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// Runs the program as Spawn does; true when it exited with 0 (or with any code up to `okUpTo`, for
// programs such as cmp whose 1 is an answer, not a failure).
inline bool Run(const std::vector<std::string>& args, int okUpTo = 0, const char* out = "/dev/null") {
  const pid_t pid = Spawn(args, out);
  if (pid < 0) return false;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) <= okUpTo;
}

// Seconds of the best of `runs` runs; negative when a run failed.
inline double BestRunSeconds(const std::vector<std::string>& args, int runs) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!Run(args)) return -1;
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

// Seconds of the best of `runs` calls of f.
template <typename F>
double BestSeconds(F&& f, int runs) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

// VmHWM of this process in KiB, -1 when it cannot be read.
inline long PeakKiB() {
  std::ifstream in("/proc/self/status");
  std::string key;
  long value = 0;
  while (in >> key) {
    if (key == "VmHWM:") {
      in >> value;
      return value;
    }
    in.ignore(1 << 12, '\n');
  }
  return -1;
}

// Runs `work` in a fresh child process, so that nothing else this program holds counts towards a
// peak measured there, and returns the two numbers it gave. Inside, the peak starts from the
// child's resident size at the call (free heap pages inherited from the parent are given back).
template <class F>
std::array<long, 2> InFreshChild(F&& work) {
  int pipeFd[2];
  if (::pipe(pipeFd) != 0) std::abort();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeFd[0]);
    ::malloc_trim(0);
    { std::ofstream("/proc/self/clear_refs") << "5"; }  // "5" resets VmHWM
    const std::array<long, 2> result = work();
    if (::write(pipeFd[1], result.data(), sizeof result) != static_cast<ssize_t>(sizeof result)) ::_exit(1);
    ::_exit(0);
  }
  ::close(pipeFd[1]);
  std::array<long, 2> result = {-1, -1};
  if (::read(pipeFd[0], result.data(), sizeof result) != static_cast<ssize_t>(sizeof result)) result = {-1, -1};
  ::close(pipeFd[0]);
  ::waitpid(pid, nullptr, 0);
  return result;
}

// A private folder under the system temp folder, made on first use and removed at exit; never
// destroyed, so the exit handler can still use it. One name per benchmark program.
inline const std::filesystem::path& ScratchFolder(const char* name) {
  static const std::filesystem::path* folder = [name] {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string("korvan-bench-") + name + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return new std::filesystem::path(pattern);
  }();
  static const bool cleanup = [] {
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(*folder, ec);
    });
    return true;
  }();
  (void)cleanup;
  return *folder;
}

// Paired comparison: each round times one run of `ours` and one of `peer`, alternating which goes
// first, so that a change in the machine's load falls on both sides alike. The figure is the
// median of the per-round ratios ours/peer; the medians of each side are given for reading.
struct Paired {
  double ratio = -1;    // median of per-round ours/peer; negative when a run failed
  double oursMs = -1;   // median of our runs
  double peerMs = -1;   // median of the peer's runs
  int rounds = 0;
};

inline double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// `ours` and `peer` return seconds of one run (negative on failure).
template <typename Ours, typename Peer>
Paired PairedRounds(Ours&& ours, Peer&& peer, int rounds) {
  Paired p;
  std::vector<double> ratios, a, b;
  for (int r = 0; r < rounds; ++r) {
    double x = 0, y = 0;
    if (r % 2 == 0) {
      x = ours();
      y = peer();
    } else {
      y = peer();
      x = ours();
    }
    if (x < 0 || y <= 0) return p;
    ratios.push_back(x / y);
    a.push_back(x * 1e3);
    b.push_back(y * 1e3);
  }
  p.ratio = Median(ratios);
  p.oursMs = Median(a);
  p.peerMs = Median(b);
  p.rounds = rounds;
  return p;
}

// Seconds of one call of f.
template <typename F>
double Seconds(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Seconds of one whole process run, negative when it failed (exit codes up to `okUpTo` count as
// success).
inline double RunSeconds(const std::vector<std::string>& args, int okUpTo, const char* out = "/dev/null") {
  const auto t0 = std::chrono::steady_clock::now();
  if (!Run(args, okUpTo, out)) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}
inline double RunSeconds(const std::vector<std::string>& args) { return RunSeconds(args, 0); }

// One line per comparison, the same shape in every benchmark, for `make bench` to be read at a
// glance: "RATIO <name> <ratio> goal <op> <goal> <ok|MISSED> (ours X ms, peer Y ms, N rounds)",
// or "for reading" in place of the goal and verdict for a figure held to nothing.
inline void PrintRatioLine(const char* name, const Paired& p, const char* verdict) {
  std::printf("RATIO %-36s %6.3f %-19s (ours %.2f ms, peer %.2f ms, %d rounds)\n", name, p.ratio, verdict, p.oursMs,
              p.peerMs, p.rounds);
  std::fflush(stdout);
}

// A held ratio. `atMost` is true when the ratio must not exceed the goal (time ratios), false
// when it must reach it (throughput ratios).
inline bool PrintRatio(const char* name, const Paired& p, double goal, bool atMost = true) {
  const bool ok = p.ratio >= 0 && (atMost ? p.ratio <= goal : p.ratio >= goal);
  char verdict[32];
  std::snprintf(verdict, sizeof verdict, "goal %s %.2f %-6s", atMost ? "<=" : ">=", goal, ok ? "ok" : "MISSED");
  PrintRatioLine(name, p, verdict);
  return ok;
}

// A ratio printed for reading only.
inline void PrintReading(const char* name, const Paired& p) { PrintRatioLine(name, p, "for reading"); }

// FNV-1a over bytes: printed beside the figures, the same digest before and after a change shows
// that the change left the outputs as they were.
inline std::uint64_t Digest(const void* data, std::size_t size, std::uint64_t h = 14695981039346656037ull) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}
inline std::uint64_t Digest(const std::string& bytes, std::uint64_t h = 14695981039346656037ull) {
  return Digest(bytes.data(), bytes.size(), h);
}

// The digest of a file's bytes, 0 when it cannot be read.
inline std::uint64_t FileDigest(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return 0;
  std::uint64_t h = 14695981039346656037ull;
  std::vector<char> buffer(1 << 20);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    h = Digest(buffer.data(), static_cast<std::size_t>(in.gcount()), h);
  }
  return h;
}

// "DIGEST <name> <16 hex digits>": what the benchmark produced, for comparing runs.
inline void PrintDigest(const char* name, std::uint64_t digest) {
  std::printf("DIGEST %-36s %016llx\n", name, static_cast<unsigned long long>(digest));
  std::fflush(stdout);
}

// The rounds of a paired comparison: KORVAN_BENCH_ROUNDS when set (a quick look or a longer run),
// else `rounds`.
inline int Rounds(int rounds) {
  if (const char* v = std::getenv("KORVAN_BENCH_ROUNDS")) {
    const int n = std::atoi(v);
    if (n > 0) return n;
  }
  return rounds;
}

// The floor of reading a file into a fresh image buffer, which `cat` does not pay: the process
// faults in the first `touched` bytes of a fresh buffer of `capacity` bytes, allocated as an
// image buffer is (a write per 4 KiB page, as a read into it makes), and reads the files through
// one small buffer, as `cat` does. Started as "--floor-once TOUCHED CAPACITY FILE...": a
// benchmark's main hands such a command line to FloorOnce.
inline bool IsFloorRun(int argc, char** argv) { return argc >= 5 && std::string(argv[1]) == "--floor-once"; }
inline int FloorOnce(int argc, char** argv) {
  const std::size_t touched = std::strtoull(argv[2], nullptr, 10);
  const std::size_t capacity = std::strtoull(argv[3], nullptr, 10);
  korvan::LargeBuffer buffer = korvan::LargeBuffer::Allocate(capacity);
  if (buffer.empty() || touched > capacity) return 1;
  volatile std::uint8_t* bytes = buffer.data();
  for (std::size_t at = 0; at < touched; at += 4096) bytes[at] = 1;
  static char chunk[128 * 1024];
  for (int i = 4; i < argc; ++i) {
    const int fd = ::open(argv[i], O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 1;
    while (::read(fd, chunk, sizeof chunk) > 0) {
    }
    ::close(fd);
  }
  return 0;
}
inline std::vector<std::string> FloorCommand(std::uint64_t touched, std::uint64_t capacity,
                                             const std::vector<std::string>& files) {
  std::vector<std::string> args = {Self(), "--floor-once", std::to_string(touched), std::to_string(capacity)};
  args.insert(args.end(), files.begin(), files.end());
  return args;
}

// A work that pays a floor its peer never does, timed three ways: the work against its floor
// ("<work> / its floor", held to at most 1.2: what the work adds to the floor), and the work and
// the floor against the peer ("<work> / <peer name>", "<work> floor / <peer name>"), for reading:
// the floor's own share of the peer's time is set by the machine (how fast it clears fresh
// pages), so a goal against the peer would say more of the machine than of the work.
inline void CompareWithFloor(const std::string& work, const std::string& peerName, const std::vector<std::string>& ours,
                             const std::vector<std::string>& floor, const std::vector<std::string>& peer, int rounds) {
  const Paired overPeer = PairedRounds([&] { return RunSeconds(ours); }, [&] { return RunSeconds(peer); }, rounds);
  PrintReading((work + " / " + peerName).c_str(), overPeer);
  const Paired floorPair = PairedRounds([&] { return RunSeconds(floor); }, [&] { return RunSeconds(peer); }, rounds);
  PrintReading((work + " floor / " + peerName).c_str(), floorPair);
  const Paired overFloor = PairedRounds([&] { return RunSeconds(ours); }, [&] { return RunSeconds(floor); }, rounds);
  PrintRatio((work + " / its floor").c_str(), overFloor, 1.2);
}

}  // namespace bench
