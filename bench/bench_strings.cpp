// The string page and the language menu: filling the rows of one language of a table with up to
// 20,000 strings, and switching the language of a tree whose melody table holds up to 5,000
// relabelled nodes. Both should grow linearly with the count (see the complexity lines).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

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
  o.image.Allocate(std::max<std::uint64_t>(o.gen.freeEnd, o.gen.image.size()) + 0x100);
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

}  // namespace

BENCHMARK_MAIN();
