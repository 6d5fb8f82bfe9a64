// TFS listings (".cfg"): ParseTfsListing of any text. A listing that reads has its files back to
// back within the size limit, reads its folders alike without its files, and survives being
// written and read again unchanged (the written text is then stable too).
#include <string>

#include "firmware/tfs_listing.h"
#include "fuzz_support.h"

using namespace korvan;
using namespace korvan::fuzz;

namespace {

bool SameListing(const TfsListing& a, const TfsListing& b) {
  return a.commentLines == b.commentLines && a.hasVersion == b.hasVersion && a.version == b.version &&
         a.numDirLine == b.numDirLine && a.maxFilesLine == b.maxFilesLine && a.maxFiles == b.maxFiles &&
         a.folders == b.folders && a.files == b.files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> copy = Copy({data, size});
  const std::string_view text = AsText(copy);

  TfsListing folders;
  const bool foldersOk = ParseTfsListing(text, folders, true).ok;
  if (foldersOk) FUZZ_CHECK(folders.files.empty() && folders.dataEnd() == 0);
  TfsListing listing;
  if (!ParseTfsListing(text, listing).ok) return 0;
  FUZZ_CHECK(foldersOk && folders.folders == listing.folders);

  std::uint64_t end = 0;
  for (const TfsFileEntry& f : listing.files) {
    FUZZ_CHECK(!f.name.empty() && f.size <= kMaxTfsFileSize && f.offset == end);
    end += f.size;
  }
  FUZZ_CHECK(listing.dataEnd() == end);
  for (const TfsFolderEntry& d : listing.folders) {
    FUZZ_CHECK(!d.path.empty() && d.path[0] == '/');
    FUZZ_CHECK(d.path.size() == 1 || d.path.back() != '/');
  }

  const std::string written = FormatTfsListing(listing);
  TfsListing again;
  const Status s = ParseTfsListing(written, again);
  if (!s.ok) std::fprintf(stderr, "%s\n", s.message.c_str());
  FUZZ_CHECK(s.ok);
  FUZZ_CHECK(SameListing(listing, again));
  FUZZ_CHECK(FormatTfsListing(again) == written);
  return 0;
}
