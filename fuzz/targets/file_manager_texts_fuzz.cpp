// The file manager's own texts: a TFS pack's listing (ParseTfsPackListing) and a phone folder's
// profile line (ReadDirProfile). Input: +0 u32 the pack's data size, +4 u16 length of the
// listing, the listing, +6 six u32 numbers for a profile line made here, then the folder line
// (its first four "|"-separated pieces are the texts of the made line).
// A listing either fails with no file or names files that follow one another from offset 0 and
// end within the data, each with a plain path, no more than it has FILE_NAME lines; the files
// written back as a listing read the same. The profile's numbers are never negative, and a line
// made from values reads back as them.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "phonelink/file_manager_conversions.h"
#include "platform/text.h"

using namespace korvan;
using namespace korvan::fuzz;

namespace {

bool Plain(std::string_view v) { return v.find('"') == std::string_view::npos && v.find('=') == std::string_view::npos; }

std::vector<std::string> Pieces(std::string_view text, std::size_t n) {
  std::vector<std::string> out;
  while (out.size() < n) {
    const std::size_t bar = text.find('|');
    out.emplace_back(text.substr(0, bar));
    text = bar == std::string_view::npos ? std::string_view() : text.substr(bar + 1);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  const std::uint64_t dataSize = in.U32();
  const std::vector<std::uint8_t> listingBytes = Copy(in.Take(in.U16()));
  std::uint32_t numbers[6];
  for (std::uint32_t& n : numbers) n = in.U32();
  const std::vector<std::uint8_t> lineBytes = Copy(in.Rest());
  const std::string_view listing = AsText(listingBytes), dirLine = AsText(lineBytes);

  const TfsPackListing pack = ParseTfsPackListing(listing, dataSize);
  FUZZ_CHECK(pack.status.ok == !pack.files.empty());
  std::size_t nameLines = 0;
  for (std::size_t at = 0; at <= listing.size();) {
    if (listing.substr(at, 9) == "FILE_NAME") ++nameLines;
    const std::size_t lf = listing.find('\n', at);
    if (lf == std::string_view::npos) break;
    at = lf + 1;
  }
  FUZZ_CHECK(pack.files.size() <= nameLines);
  std::uint64_t offset = 0;
  std::string again;
  for (const TfsPackEntry& f : pack.files) {
    FUZZ_CHECK(f.offset == offset && f.size <= dataSize - offset);
    FUZZ_CHECK(!f.phonePath.empty() && Trim(f.phonePath, TrimSet::Whitespace) == f.phonePath &&
               f.phonePath.find('\n') == std::string::npos);
    offset += f.size;
    again += "FILE_NAME : " + f.phonePath + "\r\nFILE_SIZE : " + std::to_string(f.size) + "\r\n";
  }
  if (pack.status.ok) {
    const TfsPackListing back = ParseTfsPackListing(again, dataSize);
    FUZZ_CHECK(back.status.ok && back.files.size() == pack.files.size());
    for (std::size_t i = 0; i < back.files.size(); ++i)
      FUZZ_CHECK(back.files[i].phonePath == pack.files[i].phonePath && back.files[i].offset == pack.files[i].offset &&
                 back.files[i].size == pack.files[i].size);
  }

  const PhoneDirProfile p = ReadDirProfile(dirLine);
  FUZZ_CHECK(p.header >= 0 && p.maxfiles >= 0);

  // A profile line made from values reads back as them.
  const std::vector<std::string> texts = Pieces(dirLine, 4);
  for (const std::string& t : texts)
    if (!Plain(t)) return 0;
  const int header = static_cast<int>(numbers[0] & 0x7FFFFFFF), maxfiles = static_cast<int>(numbers[1] & 0x7FFFFFFF);
  const int width = static_cast<int>(numbers[2] & 0x7FFFFFFF), height = static_cast<int>(numbers[3] & 0x7FFFFFFF);
  const int bpp = static_cast<int>(numbers[4] & 0x7FFFFFFF);
  const std::string made = "<dir ext=\"" + texts[0] + "\" mask=\"" + texts[1] + "\" compile=\"" + texts[2] + "\" desc=\"" +
                           texts[3] + "\" header=\"" + std::to_string(header) + "\" maxfiles=\"" + std::to_string(maxfiles) +
                           "\" width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" bpp=\"" +
                           std::to_string(bpp) + "\" cluster=\"" + std::to_string(numbers[5]) + "\">";
  const PhoneDirProfile back = ReadDirProfile(made);
  FUZZ_CHECK(back.ext == texts[0] && back.mask == texts[1] && back.compile == texts[2] && back.desc == texts[3]);
  FUZZ_CHECK(back.header == header && back.maxfiles == maxfiles && back.width == width && back.height == height &&
             back.bpp == bpp && back.cluster == numbers[5]);
  return 0;
}
