// TFS images, whole process against whole process on a generated 48 MiB ".tfs" of 3,000 files in
// 60 folders with its ".cfg" listing and description. No system tool reads this format, so the
// references are plain reads and writes of the same bytes:
// - open: this program started again to read the image and its listing as the open does. The
//   open fills a fresh image buffer, whose every page the system clears first, where `cat`
//   reads through one small buffer: that floor (this program started again to fault in such a
//   buffer and read the ".tfs" and the ".cfg" as cat does) is what the open is held to: at most
//   1.2 of the floor's time. The open and the floor against `cat` reading the same two files
//   are printed for reading: the floor's share of cat's time is the machine's, not the open's.
// - save: the same open, then the pair written as the save writes it, against `cp` copying the
//   two files (their bytes read and written once) and `sync` of the copies; goal: at most 1.5.
//   The save syncs both files before they replace the old pair, and cp alone does not: a process
//   that only writes 48 MiB and syncs it spent 44-50 ms in the sync here, more than cp's whole
//   run (39 ms), and the save was 2.5-3.0 times cp alone; so the peer syncs its copies too, and
//   the sync's share of its time is printed.
// Digests: the saved ".tfs" and ".cfg".
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_process.h"
#include "firmgen/firmgen.h"
#include "firmware/description_library.h"
#include "firmware/image_loader.h"
#include "firmware/tfs_image.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFolders = 60;
constexpr int kFiles = 3000;
constexpr std::size_t kFileBytes = 16 * 1024;

const fs::path& Folder() { return bench::ScratchFolder("tfs"); }

void MakeFiles() {
  korvan::firmgen::TfsSpec spec;
  spec.fileName = "big.tfs";
  spec.maxFiles = kFiles + 10;
  for (int d = 0; d < kFolders; ++d) {
    const std::string folder = "/folder" + std::to_string(d);
    spec.folders.push_back(folder);
    spec.dirLines.push_back("<dir name=\"" + folder + "\" desc=\"Folder " + std::to_string(d) + "\">");
  }
  std::uint32_t seed = 5;
  for (int f = 0; f < kFiles; ++f) {
    std::vector<std::uint8_t> bytes(kFileBytes);
    for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    spec.files.push_back({"/folder" + std::to_string(f % kFolders) + "/file" + std::to_string(f) + ".dat",
                          std::move(bytes), ""});
  }
  const korvan::firmgen::GeneratedTfs tfs = korvan::firmgen::GenerateTfs(spec);
  if (!korvan::firmgen::WriteTfsFiles(tfs, Folder(), "BIG_TFS.rxt").ok) std::abort();
}

// Opens the ".tfs" as the program does: the bytes, then the listing with its description.
bool Open(const fs::path& folder, const fs::path& path, korvan::FirmwareImage& image, korvan::TfsImage& tfs) {
  korvan::DescriptionLibrary library;
  library.Load(folder);
  korvan::ImageLoadReport load;
  if (!korvan::LoadImageFile(path, image, load).ok) return false;
  image.path = path;
  image.openKind = korvan::ImageOpenKind::Tfs;
  korvan::TfsOpenReport report;
  return korvan::OpenTfsListing(tfs, image, library, false, report).ok && tfs.files().size() == kFiles;
}

int OpenOnce(const char* folder, const char* path) {
  korvan::FirmwareImage image;
  korvan::TfsImage tfs;
  return Open(folder, path, image, tfs) ? 0 : 1;
}

int SaveOnce(const char* folder, const char* path, const char* target) {
  korvan::FirmwareImage image;
  korvan::TfsImage tfs;
  if (!Open(folder, path, image, tfs)) return 1;
  return korvan::SaveTfsImage(tfs, image, target).ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (bench::IsFloorRun(argc, argv)) return bench::FloorOnce(argc, argv);
  if (argc == 4 && std::string(argv[1]) == "--open-once") return OpenOnce(argv[2], argv[3]);
  if (argc == 5 && std::string(argv[1]) == "--save-once") return SaveOnce(argv[2], argv[3], argv[4]);
  MakeFiles();
  const fs::path tfs = Folder() / "big.tfs", cfg = korvan::TfsListingPathFor(tfs);
  const fs::path saved = Folder() / "saved" / "big.tfs", copies = Folder() / "copies";
  fs::create_directories(saved.parent_path());
  fs::create_directories(copies);
  const std::string self = bench::Self();
  const std::string cat = bench::Program({"/usr/bin/cat", "/bin/cat", "cat"});
  const std::string cp = bench::Program({"/usr/bin/cp", "/bin/cp", "cp"});
  const std::vector<std::string> open = {self, "--open-once", Folder().string(), tfs.string()};
  const std::vector<std::string> save = {self, "--save-once", Folder().string(), tfs.string(), saved.string()};
  // Without copy-on-write clones, so that cp reads and writes the bytes as the save does.
  const std::vector<std::string> copy = {cp, "--reflink=never", tfs.string(), cfg.string(), copies.string()};
  if (!bench::Run(open) || !bench::Run(save)) {
    std::printf("the TFS image could not be opened or saved\n");
    return 1;
  }
  const int rounds = bench::Rounds(11);
  const std::uint64_t tfsSize = fs::file_size(tfs);
  const std::vector<std::string> floor =
      bench::FloorCommand(tfsSize, korvan::ChooseImageCapacity(tfs, tfsSize).capacity, {tfs.string(), cfg.string()});
  bench::CompareWithFloor("TFS open 48 MiB", "cat", open, floor, {cat, tfs.string(), cfg.string()}, rounds);
  // The save makes both files durable before they replace the old pair, which cp never does:
  // the peer's copies are synced too (`sync FILE...` syncs each file), and that sync is printed.
  const std::string sync = bench::Program({"/usr/bin/sync", "/bin/sync", "sync"});
  const fs::path copiedTfs = copies / tfs.filename(), copiedCfg = copies / cfg.filename();
  std::vector<double> syncs;
  const bench::Paired savedPair = bench::PairedRounds(
      [&] { return bench::RunSeconds(save); },
      [&] {
        const double c = bench::RunSeconds(copy);
        const double y = bench::RunSeconds({sync, copiedTfs.string(), copiedCfg.string()});
        syncs.push_back(y * 1e3);
        return c < 0 || y < 0 ? -1 : c + y;
      },
      rounds);
  bench::PrintRatio("TFS open and save 48 MiB / cp and sync", savedPair, 1.5);
  std::printf("  (of the peer's time, the sync of the copies took %.2f ms)\n", bench::Median(syncs));
  bench::PrintDigest("TFS save: .tfs", bench::FileDigest(saved));
  bench::PrintDigest("TFS save: .cfg", bench::FileDigest(korvan::TfsListingPathFor(saved)));
  if (bench::FileDigest(saved) != bench::FileDigest(tfs)) std::printf("the saved .tfs differs from the opened one\n");
  return 0;
}
