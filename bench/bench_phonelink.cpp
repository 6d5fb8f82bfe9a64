// Reading and writing a 300 KB file through FileMan with the simulated phone on a
// pseudo-terminal, both directions of the line paced at the given rate (8N1: 10 bits a byte).
// Reports the payload rate against the line's byte rate, the framing's own limit (data bytes /
// all bytes that cross the line in the data's direction) and the payload rate against that
// limit; the goal is at least 0.97 of it at 115200 baud. "idle_cpu_ms" is the process's CPU time
// over 200 ms with the link open and nothing to do: no transport thread may spin.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/dispatcher.h"
#include "phonelink/file_man.h"
#include "platform/atomic_file.h"
#include "simphone/pty_phone.h"
#include "simphone/sim_phone.h"

namespace {

namespace sim = korvan::sim;
using korvan::at::Profile;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kFileSize = 300 * 1024;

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

// Bytes in the data's direction: the phone's blocks when reading, the PC's when writing.
double FramingLimit(Profile p, bool write, const std::string& data) {
  const std::size_t block = write ? korvan::at::WriteChunkSize(p) : p == Profile::Easy2 ? 4096 : 512;
  std::size_t wire = 0;
  for (std::size_t at = 0; at < data.size(); at += block) {
    const std::size_t n = std::min(block, data.size() - at);
    const std::size_t crcDigits = std::to_string(sim::Crc32(std::string_view(data).substr(at, n))).size();
    if (write) wire += p == Profile::Easy2 ? 18 + n + 6 : p == Profile::D500 ? crcDigits + 1 + n : n;
    else wire += (p == Profile::Easy2 ? 18 : p == Profile::D500 ? 19 + crcDigits + 1 : 19) + n + 6;
  }
  return static_cast<double>(data.size()) / static_cast<double>(wire);
}

double CpuMs() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

void BM_Transfer300K(benchmark::State& state) {
  const Profile profile = static_cast<Profile>(state.range(0));
  const bool blocking = state.range(1) == 0;
  const int baud = static_cast<int>(state.range(2));
  const bool write = state.range(3) != 0;
  const std::string data = Payload();

  sim::SimPhone phone;
  phone.Configure([&](sim::PhoneConfig& c) {
    c.model = profile == Profile::Easy2 ? "SGH-E2" : profile == Profile::D500 ? "SGH-D500" : "SGH-X100";
    c.framing = profile == Profile::Easy2 ? sim::Framing::Easy2 : profile == Profile::D500 ? sim::Framing::D500
                                                                                             : sim::Framing::Plain;
    c.blockSize = profile == Profile::Easy2 ? 4096 : 512;
  });
  phone.PutFile("/f.bin", data);
  sim::PtyPhone pty(phone, baud);
  if (!pty.Start()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  korvan::QueueDispatcher dispatcher;
  korvan::FileMan fm(dispatcher);
  fm.state.PortName = pty.slavePath();
  fm.state.BaudRate = baud;
  fm.state.BlockingTransport = blocking;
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
  const auto folder = std::filesystem::temp_directory_path() / ("bench_phonelink_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto local = folder / "f.bin";
  if (write && !korvan::WriteFileAtomic(local, data)) {
    state.SkipWithError("cannot write the local file");
    return;
  }
  double seconds = 0;
  for (auto _ : state) {
    (void)fm.FmListDirectory("/");
    const auto t0 = Clock::now();
    const std::string result = write ? fm.FmWriteFile(local, "/g.bin", false) : fm.FmReadFile("/f.bin", local, false);
    seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    if (result != "OK") state.SkipWithError(("transfer failed: " + result).c_str());
  }
  std::filesystem::remove_all(folder);
  const double lineBytesPerSecond = baud / 10.0;
  const double rate = static_cast<double>(data.size()) / seconds;
  const double limit = FramingLimit(profile, write, data);
  state.counters["payload_B_per_s"] = rate;
  state.counters["of_line"] = rate / lineBytesPerSecond;
  state.counters["framing_limit"] = limit;
  state.counters["of_limit"] = rate / lineBytesPerSecond / limit;
  state.counters["idle_cpu_ms"] = idleCpu;
}

// profile (0 plain, 1 D500, 2 easy2), transport (0 blocking, 1 threaded), baud, 0 read / 1 write
BENCHMARK(BM_Transfer300K)
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {115200, 921600}, {0, 1}})
    ->ArgNames({"profile", "threaded", "baud", "write"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
