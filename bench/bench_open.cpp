// Opening images: a 16 MiB image written as S-records read by our loader against
// `srec_cat FILE -o OUT -binary` on the same file; a 64 MiB raw open against `cat FILE`, with the
// open's peak resident memory against the buffer's capacity; building the resource tree of a
// 10,000-line description. Both sides are timed the same way: whole process against whole
// process (this program started again in its one-shot mode against the peer, output to
// /dev/null), and for the raw open also the open alone in this process against cat's work alone
// (the file read into memory with plain read calls). srec_cat has no in-process form; its row
// shows our in-process time for information. Ratios are ours / theirs, as counters.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>

#include "bench_process.h"
#include "firmware/image_loader.h"
#include "firmware/resource_tree.h"
#include "firmware/srecord.h"
#include "platform/atomic_file.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kSRecordImage = 16ull << 20;
constexpr std::uint64_t kRawImage = 64ull << 20;

const fs::path& Folder() { return bench::ScratchFolder("open"); }

std::vector<std::uint8_t> RandomImage(std::uint64_t size, std::uint32_t seed) {
  std::vector<std::uint8_t> bytes(size);
  std::mt19937_64 rng(seed);
  for (std::uint64_t i = 0; i < size; i += 8) {
    std::uint64_t v = rng();
    for (int k = 0; k < 8 && i + k < size; ++k, v >>= 8) bytes[i + k] = static_cast<std::uint8_t>(v);
  }
  return bytes;
}

const fs::path& SRecordFile() {
  static const fs::path path = [] {
    const fs::path p = Folder() / "image16.s3";
    // Base 0, so that srec_cat's binary output is the image itself.
    if (!korvan::WriteSRecordFile(p, RandomImage(kSRecordImage, 1), 0).ok) std::abort();
    return p;
  }();
  return path;
}

const fs::path& RawFile() {
  static const fs::path path = [] {
    const fs::path p = Folder() / "image64.bin";
    const auto bytes = RandomImage(kRawImage, 2);
    if (!korvan::WriteFileAtomic(p, bytes).ok) std::abort();
    return p;
  }();
  return path;
}

// The one-shot mode: open the image as the program does, and end.
int OpenOnce(const char* path) {
  korvan::FirmwareImage image;
  korvan::ImageLoadReport report;
  return korvan::LoadImageFile(path, image, report).ok ? 0 : 1;
}

double OurProcess(const fs::path& path, int runs) {
  return bench::BestRunSeconds({bench::Self(), "--open-once", path.string()}, runs);
}

// cat's work without the process: the file read into a buffer of its size with read calls.
double ReadLoop(const fs::path& path, int runs) {
  std::vector<std::uint8_t> buffer(fs::file_size(path));
  return bench::BestSeconds(
      [&] {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) std::abort();
        std::size_t at = 0;
        for (ssize_t n; at < buffer.size() && (n = ::read(fd, buffer.data() + at, buffer.size() - at)) > 0;)
          at += static_cast<std::size_t>(n);
        ::close(fd);
        benchmark::DoNotOptimize(buffer.data());
      },
      runs);
}

// The open as the program does it; seconds, the best of the benchmark's iterations.
double TimeOpen(benchmark::State& state, const fs::path& path, korvan::FirmwareImage& image) {
  double best = 1e9;
  for (auto _ : state) {
    korvan::ImageLoadReport report;
    const auto t0 = Clock::now();
    const korvan::Status s = korvan::LoadImageFile(path, image, report);
    const double dt = std::chrono::duration<double>(Clock::now() - t0).count();
    if (!s.ok) {
      state.SkipWithError(s.message.c_str());
      break;
    }
    best = std::min(best, dt);
    benchmark::DoNotOptimize(image.bytes().data());
    benchmark::ClobberMemory();
  }
  return best;
}

void BM_OpenSRecords16MiB(benchmark::State& state) {
  const fs::path& path = SRecordFile();
  const double reference =
      bench::BestRunSeconds({"srec_cat", path.string(), "-o", (Folder() / "srec_cat.bin").string(), "-binary"}, 3);
  const double ourProcess = OurProcess(path, 3);
  korvan::FirmwareImage image;
  const double ours = TimeOpen(state, path, image);
  if (image.usedEnd() != kSRecordImage) state.SkipWithError("wrong size read");
  if (reference < 0 || ourProcess < 0) state.SkipWithError("a process failed");
  state.counters["ours_in_process_ms"] = ours * 1e3;
  state.counters["ours_process_ms"] = ourProcess * 1e3;
  state.counters["srec_cat_process_ms"] = reference * 1e3;
  state.counters["ratio_process"] = ourProcess / reference;  // goal: below 1
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(path)));
}
BENCHMARK(BM_OpenSRecords16MiB)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OpenRaw64MiB(benchmark::State& state) {
  const fs::path& path = RawFile();
  bench::Run({"cat", path.string()});  // warm the page cache for both
  const double catProcess = bench::BestRunSeconds({"cat", path.string()}, 5);
  const double ourProcess = OurProcess(path, 5);
  const double readLoop = ReadLoop(path, 5);
  korvan::FirmwareImage image;
  const double ours = TimeOpen(state, path, image);
  if (catProcess < 0 || ourProcess < 0) state.SkipWithError("a process failed");
  state.counters["ours_in_process_ms"] = ours * 1e3;
  state.counters["read_loop_ms"] = readLoop * 1e3;
  state.counters["ratio_in_process"] = ours / readLoop;  // goal: at most 2
  state.counters["ours_process_ms"] = ourProcess * 1e3;
  state.counters["cat_process_ms"] = catProcess * 1e3;
  state.counters["ratio_process"] = ourProcess / catProcess;  // goal: at most 2
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kRawImage));
}
BENCHMARK(BM_OpenRaw64MiB)->Unit(benchmark::kMillisecond)->Iterations(10);

// The peak resident memory of one raw open, measured in a fresh child process so that nothing
// else this program allocated counts.
void BM_OpenRaw64MiBPeakMemory(benchmark::State& state) {
  const fs::path& path = RawFile();
  long peakDelta = -1;
  std::uint64_t capacity = 0;
  for (auto _ : state) {
    const std::array<long, 2> result = bench::InFreshChild([&] {
      const long before = bench::PeakKiB();
      korvan::FirmwareImage image;
      korvan::ImageLoadReport report;
      const bool ok = korvan::LoadImageFile(path, image, report).ok;
      return std::array<long, 2>{ok ? bench::PeakKiB() - before : -1, static_cast<long>(image.capacity() >> 10)};
    });
    peakDelta = result[0];
    capacity = static_cast<std::uint64_t>(std::max(result[1], 0L));
  }
  if (peakDelta < 0 || capacity == 0) {
    state.SkipWithError("the open failed");
    return;
  }
  state.counters["peak_MiB"] = static_cast<double>(peakDelta) / 1024.0;
  state.counters["capacity_MiB"] = static_cast<double>(capacity) / 1024.0;
  state.counters["peak_vs_capacity"] = static_cast<double>(peakDelta) / static_cast<double>(capacity);  // goal <= 1.5
}
BENCHMARK(BM_OpenRaw64MiBPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

// A description of 10,000 lines: groups of pictures, picture tables, icon tables with items,
// melodies and languages, as a large real one is laid out.
korvan::DescriptionLines LargeDescription() {
  korvan::DescriptionLines lines;
  lines.push_back("<bin name=\"big.bin\" id=\"DMOBIG\" idofs=\"0x100\" base=\"0x10000000\" defaultend=\"0x800000\">");
  lines.push_back(" <cfg freestart=\"0x800000\" freeend=\"0xF00000\">");
  int n = 0;
  while (lines.size() < 10000 - 1) {
    switch (n++ % 5) {
      case 0:
        lines.push_back(" <group title=\"Pictures " + std::to_string(n) + "\">");
        for (int i = 0; i < 20; ++i) {
          lines.push_back("  <img title=\"Picture " + std::to_string(i) + "\" ofs=\"0x" + std::to_string(1000 + i) +
                          "\" width=\"128\" height=\"160\" bpp=\"16\">");
        }
        lines.push_back(" </group>");
        break;
      case 1:
        lines.push_back(" <pictable title=\"Table\" ofs=\"0x4000\" count=\"10\" reclen=\"8\">");
        for (int i = 0; i < 10; ++i) lines.push_back("  <img index=\"" + std::to_string(i) + "\">");
        lines.push_back(" </pictable>");
        break;
      case 2:
        lines.push_back(" <iconstable title=\"Icons\" ofs=\"0x5000\" count=\"40\" reclen=\"16\">");
        break;
      case 3:
        lines.push_back(" <mmftable title=\"Melodies\" ofs=\"0x6000\">");
        for (int i = 0; i < 8; ++i) lines.push_back("  <mmf index=\"" + std::to_string(i) + "\">");
        lines.push_back(" </mmftable>");
        break;
      default:
        lines.push_back(" <langtable title=\"Strings\" type=\"main\" ofs=\"0x7000\">");
        for (int i = 0; i < 6; ++i) lines.push_back("  <lang index=\"" + std::to_string(i) + "\">");
        lines.push_back(" </langtable>");
        lines.push_back("; a comment");
        lines.push_back(" <keybind keys=\"1,2,3\" values=\"4,5,6\">");
        break;
    }
  }
  lines.resize(10000 - 1);
  lines.push_back("</bin>");
  return lines;
}

void BM_BuildTree10kLines(benchmark::State& state) {
  const korvan::DescriptionLines lines = LargeDescription();
  korvan::FirmwareImage image;
  if (!image.Allocate(16ull << 20).ok) std::abort();
  image.SetUsedEnd(16ull << 20);
  std::size_t nodes = 0;
  for (auto _ : state) {
    korvan::ResourceTreeBuild b = korvan::BuildResourceTree(lines, 0, "DMOBIG", image);
    nodes = b.tree.nodes.size();
    benchmark::DoNotOptimize(b);
  }
  state.counters["nodes"] = static_cast<double>(nodes);
  state.counters["lines"] = static_cast<double>(lines.size());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * lines.size()));
}
BENCHMARK(BM_BuildTree10kLines)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--open-once") return OpenOnce(argv[2]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
