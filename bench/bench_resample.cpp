// Resampling photo-like pictures, 1600 x 1200 to 176 x 220 and 3200 x 2400 to 240 x 320, with
// every filter, compared two ways:
// - the resize alone: ours in this process against Pillow's Image.resize timed inside Python
//   (filters of the same kernel width; Pillow has no Hermite and no Bell, so Hermite is set
//   against its Hamming (support 1) and Bell (1.5) against its bicubic (2));
// - whole processes, .bmp file to .bmp file: this program started again in its one-shot mode
//   against ImageMagick's `convert`, both with the Lanczos filter.
// All ratios are ours / theirs (below 1: we are faster). Best of several runs on both sides.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <unistd.h>

#include "bench_process.h"
#include "pictures/bmp_file.h"
#include "editors/resample.h"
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
  const char* pillow;  // the Pillow filter of the same kernel width
};
constexpr FilterInfo kFilters[] = {
    {ResampleFilter::Box, "box", "BOX"},           {ResampleFilter::Triangle, "triangle", "BILINEAR"},
    {ResampleFilter::Hermite, "Hermite", "HAMMING"}, {ResampleFilter::Bell, "Bell", "BICUBIC"},
    {ResampleFilter::BSpline, "B-spline", "BICUBIC"}, {ResampleFilter::Lanczos3, "Lanczos", "LANCZOS"},
    {ResampleFilter::Mitchell, "Mitchell", "BICUBIC"},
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
    for (int j = 0; j < 2; ++j) korvan::WriteBmp24(d / ("photo" + std::to_string(j) + ".bmp"), Source(j));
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

// Pillow's resize times in milliseconds, keyed by "job filter", best of `runs` inside Python.
std::map<std::string, double> PillowTimes(const std::string& python, int runs) {
  const fs::path out = Folder() / "pillow-times.txt";
  const std::string script =
      "import sys, time\n"
      "from PIL import Image\n"
      "runs = int(sys.argv[1]); out = open(sys.argv[2], 'w')\n"
      "jobs = [(sys.argv[3], (176, 220)), (sys.argv[4], (240, 320))]\n"
      "for j, (path, size) in enumerate(jobs):\n"
      "    im = Image.open(path); im.load()\n"
      "    for name in ('BOX', 'BILINEAR', 'HAMMING', 'BICUBIC', 'LANCZOS'):\n"
      "        f = getattr(Image.Resampling, name); best = 1e9\n"
      "        for _ in range(runs):\n"
      "            t0 = time.perf_counter(); im.resize(size, f); best = min(best, time.perf_counter() - t0)\n"
      "        out.write('%d %s %.6f\\n' % (j, name, best * 1e3))\n";
  std::map<std::string, double> times;
  if (!bench::Run({python, "-c", script, std::to_string(runs), out.string(), PhotoFile(0).string(),
                   PhotoFile(1).string()}))
    return times;
  std::ifstream in(out);
  int job;
  std::string name;
  double ms;
  while (in >> job >> name >> ms) times[std::to_string(job) + " " + name] = ms;
  return times;
}

void CompareResizeAlone() {
  const std::string python = bench::Program({"/usr/bin/python3", "python3"});
  const std::map<std::string, double> pillow = PillowTimes(python, 15);
  if (pillow.empty()) std::printf("Pillow (%s) not available: no in-process ratios\n", python.c_str());
  std::printf("The resize alone, in-process, best of 15 (ours / Pillow's Image.resize; goal: at most 1):\n");
  for (int j = 0; j < 2; ++j) {
    const Job& job = kJobs[j];
    for (const FilterInfo& f : kFilters) {
      const double ours = bench::BestSeconds(
          [&] {
            Bitmap dst(job.dw, job.dh);
            benchmark::DoNotOptimize(korvan::ResampleInto(f.filter, dst, Source(j)));
          },
          15) * 1e3;
      const auto it = pillow.find(std::to_string(j) + " " + f.pillow);
      std::printf("  %dx%d -> %dx%d %-9s ours %7.2f ms", job.sw, job.sh, job.dw, job.dh, f.name, ours);
      if (it != pillow.end())
        std::printf("  Pillow %-8s %7.2f ms  ratio %.2f", f.pillow, it->second, ours / it->second);
      std::printf("\n");
    }
  }
}

void CompareWholeProcesses() {
  const std::string convert = bench::Program({"/usr/bin/convert", "convert"});
  std::printf("Whole processes, .bmp to .bmp with Lanczos, best of 5 (ours / convert; goal: below 1):\n");
  for (int j = 0; j < 2; ++j) {
    const Job& job = kJobs[j];
    const std::string size = std::to_string(job.dw) + "x" + std::to_string(job.dh);
    const double ours = bench::BestRunSeconds({bench::Self(), "--resize-once", PhotoFile(j).string(),
                                               (Folder() / "ours.bmp").string(), std::to_string(job.dw),
                                               std::to_string(job.dh), "5"},
                                              5);
    const double theirs = bench::BestRunSeconds(
        {convert, PhotoFile(j).string(), "-filter", "Lanczos", "-resize", size + "!", "BMP3:" + (Folder() / "im.bmp").string()},
        5);
    if (ours < 0 || theirs < 0) {
      std::printf("  %dx%d -> %s: a run failed (%s)\n", job.sw, job.sh, size.c_str(), convert.c_str());
      continue;
    }
    std::printf("  %dx%d -> %s  ours %.1f ms  convert %.1f ms  ratio %.2f\n", job.sw, job.sh, size.c_str(), ours * 1e3,
                theirs * 1e3, ours / theirs);
  }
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
  CompareResizeAlone();
  CompareWholeProcesses();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(Folder(), ec);
  return 0;
}
