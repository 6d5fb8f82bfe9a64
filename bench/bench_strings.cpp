// The string page and the language menu: filling the rows of one language of a table with up to
// 20,000 strings, and switching the language of a tree whose melody table holds up to 5,000
// relabelled nodes. Both should grow linearly with the count (see the complexity lines): twice
// the count against once, paired rounds in this process, at most 2.5 of the time (quadratic work
// gives 4). The digest is of the rows filled and the labels set.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "bench_process.h"
#include "editors/string_table.h"
#include "editors/tree_labels.h"
#include "firmgen/firmgen.h"
#include "firmware/resource_tree.h"

namespace {

using namespace korvan;

struct Opened {
  firmgen::GeneratedFirmware gen;
  FirmwareImage image;
  DescriptionLines lines;
  ResourceTreeBuild build;
};

// A big-endian image with three languages of `strings` strings each; `melodies` mmf lines whose
// captions come from the table.
Opened Open(std::uint32_t strings, std::uint32_t melodies) {
  Opened o;
  firmgen::FirmwareSpec spec;
  spec.id = "DMOS100";
  spec.baseAddress = 0x10000000;
  spec.pictures.clear();
  spec.tablePictures.clear();
  spec.languages.languages = {"English", "Russian", "Third"};
  spec.languages.strings = strings;
  o.gen = firmgen::Generate(spec);
  bench::Require(o.image.Allocate(std::max<std::uint64_t>(o.gen.freeEnd, o.gen.image.size()) + 0x100));
  o.image.ImageWriteBytes(0, o.gen.image);
  o.image.SetUsedEnd(o.gen.image.size());
  o.lines = o.gen.descriptionLines;
  std::vector<std::string> extra{" <mmftable title=\"Melodies\">"};
  for (std::uint32_t i = 0; i < melodies; ++i) {
    extra.push_back("  <mmf title=\"Melody\" lang=\"0," + std::to_string(i % strings) + "\">");
  }
  extra.push_back(" </mmftable>");
  o.lines.insert(o.lines.end() - 1, extra.begin(), extra.end());
  o.build = BuildResourceTree(o.lines, 0, spec.id, o.image);
  ApplyBinSettings(o.image, o.build.settings, std::nullopt);
  o.build.anchors.currentLanguage = 0;
  return o;
}

ResourceNodeData LangNode(const Opened& o, std::string_view caption) {
  for (const ResourceNode& n : o.build.tree.nodes) {
    if (n.caption == caption) return n.data;
  }
  return {};
}

void BM_FillStringList(benchmark::State& state) {
  const auto strings = static_cast<std::uint32_t>(state.range(0));
  const Opened o = Open(strings, 0);
  const ResourceNodeData node = LangNode(o, "Russian");
  StringTableEditor editor;
  LanguageState language;
  for (auto _ : state) {
    if (!editor.FillForNode(o.image, o.lines, node, language).ok) state.SkipWithError("fill failed");
    benchmark::DoNotOptimize(editor.RowCount());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(editor.RowCount()));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_FillStringList)->RangeMultiplier(2)->Range(2500, 20000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_SwitchLanguage(benchmark::State& state) {
  const auto nodes = static_cast<std::uint32_t>(state.range(0));
  Opened o = Open(1000, nodes);
  int language = 0;
  std::size_t relabelled = 0;
  for (auto _ : state) {
    language = 1 - language;
    const LanguageChange change = SelectLanguage(o.build.tree, o.build.anchors, o.image, o.lines, {}, language);
    relabelled = change.relabelled.size();
    benchmark::DoNotOptimize(relabelled);
  }
  if (relabelled != nodes) state.SkipWithError("not every node was relabelled");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * nodes);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SwitchLanguage)->RangeMultiplier(2)->Range(625, 5000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void CompareGrowth() {
  const int rounds = bench::Rounds(7);
  Opened small = Open(10000, 0), large = Open(20000, 0);
  const ResourceNodeData smallNode = LangNode(small, "Russian"), largeNode = LangNode(large, "Russian");
  std::size_t rows[2] = {};  // large, small: the same on every call
  const auto fill = [&](Opened& o, const ResourceNodeData& node) {
    StringTableEditor editor;
    LanguageState language;
    const double s = bench::Seconds([&] {
      if (!editor.FillForNode(o.image, o.lines, node, language).ok) std::abort();
    });
    rows[&o == &large ? 0 : 1] = editor.RowCount();
    return s;
  };
  bench::PrintRatio("string rows 20000 / 10000", bench::PairedRounds([&] { return fill(large, largeNode); },
                                                                      [&] { return fill(small, smallNode); }, rounds),
                    2.5);
  Opened few = Open(1000, 2500), many = Open(1000, 5000);
  int fewLanguage = 0, manyLanguage = 0;
  const auto relabel = [&](Opened& o, int& language) {
    language = 1 - language;
    return bench::Seconds([&] { (void)SelectLanguage(o.build.tree, o.build.anchors, o.image, o.lines, {}, language); });
  };
  bench::PrintRatio("language switch 5000 / 2500 nodes",
                    bench::PairedRounds([&] { return relabel(many, manyLanguage); },
                                        [&] { return relabel(few, fewLanguage); }, rounds),
                    2.5);
  // Taken once after the timing, so that the digest is the same whatever the rounds: the rows, the
  // captions each switch relabels, and the captions in the first language.
  std::uint64_t digest = bench::Digest(std::to_string(rows[0]) + " " + std::to_string(rows[1]));
  for (Opened* o : {&few, &many})
    (void)SelectLanguage(o->build.tree, o->build.anchors, o->image, o->lines, {}, 0);  // where the rounds began
  for (Opened* o : {&few, &many})
    for (int language : {1, 0}) {
      const LanguageChange change = SelectLanguage(o->build.tree, o->build.anchors, o->image, o->lines, {}, language);
      digest = bench::Digest(std::to_string(change.relabelled.size()), digest);
    }
  for (const ResourceNode& n : many.build.tree.nodes) digest = bench::Digest(n.caption, digest);
  bench::PrintDigest("rows filled and labels set", digest);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  CompareGrowth();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
