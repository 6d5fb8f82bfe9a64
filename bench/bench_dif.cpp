// Difference files, whole process against whole process on the same two 64 MiB files (the
// original and a copy changed in 4,000 runs of 1 to 64 bytes):
// - writing: this program started again to open the changed image and write the difference file
//   and its undo file against the original, as the File menu command does, against `cmp -l` on
//   the same two files (which reads both and lists every changed byte). Goal: at most 1.2.
// - applying: this program started again to open the original and apply the difference file.
//   The apply reads the original into a fresh image buffer, whose every page the system clears
//   before the read fills it, where `cat` reads through one small buffer: that floor (this
//   program started again to fault in a buffer of the image's capacity over the original's size
//   and read both files as cat does) is what the apply is held to: at most 1.2 of the floor's
//   time. The apply and the floor against `cat` reading the same two files (no system tool
//   applies this format, so the reference is a plain read of the same bytes) are printed for
//   reading: the floor's share of cat's time is the machine's, not the apply's.
// Prints the digests of the difference file, its undo file and the applied image.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench_process.h"
#include "firmware/dif_file.h"
#include "firmware/image_loader.h"
#include "platform/atomic_file.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kImage = 64ull << 20;
constexpr int kRuns = 4000;
constexpr std::uint32_t kBase = 0x10000000;

const fs::path& Folder() { return bench::ScratchFolder("dif"); }
fs::path Original() { return Folder() / "original.bin"; }
fs::path Changed() { return Folder() / "changed.bin"; }
fs::path DifPath() { return Folder() / "changes.dif"; }

// Firmware-like bytes (a third zeros), and a copy with scattered changed runs.
void MakeFiles() {
  std::vector<std::uint8_t> bytes(kImage);
  std::mt19937_64 rng(36);
  for (std::uint64_t i = 0; i < kImage; i += 8) {
    std::uint64_t v = rng();
    for (int k = 0; k < 8; ++k, v >>= 8) bytes[i + k] = (v & 0xFF) % 3 == 0 ? 0 : static_cast<std::uint8_t>(v >> 8);
  }
  if (!korvan::WriteFileAtomic(Original(), bytes).ok) std::abort();
  for (int r = 0; r < kRuns; ++r) {
    const std::uint64_t at = rng() % (kImage - 64);
    const std::uint64_t length = 1 + rng() % 64;
    for (std::uint64_t i = at; i < at + length; ++i) bytes[i] = static_cast<std::uint8_t>(bytes[i] ^ (1 + i % 255));
  }
  if (!korvan::WriteFileAtomic(Changed(), bytes).ok) std::abort();
}

class SilentPrompter : public korvan::Prompter {
 public:
  int MessageBox(std::string_view, std::string_view, unsigned) override { return korvan::id::Ok; }
  std::optional<std::string> InputBox(std::string_view, std::string_view, std::string_view) override {
    return std::nullopt;
  }
};

class FixedChooser : public korvan::FileChooser {
 public:
  explicit FixedChooser(fs::path path) : path_(std::move(path)) {}
  std::optional<fs::path> OpenFile(const korvan::FileDialogRequest&) override { return path_; }
  std::optional<fs::path> SaveFile(const korvan::FileDialogRequest&) override { return path_; }
  std::optional<fs::path> ChooseFolder(const korvan::FileDialogRequest&) override { return std::nullopt; }

 private:
  fs::path path_;
};

// An image opened as the program opens a raw file, named `own` (the file it compares with).
bool OpenImage(const char* path, const char* own, korvan::FirmwareImage& image) {
  korvan::ImageLoadReport report;
  if (!korvan::LoadImageFile(path, image, report).ok) return false;
  image.path = own;
  image.openKind = korvan::ImageOpenKind::Raw;
  image.baseAddress = kBase;
  image.MarkSaved();
  return true;
}

// The one-shot modes.
int WriteOnce(const char* original, const char* changed, const char* target) {
  korvan::FirmwareImage image;
  if (!OpenImage(changed, original, image)) return 1;
  SilentPrompter prompter;
  FixedChooser chooser(target);
  korvan::ChangeExportContext ctx;
  ctx.image = &image;
  ctx.prompter = &prompter;
  ctx.chooser = &chooser;
  return korvan::CreateDifFiles(ctx).outcome == korvan::ChangeExportOutcome::Written ? 0 : 1;
}

int ApplyOnce(const char* original, const char* dif) {
  korvan::FirmwareImage image;
  if (!OpenImage(original, original, image)) return 1;
  korvan::DifApplyReport report;
  return korvan::ApplyDifFile(image, dif, report).ok && report.appliedBytes != 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (bench::IsFloorRun(argc, argv)) return bench::FloorOnce(argc, argv);
  if (argc == 5 && std::string(argv[1]) == "--write-once") return WriteOnce(argv[2], argv[3], argv[4]);
  if (argc == 4 && std::string(argv[1]) == "--apply-once") return ApplyOnce(argv[2], argv[3]);
  MakeFiles();
  const std::string self = bench::Self();
  const std::string cmp = bench::Program({"/usr/bin/cmp", "cmp"});
  const std::string cat = bench::Program({"/usr/bin/cat", "/bin/cat", "cat"});
  const std::vector<std::string> write = {self, "--write-once", Original().string(), Changed().string(),
                                          DifPath().string()};
  const std::vector<std::string> apply = {self, "--apply-once", Original().string(), DifPath().string()};
  // Warm the page cache for both sides, and make the file the apply reads.
  bench::Run({cat, Original().string(), Changed().string()});
  if (!bench::Run(write)) {
    std::printf("the difference file could not be written\n");
    return 1;
  }
  const int rounds = bench::Rounds(15);
  // cmp lists every changed byte into a file, as we write ours (to /dev/null it would stop at the
  // first difference).
  const std::string listing = (Folder() / "cmp.txt").string();
  const bench::Paired written = bench::PairedRounds([&] { return bench::RunSeconds(write); },
                                                    [&] { return bench::RunSeconds({cmp, "-l", Original().string(), Changed().string()}, 1, listing.c_str()); },
                                                    rounds);
  bench::PrintRatio("dif write 64 MiB / cmp -l", written, 1.2);
  const std::vector<std::string> floor = bench::FloorCommand(
      kImage, korvan::ChooseImageCapacity(Original(), kImage).capacity, {Original().string(), DifPath().string()});
  bench::CompareWithFloor("dif apply 64 MiB", "cat of both", apply, floor, {cat, Original().string(), DifPath().string()},
                          rounds);

  bench::PrintDigest("difference file", bench::FileDigest(DifPath()));
  bench::PrintDigest("undo file", bench::FileDigest(korvan::CancelPathFor(DifPath())));
  // The applied image is the changed file.
  korvan::FirmwareImage image;
  korvan::DifApplyReport report;
  const std::string own = Original().string();
  if (!OpenImage(own.c_str(), own.c_str(), image) || !korvan::ApplyDifFile(image, DifPath(), report).ok) return 1;
  const std::uint64_t appliedDigest = bench::Digest(image.usedBytes().data(), image.usedBytes().size());
  bench::PrintDigest("applied image", appliedDigest);
  if (appliedDigest != bench::FileDigest(Changed())) {
    std::printf("the applied image is not the changed file\n");
    return 1;
  }
  return 0;
}
