// Opening and saving images, whole process against whole process (this program started again in
// a one-shot mode against the peer, output to /dev/null), rounds paired and alternated:
// - a 16 MiB image written as S-records, opened by our loader, against `srec_cat FILE -o -
//   -binary` decoding the same file to its output; goal: at most 1.
// - the same image saved as S-records (open the raw file, write the S-record file) against
//   `srec_cat RAW -binary -o OUT.s3` writing the same S3 records of 16 bytes; goal: at most 1.
// - raw images of 16 and 256 MiB opened: the open fills a fresh buffer of the image's size, whose
//   every page the system clears first, where `cat` reads through one small buffer over and
//   over. That floor (bench_process.h, FloorOnce: this program started again to fault in a fresh
//   buffer allocated as the image's is and read the file as cat does) is what the open is held
//   to: at most 1.2 of the floor's time ("/ its floor"). The open and the floor against `cat FILE`
//   reading the same bytes are printed for reading: the floor's share of cat's time is the
//   machine's, not the open's.
//   The 64 MiB open is also timed in this process against a plain read loop into a fresh buffer
//   of the file's size; goal: at most 2.
// Google Benchmark then gives the open's peak resident memory against the buffer's capacity and
// the build of a 10,000-line description's resource tree. Digests: the bytes each open read, the
// S-record file each side wrote.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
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

// A raw image file of `size` bytes, made once.
fs::path RawFile(std::uint64_t size) {
  const fs::path p = Folder() / ("image" + std::to_string(size >> 20) + ".bin");
  if (!fs::exists(p)) {
    const auto bytes = RandomImage(size, static_cast<std::uint32_t>(size >> 20));
    if (!korvan::WriteFileAtomic(p, bytes).ok) std::abort();
  }
  return p;
}
const fs::path& RawFile() {
  static const fs::path path = RawFile(kRawImage);
  return path;
}

// The one-shot modes: open the image as the program does (and, for the save, write it as
// S-records as the program saves an S-record image), and end.
int OpenOnce(const char* path) {
  korvan::FirmwareImage image;
  korvan::ImageLoadReport report;
  return korvan::LoadImageFile(path, image, report).ok ? 0 : 1;
}

int SaveSRecordsOnce(const char* raw, const char* target) {
  korvan::FirmwareImage image;
  korvan::ImageLoadReport report;
  if (!korvan::LoadImageFile(raw, image, report).ok) return 1;
  return korvan::WriteSRecordFile(target, image.usedBytes(), 0).ok ? 0 : 1;
}

// The plain read the open is held to: the file read with read calls into a fresh buffer of its
// size, as the open reads into a fresh image buffer.
double ReadLoop(const fs::path& path) {
  const std::size_t size = static_cast<std::size_t>(fs::file_size(path));
  return bench::Seconds([&] {
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[size]);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) std::abort();
    std::size_t at = 0;
    for (ssize_t n; at < size && (n = ::read(fd, buffer.get() + at, size - at)) > 0;) at += static_cast<std::size_t>(n);
    ::close(fd);
    benchmark::DoNotOptimize(buffer.get());
  });
}

std::uint64_t OpenDigest(const fs::path& path) {
  korvan::FirmwareImage image;
  korvan::ImageLoadReport report;
  if (!korvan::LoadImageFile(path, image, report).ok) return 0;
  return bench::Digest(image.usedBytes().data(), image.usedBytes().size());
}

void CompareSRecords(int rounds) {
  const std::string srecCat = bench::Program({"/usr/bin/srec_cat", "srec_cat"});
  const fs::path& s3 = SRecordFile();
  const std::string self = bench::Self();
  const bench::Paired open = bench::PairedRounds(
      [&] { return bench::RunSeconds({self, "--open-once", s3.string()}); },
      [&] { return bench::RunSeconds({srecCat, s3.string(), "-o", "-", "-binary"}); }, rounds);
  bench::PrintRatio("S-record open 16 MiB / srec_cat", open, 1.0);
  const fs::path decoded = Folder() / "srec_cat.bin";
  bench::Run({srecCat, s3.string(), "-o", decoded.string(), "-binary"});
  bench::PrintDigest("S-record open: our image", OpenDigest(s3));
  bench::PrintDigest("S-record open: srec_cat's bytes", bench::FileDigest(decoded));

  const fs::path raw = RawFile(kSRecordImage);
  const fs::path ours = Folder() / "ours.s3", theirs = Folder() / "srec_cat.s3";
  const bench::Paired save = bench::PairedRounds(
      [&] { return bench::RunSeconds({self, "--save-srecords-once", raw.string(), ours.string()}); },
      [&] {
        return bench::RunSeconds({srecCat, raw.string(), "-binary", "-o", theirs.string(), "-Motorola",
                                  "-address-length=4", "-obs=16", "-disable=exec-start-address",
                                  "-line-termination=crlf"});
      },
      rounds);
  bench::PrintRatio("S-record save 16 MiB / srec_cat", save, 1.0);
  bench::PrintDigest("S-record save: our file", bench::FileDigest(ours));
  bench::PrintDigest("S-record save: the bytes it holds", OpenDigest(ours));
  bench::PrintDigest("S-record save: the bytes srec_cat's holds", OpenDigest(theirs));
}

void CompareRaw(int rounds) {
  const std::string cat = bench::Program({"/usr/bin/cat", "/bin/cat", "cat"});
  const std::string self = bench::Self();
  for (const std::uint64_t size : {16ull << 20, 256ull << 20}) {
    const fs::path path = RawFile(size);
    bench::Run({cat, path.string()});  // warm the page cache for both
    const std::string work = "raw open " + std::to_string(size >> 20) + " MiB";
    const std::vector<std::string> floor =
        bench::FloorCommand(size, korvan::ChooseImageCapacity(path, size).capacity, {path.string()});
    bench::CompareWithFloor(work, "cat", {self, "--open-once", path.string()}, floor, {cat, path.string()}, rounds);
    bench::PrintDigest((work + " / cat").c_str(), OpenDigest(path));
  }
  const fs::path& path = RawFile();
  korvan::FirmwareImage image;
  const bench::Paired inProcess = bench::PairedRounds(
      [&] {
        korvan::ImageLoadReport report;
        return bench::Seconds([&] {
          if (!korvan::LoadImageFile(path, image, report).ok) std::abort();
          benchmark::DoNotOptimize(image.bytes().data());
        });
      },
      [&] { return ReadLoop(path); }, rounds);
  bench::PrintRatio("raw open 64 MiB in process / read loop", inProcess, 2.0);
}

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
  if (bench::IsFloorRun(argc, argv)) return bench::FloorOnce(argc, argv);
  if (argc == 3 && std::string(argv[1]) == "--open-once") return OpenOnce(argv[2]);
  if (argc == 4 && std::string(argv[1]) == "--save-srecords-once") return SaveSRecordsOnce(argv[2], argv[3]);
  benchmark::Initialize(&argc, argv);
  const int rounds = bench::Rounds(11);
  CompareSRecords(rounds);
  CompareRaw(rounds);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
