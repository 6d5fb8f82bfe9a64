// Patch pack texts: ParsePatchPack over the lines of any text, for the firmware the first line
// names, then supersession. Reading is repeatable (the same text read twice adds the same packs
// twice), the count returned is the count added, reading the text whole (ParsePatchPackText)
// gives the packs its lines give, and supersession only ever points a pack for the firmware at
// another pack for the firmware. Version order is a total order on the versions met, and pack
// ids compare alike either way round.
#include <algorithm>
#include <string>

#include "firmware/description_lines.h"
#include "firmware/patch_pack.h"
#include "fuzz_support.h"

using namespace korvan;
using namespace korvan::fuzz;

namespace {

bool SamePack(const PatchPack& a, const PatchPack& b) {
  return a.title == b.title && a.group == b.group && a.version == b.version && a.id == b.id &&
         a.shortText == b.shortText && a.longText == b.longText && a.authors == b.authors && a.firmware == b.firmware &&
         a.require == b.require && a.replaces == b.replaces && a.changes == b.changes && a.respacks == b.respacks &&
         a.resmap == b.resmap && a.options == b.options && a.forFirmware == b.forFirmware;
}

bool SameBlocks(const std::vector<EmbeddedBlock>* a, const std::vector<EmbeddedBlock>* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return std::equal(a->begin(), a->end(), b->begin(), b->end(),
                    [](const EmbeddedBlock& x, const EmbeddedBlock& y) { return x.id == y.id && x.data == y.data; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> copy = Copy({data, size});
  const std::string_view text = AsText(copy);
  const std::string_view firmware = text.substr(0, std::min<std::size_t>(text.find('\n'), 16));
  const DescriptionLines lines = SplitDescriptionText(text);

  PatchLibrary library;
  const std::size_t first = ParsePatchPack(library, lines, firmware, "a.smp");
  FUZZ_CHECK(first == library.packs.size() && first <= kMaxPatchPacks);
  const std::size_t second = ParsePatchPack(library, lines, firmware, "b.smp");
  FUZZ_CHECK(library.packs.size() == first + second && (second == first || library.packs.size() == kMaxPatchPacks));
  for (std::size_t i = 0; i < second; ++i) FUZZ_CHECK(SamePack(library.packs[i], library.packs[first + i]));
  for (const PatchPack& p : library.packs) FUZZ_CHECK(p.forFirmware == (p.embedded != nullptr));

  // The text read whole, as the program reads pack files, gives the packs its lines give.
  PatchLibrary whole;
  FUZZ_CHECK(ParsePatchPackText(whole, text, firmware, "a.smp") == first && whole.packs.size() == first);
  for (std::size_t i = 0; i < first; ++i) {
    const PatchPack& a = library.packs[i];
    const PatchPack& b = whole.packs[i];
    FUZZ_CHECK(SamePack(a, b) && a.source == b.source && SameBlocks(a.embedded.get(), b.embedded.get()));
  }

  // Orders and ids over the packs met (a few, so that the pairs stay cheap).
  const std::size_t n = std::min<std::size_t>(library.packs.size(), 12);
  for (std::size_t i = 0; i < n; ++i) {
    const PatchPack& a = library.packs[i];
    FUZZ_CHECK(ComparePatchVersions(a.version, a.version) == 0);
    for (std::size_t j = 0; j < n; ++j) {
      const PatchPack& b = library.packs[j];
      const int ab = ComparePatchVersions(a.version, b.version);
      FUZZ_CHECK(ab == -ComparePatchVersions(b.version, a.version));
      FUZZ_CHECK(SamePackId(a.id, b.id) == SamePackId(b.id, a.id));
      for (std::size_t k = 0; k < n; ++k) {
        const PatchPack& c = library.packs[k];
        if (ab <= 0 && ComparePatchVersions(b.version, c.version) <= 0)
          FUZZ_CHECK(ComparePatchVersions(a.version, c.version) <= 0);
      }
    }
  }

  ResolveSupersession(library);
  for (std::size_t i = 0; i < library.packs.size(); ++i) {
    const PatchPack& p = library.packs[i];
    if (!p.forFirmware) FUZZ_CHECK(p.newerPack == -1);
    if (p.newerPack != -1) {
      FUZZ_CHECK(p.superseded && p.newerPack >= 0 && static_cast<std::size_t>(p.newerPack) < library.packs.size());
      FUZZ_CHECK(static_cast<std::size_t>(p.newerPack) != i && library.packs[static_cast<std::size_t>(p.newerPack)].forFirmware);
    }
  }
  return 0;
}
