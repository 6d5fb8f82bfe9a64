// Reading and writing a 100 KiB file through FileMan with the simulated phone on a
// pseudo-terminal at 115200 baud, both directions of the line paced at that rate, for each
// block framing and both transports. Each round times the whole call, FmReadFile or
// FmWriteFile, from the command to the final "OK" and the call's return; the figure is the
// median over the rounds of the framing limit's time over the measured time (phone_framing.h),
// goal 0.98. The PC's copy lies in memory (/dev/shm where there is one): a read ends with the
// file's flush to its disk, which on a busy disk takes as long as a few hundred blocks'
// turnaround and is no part of the line's time.
// "idle_cpu_ms" is the process's CPU time over 200 ms with the link open and nothing to do: no
// transport thread may spin.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "phone_framing.h"
#include "phonelink/file_man.h"
#include "platform/atomic_file.h"
#include "platform/dispatcher.h"
#include "simphone/pty_phone.h"
#include "simphone/sim_phone.h"

namespace {

namespace sim = korvan::sim;
using korvan::at::Profile;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kFileSize = 100 * 1024;
constexpr int kBaud = 115200;
constexpr int kRounds = 5;  // KORVAN_BENCH_ROUNDS overrides
constexpr double kGoal = 0.98;

const korvan::DescriptionLines kProfiles = {
    "<filemanager model=\"SGH-X100\" type=\"plain\">", "<dir name=\"/\" alias=\"/\">", "</filemanager>",
    "<filemanager model=\"SGH-D500\" type=\"D500\">",  "<dir name=\"/\" alias=\"/\">", "</filemanager>",
    "<filemanager model=\"SGH-E2\" type=\"easy2\">",   "<dir name=\"/\" alias=\"/\">", "</filemanager>",
};

std::string Payload() {
  std::string d(kFileSize, '\0');
  for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<char>((i * 131) ^ (i >> 7));
  return d;
}

// A private folder in memory, removed at exit; the benchmarks' scratch folder when there is none.
const std::filesystem::path& LocalFolder() {
  // Never destroyed: the removal at exit still needs it.
  static const std::filesystem::path* folder = [] {
    std::string pattern = "/dev/shm/korvan-bench-phonelink-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return &bench::ScratchFolder("phonelink");
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(LocalFolder(), ec);
    });
    return static_cast<const std::filesystem::path*>(new std::filesystem::path(pattern));
  }();
  return *folder;
}

double CpuMs() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

void BM_Transfer100K(benchmark::State& state) {
  const Profile profile = static_cast<Profile>(state.range(0));
  const bool blocking = state.range(1) == 0;
  const bool write = state.range(2) != 0;
  const std::string data = Payload();
  const bench::Framing framing = profile == Profile::Easy2 ? bench::Framing::Easy2
                                 : profile == Profile::D500 ? bench::Framing::D500
                                                            : bench::Framing::Plain;

  sim::SimPhone phone;
  phone.Configure([&](sim::PhoneConfig& c) {
    c.model = profile == Profile::Easy2 ? "SGH-E2" : profile == Profile::D500 ? "SGH-D500" : "SGH-X100";
    c.framing = profile == Profile::Easy2 ? sim::Framing::Easy2 : profile == Profile::D500 ? sim::Framing::D500
                                                                                             : sim::Framing::Plain;
    c.blockSize = profile == Profile::Easy2 ? 4096 : 512;
  });
  phone.PutFile("/f.bin", data);
  sim::PtyPhone pty(phone, kBaud);
  if (!pty.Start()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  korvan::QueueDispatcher dispatcher;
  korvan::FileMan fm(dispatcher);
  korvan::LinkSettings link;
  link.PortName = pty.slavePath();
  link.BaudRate = kBaud;
  link.BlockingTransport = blocking;
  fm.SetLinkSettings(link);
  korvan::FileManHooks hooks;
  hooks.profileLines = [] { return &kProfiles; };
  fm.SetHooks(hooks);
  if (fm.FmConnect() != korvan::kConnected) {
    state.SkipWithError("connect failed");
    return;
  }
  const double cpu0 = CpuMs();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const double idleCpu = CpuMs() - cpu0;
  const auto local = LocalFolder() / "f.bin";
  if (write && !korvan::WriteFileAtomic(local, data)) {
    state.SkipWithError("cannot write the local file");
    return;
  }
  const std::size_t block = write ? korvan::at::WriteChunkSize(profile) : profile == Profile::Easy2 ? 4096 : 512;
  const double limit = bench::LineSeconds(bench::FramingWireBytes(framing, write, data, block), kBaud);
  std::vector<double> seconds;
  for (auto _ : state) {
    for (int r = 0, rounds = bench::Rounds(kRounds); r < rounds; ++r) {
      (void)fm.FmListDirectory("/");
      const Clock::time_point start = Clock::now();
      const korvan::PhoneResult result =
          write ? fm.FmWriteFile(local, "/g.bin", false) : fm.FmReadFile("/f.bin", local, false);
      const double took = std::chrono::duration<double>(Clock::now() - start).count();
      if (!result.ok()) {
        state.SkipWithError(("transfer failed: " + result.text).c_str());
        return;
      }
      if (write && phone.GetFile("/g.bin") != data) {
        state.SkipWithError("the phone holds other bytes than were written");
        return;
      }
      seconds.push_back(took);
    }
  }
  const bench::Paired p = bench::LimitRounds(limit, seconds);
  const std::string name = std::string("phonelink_") + bench::FramingName(framing) + (blocking ? "_blocking" : "_threaded") +
                           (write ? "_write" : "_read");
  bench::PrintRatio(name.c_str(), p, kGoal, false);
  state.counters["of_limit"] = p.ratio;
  state.counters["framing_limit_of_line"] =
      static_cast<double>(data.size()) / static_cast<double>(bench::FramingWireBytes(framing, write, data, block));
  state.counters["idle_cpu_ms"] = idleCpu;
}

// profile (0 plain, 1 D500, 2 easy2), transport (0 blocking, 1 threaded), 0 read / 1 write
BENCHMARK(BM_Transfer100K)
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {0, 1}})
    ->ArgNames({"profile", "threaded", "write"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
