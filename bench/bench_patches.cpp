// Loading the patch library at image open: 2,000 generated pack files (a third each ".smp",
// ".smpz" and ".smpbz", about 20 MiB of pack text) read, parsed and resolved by LoadPatchLibrary
// in a whole process (this program started again in its one-shot mode), against the tools that
// unpack the same files, each a whole process started without a shell: `unzip -p` for every
// archive, `bzip2 -dc` for every bzip2 file, `cat` for every plain pack, run one after another
// (three process starts against our one). Rounds paired; goal: at most 1.0, the parse and the
// resolution included (the load unpacks on up to four threads while it parses; on one processor
// it stays near 1.0). Then the load's peak resident memory in a fresh child.
#include <benchmark/benchmark.h>

#include <bzlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_process.h"
#include "firmware/patch_library.h"
#include "platform/atomic_file.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPacks = 2000;
constexpr std::size_t kPackText = 10 * 1024;  // about 20 MiB in all
constexpr const char* kFirmware = "DMOA100";

const fs::path& Folder() { return bench::ScratchFolder("patches"); }

// One pack text as packs are laid out: metadata, authors, a long description, embedded data and
// changes; one pack in four is for the open firmware.
std::string PackText(int n, std::mt19937& rng) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  auto hex = [&](std::size_t bytes) {
    std::string s;
    for (std::size_t i = 0; i < bytes; ++i) {
      const unsigned v = rng() & 0xFF;
      s += kHex[v >> 4];
      s += kHex[v & 0xF];
    }
    return s;
  };
  const std::string id = "pack" + std::to_string(n % 1500);
  std::string t = "<patch version=\"0.3\">\r\n";
  t += "<info group=\"Group " + std::to_string(n % 17) + "\\Sub " + std::to_string(n % 5) + "\" title=\"Pack " +
       std::to_string(n % 1500) + "\" version=\"1." + std::to_string(n / 1500) + "\" id=\"" + id + "\">\r\n";
  t += "<author nickname=\"author" + std::to_string(n % 40) + "\" email=\"a@example.org\" www=\"example.org\">\r\n";
  t += "<description short=\"A generated pack\\nfor the benchmark\">\r\n<![CDATA[\r\n";
  for (int i = 0; i < 8; ++i) t += "Line " + std::to_string(i) + " of the long description of this pack.\r\n";
  t += "]]>\r\n</description>\r\n</info>\r\n<embedded>\r\n";
  t += "<block id=\"1\" data=\"" + hex(1024) + "\">\r\n</embedded>\r\n";
  t += std::string("<patchdata firmware=\"") + (n % 4 == 0 ? kFirmware : "DMOB200") + "\">\r\n<changes>\r\n";
  t += "<nord offset=\"0x1000\" from=\"00\" to=\"embedded:1\">\r\n";
  for (int i = 0; t.size() < kPackText - 200; ++i) {
    t += "<nord offset=\"0x" + std::to_string(0x2000 + i * 16) + "\" from=\"" + hex(8) + "\" to=\"" + hex(8) + "\">\r\n";
  }
  t += "</changes>\r\n<options>\r\n<check title=\"X\" type=\"byte\" offset=\"0x10\" on=\"1\" off=\"0\">\r\n"
       "</options>\r\n</patchdata>\r\n";
  return t;
}

void WriteZip(const fs::path& path, const std::string& entry, const std::string& text) {
  int error = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!z) std::abort();
  zip_source_t* src = zip_source_buffer(z, text.data(), text.size(), 0);
  if (!src || zip_file_add(z, entry.c_str(), src, ZIP_FL_OVERWRITE) < 0) std::abort();
  if (zip_close(z) != 0) std::abort();
}

std::string Bzip2(const std::string& text) {
  std::string out(text.size() + text.size() / 100 + 600, '\0');
  unsigned size = static_cast<unsigned>(out.size());
  if (BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(text.data()), static_cast<unsigned>(text.size()),
                               9, 0, 0) != BZ_OK) {
    std::abort();
  }
  out.resize(size);
  return out;
}

struct Library {
  fs::path programFolder;
  std::uint64_t textBytes = 0;
  std::uint64_t fileBytes = 0;
};

const Library& Packs() {
  static const Library lib = [] {
    Library l;
    l.programFolder = Folder() / "program";
    const fs::path patches = l.programFolder / "Patches";
    fs::create_directories(patches);
    std::mt19937 rng(7);
    for (int n = 0; n < kPacks; ++n) {
      const std::string text = PackText(n, rng);
      l.textBytes += text.size();
      const fs::path& sub = patches;
      const std::string base = "pack" + std::to_string(n);
      fs::path file;
      switch (n % 3) {
        case 0:
          file = sub / (base + ".smp");
          if (!korvan::WriteFileAtomic(file, text).ok) std::abort();
          break;
        case 1:
          file = sub / (base + ".smpz");
          WriteZip(file, base + ".smp", text);
          break;
        default:
          file = sub / (base + ".smpbz");
          if (!korvan::WriteFileAtomic(file, Bzip2(text)).ok) std::abort();
          break;
      }
      l.fileBytes += fs::file_size(file);
    }
    return l;
  }();
  return lib;
}

// The same files read by the tools, one process each, no shell.
std::vector<std::vector<std::string>> ToolCommands() {
  const fs::path patches = Packs().programFolder / "Patches";
  std::vector<std::string> zips = {bench::Program({"/usr/bin/unzip", "unzip"}), "-p", "-qq"};
  std::vector<std::string> bz = {bench::Program({"/usr/bin/bzip2", "/bin/bzip2", "bzip2"}), "-dc"};
  std::vector<std::string> plain = {bench::Program({"/usr/bin/cat", "/bin/cat", "cat"})};
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(patches)) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const fs::path& f : files) {
    const std::string ext = f.extension().string();
    if (ext == ".smpbz") bz.push_back(f.string());
    if (ext == ".smp") plain.push_back(f.string());
  }
  // unzip takes one archive per run, or a pattern it expands itself.
  zips.push_back((patches / "*.smpz").string());
  return {zips, bz, plain};
}

// The one-shot mode: the library loaded as the image open loads it.
int LoadOnce(const char* programFolder) {
  korvan::PatchLibrary library;
  const korvan::PatchLoadReport report = korvan::LoadPatchLibrary(library, {programFolder, kFirmware});
  return library.packs.size() == static_cast<std::size_t>(kPacks) && report.skipped.empty() ? 0 : 1;
}

void CompareWithTools() {
  const Library& lib = Packs();
  const auto tools = ToolCommands();
  const auto runTools = [&] {
    double total = 0;
    for (const auto& args : tools) {
      const double s = bench::RunSeconds(args);
      if (s < 0) return -1.0;
      total += s;
    }
    return total;
  };
  runTools();  // warm the page cache for both
  const std::vector<std::string> ours = {bench::Self(), "--load-once", lib.programFolder.string()};
  const bench::Paired p =
      bench::PairedRounds([&] { return bench::RunSeconds(ours); }, runTools, bench::Rounds(11));
  bench::PrintRatio("patch library 2000 packs / unpack tools", p, 1.0);
  // What the load made of the packs, for comparing runs.
  korvan::PatchLibrary library;
  korvan::LoadPatchLibrary(library, {lib.programFolder, kFirmware});
  std::uint64_t digest = bench::Digest(std::to_string(library.packs.size()));
  for (const auto& pack : library.packs) digest = bench::Digest(pack.id + "|" + pack.title + "|" + pack.version, digest);
  bench::PrintDigest("patch library: ids, titles, versions", digest);
  std::printf("pack text %.1f MiB in %.1f MiB of files\n", static_cast<double>(lib.textBytes) / (1 << 20),
              static_cast<double>(lib.fileBytes) / (1 << 20));
}

// The load's peak resident memory in a fresh child, so nothing else this program holds counts;
// the library kept afterwards holds only the open firmware's packs in full.
void BM_LoadPatchLibraryPeakMemory(benchmark::State& state) {
  const Library& lib = Packs();
  long peak = -1;
  for (auto _ : state) {
    peak = bench::InFreshChild([&] {
      const long before = bench::PeakKiB();
      korvan::PatchLibrary library;
      korvan::LoadPatchLibrary(library, {lib.programFolder, kFirmware});
      const bool all = library.packs.size() == static_cast<std::size_t>(kPacks);
      return std::array<long, 2>{all ? bench::PeakKiB() - before : -1, 0};
    })[0];
  }
  if (peak < 0) {
    state.SkipWithError("the load failed");
    return;
  }
  state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
  state.counters["peak_vs_text"] = static_cast<double>(peak) * 1024.0 / static_cast<double>(lib.textBytes);
}
BENCHMARK(BM_LoadPatchLibraryPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--load-once") return LoadOnce(argv[2]);
  benchmark::Initialize(&argc, argv);
  CompareWithTools();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
