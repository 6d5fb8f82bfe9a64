// String exchange files (".txt" shown text, ".utf" stored bytes) imported into a language of the
// generated demo image. Input: +0 flags (bit 0 the "C100" image, bit 1 the ".utf" form, bit 2
// from the selected row), +1 the table (one of the languages or the operator list), +2 u16 start
// row, then the file. The import looks at no more lines than the file has and writes no more
// strings than it looked at, only to rows of the table, and keeps the image's used end inside
// its buffer; importing the same file again writes nothing; line feeds escaped read
// back as they were.
#include <string>

#include "demo_image.h"
#include "editors/string_table.h"
#include "editors/tree_labels.h"
#include "fuzz_support.h"

using namespace korvan;
using namespace korvan::fuzz;

namespace {

std::vector<ResourceNodeData> TableNodes(const DemoImage& d) {
  std::vector<ResourceNodeData> out;
  for (const ResourceNode& n : d.build.tree.nodes) {
    const std::string& line = d.lines[n.data.lineIndex];
    if ((HasTag(line, "<lang ") && n.data.high != 0) || HasTag(line, "<langlist")) out.push_back(n.data);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  const std::uint8_t flags = in.U8();
  const std::uint8_t table = in.U8();
  const std::uint32_t startRow = in.U16();
  const std::vector<std::uint8_t> rest = Copy(in.Rest());
  const std::string_view content = AsText(rest);
  const StringFileForm form = (flags & 2) ? StringFileForm::Utf : StringFileForm::Text;
  const bool fromSelected = (flags & 4) != 0;

  const std::vector<std::string> lines = SplitExchangeLines(content);
  for (const std::string& line : lines) {
    FUZZ_CHECK(line.find('\n') == std::string::npos);
    FUZZ_CHECK(EscapeLineFeeds(UnescapeLineFeeds(line)) == line);
  }

  const DemoImage& demo = Demo((flags & 1) ? "C100" : "");
  const std::vector<ResourceNodeData> nodes = TableNodes(demo);
  FUZZ_CHECK(!nodes.empty());
  FirmwareImage image;
  LoadDemo(demo, image);
  StringTableEditor editor;
  LanguageState state;
  FUZZ_CHECK(editor.FillForNode(image, demo.lines, nodes[table % nodes.size()], state).ok);
  const std::size_t rows = editor.RowCount();
  const std::uint32_t start = rows == 0 ? 0 : startRow % static_cast<std::uint32_t>(rows + 2);

  const StringImportResult r = editor.ImportText(image, start, content, form, fromSelected, nullptr);
  FUZZ_CHECK(r.processed <= lines.size() && r.written <= r.processed);
  FUZZ_CHECK(image.usedEnd() <= image.capacity());
  for (std::uint32_t row : r.changedRows) FUZZ_CHECK(row < rows);
  if (r.stoppedAtRow) FUZZ_CHECK(*r.stoppedAtRow < rows);
  if (r.selectRow) FUZZ_CHECK(*r.selectRow < rows);
  // A string ends at its first zero byte, so such a line never reads back whole.
  if (!r.status.ok || r.stoppedAtRow || content.find('\0') != std::string_view::npos) return 0;

  // The same file again: every row now shows (or, stored, holds) its line.
  const StringImportResult again = editor.ImportText(image, start, content, form, fromSelected, nullptr);
  FUZZ_CHECK(again.status.ok && again.processed == r.processed);
  if (again.written != 0) std::fprintf(stderr, "written again: %u of %u\n", again.written, again.processed);
  FUZZ_CHECK(again.written == 0);
  (void)editor.ExportText(image, {}, form);
  return 0;
}
