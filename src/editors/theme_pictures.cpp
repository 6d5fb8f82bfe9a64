// The picture kinds of theme packages: pictures (`img`, `imgtable` entries) as the image page
// shows, exports and imports them, and icon-table entries as the icon page does.
#include <algorithm>
#include <optional>
#include <system_error>

#include "editors/icon_table.h"
#include "editors/image_apply.h"
#include "editors/image_render.h"
#include "editors/language_table.h"
#include "editors/picture_setup.h"
#include "editors/resource_text.h"
#include "editors/theme_resources.h"
#include "pictures/picture_files.h"
#include "platform/cp1251.h"
#include "platform/text.h"

namespace korvan {

namespace {

// What the image page keeps of a shown picture from one of its handlers to the next.
struct ShownPicture {
  CurrentImage current;
  PictureView view;
  Bitmap picture;
  std::uint64_t frameStart = 0;
  bool read = false;  // the last render read its pixels: they may be applied
  // The last render's finding, and the colour the page's transparent check stands for.
  bool transparentSeen = false;
  std::uint32_t transparentColor18 = 0;
  std::optional<std::uint32_t> transparent;
};

// The page's render: a source that cannot be read is said, and its black pixels are not applied.
bool RenderPicture(ShownPicture& p, ThemeResourceContext& ctx) {
  if (!p.current.selected) return false;
  RenderSources sources;
  sources.stretch = ctx.choices.stretchPictures;
  sources.view = p.view;
  RenderResult r = RenderCurrentImage(ctx.image, p.current, sources);
  p.transparentSeen = r.transparentSeen;
  p.transparentColor18 = r.transparentColor18;
  p.picture = std::move(r.picture);
  p.frameStart = r.frameStart;
  p.read = r.status.ok;
  if (!r.status) ThemeBox(ctx, r.status.message, mb::IconError);
  return r.status.ok;
}

// The transparent check follows what the image's own pixels showed.
void FollowTransparency(ShownPicture& p) {
  p.transparent.reset();
  if (!p.transparentSeen) return;
  p.view.transparentColor = p.current.bpp == 18 ? p.transparentColor18 : 0xFFFFFF;
  p.transparent = p.view.transparentColor;
}

// The resource view's set-up of the picture and the page's showing of it; false (said, unless it
// is a table's own node) when there is none.
bool ShowPicture(ShownPicture& p, const NodeRef& node, bool table, const std::string& caption, int reselectFrame,
                 ThemeResourceContext& ctx) {
  PictureSetupInput in;
  in.image = &ctx.image;
  in.lines = &ctx.lines;
  in.line = node.line;
  in.item = node.item;
  in.caption = caption;
  in.reselectFrame = table ? -1 : reselectFrame;
  in.skipPatchWarnings = true;
  const PictureSetup setup = table ? SetupImgTableEntry(in) : SetupImgPicture(in);
  if (!setup.ok()) {
    p.current.selected = false;
    ThemeBox(ctx, PictureSetupErrorText(setup.error), mb::IconError);
    return false;
  }
  p.current = setup.picture;
  p.view = PictureView{};
  p.current.frameSize = ImageFrameSize(p.current);
  RenderPicture(p, ctx);
  FollowTransparency(p);
  return true;
}

// The page's step to frame `k` (from 1).
void GoToFrame(ShownPicture& p, int k, ThemeResourceContext& ctx) {
  if (!p.current.selected || k < 1 || k > p.current.frameCount) return;
  p.current.currentFrame = k - 1;
  if (!p.current.isTableEntry) p.current.ptrSlot = 0;  // the cache gives it back without a search
  RenderPicture(p, ctx);
  FollowTransparency(p);
}

std::string Geometry(int width, int height, int bpp) {
  return std::to_string(width) + "x" + std::to_string(height) + " at " + std::to_string(bpp) + " bits";
}

// What the icon page keeps of a shown entry: the entry, its pixels and the controls its handlers
// read back.
struct ShownIcon {
  CurrentIcon icon;
  Bitmap picture;
  Bitmap preview;
  std::optional<std::uint32_t> transparent;
  int screenWidth = 0, screenHeight = 0;
  // The edits' texts, the depth list's row (-1 none) and the title edit (UTF-8).
  std::string left, top, width, height;
  int depthRow = -1;
  bool titled = false;  // the title panel shows
  std::string title;
  std::int64_t titleString = 0, titlePrefix = 0;
};

int DepthRow(const IconsTableLine& table, int bits) {
  for (std::size_t i = 0; i < table.depths.size(); ++i)
    if (table.depths[i].bits == bits) return static_cast<int>(i);
  return -1;
}

LangStringContext IconStrings(const ThemeResourceContext& ctx) {
  return {MainTableOf(ctx.anchors), PhoneTextMode{ctx.image.modeC100(), false, false}};
}

bool ShowIcon(ShownIcon& s, const NodeRef& node, const std::string& caption, ThemeResourceContext& ctx) {
  s.icon.shown = false;
  if (node.line >= ctx.lines.size()) return false;
  IconSetup setup = SetupIconEntry(ctx.image, ctx.lines[node.line], node.item, caption);
  if (setup.error != IconSetupError::None) {
    ThemeBox(ctx, IconSetupErrorText(setup.error), mb::IconError);
    return false;
  }
  const PhoneScreen& screen = ctx.anchors.screen;
  s.screenWidth = screen.present ? screen.width : 0;
  s.screenHeight = screen.present ? screen.height : 0;
  s.icon = std::move(setup.icon);
  s.picture = std::move(setup.picture);
  s.depthRow = -1;
  for (std::size_t i = 0; i < s.icon.table.depths.size() && s.depthRow < 0; ++i)
    if (s.icon.table.depths[i].code == s.icon.initial.depthCode) s.depthRow = static_cast<int>(i);
  s.left = std::to_string(s.icon.newLeft);
  s.top = std::to_string(s.icon.newTop);
  s.width = std::to_string(s.icon.newWidth);
  s.height = std::to_string(s.icon.newHeight);
  s.preview = IconPreview(s.picture, s.icon.newWidth, s.icon.newHeight, ctx.choices.stretchIcons, 100);
  s.transparent = setup.transparentSeen ? std::optional<std::uint32_t>(0xFFFFFF) : std::nullopt;
  const MainLanguageTable main = MainTableOf(ctx.anchors);
  const auto rule = s.icon.table.lang.empty() ? std::nullopt : IconTitleFor(s.icon.table.lang, s.icon.item);
  s.titled = main.present() && rule.has_value();
  if (!s.titled) {
    s.icon.titleLanguage = -1;
    return true;
  }
  s.icon.titleLanguage = ctx.anchors.currentLanguage;
  s.titleString = rule->string;
  s.titlePrefix = rule->prefix;
  s.title = Cp1251ToUtf8(GetLangString(ctx.image, IconStrings(ctx), s.icon.titleLanguage, s.titleString, false));
  return true;
}

// The page's edits: a handler runs only when the text changes.
std::int64_t EditNumber(const std::string& text, bool* ok = nullptr) {
  const std::string_view trimmed = Trim(text, TrimSet::Blanks);
  if (ok) *ok = !trimmed.empty() && trimmed.front() >= '0' && trimmed.front() <= '9';
  return DecimalValue(trimmed);
}

void ShowIconSize(ShownIcon& s) {
  if (const std::uint64_t size = IconByteSize(s.icon.newWidth, s.icon.newHeight, s.icon.depth); size != 0)
    s.icon.byteSize = size;
}

void ShowIconPreview(ShownIcon& s, const ThemeResourceContext& ctx) {
  s.preview = IconPreview(s.picture, s.icon.newWidth, s.icon.newHeight, ctx.choices.stretchIcons, 100);
}

enum class IconEdit { Left, Top, Width, Height };

void SetIconEdit(ShownIcon& s, IconEdit which, const std::string& text, const ThemeResourceContext& ctx) {
  std::string& edit = which == IconEdit::Left ? s.left : which == IconEdit::Top ? s.top : which == IconEdit::Width ? s.width : s.height;
  if (edit == text) return;
  edit = text;
  if (!s.icon.shown) return;
  bool ok = false;
  const auto v = static_cast<int>(EditNumber(text, &ok));
  switch (which) {
    case IconEdit::Left:
      if (ok) s.icon.newLeft = v;
      return;
    case IconEdit::Top:
      if (ok) s.icon.newTop = v;
      return;
    case IconEdit::Width:
    case IconEdit::Height:
      if (v <= 2) return;
      (which == IconEdit::Width ? s.icon.newWidth : s.icon.newHeight) = std::min(v, 256);
      ShowIconSize(s);
      ShowIconPreview(s, ctx);
      return;
  }
}

void SetIconDepthRow(ShownIcon& s, int row) {
  if (row < 0 || row == s.depthRow) return;
  s.depthRow = row;
  if (!s.icon.shown) return;
  s.icon.depth = s.icon.table.depths[static_cast<std::size_t>(row)].bits;
  ShowIconSize(s);
}

// The page's load of a picture file into the entry, given the picture read from `file`.
void LoadIcon(ShownIcon& s, Bitmap loaded, const std::filesystem::path& file, ThemeResourceContext& ctx) {
  if (!s.icon.shown) return;
  s.icon.depth = IconDepthOfSource(loaded.sourceBits, s.icon.depth);
  s.picture = std::move(loaded);
  // The program moves the list to the depth: no handler runs.
  if (const int row = DepthRow(s.icon.table, s.icon.depth); row >= 0) s.depthRow = row;
  s.icon.sourceFile = file;
  s.icon.pasted = false;
  if (!ctx.choices.stretchIcons) {
    const IconLoadPlace place = IconPlaceOfLoaded(s.picture);
    SetIconEdit(s, IconEdit::Width, std::to_string(place.width), ctx);
    SetIconEdit(s, IconEdit::Height, std::to_string(place.height), ctx);
    if (place.left) SetIconEdit(s, IconEdit::Left, std::to_string(*place.left), ctx);
    if (place.top) SetIconEdit(s, IconEdit::Top, std::to_string(*place.top), ctx);
  }
  ShowIconPreview(s, ctx);
  if (s.screenWidth > 0 && s.icon.newLeft + s.icon.newWidth > s.screenWidth)
    SetIconEdit(s, IconEdit::Left, std::to_string(CenteredPosition(s.screenWidth, s.icon.newWidth)), ctx);
  if (s.screenHeight > 0 && s.icon.newTop + s.icon.newHeight > s.screenHeight)
    SetIconEdit(s, IconEdit::Top, std::to_string(CenteredPosition(s.screenHeight, s.icon.newHeight)), ctx);
  if (ctx.choices.iconTitleFromFile) s.title = file.stem().string();
}

// The page's apply; true when the entry was written and shown again.
bool ApplyShownIcon(ShownIcon& s, const NodeRef& node, const std::string& caption, ThemeResourceContext& ctx) {
  if (!s.icon.shown) return false;
  ShowIconSize(s);
  IconApplyInput in;
  in.left = static_cast<int>(EditNumber(s.left));
  in.top = static_cast<int>(EditNumber(s.top));
  in.width = static_cast<int>(EditNumber(s.width));
  in.height = static_cast<int>(EditNumber(s.height));
  in.depth = s.icon.depth;
  in.replaceInPlace = ctx.replaceInPlace;
  in.pictureChanged = s.icon.pasted || !s.icon.sourceFile.empty();
  in.brightness = 100;
  in.transparent = s.transparent;
  const IconApplyResult r = ApplyIcon(ctx.image, s.icon, s.preview, in);
  if (!r.status) {
    ThemeBox(ctx, r.status.message, mb::IconError);
    return false;
  }
  if (r.positionOnly) return false;
  if (ctx.freeSpaceChanged) ctx.freeSpaceChanged();
  ShowIcon(s, node, caption, ctx);
  return true;
}

// The page's rename of the entry's title string; its caption (and its small twin's) follows.
void RenameIcon(ShownIcon& s, ResourceNodeId id, ThemeResourceContext& ctx) {
  if (!s.icon.shown || !s.titled || s.icon.titleLanguage < 0) return;
  const LangStringContext strings = IconStrings(ctx);
  const std::string text = Utf8ToCp1251(s.title).text;
  if (!SetLangString(ctx.image, strings, s.icon.titleLanguage, s.titleString, text, false, true, ctx.replaceInPlace,
                     ctx.prompter))
    return;
  const std::string caption = IconTitleCaption(
      text, s.titlePrefix > 0 ? std::optional(GetLangString(ctx.image, strings, s.icon.titleLanguage, s.titlePrefix, false))
                              : std::nullopt);
  s.icon.title = caption;
  ctx.tree.SetCaption(id, caption);
  if (const ResourceNodeId twin = SmallIconTwin(ctx.tree.Nodes(), ctx.anchors.smallIconsNode, s.icon); twin != kNoNode)
    ctx.tree.SetCaption(twin, caption);
}

}  // namespace

void ExportThemePicture(ThemeExportItem& item, ThemeResourceContext& ctx) {
  ShownPicture p;
  const bool table = item.kind == ResourceKind::ImgTable;
  if (!ShowPicture(p, item.node, table, item.last, -1, ctx)) return;
  const CurrentImage& c = p.current;
  const bool raw = item.options.rawPictures;
  ThemeEntryFields f;
  f.attributes = {{"path", table ? item.parent : item.path},
                  {"width", std::to_string(c.width)},
                  {"height", std::to_string(c.height)},
                  {"bpp", std::to_string(c.bpp)},
                  {"size", std::to_string(static_cast<std::int64_t>(c.frameSize))},
                  {"title", c.title}};
  if (table) f.attributes.emplace_back("index", std::to_string(item.node.item));
  const int frames = c.frameCount;
  if (frames > 1) f.attributes.emplace_back("count", std::to_string(frames));
  ThemePackageWriter& package = item.package;
  const std::string relative =
      package.Claim(ThemeInFolder(item.sub, ThemeSafeTitle(c.title) + (raw ? ".raw" : ".bmp"), true), frames);
  if (const std::filesystem::path first = package.FileIn(item.sub, relative); !first.empty()) {
    auto exportAs = [&](const std::filesystem::path& file) {
      if (file.empty() || !p.current.selected) return;
      const Status s =
          raw ? SaveFrameRaw(ctx.image, p.current, file) : ExportCurrentFrame(ctx.image, p.current, p.picture, p.frameStart, file);
      if (!s) ThemeBox(ctx, s.message, mb::IconError);
    };
    if (frames > 1) {
      for (int k = 1; k <= frames; ++k) {
        GoToFrame(p, k, ctx);
        exportAs(package.FileOf(ThemeFrameFileName(relative, k)));
      }
    } else {
      exportAs(first);
    }
  }
  if (raw) f.attributes.emplace_back("type", "raw");
  if (!package.Written(frames > 1 ? ThemeFrameFileName(relative, 1) : relative)) {
    package.Failed(item.path, "no file was written");
    return;
  }
  // The type follows the file name, as the pages read it.
  auto at = f.attributes.end();
  if (raw) --at;
  f.attributes.insert(at, {"filename", relative});
  package.Add("img", f);
}

bool ImportThemePicture(const ThemeImportItem& item, ThemeResourceContext& ctx) {
  const NodeRef node = DecodeNode(item.data);
  const bool table = item.kind == ResourceKind::ImgTable;
  const std::string caption = ctx.tree.Caption(item.id);
  ShownPicture p;
  ShowPicture(p, node, table, caption, -1, ctx);
  if (item.entry.kind != ThemeEntryKind::Img || !p.current.selected) return false;
  const ThemeEntryValues& e = item.entry;
  // The frame the package was made for must be this picture's: a picture of another size or
  // depth would be written past the end of the one in the image.
  auto sameGeometry = [&] {
    const CurrentImage& c = p.current;
    if (c.width == e.width && c.height == e.height && c.bpp == e.bpp) return true;
    item.skip("its picture (" + Geometry(e.width, e.height, e.bpp) + ") differs from the image's (" +
              Geometry(c.width, c.height, c.bpp) + ")");
    return false;
  };
  auto importFrom = [&](const std::filesystem::path& file) {
    if (!p.current.selected) return;
    if (e.raw) {
      if (Status s = LoadFrameRaw(ctx.image, p.current, file); !s) ThemeBox(ctx, s.message, mb::IconError);
      return;
    }
    // The file in place of the image's pixels, then applied; a file that could not be read
    // leaves a blank bitmap, and nothing is applied from it.
    p.view.sourceFile = file;
    p.view.pasted = false;
    if (!RenderPicture(p, ctx) || !p.read) return;
    const ApplyResult r = ApplyCurrentImage(ctx.image, p.current, p.picture, p.transparent);
    if (!r.status) ThemeBox(ctx, r.status.message, mb::IconError);
    if (r.movedBlock && ctx.freeSpaceChanged) ctx.freeSpaceChanged();
    // The picture as it stands now, at the same frame.
    ShowPicture(p, node, table, caption, p.current.currentFrame, ctx);
  };
  if (e.count < 2) {
    if (!sameGeometry()) return true;
    if (const auto file = ThemePackageFile(item.folder, e.filename)) importFrom(*file);
    return true;
  }
  // The count comes from the package: only the picture's own frames are looked for.
  const int frames = std::min(e.count, p.current.frameCount);
  for (int k = 1; k <= frames && p.current.selected; ++k) {
    const auto file = ThemePackageFile(item.folder, ThemeFrameFileName(e.filename, k));
    std::error_code ec;
    if (!file || !std::filesystem::is_regular_file(*file, ec)) continue;
    GoToFrame(p, k, ctx);
    if (!sameGeometry()) return true;
    importFrom(*file);
  }
  return true;
}

void ExportThemeIcon(ThemeExportItem& item, ThemeResourceContext& ctx) {
  ShownIcon s;
  if (!ShowIcon(s, item.node, item.last, ctx)) return;
  const CurrentIcon& icon = s.icon;
  if (item.options.changedIconsOnly && !DataInMovedBlock(ctx.image, icon.dataOffset)) return;
  ThemeEntryFields f;
  f.attributes = {{"path", item.parent},
                  {"index", std::to_string(icon.item)},
                  {"left", std::to_string(icon.newLeft)},
                  {"top", std::to_string(icon.newTop)},
                  {"width", std::to_string(icon.newWidth)},
                  {"height", std::to_string(icon.newHeight)},
                  {"bpp", std::to_string(icon.depth)},
                  {"size", std::to_string(static_cast<std::int64_t>(icon.byteSize))},
                  {"title", icon.title}};
  const std::string relative = item.package.Claim(ThemeIconFileName(item.sub, static_cast<int>(icon.item)));
  ExportThemeFile(item, "icon", std::move(f), relative, [&](const std::filesystem::path& file) {
    if (s.picture.empty()) return;
    if (Status st = SaveIconPicture(s.picture, file); !st) ThemeBox(ctx, st.message, mb::IconError);
  });
}

bool ImportThemeIcon(const ThemeImportItem& item, ThemeResourceContext& ctx) {
  const NodeRef node = DecodeNode(item.data);
  const std::string caption = ctx.tree.Caption(item.id);
  ShownIcon s;
  ShowIcon(s, node, caption, ctx);
  if (item.entry.kind != ThemeEntryKind::Icon || !s.icon.shown) return false;
  const ThemeEntryValues& e = item.entry;
  // The geometry is set and applied after the load: a file that cannot be read would leave the
  // picture shown before to be applied in its place.
  Bitmap loaded;
  if (const PictureLoadResult r = LoadPictureFile(loaded, item.file); r.outcome != PictureLoad::Loaded) {
    item.skip(r.status.message.empty() ? std::string("its picture cannot be read") : r.status.message);
    return true;
  }
  LoadIcon(s, std::move(loaded), item.file, ctx);
  SetIconEdit(s, IconEdit::Left, std::to_string(e.left), ctx);
  SetIconEdit(s, IconEdit::Top, std::to_string(e.top), ctx);
  SetIconEdit(s, IconEdit::Width, std::to_string(e.width), ctx);
  SetIconEdit(s, IconEdit::Height, std::to_string(e.height), ctx);
  SetIconDepthRow(s, DepthRow(s.icon.table, e.bpp));
  ApplyShownIcon(s, node, caption, ctx);
  if (!e.title.empty() && s.icon.shown && s.icon.titleLanguage >= 0 && s.titled && Cp1251ToUtf8(e.title) != s.title) {
    s.title = Cp1251ToUtf8(e.title);
    RenameIcon(s, item.id, ctx);
  }
  return true;
}

}  // namespace korvan
