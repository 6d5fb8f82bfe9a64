// Resampling photo-like pictures, 1600 x 1200 to 176 x 220 and 3200 x 2400 to 240 x 320, against
// peers that run the same filter, rounds paired and alternated:
// - the resize alone, in-process on both sides: ours against Pillow's Image.resize timed inside
//   Python (one Python run per round, the median of 5 resizes in it, against the median of 5 of
//   ours), for the filters Pillow has: box, triangle (its BILINEAR) and Lanczos. Goal: at most 1.
// - whole processes, .bmp file to .bmp file: this program started again in its one-shot mode
//   against ImageMagick's `convert` with the same filter (Lanczos, Hermite, Mitchell). Goal: at
//   most 1.
// Bell and B-spline have no peer with the same filter; Google Benchmark times them for reading.
// Digests: the pixels of each of our resizes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench_process.h"
#include "pictures/bmp_file.h"
#include "pictures/resample.h"
#include "platform/atomic_file.h"

namespace {

using korvan::Bitmap;
using korvan::ResampleFilter;
namespace fs = std::filesystem;

struct Job {
  int sw, sh, dw, dh;
};
constexpr Job kJobs[] = {{1600, 1200, 176, 220}, {3200, 2400, 240, 320}};

struct FilterInfo {
  ResampleFilter filter;
  const char* name;
  const char* pillow;  // the same filter in Pillow, or nullptr
  const char* magick;  // the same filter in ImageMagick, or nullptr
};
constexpr FilterInfo kFilters[] = {
    {ResampleFilter::Box, "box", "BOX", nullptr},
    {ResampleFilter::Triangle, "triangle", "BILINEAR", nullptr},
    {ResampleFilter::Hermite, "Hermite", nullptr, "Hermite"},
    {ResampleFilter::Bell, "Bell", nullptr, nullptr},
    {ResampleFilter::BSpline, "B-spline", nullptr, nullptr},
    {ResampleFilter::Lanczos3, "Lanczos", "LANCZOS", "Lanczos"},
    {ResampleFilter::Mitchell, "Mitchell", nullptr, "Mitchell"},
};

// Smooth shapes with fine detail, like a photo.
Bitmap Photo(int w, int h) {
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double r = 127.5 + 127.5 * std::sin(x * 0.013 + std::cos(y * 0.007) * 3.0);
      const double g = 127.5 + 127.5 * std::sin(y * 0.021 + x * 0.004);
      const double bl = ((x / 7 + y / 5) % 9) * 28.0;
      b.SetPixel(x, y, (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) |
                           static_cast<std::uint32_t>(bl));
    }
  return b;
}

const Bitmap& Source(int job) {
  static const Bitmap photos[2] = {Photo(kJobs[0].sw, kJobs[0].sh), Photo(kJobs[1].sw, kJobs[1].sh)};
  return photos[job];
}

fs::path Folder() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("korvan-bench-resample-" + std::to_string(::getpid()));
    fs::create_directories(d);
    for (int j = 0; j < 2; ++j) bench::Require(korvan::WriteBmp24(d / ("photo" + std::to_string(j) + ".bmp"), Source(j)));
    return d;
  }();
  return dir;
}

fs::path PhotoFile(int job) { return Folder() / ("photo" + std::to_string(job) + ".bmp"); }

// The one-shot mode: read a .bmp, resize it, write a .bmp, as the program does it.
int ResizeOnce(const char* in, const char* out, int w, int h, int filter) {
  std::string bytes;
  if (!korvan::ReadWholeFile(in, bytes)) return 1;
  korvan::BmpDecodeResult pic = korvan::DecodeBmp({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  if (!pic.status) return 1;
  if (!korvan::ResizeBitmap(w, h, static_cast<ResampleFilter>(filter), pic.bitmap)) return 1;
  return korvan::WriteBmp24(out, pic.bitmap).ok ? 0 : 1;
}

// One Python run: the median of `runs` of Pillow's resize of the job's picture with the filter,
// in seconds; negative when Python or Pillow is not there.
double PillowSeconds(const std::string& python, int job, const char* filter, int runs) {
  const fs::path out = Folder() / "pillow-time.txt";
  const std::string script =
      "import sys, time\n"
      "from PIL import Image\n"
      "im = Image.open(sys.argv[1]); im.load(); f = getattr(Image.Resampling, sys.argv[2])\n"
      "size = (int(sys.argv[3]), int(sys.argv[4])); times = []\n"
      "for _ in range(int(sys.argv[5])):\n"
      "    t0 = time.perf_counter(); im.resize(size, f); times.append(time.perf_counter() - t0)\n"
      "times.sort(); open(sys.argv[6], 'w').write('%.9f' % times[len(times) // 2])\n";
  const Job& j = kJobs[job];
  if (!bench::Run({python, "-c", script, PhotoFile(job).string(), filter, std::to_string(j.dw), std::to_string(j.dh),
                   std::to_string(runs), out.string()}))
    return -1;
  std::ifstream in(out);
  double seconds = -1;
  in >> seconds;
  return seconds;
}

void CompareResizeAlone(int rounds) {
  const std::string python = bench::Program({"/usr/bin/python3", "python3"});
  constexpr int kInner = 5;
  for (int j = 0; j < 2; ++j) {
    const Job& job = kJobs[j];
    for (const FilterInfo& f : kFilters) {
      if (f.pillow == nullptr) continue;
      Bitmap dst(job.dw, job.dh);
      const auto ours = [&] {
        std::vector<double> times;
        for (int k = 0; k < kInner; ++k)
          times.push_back(bench::Seconds([&] { benchmark::DoNotOptimize(korvan::ResampleInto(f.filter, dst, Source(j))); }));
        return bench::Median(times);
      };
      const bench::Paired p = bench::PairedRounds(ours, [&] { return PillowSeconds(python, j, f.pillow, kInner); }, rounds);
      const std::string name = "resize " + std::to_string(job.sw) + " " + f.name + " / Pillow " + f.pillow;
      bench::PrintRatio(name.c_str(), p, 1.0);
    }
  }
}

void CompareWholeProcesses(int rounds) {
  const std::string convert = bench::Program({"/usr/bin/convert", "convert"});
  for (int j = 0; j < 2; ++j) {
    const Job& job = kJobs[j];
    const std::string size = std::to_string(job.dw) + "x" + std::to_string(job.dh);
    for (const FilterInfo& f : kFilters) {
      if (f.magick == nullptr) continue;
      const std::vector<std::string> ours = {bench::Self(), "--resize-once", PhotoFile(j).string(),
                                             (Folder() / "ours.bmp").string(), std::to_string(job.dw),
                                             std::to_string(job.dh), std::to_string(static_cast<int>(f.filter))};
      const std::vector<std::string> theirs = {convert, PhotoFile(j).string(), "-filter", f.magick, "-resize",
                                               size + "!", "BMP3:" + (Folder() / "im.bmp").string()};
      const bench::Paired p = bench::PairedRounds([&] { return bench::RunSeconds(ours); },
                                                  [&] { return bench::RunSeconds(theirs); }, rounds);
      const std::string name = "resize " + std::to_string(job.sw) + " " + f.name + " file / convert";
      bench::PrintRatio(name.c_str(), p, 1.0);
    }
  }
}

// The pixels of every resize of ours.
void PrintDigests() {
  std::uint64_t digest = bench::Digest("resize");
  for (int j = 0; j < 2; ++j)
    for (const FilterInfo& f : kFilters) {
      Bitmap dst(kJobs[j].dw, kJobs[j].dh);
      bench::Require(korvan::ResampleInto(f.filter, dst, Source(j)));
      digest = bench::Digest(dst.rgb.data(), dst.rgb.size(), digest);
    }
  bench::PrintDigest("resized pixels, every filter", digest);
}

void Resample(benchmark::State& state) {
  const int j = static_cast<int>(state.range(0));
  const Job& job = kJobs[j];
  const auto filter = static_cast<ResampleFilter>(state.range(1));
  Bitmap dst(job.dw, job.dh);
  for (auto _ : state) benchmark::DoNotOptimize(korvan::ResampleInto(filter, dst, Source(j)));
}
BENCHMARK(Resample)->ArgsProduct({{0, 1}, {0, 1, 5}})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 7 && std::string(argv[1]) == "--resize-once")
    return ResizeOnce(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]));
  benchmark::Initialize(&argc, argv);
  Folder();
  const int rounds = bench::Rounds(9);
  CompareResizeAlone(rounds);
  CompareWholeProcesses(rounds);
  PrintDigests();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(Folder(), ec);
  return 0;
}
