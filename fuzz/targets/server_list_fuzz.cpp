// The patch server's list: the reply body decoded into lines (bzip2 or plain), each `<patch `
// line read and the list merged into an empty library's rows. Input: +0 flags (bit 0: the rest
// is bzip2-compressed before it is decoded), then the body.
// A plain body gives its lines as the HTTP client splits them, and the same text compressed
// gives the same lines; no line holds a line feed. An entry's fields are the line's attributes
// whatever their case: a line written from six values (taken from the body's lines, names in
// mixed case) reads back as those values when the markup can carry them. The merge adds one row
// per title not seen before and finds no update in an empty library.
#include <bzlib.h>

#include <set>
#include <string>
#include <vector>

#include "core/markup.h"
#include "firmware/http_client.h"
#include "firmware/patch_server.h"
#include "fuzz_support.h"

using namespace korvan;
using namespace korvan::fuzz;

namespace {

// Values the markup cannot carry: an entity spelled literally (the reader decodes it), or an "="
// (a value spelling " name=" hides the attribute of that name).
bool Storable(std::string_view v) {
  for (std::string_view e : {"&amp;", "&apos;", "&quot;", "&lt;", "&gt;", "="})
    if (v.find(e) != std::string_view::npos) return false;
  return true;
}

std::string Bzip2(const std::string& text) {
  unsigned n = static_cast<unsigned>(text.size() + text.size() / 100 + 600);
  std::string out(n, '\0');
  FUZZ_CHECK(BZ2_bzBuffToBuffCompress(out.data(), &n, const_cast<char*>(text.data()), static_cast<unsigned>(text.size()), 1, 0,
                                      0) == BZ_OK);
  out.resize(n);
  return out;
}

// "title" as "tItLe": the case follows the bits of `mix`.
std::string Mixed(std::string_view name, unsigned mix) {
  std::string out(name);
  for (std::size_t i = 0; i < out.size(); ++i)
    if (mix >> (i % 8) & 1) out[i] = static_cast<char>(out[i] - 'a' + 'A');
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  const std::uint8_t flags = in.U8();
  const std::vector<std::uint8_t> rest = Copy(in.Rest());
  const std::string text(AsText(rest));

  std::vector<std::string> lines;
  const bool packed = text.size() >= 2 && text[0] == 'B' && text[1] == 'Z';
  const Status s = DecodeServerList(text, lines);
  FUZZ_CHECK(s.ok || packed);
  if (!packed) FUZZ_CHECK(lines == SplitBodyLines(text));
  if (!s.ok) FUZZ_CHECK(lines.empty());
  for (const std::string& l : lines) FUZZ_CHECK(l.find('\n') == std::string::npos);
  if ((flags & 1) && s.ok && !packed) {
    std::vector<std::string> unpacked;
    FUZZ_CHECK(DecodeServerList(Bzip2(text), unpacked).ok && unpacked == lines);
  }

  // The merge into an empty library: a row for each new title, no update.
  std::vector<PatchServerRow> rows;
  const ServerListMerge merge = MergeServerList(rows, PatchLibrary{}, lines);
  std::set<std::string> titles;
  std::size_t patchLines = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find("<patch ") == std::string::npos) continue;
    ++patchLines;
    const ServerPatchEntry e = ReadServerPatchEntry(lines[i]);
    if (titles.insert(e.title).second) {
      const PatchServerRow& row = rows[titles.size() - 1];
      FUZZ_CHECK(row.title == e.title && row.serverVersion == e.version && row.serverLine == i && !row.localPack);
    }
  }
  FUZZ_CHECK(merge.updates == 0 && merge.added == titles.size() && rows.size() == titles.size() && titles.size() <= patchLines);

  // A line written from six of the lines as values reads back as them.
  static constexpr const char* kNames[6] = {"id", "title", "version", "author", "group", "shortdesc"};
  std::string values[6];
  for (std::size_t i = 0; i < 6 && i < lines.size(); ++i) values[i] = lines[i];
  std::string line = "<patch";
  bool storable = true;
  for (std::size_t i = 0; i < 6; ++i) {
    line += TagAttrText(Mixed(kNames[i], flags >> 1 ^ static_cast<unsigned>(i * 37)), values[i]);
    storable = storable && Storable(values[i]);
  }
  line += ">";
  const ServerPatchEntry e = ReadServerPatchEntry(line);
  if (storable)
    FUZZ_CHECK(e.id == values[0] && e.title == values[1] && e.version == values[2] && e.author == values[3] &&
               e.group == values[4] && e.shortdesc == values[5]);
  return 0;
}
