// Description files through the resource tree: the text split into lines, identified against an
// image, and the tree of each `bin` element built and labelled as an open does. Input: +0 flags
// (bit 0: the image is the rest of the input, else the generated demo image), +1 u16 length of
// the description text, the text, then the image bytes.
// Lines written back split into the same lines. Every tree stays within the node budget and is
// well formed (node 0 the root, each parent made before its children and listing them), image
// nodes name lines of the description, the element's end lies after it, a build repeats exactly
// and labelling changes captions only.
#include <string>

#include "core/markup.h"
#include "demo_image.h"
#include "editors/tree_labels.h"
#include "firmware/description_library.h"
#include "firmware/identification.h"
#include "fuzz_support.h"

using namespace korvan;
using namespace korvan::fuzz;

namespace {

void CheckTree(const ResourceTreeBuild& b, const DescriptionLines& lines, int binLine) {
  const ResourceTreeModel& t = b.tree;
  FUZZ_CHECK(t.nodes.size() <= kMaxTreeNodes);
  FUZZ_CHECK(b.binLine == binLine);
  if (b.binEndLine != 0) FUZZ_CHECK(b.binEndLine > binLine && static_cast<std::size_t>(b.binEndLine) < lines.size());
  FUZZ_CHECK(b.anchors.screen.width <= kMaxScreenSide && b.anchors.screen.height <= kMaxScreenSide);
  for (std::size_t i = 0; i < t.nodes.size(); ++i) {
    const ResourceNode& n = t.nodes[i];
    if (i == 0) FUZZ_CHECK(n.parent == kNoNode);
    else FUZZ_CHECK(n.parent >= 0 && static_cast<std::size_t>(n.parent) < i);
    if (!n.data.patchSide) FUZZ_CHECK(n.data.lineIndex < lines.size());
    FUZZ_CHECK(n.children.size() <= t.nodes.size());
    for (ResourceNodeId c : n.children)
      FUZZ_CHECK(c > 0 && static_cast<std::size_t>(c) < t.nodes.size() && t.nodes[static_cast<std::size_t>(c)].parent == static_cast<ResourceNodeId>(i));
  }
}

bool SameShape(const ResourceTreeModel& a, const ResourceTreeModel& b, bool captions) {
  if (a.nodes.size() != b.nodes.size()) return false;
  for (std::size_t i = 0; i < a.nodes.size(); ++i) {
    const ResourceNode &x = a.nodes[i], &y = b.nodes[i];
    if (x.data != y.data || x.parent != y.parent || x.children != y.children) return false;
    if (captions && x.caption != y.caption) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  const std::uint8_t flags = in.U8();
  const std::string text(AsText(in.Take(in.U16())));
  const std::vector<std::uint8_t> rest = Copy(in.Rest());

  const DescriptionLines lines = SplitDescriptionText(text);
  FUZZ_CHECK(SplitDescriptionText(JoinDescriptionLines(lines)) == lines);

  FirmwareImage image;
  if (flags & 1) {
    FUZZ_CHECK(image.Allocate(std::max<std::size_t>(rest.size(), 16)).ok);
    image.ImageWriteBytes(0, std::span<const std::uint8_t>(rest));
    image.SetUsedEnd(rest.size());
  } else {
    LoadDemo(Demo(""), image);
  }
  image.path = "demo.bin";

  DescriptionLibrary library;
  library.files.push_back({"d.rxt", lines, false, false});
  std::vector<ChooserEntry> chooser;
  const ImageIdentityView identity{image.usedBytes(), "demo.bin", image.usedEnd()};
  const int matched = IdentifyFirmware(library, identity, &chooser);
  FUZZ_CHECK(matched < static_cast<int>(lines.size()));
  for (const ChooserEntry& c : chooser)
    FUZZ_CHECK(c.fileIndex == 0 && c.lineIndex >= 0 && static_cast<std::size_t>(c.lineIndex) < lines.size());
  if (matched >= 0) FUZZ_CHECK(library.currentIndex == 0 && library.currentLines == lines);

  // The matched element first, then the first few others.
  std::vector<int> bins;
  if (matched >= 0) bins.push_back(matched);
  for (std::size_t i = 0; i < lines.size() && bins.size() < 4; ++i)
    if (static_cast<int>(i) != matched && HasTag(lines[i], "<bin")) bins.push_back(static_cast<int>(i));
  for (int bin : bins) {
    image.firmwareId = DecodeDataAttr(GetTagAttr(lines[static_cast<std::size_t>(bin)], "id"));
    ResourceTreeBuild build = BuildResourceTree(lines, bin, image.firmwareId, image);
    CheckTree(build, lines, bin);
    const ResourceTreeBuild again = BuildResourceTree(lines, bin, image.firmwareId, image);
    FUZZ_CHECK(SameShape(build.tree, again.tree, true) && build.warnings == again.warnings);
    LabelTreeAtOpen(build, lines, image);
    FUZZ_CHECK(SameShape(build.tree, again.tree, false));
    (void)ApplyBinSettings(image, build.settings, std::nullopt);
    FUZZ_CHECK(image.usedEnd() <= image.capacity());
  }
  return 0;
}
