// How the work grows with hostile inputs that once froze the program: patch libraries whose packs
// all meet (shared ids, `replaces` lists, folders inside folders), resolved alone and loaded at
// image open; MIDI files with a full tempo map; TFS listings with tens of thousands of nested
// folders; compressed difference files that unpack far past the image. Each benchmark times one
// input and one twice as large and prints the ratio of the two times beside the goal it is held
// to (paired rounds, the median; at most 2.5: linear with room for caches, where quadratic work
// gives 4). The last one gives the peak memory of writing a difference file.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <zlib.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_process.h"
#include "firmware/description_lines.h"
#include "firmware/dif_file.h"
#include "firmware/firmware_image.h"
#include "firmware/patch_library.h"
#include "firmware/patch_pack.h"
#include "firmware/tfs_image.h"
#include "firmware/tfs_listing.h"
#include "platform/atomic_file.h"
#include "soundlib/score.h"

namespace {

// Twice the input in at most this much more time: linear with room for caches; quadratic work
// gives 4.
constexpr double kLinear = 2.5;

// Times `seconds` for the smaller and the larger input in paired rounds and prints the median
// ratio large / small beside its goal; `what` names the larger input's size.
template <typename Seconds>
void Growth(benchmark::State& state, const char* label, Seconds seconds, std::uint64_t small, std::uint64_t large, const char* what,
            double shownSize) {
  bench::Paired p;
  for (auto _ : state) {
    p = bench::PairedRounds([&] { return seconds(large); }, [&] { return seconds(small); }, bench::Rounds(3));
  }
  bench::PrintRatio((std::string(label) + " twice / once").c_str(), p, kLinear);
  state.counters["small_ms"] = p.peerMs;
  state.counters["large_ms"] = p.oursMs;
  state.counters["ratio"] = p.ratio;
  state.counters["goal"] = kLinear;
  state.counters[what] = shownSize;
}

// Packs for one firmware: every pack shares one id, in a few versions; one in three replaces
// that id; each lives in a folder named after another pack. All of them meet all the others.
std::string HostileLibrary(std::size_t packs) {
  std::string t;
  for (std::size_t i = 0; i < packs; ++i) {
    const std::string at = std::to_string(i % 500);
    t += "<info title=\"P" + at + "\" id=\"shared\" version=\"1." + std::to_string(i % 7) + "\" group=\"Tools\\P" +
         std::to_string((i + 1) % 500) + "\"" + (i % 3 == 0 ? " replaces=\"shared\"" : "") + (i % 11 == 0 ? " old=\"yes\"" : "") +
         ">\r\n</info>\r\n<patchdata firmware=\"DMOA100\">\r\n</patchdata>\r\n";
  }
  return t;
}

double SupersessionSeconds(std::size_t packs) {
  korvan::PatchLibrary parsed;
  korvan::ParsePatchPack(parsed, korvan::SplitDescriptionText(HostileLibrary(packs)), "DMOA100", "many.smp");
  if (parsed.packs.size() != packs) std::abort();
  double best = 1e9;
  for (int run = 0; run < 7; ++run) {
    korvan::PatchLibrary library = parsed;
    best = std::min(best, bench::BestSeconds([&] { korvan::ResolveSupersession(library); }, 1));
  }
  return best;
}

void BM_SupersessionGrowth(benchmark::State& state) {
  Growth(state, "pack supersession", SupersessionSeconds, korvan::kMaxPatchPacks / 2, korvan::kMaxPatchPacks - 1, "packs",
         korvan::kMaxPatchPacks - 1);
}
BENCHMARK(BM_SupersessionGrowth)->Unit(benchmark::kMillisecond)->Iterations(1);

// The whole load at image open: one "Patches/many.smp" of the shapes above read, parsed,
// resolved and shown in the tree.
double OpenSeconds(std::size_t packs) {
  const std::filesystem::path program = bench::ScratchFolder("growth") / ("open" + std::to_string(packs));
  std::filesystem::create_directories(program / "Patches");
  if (!korvan::WriteFileAtomic(program / "Patches" / "many.smp", HostileLibrary(packs))) std::abort();
  return bench::BestSeconds(
      [&] {
        korvan::PatchLibrary library;
        korvan::LoadPatchLibrary(library, {program, "DMOA100"});
        korvan::ResourceTreeModel tree;
        korvan::BuildPatchTree(library, tree);
        if (library.packs.size() != packs) std::abort();
        benchmark::DoNotOptimize(tree);
      },
      3);
}

void BM_PatchLibraryOpenGrowth(benchmark::State& state) {
  Growth(state, "patch library open", OpenSeconds, korvan::kMaxPatchPacks / 2, korvan::kMaxPatchPacks - 1, "packs",
         korvan::kMaxPatchPacks - 1);
}
BENCHMARK(BM_PatchLibraryOpenGrowth)->Unit(benchmark::kMillisecond)->Iterations(1);

// A MIDI file of `notes` notes whose first 4,096 beats each change the tempo.
std::vector<std::uint8_t> TempoMapMidi(std::size_t notes) {
  std::vector<std::uint8_t> t = {0x00, 0xC0, 0x00};
  for (std::size_t i = 0; i < notes; ++i) {
    if (i < 4096) {
      const std::uint32_t v = 300000 + static_cast<std::uint32_t>(i % 7) * 50000;
      t.insert(t.end(), {0x00, 0xFF, 0x51, 0x03, static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
                         static_cast<std::uint8_t>(v)});
    }
    const auto key = static_cast<std::uint8_t>(40 + i % 40);
    t.insert(t.end(), {0x00, 0x90, key, 100, 0x01, key, 0x00});  // one tick long, running status
  }
  t.insert(t.end(), {0x00, 0xFF, 0x2F, 0x00});
  std::vector<std::uint8_t> f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0};
  const auto n = static_cast<std::uint32_t>(t.size());
  f.insert(f.end(), {'M', 'T', 'r', 'k', static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                     static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
  f.insert(f.end(), t.begin(), t.end());
  return f;
}

double MidiSeconds(std::size_t notes) {
  const std::vector<std::uint8_t> midi = TempoMapMidi(notes);
  return bench::BestSeconds(
      [&] {
        auto score = korvan::sound::ReadScore(midi);
        if (!score || score->events.size() < notes) std::abort();
        benchmark::DoNotOptimize(score);
      },
      5);
}

void BM_MidiTempoMapGrowth(benchmark::State& state) {
  constexpr std::size_t kNotes = 250000;  // 2 x 250,000 events, about 2 MB
  Growth(state, "MIDI tempo map", MidiSeconds, kNotes, 2 * kNotes, "events", 4.0 * kNotes);
}
BENCHMARK(BM_MidiTempoMapGrowth)->Unit(benchmark::kMillisecond)->Iterations(1);

// A listing of `folders` folders, each below one a few places before it, read and made a tree.
std::string NestedListing(std::size_t folders) {
  std::vector<std::string> paths;
  std::string text = "TFSVERSION : TFS4.0 DEMO\r\nSET_DIR\r\n";
  for (std::size_t i = 0; i < folders; ++i) {
    const std::string name = "/d" + std::to_string(i);
    paths.push_back(i < 64 ? name : paths[i - 1 - i % 64] + name);
    if (paths.back().size() > 200) paths.back() = name;
    text += "DIR_NAME : " + paths.back() + "\r\n";
  }
  return text + "END_DIR\r\nSET_FILE\r\nEND_FILE\r\nEND_TFS\r\n";
}

double TfsSeconds(std::size_t folders) {
  const std::string listing = NestedListing(folders);
  return bench::BestSeconds(
      [&] {
        korvan::TfsImage tfs;
        tfs.tfsPath = "HOSTILE.tfs";
        if (!korvan::ParseTfsListing(listing, tfs.listing)) std::abort();
        const korvan::ResourceTreeModel tree = korvan::BuildTfsFolderTree(tfs);
        if (tree.nodes.size() != folders + 1) std::abort();
        benchmark::DoNotOptimize(tree);
      },
      7);
}

void BM_TfsFolderTreeGrowth(benchmark::State& state) {
  Growth(state, "TFS folder tree", TfsSeconds, korvan::kMaxTfsFolders / 2, korvan::kMaxTfsFolders, "folders", korvan::kMaxTfsFolders);
}
BENCHMARK(BM_TfsFolderTreeGrowth)->Unit(benchmark::kMillisecond)->Iterations(1);

// One block that claims 4 GiB, then zeros: about 1 MiB of file that unpacks to 1 GiB. The block's
// length is past what a file for the image can hold, so it is refused at its header, whatever
// the stream behind it unpacks to.
const std::string& HostileSpfz() {
  static const std::string file = [] {
    constexpr std::uint64_t kInflated = 1ull << 30;
    z_stream z{};
    if (deflateInit(&z, 1) != Z_OK) std::abort();
    std::string out = korvan::DifHeader(1);
    out.replace(0, 4, "SPFZ");
    std::string block = "FBLKNORD";
    for (std::uint32_t v : {0xFFFFFFFFu, 0u}) {
      for (int i = 0; i < 4; ++i) block.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
    const std::string zeros(1 << 20, '\0');
    std::string chunk(1 << 20, '\0');
    for (std::uint64_t fed = 0; fed <= kInflated; fed += zeros.size()) {
      const std::string& in = fed == 0 ? block : zeros;
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
      z.avail_in = static_cast<uInt>(in.size());
      const int flush = fed + zeros.size() > kInflated ? Z_FINISH : Z_NO_FLUSH;
      int rc = Z_OK;
      do {
        z.next_out = reinterpret_cast<Bytef*>(chunk.data());
        z.avail_out = static_cast<uInt>(chunk.size());
        rc = deflate(&z, flush);
        out.append(chunk.data(), chunk.size() - z.avail_out);
      } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    }
    deflateEnd(&z);
    return out;
  }();
  return file;
}

double SpfzSeconds(std::uint64_t capacity) {
  korvan::FirmwareImage image;
  if (!image.Allocate(capacity)) std::abort();
  image.SetUsedEnd(capacity);
  return bench::BestSeconds(
      [&] {
        korvan::DifApplyReport report;
        if (korvan::ApplyDifBytes(image, HostileSpfz(), report)) std::abort();  // must be refused
      },
      3);
}

void BM_CompressedDifRefusalGrowth(benchmark::State& state) {
  // Twice the image: about twice the work; the file's own 1 GiB never matters.
  constexpr std::uint64_t kMiB = 1 << 20;
  HostileSpfz();
  Growth(state, "SPFZ refusal", SpfzSeconds, 8 * kMiB, 16 * kMiB, "file_KiB", static_cast<double>(HostileSpfz().size()) / 1024);
}
BENCHMARK(BM_CompressedDifRefusalGrowth)->Unit(benchmark::kMillisecond)->Iterations(1);

// Writing a difference file for a 200 MiB image changed in 10.5 million places: the peak memory
// besides the image and the file it is compared with, with the blocks streamed to the files as
// the save does, and with both files built whole in memory for comparison.
void BM_DifFilePeakMemory(benchmark::State& state) {
  constexpr std::size_t kImage = 200u << 20;
  constexpr std::size_t kEvery = 20;
  std::vector<std::uint8_t> disk(kImage), image(kImage);
  for (std::size_t i = 0; i < kImage; ++i) disk[i] = image[i] = static_cast<std::uint8_t>(i * 131 + (i >> 12));
  for (std::size_t i = 0; i < kImage; i += kEvery) image[i] ^= 0xFF;
  const std::filesystem::path target = bench::ScratchFolder("growth") / "changes.dif";
  long streamed = -1, whole = -1;
  for (auto _ : state) {
    streamed = bench::InFreshChild([&] {
      const long before = bench::PeakKiB();
      korvan::ChangePairWriter pair;
      korvan::DifFiles counts;
      const bool ok = pair.Open(target) &&
                      korvan::StreamDifFiles(image, kImage, disk, 0, {}, counts,
                                             [&](std::string& d, std::string& u) { return pair.Write(d, u); }) &&
                      pair.Commit();
      return std::array<long, 2>{ok ? bench::PeakKiB() - before : -1, 0};
    })[0];
    whole = bench::InFreshChild([&] {
      const long before = bench::PeakKiB();
      korvan::DifFiles files;
      const bool ok = korvan::BuildDifFiles(image, kImage, disk, 0, {}, files).ok;
      return std::array<long, 2>{ok ? bench::PeakKiB() - before : -1, 0};
    })[0];
  }
  if (streamed < 0 || whole < 0) state.SkipWithError("a difference file could not be made");
  state.counters["runs"] = static_cast<double>(kImage / kEvery);
  state.counters["streamed_MiB"] = static_cast<double>(streamed) / 1024;
  state.counters["whole_MiB"] = static_cast<double>(whole) / 1024;
}
BENCHMARK(BM_DifFilePeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// Large blocks stay in the heap between runs, as small ones do: otherwise only the larger input's
// buffers come fresh from the system each run, and the ratio shows the page faults of that.
int main(int argc, char** argv) {
  ::mallopt(M_MMAP_THRESHOLD, 1 << 30);
  ::mallopt(M_TRIM_THRESHOLD, 1 << 30);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
