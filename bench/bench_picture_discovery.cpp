// The picture finders that pass over the whole image: the header scan and the porting of another
// firmware's pictures, over a 64 MiB image (and 16 and 32 MiB, to show how they grow), each
// against glibc memmem passing once over the same bytes for a rare pattern. Porting looks for 200
// pictures, each from 256 KiB before its old offset, and one that is missing through the whole
// image, so it is about two passes' work on 64 MiB and more on the smaller images. Everything is
// timed in this process. Prints the ratios at the end (median of paired rounds; goal: at most 3),
// with a digest of the lines each finder wrote, so that a faster version shows it writes the same.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <string.h>  // memmem

#include "bench_process.h"
#include "firmware/byte_search.h"
#include "firmware/picture_discovery.h"
#include "platform/atomic_file.h"

namespace {

namespace fs = std::filesystem;
constexpr std::uint64_t kMiB = 1ull << 20;
const std::string kRare = "\xA7\x5C\x13\xE9KRVN-rare";
constexpr int kPictures = 200;
constexpr std::uint64_t kPictureBytes = 2048;

// Made-up firmware-like bytes: a third zeros, the rest random.
std::string FirmwareBytes(std::uint64_t size, std::uint64_t seed) {
  std::string bytes(size, '\0');
  std::mt19937_64 rng(seed);
  for (std::uint64_t i = 0; i < size; i += 8) {
    std::uint64_t v = rng();
    for (int k = 0; k < 8; ++k, v >>= 8) bytes[i + k] = (v & 0xFF) % 3 == 0 ? 0 : static_cast<char>(v >> 8);
  }
  return bytes;
}

// One image of each size: random bytes with 200 picture headers spread over it (the scan's
// case), and the same 200 pictures as another firmware holds them, moved here by a few KiB (the
// porting case); one picture of the other firmware is not in this image at all.
struct Case {
  korvan::FirmwareImage image;
  korvan::DescriptionLibrary library;
  fs::path other;
};

Case& CaseOf(std::uint64_t mib) {
  static std::map<std::uint64_t, Case> cases;
  auto [it, fresh] = cases.try_emplace(mib);
  Case& c = it->second;
  if (!fresh) return c;
  const std::uint64_t size = mib * kMiB;
  std::string otherBytes = FirmwareBytes(size, 7);
  otherBytes.replace(0x100, 7, "DMOZ900");
  std::string bytes = FirmwareBytes(size, 8);
  std::vector<std::string> lines = {"<bin id=\"DMOZ900\" idofs=\"0x100\">", " <group title=\"Raw pictures\">"};
  for (int i = 0; i < kPictures; ++i) {
    const std::uint64_t at = 0x10000 + static_cast<std::uint64_t>(i) * (size - 0x20000) / kPictures;
    char line[160];
    std::snprintf(line, sizeof line, "  <img title=\"p%d\" ofs=\"0x%06llX\" width=\"32\" height=\"32\" bpp=\"16\">", i,
                  static_cast<unsigned long long>(at));
    lines.emplace_back(line);
    if (i != kPictures / 2) bytes.replace(at + 0x1230, kPictureBytes, otherBytes, at, kPictureBytes);
    // A header for the scan: 32x32, 16 bits, pointing at the picture.
    const std::uint64_t h = at + 0x3000;
    const unsigned char header[16] = {0, 0, 0, 0, 0, 32, 0, 32, 0x08, 0x00, 0, 6,
                                      static_cast<unsigned char>(h >> 24), static_cast<unsigned char>(h >> 16),
                                      static_cast<unsigned char>(h >> 8), static_cast<unsigned char>(h)};
    bytes.replace(h, 16, reinterpret_cast<const char*>(header), 16);
  }
  lines.push_back(" </group>");
  lines.push_back("</bin>");
  c.other = bench::ScratchFolder("pictures") / ("other" + std::to_string(mib) + ".bin");
  if (!korvan::WriteFileAtomic(c.other, otherBytes).ok) std::abort();
  c.library.files.push_back({"other.rxt", lines, false, false});
  c.library.files.push_back({"new.rxt", {"<bin id=\"DMOA100\">", "</bin>"}, false, false});
  if (!c.image.Allocate(size).ok) std::abort();
  c.image.ImageWriteBytes(0, bytes);
  c.image.SetUsedEnd(size);
  c.image.firmwareId = "DMOA100";
  c.image.openKind = korvan::ImageOpenKind::Raw;
  return c;
}

// A fresh current description each run, so every run inserts the same lines.
korvan::DiscoveryContext Fresh(Case& c) {
  c.library.SelectDescription(1);
  c.library.currentLines = {"<bin id=\"DMOA100\">", "</bin>"};
  c.library.SetOpenBin(0, 1);
  korvan::DiscoveryContext ctx;
  ctx.image = &c.image;
  ctx.library = &c.library;
  return ctx;
}

// The number of lines written and an FNV-1a digest of them.
struct Written {
  std::uint64_t lines = 0, digest = 1469598103934665603ull;
};

Written Digest(const std::vector<std::string>& lines) {
  Written w;
  w.lines = lines.size();
  for (const std::string& line : lines)
    for (const char ch : line + "\n") w.digest = (w.digest ^ static_cast<unsigned char>(ch)) * 1099511628211ull;
  return w;
}

std::uint64_t ScanOnce(Case& c, Written* written = nullptr) {
  const korvan::DiscoveryReport r = korvan::ScanPictureHeaders(Fresh(c));
  if (written) *written = Digest(r.inserted);
  return r.inserted.size();
}

std::uint64_t PortOnce(Case& c, Written* written = nullptr) {
  const korvan::DiscoveryReport r = korvan::PortPictures(Fresh(c), c.other, true);
  if (written) *written = Digest(r.inserted);
  return r.inserted.size();
}

void BM_ScanPictureHeaders(benchmark::State& state) {
  Case& c = CaseOf(static_cast<std::uint64_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(ScanOnce(c));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0) * static_cast<std::int64_t>(kMiB));
}

void BM_PortPictures(benchmark::State& state) {
  Case& c = CaseOf(static_cast<std::uint64_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(PortOnce(c));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0) * static_cast<std::int64_t>(kMiB));
}

void BM_Memmem(benchmark::State& state) {
  Case& c = CaseOf(static_cast<std::uint64_t>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(memmem(c.image.bytes().data(), c.image.usedEnd(), kRare.data(), kRare.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0) * static_cast<std::int64_t>(kMiB));
}

BENCHMARK(BM_ScanPictureHeaders)->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PortPictures)->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memmem)->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);


}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (std::uint64_t mib : {16, 32, 64}) CaseOf(mib);  // built before any timing
  benchmark::RunSpecifiedBenchmarks();
  // The goal's ratios: each finder against one memmem pass over the same image, rounds paired.
  const int rounds = bench::Rounds(9);
  for (std::uint64_t mib : {16, 32, 64}) {
    Case& c = CaseOf(mib);
    Written found, ported;
    const auto pass = [&] {
      return bench::Seconds([&] {
        benchmark::DoNotOptimize(memmem(c.image.bytes().data(), c.image.usedEnd(), kRare.data(), kRare.size()));
      });
    };
    const std::string size = std::to_string(mib) + " MiB";
    bench::PrintRatio(("ScanPictureHeaders " + size + " / memmem").c_str(),
                      bench::PairedRounds([&] { return bench::Seconds([&] { ScanOnce(c, &found); }); }, pass, rounds),
                      3.0);
    bench::PrintRatio(("PortPictures " + size + " / memmem").c_str(),
                      bench::PairedRounds([&] { return bench::Seconds([&] { PortOnce(c, &ported); }); }, pass, rounds),
                      3.0);
    bench::PrintDigest(("ScanPictureHeaders " + size + ", " + std::to_string(found.lines) + " lines").c_str(),
                       found.digest);
    bench::PrintDigest(("PortPictures " + size + ", " + std::to_string(ported.lines) + " lines").c_str(),
                       ported.digest);
  }
  benchmark::Shutdown();
  return 0;
}
