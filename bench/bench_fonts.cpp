// The font page's batch writes: a strip of up to 224 glyphs (or every drawn glyph of "draw all")
// written as one rebuild of the range, against writing the same glyphs one rebuild each, both in
// this process. The batch should grow linearly with the glyph count (see the complexity line) and
// stay far below the per-glyph form: at 224 glyphs, paired rounds, at most 0.25 of its time. The
// digest is of the font's bytes after the batch write.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <map>

#include "bench_process.h"
#include "editors/font_table.h"
#include "firmgen/firmgen.h"
#include "firmware/firmware_image.h"

namespace {

using namespace korvan;

struct Opened {
  firmgen::GeneratedFirmware gen;
  FirmwareImage image;
  FontRef font;
  RangeState range;
  Bitmap strip;
};

// A big-endian image with one 16-pixel font of `glyphs` codes from 0x20.
void Open(Opened& o, int glyphs) {
  firmgen::FirmwareSpec spec;
  spec.baseAddress = 0x10000000;
  spec.pictures.clear();
  spec.tablePictures.clear();
  spec.freeSize = 0x100000;
  spec.fonts = {{"Bench", 16, {{0x20, static_cast<std::uint16_t>(0x20 + glyphs - 1), 0}}}};
  o.gen = firmgen::Generate(spec);
  bench::Require(o.image.Allocate(o.gen.freeEnd + 0x100));
  std::copy(o.gen.image.begin(), o.gen.image.end(), o.image.bytes().begin());
  o.image.SetUsedEnd(o.gen.image.size());
  o.image.freeStart = o.gen.freeStart;
  o.image.freeEnd = o.gen.freeEnd;
  o.image.defaultEnd = o.gen.defaultEnd;
  o.image.baseAddress = spec.baseAddress;
  std::string line;
  for (const std::string& l : o.gen.descriptionLines)
    if (l.find("<fonttable") != std::string::npos) line = l;
  o.font = OpenFont(o.image, line, 1).font;
  o.range = *ReadGlyphRange(o.image, o.font, 0);
  o.strip = DrawGlyphStrip(o.image, o.font, o.range);
}

void BM_ImportStripOneRebuild(benchmark::State& state) {
  Opened o;
  Open(o, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const auto glyphs = GlyphsFromStrip(o.strip, o.range);
    const GlyphWriteResult r = WriteGlyphs(o.image, o.font, o.range, glyphs, false);
    benchmark::DoNotOptimize(r.rebuilt);
    state.PauseTiming();
    bench::Require(RestoreOriginalFont(o.image, o.font, *ReadGlyphRange(o.image, o.font, 0)));
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ImportStripOneRebuild)->RangeMultiplier(2)->Range(28, 224)->Complexity()->Unit(benchmark::kMillisecond);

// The reference: the same glyphs, one rebuild per glyph.
void BM_ImportStripRebuildPerGlyph(benchmark::State& state) {
  Opened o;
  Open(o, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    for (const auto& [code, glyph] : GlyphsFromStrip(o.strip, o.range)) {
      const RangeState now = *ReadGlyphRange(o.image, o.font, 0);
      benchmark::DoNotOptimize(WriteGlyphs(o.image, o.font, now, {{code, glyph}}, false).rebuilt);
    }
    state.PauseTiming();
    bench::Require(RestoreOriginalFont(o.image, o.font, *ReadGlyphRange(o.image, o.font, 0)));
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ImportStripRebuildPerGlyph)->RangeMultiplier(2)->Range(28, 224)->Complexity()->Unit(benchmark::kMillisecond);

void CompareAt224() {
  Opened batch, each;
  Open(batch, 224);
  Open(each, 224);
  std::uint64_t digest = 0;
  const auto restore = [](Opened& o) { bench::Require(RestoreOriginalFont(o.image, o.font, *ReadGlyphRange(o.image, o.font, 0))); };
  const bench::Paired p = bench::PairedRounds(
      [&] {
        const double s = bench::Seconds([&] {
          const auto glyphs = GlyphsFromStrip(batch.strip, batch.range);
          benchmark::DoNotOptimize(WriteGlyphs(batch.image, batch.font, batch.range, glyphs, false).rebuilt);
        });
        digest = bench::Digest(batch.image.usedBytes().data(), batch.image.usedBytes().size());
        restore(batch);
        return s;
      },
      [&] {
        const double s = bench::Seconds([&] {
          for (const auto& [code, glyph] : GlyphsFromStrip(each.strip, each.range)) {
            const RangeState now = *ReadGlyphRange(each.image, each.font, 0);
            benchmark::DoNotOptimize(WriteGlyphs(each.image, each.font, now, {{code, glyph}}, false).rebuilt);
          }
        });
        restore(each);
        return s;
      },
      bench::Rounds(9));
  bench::PrintRatio("font strip 224 glyphs / one rebuild each", p, 0.25);
  bench::PrintDigest("font after the batch write", digest);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  CompareAt224();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
