// Resampling a 1600 x 1200 photo to 176 x 220 with the Lanczos filter, against ImageMagick's
// `convert -filter Lanczos -resize` on the same picture in the same run. Both sides read a
// .bmp file and write one; the ratio is ImageMagick's time over ours.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "pictures/bmp_file.h"
#include "editors/resample.h"
#include "platform/atomic_file.h"

namespace {

using korvan::Bitmap;
namespace fs = std::filesystem;

// Smooth shapes with fine detail, like a photo.
Bitmap Photo() {
  Bitmap b(1600, 1200);
  for (int y = 0; y < 1200; ++y)
    for (int x = 0; x < 1600; ++x) {
      const double r = 127.5 + 127.5 * std::sin(x * 0.013 + std::cos(y * 0.007) * 3.0);
      const double g = 127.5 + 127.5 * std::sin(y * 0.021 + x * 0.004);
      const double bl = ((x / 7 + y / 5) % 9) * 28.0;
      b.SetPixel(x, y, (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) |
                           static_cast<std::uint32_t>(bl));
    }
  return b;
}

const Bitmap& Source() {
  static const Bitmap photo = Photo();
  return photo;
}

fs::path Folder() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("korvan-bench-resample-" + std::to_string(::getpid()));
    fs::create_directories(d);
    korvan::WriteBmp24(d / "photo.bmp", Source());
    return d;
  }();
  return dir;
}

bool OurPipeline() {
  std::string bytes;
  if (!korvan::ReadWholeFile(Folder() / "photo.bmp", bytes)) return false;
  korvan::BmpDecodeResult in =
      korvan::DecodeBmp({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  if (!in.status) return false;
  if (!korvan::ResizeBitmap(176, 220, korvan::ResampleFilter::Lanczos3, in.bitmap)) return false;
  return korvan::WriteBmp24(Folder() / "ours.bmp", in.bitmap).ok;
}

bool ImageMagick() {
  const std::string cmd = "convert '" + (Folder() / "photo.bmp").string() + "' -filter Lanczos -resize '176x220!' BMP3:'" +
                          (Folder() / "im.bmp").string() + "' 2>/dev/null";
  return std::system(cmd.c_str()) == 0;
}

void Resample(benchmark::State& state) {
  const Bitmap& src = Source();
  Bitmap dst(176, 220);
  for (auto _ : state) benchmark::DoNotOptimize(korvan::ResampleInto(korvan::ResampleFilter::Lanczos3, dst, src));
}
BENCHMARK(Resample)->Unit(benchmark::kMillisecond);

void FilePipelineOurs(benchmark::State& state) {
  for (auto _ : state)
    if (!OurPipeline()) state.SkipWithError("pipeline failed");
}
BENCHMARK(FilePipelineOurs)->Unit(benchmark::kMillisecond)->UseRealTime();

void FilePipelineImageMagick(benchmark::State& state) {
  for (auto _ : state)
    if (!ImageMagick()) state.SkipWithError("convert failed");
}
BENCHMARK(FilePipelineImageMagick)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

template <typename F>
double Seconds(F f, int runs) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i) f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Folder();
  if (ImageMagick()) {
    const double ours = Seconds(OurPipeline, 10);
    const double theirs = Seconds(ImageMagick, 10);
    std::printf("resample 1600x1200 -> 176x220, Lanczos, .bmp to .bmp: ours %.1f ms, convert %.1f ms, "
                "ratio (convert / ours) %.2f\n",
                ours * 1000, theirs * 1000, theirs / ours);
  } else {
    std::printf("ImageMagick convert not found: no ratio\n");
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(Folder(), ec);
  return 0;
}
