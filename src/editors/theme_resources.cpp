/*
 * Exports and imports each kind of resource a theme package holds by setting up the tree node the
 * way its page does (ShowMelody, ShowStrings, ShowColors, ShowFont) and then calling the page's
 * own save or load routine. ExportThemeResource and ImportThemeResource pick the routine from the
 * kind ThemeNodeKind reads off the node's description line, and ThemeExportItemOf fills an item's
 * paths from the captions ThemeNodeCaptions collects. Every routine works on one
 * ThemeResourceContext: its image is read and written, its prompter shows boxes through ThemeBox,
 * and freeSpaceChanged is called after writes. After an import writes, the node is set up again,
 * because the replaced resource may now lie elsewhere.
 */
#include "editors/theme_resources.h"

#include <optional>
#include <system_error>
#include <utility>

#include "core/markup.h"
#include "editors/color_themes.h"
#include "editors/export_names.h"
#include "editors/font_table.h"
#include "editors/language_table.h"
#include "editors/melody_editor.h"
#include "editors/picture_setup.h"
#include "editors/string_table.h"
#include "editors/tree_labels.h"
#include "platform/cp1251.h"
#include "platform/file_read.h"
#include "platform/text.h"

namespace korvan {

namespace {

// The first bytes of a file, or "" when it cannot be read.
std::string FirstBytesOf(const std::filesystem::path& file, std::size_t n) {
  RegularFile f;
  std::string bytes(n, '\0');
  std::size_t got = 0;
  // A failed open or read gives an empty string. A short read keeps only the bytes got, so a
  // 2-byte file never equals a 4-byte signature.
  if (!f.Open(file) || !f.Read(bytes.data(), n, got)) return {};
  bytes.resize(got);
  return bytes;
}

// A melody as its page shows it: the record, and whether the page offers its title for editing.
struct ShownMelody {
  MelodyRecord record;
  // Set for a fixed-slot melody, or when a main language table exists and the record has a title
  // index. An import writes the title only when this is set.
  bool titled = false;
};

LangStringContext MelodyStrings(const ThemeResourceContext& ctx) {
  // The title's string context: the main table from the anchors and the mode a fresh LanguageState
  // reads from the image.
  return {MainTableOf(ctx.anchors), LanguageState{}.Mode(ctx.image)};
}

std::optional<ShownMelody> ShowMelody(const NodeRef& node, const std::string& caption, ThemeResourceContext& ctx) {
  // A line beyond the description fails without a box. Only a failed set-up shows one.
  if (node.line >= ctx.lines.size()) return std::nullopt;
  std::string table;
  // The item's line is passed as the table only when the item is nonzero, inside the description
  // and tagged <mmftable. Otherwise the table is empty.
  if (node.item != 0 && node.item < ctx.lines.size() && HasTag(ctx.lines[node.item], "<mmftable"))
    table = ctx.lines[node.item];
  const MelodySetUp setUp = SetUpMelody(ctx.image, ctx.lines[node.line], table, caption);
  if (!setUp.status) {
    ThemeBox(ctx, setUp.status.message, mb::IconError);
    return std::nullopt;
  }
  ShownMelody shown{setUp.record, false};
  MelodyRecord& r = shown.record;
  // A fixed-slot melody is titled even without a main language table.
  if (r.fixedSlot) {
    shown.titled = true;
  } else if (MainTableOf(ctx.anchors).present() && r.titleIndex >= 0) {
    // The title strings of the language the phone shows now, whatever table the line names.
    r.titleLanguage = ctx.anchors.currentLanguage;
    shown.titled = true;
  }
  return shown;
}

// The strings of a `lang` or `langlist` node as the string page fills them.
std::optional<StringTableEditor> ShowStrings(const ResourceNodeData& data, ThemeResourceContext& ctx) {
  StringTableEditor editor;
  LanguageState state;
  // Each call fills a new editor with a fresh LanguageState, so nothing is carried over from an
  // earlier node. A failure shows the editor's message as an error box.
  if (Status filled = editor.FillForNode(ctx.image, ctx.lines, data, state); !filled) {
    ThemeBox(ctx, filled.message, mb::IconError);
    return std::nullopt;
  }
  return editor;
}

// The node's set read from its line, the theme number taken from the node's item, and that theme's
// entries read from the image.
struct ShownColors {
  ColorThemeSet set;
  std::uint32_t theme = 0;
  std::vector<ColorThemeEntry> entries;
};

std::optional<ShownColors> ShowColors(const NodeRef& node, ThemeResourceContext& ctx) {
  // A node with item 0 names no theme, so nothing is shown and no box appears.
  if (node.line >= ctx.lines.size() || node.item == 0) return std::nullopt;
  ShownColors shown;
  shown.set = ReadColorThemeSet(ctx.lines[node.line]);
  shown.theme = node.item;
  shown.entries = ReadColorThemeEntries(ctx.image, ctx.lines, node.line, shown.set, shown.theme);
  // A missing patch is only a warning: the set and entries are still returned and used.
  if (ThemePatchMissing(ctx.image, shown.set)) ThemeBox(ctx, ThemePatchWarning(shown.set), mb::IconWarning);
  return shown;
}

// A font as its page opens it, showing range `range` (an index into its ranges) or else the first
// listed one, whose glyphs are read.
std::optional<FontRef> ShowFont(const NodeRef& node, ThemeResourceContext& ctx,
                                std::optional<std::size_t> range = std::nullopt) {
  if (node.line >= ctx.lines.size() || node.item == 0) return std::nullopt;
  FontOpenResult opened = OpenFont(ctx.image, ctx.lines[node.line], node.item);
  if (!opened.status) {
    ThemeBox(ctx, opened.status.message, mb::IconError);
    return std::nullopt;
  }
  const std::vector<std::size_t> listed = ListedRanges(opened.font);
  // Without an explicit range, the first listed range is read. A font with no listed ranges reads
  // none.
  if (!range && !listed.empty()) range = listed.front();
  // A range outside the image shows a box, but the font is still returned to the caller.
  if (range && !ReadGlyphRange(ctx.image, opened.font, *range)) ThemeBox(ctx, std::string(kGlyphRangeOutside), mb::IconError);
  return std::move(opened.font);
}

}  // namespace

std::string ThemeResourceTree::Caption(ResourceNodeId id) const {
  const ResourceNode* node = Nodes().Node(id);
  // An unknown id gives an empty caption.
  return node ? node->caption : std::string();
}

void ModelResourceTree::SetCaption(ResourceNodeId id, std::string_view caption) {
  // A negative or out-of-range id changes nothing.
  if (id >= 0 && static_cast<std::size_t>(id) < model_.nodes.size())
    model_.nodes[static_cast<std::size_t>(id)].caption = std::string(caption);
}

std::vector<std::string> ThemeNodeCaptions(const ThemeResourceTree& tree, ResourceNodeId id) {
  std::vector<std::string> captions;
  const ResourceTreeModel& nodes = tree.Nodes();
  // The root's caption is no part of a path; a parent always comes before its child, so the
  // climb ends.
  while (const ResourceNode* at = nodes.Node(id)) {
    // For example, with root 0, node 3 under it and node 7 under 3: from 7, caption 7 is inserted,
    // then caption 3 in front of it; node 0 has no parent, so the loop stops with {caption 3,
    // caption 7}. A parent id not below its child also stops the climb.
    if (at->parent == kNoNode || at->parent >= id) break;
    captions.insert(captions.begin(), tree.Caption(id));
    id = at->parent;
  }
  return captions;
}

ResourceKind ThemeNodeKind(const DescriptionLines& lines, const ResourceNodeData& data) {
  const NodeRef node = DecodeNode(data);
  // None makes both dispatchers do nothing: export adds no entry and import returns false.
  if (node.patchSide() || node.line >= lines.size()) return ResourceKind::None;
  return ClassifyResourceLine(lines[node.line]);
}

ThemeExportItem ThemeExportItemOf(ThemePackageWriter& package, const ThemeResourceContext& ctx, ResourceNodeId id) {
  ThemeExportItem item(package);
  const ResourceNode* node = ctx.tree.Nodes().Node(id);
  // For an unknown id, the item carries only its package, so its kind stays as the item type
  // constructs it.
  if (node == nullptr) return item;
  const std::vector<std::string> captions = ThemeNodeCaptions(ctx.tree, id);
  item.id = id;
  item.data = node->data;
  item.node = DecodeNode(node->data);
  item.kind = ThemeNodeKind(ctx.lines, node->data);
  item.path = ThemeNodePath(captions);
  item.parent = ThemeParentPath(captions);
  item.sub = ThemeSafeSubFolder(item.parent);
  // The node's own caption, used as the file's title. It is empty for the root.
  item.last = captions.empty() ? std::string() : captions.back();
  return item;
}

void ThemeBox(const ThemeResourceContext& ctx, const std::string& text, unsigned flags) {
  // The box has no title and always carries OK plus the given icon flags.
  if (ctx.prompter != nullptr && !text.empty()) ctx.prompter->MessageBox(text, "", mb::Ok | flags);
}

void ExportThemeResource(ThemeExportItem& item, ThemeResourceContext& ctx) {
  switch (item.kind) {
    case ResourceKind::Img:
    case ResourceKind::ImgTable: ExportThemePicture(item, ctx); return;
    case ResourceKind::IconsTable: ExportThemeIcon(item, ctx); return;
    case ResourceKind::Mmf: ExportThemeMelody(item, ctx); return;
    case ResourceKind::Lang:
    case ResourceKind::LangList: ExportThemeStrings(item, ctx); return;
    case ResourceKind::FontTable: ExportThemeFont(item, ctx); return;
    case ResourceKind::ColorThemes: ExportThemeColors(item, ctx); return;
    // Kinds without a package routine, None among them, add nothing.
    default: return;
  }
}

bool ImportThemeResource(const ThemeImportItem& item, ThemeResourceContext& ctx) {
  switch (item.kind) {
    case ResourceKind::Img:
    case ResourceKind::ImgTable: return ImportThemePicture(item, ctx);
    case ResourceKind::IconsTable: return ImportThemeIcon(item, ctx);
    case ResourceKind::Mmf: return ImportThemeMelody(item, ctx);
    case ResourceKind::Lang:
    case ResourceKind::LangList: return ImportThemeStrings(item, ctx);
    case ResourceKind::FontTable: return ImportThemeFont(item, ctx);
    case ResourceKind::ColorThemes: return ImportThemeColors(item, ctx);
    // Any other kind is reported as not applied.
    default: return false;
  }
}

void ExportThemeMelody(ThemeExportItem& item, ThemeResourceContext& ctx) {
  const std::optional<ShownMelody> shown = ShowMelody(item.node, item.last, ctx);
  if (!shown) return;
  const MelodyRecord& record = shown->record;
  // With changedMelodiesOnly set, a melody whose data lies outside a moved block is skipped.
  if (item.options.changedMelodiesOnly && !DataInMovedBlock(ctx.image, record.data)) return;
  const std::string elementTitle = GetTagAttr(ctx.lines[item.node.line], "title");
  ThemeEntryFields f;
  // The path joins the parent captions and the line's own title attribute. For example, parent
  // "Sounds" and title "Ring" give "Sounds\Ring"; an empty parent gives "Ring" alone.
  f.attributes = {{"path", item.parent.empty() ? elementTitle : item.parent + "\\" + elementTitle},
                  {"size", std::to_string(static_cast<std::int64_t>(record.size))},
                  {"title", record.title}};
  // The file name comes from the record's title through ThemeSafeTitle and is claimed in the
  // package before ExportThemeFile writes it.
  const std::string relative = item.package.Claim(ThemeInFolder(item.sub, ThemeSafeTitle(record.title) + ".mmf", true));
  ExportThemeFile(item, "mmf", std::move(f), relative, [&](const std::filesystem::path& file) {
    // A failed save shows the page's error box; the entry itself is left to ExportThemeFile.
    if (Status s = SaveMelody(ctx.image, record, file); !s) ThemeBox(ctx, s.message, mb::IconError);
  });
}

bool ImportThemeMelody(const ThemeImportItem& item, ThemeResourceContext& ctx) {
  const std::string caption = ctx.tree.Caption(item.id);
  std::optional<ShownMelody> shown = ShowMelody(DecodeNode(item.data), caption, ctx);
  // A mismatched entry kind reports the entry as not applied.
  if (!shown || item.entry.kind != ThemeEntryKind::Mmf) return false;
  // The page takes any file as the melody's bytes; a package's is one only by its signature.
  if (FirstBytesOf(item.file, 4) != (shown->record.midi ? "MThd" : "MMMD")) {
    // A file without the signature is skipped with a reason but still counts as handled.
    item.skip("its file is no melody");
    return true;
  }
  const MelodyReplaceResult r =
      ReplaceMelodyFromFile(ctx.image, shown->record, item.file, ctx.replaceInPlace, ctx.prompter);
  const MelodyMessage message =
      MelodyReplaceMessage(r, Cp1251ToUtf8(shown->record.title), item.file.filename().string(), true);
  // Only a change reports free space and sets the melody up again. The box with the replace
  // message appears either way.
  if (r.changed()) {
    if (ctx.freeSpaceChanged) ctx.freeSpaceChanged();
    ThemeBox(ctx, message.text, message.flags);
    // The melody as it stands now.
    shown = ShowMelody(DecodeNode(item.data), caption, ctx);
    // If the new set-up fails, the title is left as it is.
    if (!shown) return true;
  } else {
    ThemeBox(ctx, message.text, message.flags);
  }
  const ThemeEntryValues& e = item.entry;
  const MelodyRecord& record = shown->record;
  // The title is left alone when it already matches, when the record has no title language or
  // index, or when the page offers no title edit.
  if (e.title == record.title || record.titleLanguage < 0 || record.titleIndex < 0 || !shown->titled) return true;
  // The title as the page's edit holds it.
  const std::string text = Utf8ToCp1251(Cp1251ToUtf8(e.title)).text;
  const MelodyTitleApplied applied =
      ApplyMelodyTitle(ctx.image, MelodyStrings(ctx), record, text, ctx.replaceInPlace, ctx.prompter);
  // No caption means no title was written, so the tree and free space stay as they were.
  if (!applied.caption) return true;
  // The tree caption follows the new title, so later paths built from captions use it.
  ctx.tree.SetCaption(item.id, *applied.caption);
  if (ctx.freeSpaceChanged) ctx.freeSpaceChanged();
  return true;
}

void ExportThemeStrings(ThemeExportItem& item, ThemeResourceContext& ctx) {
  const std::optional<StringTableEditor> strings = ShowStrings(item.data, ctx);
  if (!strings) return;
  ThemeEntryFields f;
  // The path is the whole caption path of the node, not its parent.
  f.attributes = {{"path", item.path}};
  const std::string relative = item.package.Claim(ThemeInFolder(item.sub, ThemeSafeTitle(item.last) + ".txt", false));
  ExportThemeFile(item, "lang", std::move(f), relative, [&](const std::filesystem::path& file) {
    // The table's strings are exported with an empty second argument.
    if (Status s = strings->Export(ctx.image, {}, file); !s) ThemeBox(ctx, s.message, mb::IconError);
  });
}

bool ImportThemeStrings(const ThemeImportItem& item, ThemeResourceContext& ctx) {
  std::optional<StringTableEditor> strings = ShowStrings(item.data, ctx);
  if (!strings || item.entry.kind != ThemeEntryKind::Lang) return false;
  const StringImportResult r = strings->Import(ctx.image, 0, item.file, false, ctx.prompter);
  // Free space is reported whatever the result, before any error box.
  if (ctx.freeSpaceChanged) ctx.freeSpaceChanged();
  if (!r.status) ThemeBox(ctx, r.status.message, mb::IconError);
  return true;
}

void ExportThemeColors(ThemeExportItem& item, ThemeResourceContext& ctx) {
  const std::optional<ShownColors> shown = ShowColors(item.node, ctx);
  if (!shown) return;
  ThemeEntryFields f;
  // The index is the node's theme number; the title is the node's caption.
  f.attributes = {{"path", item.parent}, {"index", std::to_string(shown->theme)}, {"title", item.last}};
  const std::string relative =
      item.package.Claim(ThemeInFolder(item.sub, ThemeSafeTitle(SafeFileName(item.last + ".rct")), false));
  ExportThemeFile(item, "colortheme", std::move(f), relative, [&](const std::filesystem::path& file) {
    if (Status s = ExportColorThemeFile(ctx.image, shown->set, shown->entries, file); !s)
      ThemeBox(ctx, s.message, mb::IconError);
  });
}

bool ImportThemeColors(const ThemeImportItem& item, ThemeResourceContext& ctx) {
  const std::optional<ShownColors> shown = ShowColors(DecodeNode(item.data), ctx);
  if (!shown || item.entry.kind != ThemeEntryKind::ColorTheme) return false;
  // Theme numbers run from 1 to count. For example, with count 3, theme 4 is skipped with a
  // reason, while theme 3 is imported.
  if (shown->theme > shown->set.count) {
    item.skip("the image's colour theme table has no theme " + std::to_string(shown->theme));
    return true;
  }
  const ColorThemeFileImport r = ImportColorThemeFile(ctx.image, shown->set, shown->entries, item.file);
  // A failed import shows a box but still counts as handled.
  if (!r.status) ThemeBox(ctx, r.status.message, mb::IconError);
  return true;
}

void ExportThemeFont(ThemeExportItem& item, ThemeResourceContext& ctx) {
  const std::optional<FontRef> font = ShowFont(item.node, ctx);
  if (!font) return;
  bool changed = false;
  for (std::size_t r : ListedRanges(*font))
    if (const auto range = ReadGlyphRange(ctx.image, *font, r); range && RangeInMovedBlock(ctx.image, *font, *range))
      changed = true;
  if (item.options.changedFontsOnly && !changed) return;
  ThemePackageWriter& package = item.package;
  const std::string relative =
      package.Claim(ThemeInFolder(item.sub, ThemeSafeTitle(SafeFileName(item.last + ".bmp")), false));
  std::string charsets;
  // An empty package path writes nothing and leaves charsets empty, so the entry is marked failed
  // below.
  if (const std::filesystem::path file = package.FileIn(item.sub, relative); !file.empty()) {
    const GlyphStripsExport strips = ExportGlyphStrips(ctx.image, *font, file);
    // Each strip that fails gets its own box; the strips that were written still count.
    for (const std::string& failure : strips.failures) ThemeBox(ctx, failure, mb::IconError);
    // The codes only: the list names the strip files, which carry no range names.
    charsets = ThemeCharsets(strips.written);
  }
  if (charsets.empty()) {
    package.Failed(item.path, "no glyph strip was written");
    return;
  }
  ThemeEntryFields f;
  // The index is the font's number, and the file name is the claimed relative path.
  f.attributes = {{"path", item.path}, {"index", std::to_string(font->number)}, {"charsets", charsets},
                  {"filename", relative}};
  package.Add("font", f);
}

bool ImportThemeFont(const ThemeImportItem& item, ThemeResourceContext& ctx) {
  const NodeRef node = DecodeNode(item.data);
  std::optional<FontRef> font = ShowFont(node, ctx);
  if (!font || item.entry.kind != ThemeEntryKind::Font) return false;
  std::vector<std::string> rejected;
  // Names that are not character ranges come back in `rejected`, and each gets its own skip
  // reason.
  const std::string charsets = ThemePlainCharsets(item.entry.charsets, rejected);
  for (const std::string& range : rejected) item.skip("the range \"" + range + "\" is no range of characters");
  const auto file = ThemePackageFile(item.folder, item.entry.filename);
  // A missing package file or an empty charset list imports nothing but counts as handled.
  if (!file || charsets.empty()) return true;
  const std::vector<std::filesystem::path> files =
      SelectionFiles(ThemeFontImportList(item.folder, file->lexically_relative(item.folder).string(), charsets));
  const std::vector<std::size_t> listed = ListedRanges(*font);
  // The loop stops as soon as the font can no longer be set up again.
  for (std::size_t k = 0; k < files.size() && font; ++k) {
    // Each file is matched to a range, and a file with no target range is passed over.
    const std::optional<std::size_t> target = StripTargetRange(*font, listed, files[k], k);
    std::error_code ec;
    if (!target || !std::filesystem::is_regular_file(files[k], ec)) continue;
    // A strip is named after the entry's file, which was checked; a link in its own name is not.
    if (!InsideThemePackage(item.folder, files[k])) {
      item.skip("the strip \"" + files[k].filename().string() + "\" leads out of the package");
      continue;
    }
    const std::optional<RangeState> range = ReadGlyphRange(ctx.image, *font, *target);
    if (!range) {
      // The strip belongs to this range alone: it goes nowhere else.
      ThemeBox(ctx, std::string(kGlyphRangeOutside), mb::IconError);
      continue;
    }
    const GlyphStripImport r = ImportGlyphStrip(ctx.image, *font, *range, files[k], ctx.replaceInPlace);
    // An unreadable strip writes nothing, so the font is not set up again.
    if (!r.read) {
      ThemeBox(ctx, r.status.message, mb::IconError);
      continue;
    }
    // A strip that was read but partly failed still reports free space and sets the font up again.
    if (!r.status) ThemeBox(ctx, r.status.message, mb::IconError);
    if (ctx.freeSpaceChanged) ctx.freeSpaceChanged();
    // The font as it stands now, back at this range: a rebuilt range lies elsewhere.
    font = ShowFont(node, ctx, target);
  }
  return true;
}

}  // namespace korvan
