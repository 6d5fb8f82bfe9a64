// TFS images: OpenTfsListing over a listing, a description library and the ".tfs" bytes, all
// from the input; then the folder tree, the free-space gauge and the save of the pair. Input:
//   +0 flags: bit 0 folders only, bit 1 name the image after the description's phones
//   +1 u16 length of the ".cfg" text, the text, u16 length of the description text, the text,
//   then the ".tfs" bytes.
// An image that opens keeps every listed folder and file, has its used end at the listed data's
// end, a tree of one node per folder under the root (which stands for "/"), and lines inside the
// description; its saved pair opens to the same listing and bytes.
#include <algorithm>
#include <string>

#include "firmware/description_library.h"
#include "firmware/description_lines.h"
#include "firmware/tfs_image.h"
#include "fuzz_support.h"
#include "temp_folder.h"

using namespace korvan;
using namespace korvan::fuzz;
namespace fs = std::filesystem;

namespace {

// Listed data this large would make every run allocate a large buffer: not worth the time.
constexpr std::uint64_t kLargestGrownImage = 16ull << 20;
constexpr std::uint64_t kLargestImage = 256ull << 20;

std::string_view Piece(Bytes& in) { return AsText(in.Take(in.U16())); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  const std::uint8_t flags = in.U8();
  const bool foldersOnly = (flags & 1) != 0;
  const std::string cfg(Piece(in));
  const std::string description(Piece(in));
  const std::vector<std::uint8_t> bytes = Copy(in.Rest());

  TfsListing probe;
  if (ParseTfsListing(cfg, probe, foldersOnly).ok && probe.dataEnd() > kLargestGrownImage &&
      probe.dataEnd() <= kLargestImage)
    return 0;

  const fs::path folder = FuzzFolder();
  const fs::path tfsPath = folder / ((flags & 2) ? "DEMO.tfs" : "other.tfs");
  WriteBytes(TfsListingPathFor(tfsPath), cfg);

  DescriptionLibrary library;
  library.files.push_back({folder / "d.rxt", SplitDescriptionText(description), false, false});
  FirmwareImage image;
  FUZZ_CHECK(image.Allocate(std::max<std::uint64_t>(bytes.size(), 16)).ok);
  image.ImageWriteBytes(0, std::span<const std::uint8_t>(bytes));
  image.SetUsedEnd(bytes.size());
  image.path = tfsPath;
  image.openKind = ImageOpenKind::Tfs;

  TfsImage tfs;
  TfsOpenReport report;
  if (!OpenTfsListing(tfs, image, library, foldersOnly, report).ok) {
    FUZZ_CHECK(tfs.files().empty() && tfs.folders().empty());
    return 0;
  }
  FUZZ_CHECK(image.usedEnd() == (foldersOnly ? 0 : tfs.listing.dataEnd()) && image.usedEnd() <= image.capacity());
  // Every folder and file the listing names is kept.
  FUZZ_CHECK(tfs.folders().size() == probe.folders.size() && tfs.files().size() == probe.files.size());
  const int last = static_cast<int>(library.currentLines.size()) - 1;
  FUZZ_CHECK(tfs.tfsFirstLine >= 0 && tfs.tfsFirstLine <= std::max(last, 0) && tfs.tfsLastLine <= std::max(last, 0));
  for (const TfsFolderEntry& d : tfs.folders()) FUZZ_CHECK(d.line >= 0 && d.line <= std::max(last, 0));
  for (const TfsFileEntry& f : tfs.files()) FUZZ_CHECK(f.line >= 0 && f.line <= std::max(last, 0));

  const ResourceTreeModel& tree = report.tree;
  // The root stands for "/" itself.
  const std::size_t named = static_cast<std::size_t>(std::count_if(
      tfs.folders().begin(), tfs.folders().end(), [](const TfsFolderEntry& d) { return d.path != "/"; }));
  FUZZ_CHECK(tree.nodes.size() == named + 1);
  for (std::size_t i = 1; i < tree.nodes.size(); ++i) {
    const ResourceNode& n = tree.nodes[i];
    FUZZ_CHECK(n.parent >= 0 && static_cast<std::size_t>(n.parent) < tree.nodes.size() && n.data.lineIndex < tfs.folders().size());
  }
  (void)ShowTfsFreeSpace(tfs, image);
  if (foldersOnly) return 0;

  // The saved pair opens to what was saved.
  const fs::path target = folder / "saved.tfs";
  const std::vector<std::uint8_t> used(image.usedBytes().begin(), image.usedBytes().end());
  const TfsListing saved = tfs.listing;
  if (!SaveTfsImage(tfs, image, target).ok) return 0;
  TfsListing back;
  FUZZ_CHECK(ParseTfsListing(ReadBytes(TfsListingPathFor(target)), back).ok);
  FUZZ_CHECK(back.folders.size() == saved.folders.size() && back.files.size() == saved.files.size());
  for (std::size_t i = 0; i < back.files.size(); ++i)
    FUZZ_CHECK(back.files[i].name == saved.files[i].name && back.files[i].size == saved.files[i].size);
  for (std::size_t i = 0; i < back.folders.size(); ++i) FUZZ_CHECK(back.folders[i].path == saved.folders[i].path);
  const std::string tfsBytes = ReadBytes(target);
  FUZZ_CHECK(tfsBytes.size() == used.size() && std::equal(used.begin(), used.end(), tfsBytes.begin(),
                                                          [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); }));
  return 0;
}
