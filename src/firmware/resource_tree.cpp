/*
 * Builds the resource tree shown for a firmware image from the description lines after a bin line,
 * and reads and applies that bin line's settings. BuildResourceTree checks the line index and
 * hands the lines to a Builder. The Builder reads each data line through ReadTreeLine, which picks
 * one element per line and reads only that element's attributes. Walk then adds nodes under the
 * node on top of a stack: group, mmftable, pictable and langtable lines push onto it, and their
 * end lines pop it. Along the way the Builder records anchors (font and language tables, icon
 * tables, screen) and cfg settings in the ResourceTreeBuild, and the walk stops at "</bin>".
 * ResourceNodeData packs each node's line index and second value into one 32-bit word.
 */
#include "firmware/resource_tree.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "core/markup.h"
#include "firmware/byte_search.h"

namespace korvan {
namespace {

// Default caption words, each followed by " " and a counter where the kind has one.
constexpr std::string_view kGroupWord = "Group";
constexpr std::string_view kImageWord = "Image";
constexpr std::string_view kMelodyWord = "Melody";
constexpr std::string_view kMelodyTableWord = "Melodies";
constexpr std::string_view kItemWord = "Item";
constexpr std::string_view kLanguageTableWord = "Languages";
constexpr std::string_view kLanguageWord = "Language";
constexpr std::string_view kKeyBindingWord = "Key binding";
constexpr std::string_view kOperatorListWord = "Operator list";
constexpr std::string_view kPatchesWord = "Patches";
constexpr std::string_view kFontWord = "Font";
constexpr std::string_view kThemeWord = "Theme";
constexpr std::string_view kMenusWord = "Menus";

// Counts and record lengths go through Decimal; offsets and addresses go through Number, which
// narrows ParseNumber's result to 32 bits.
std::uint64_t Decimal(std::string_view text) { return LeadingDecimal(text); }

std::uint32_t Number(std::string_view text) { return static_cast<std::uint32_t>(ParseNumber(text)); }

// For example, WithCounter("Image", 3) gives "Image 3".
std::string WithCounter(std::string_view word, std::uint64_t n) {
  return std::string(word) + " " + std::to_string(n);
}

// Untitled tables get the bare word, with no counter.
std::string TitleOr(const std::string& title, std::string_view word) {
  return title.empty() ? std::string(word) : title;
}

// A titled element leaves the counter alone; an untitled one takes its next value.
std::string TitleOr(const std::string& title, std::string_view word, std::uint64_t& counter) {
  // Example: with the counter at 2, an untitled line becomes "<word> 3" and the counter is left at
  // 3.
  return title.empty() ? WithCounter(word, ++counter) : title;
}

// The name of font k in a `titles` list "k=name,k=name": an entry counts at the list's start or
// right after a ",", and its name runs to the next ",".
std::optional<std::string> FontTitle(std::string_view titles, std::uint64_t k) {
  // Example: for titles "10=Big,0=Small" and k 0, the first match of "0=" is inside "10=". Its
  // preceding '1' makes the loop skip it, and the match after the "," yields "Small".
  const std::string key = std::to_string(k) + "=";
  for (std::size_t at = titles.find(key); at != std::string_view::npos; at = titles.find(key, at + 1)) {
    if (at != 0 && titles[at - 1] != ',') continue;
    std::string_view rest = titles.substr(at + key.size());
    // The name runs to the next "," or to the end, so "0=," yields an empty name rather than no
    // name.
    return std::string(rest.substr(0, rest.find(',')));
  }
  return std::nullopt;
}

// A plain file name: no folder part, no parent or self reference, no control characters.
bool IsPlainFileName(std::string_view name) {
  // Because folder separators and ':' are rejected, SkinPath's join names a file directly inside
  // the program folder.
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7F) return false;
  }
  return true;
}

// The elements the walk acts on; Other for a line that adds nothing.
enum class TreeElement : std::uint8_t {
  Other, Group, GroupEnd, Picture, Melody, IconsTable, MelodyTable, MelodyTableEnd, ImageTable, PictureTable,
  PictureTableEnd, LangTable, Lang, LangTableEnd, KeyBinding, OperatorList, Patches, FontTable, ColorThemes, Menus,
  Screen, Cfg, BinEnd,
};

// A line is the first of these elements whose text it holds (anywhere, case-sensitively), so a
// line holding two is read as the earlier one.
constexpr std::pair<std::string_view, TreeElement> kTreeElementTexts[] = {
    {"<group", TreeElement::Group},
    {"</group>", TreeElement::GroupEnd},
    {"<img ", TreeElement::Picture},
    {"<mmf ", TreeElement::Melody},
    {"<iconstable", TreeElement::IconsTable},
    {"<mmftable", TreeElement::MelodyTable},
    {"</mmftable>", TreeElement::MelodyTableEnd},
    {"<imgtable", TreeElement::ImageTable},
    {"<pictable", TreeElement::PictureTable},
    {"</pictable>", TreeElement::PictureTableEnd},
    {"<langtable ", TreeElement::LangTable},
    {"<lang ", TreeElement::Lang},
    {"</langtable>", TreeElement::LangTableEnd},
    {"<keybind ", TreeElement::KeyBinding},
    {"<langlist ", TreeElement::OperatorList},
    {"<patches", TreeElement::Patches},
    {"<fonttable", TreeElement::FontTable},
    {"<colorthemes ", TreeElement::ColorThemes},
    {"<menus", TreeElement::Menus},
    {"<screen", TreeElement::Screen},
    {"<cfg ", TreeElement::Cfg},
    {"</bin>", TreeElement::BinEnd},
};

// One description line as the walk uses it: its element and the attributes the tree takes from
// that element, each read once. The attributes of other elements stay at their defaults.
struct TreeLine {
  TreeElement element = TreeElement::Other;
  std::string title;
  std::string type;             // iconstable, imgtable, langtable
  std::string lang;             // iconstable
  std::string itemLabel;        // iconstable, imgtable: `item`
  std::string count;            // iconstable, imgtable, fonttable, colorthemes: as written
  std::uint32_t ofs = 0;        // langtable, fonttable
  std::uint32_t heightOfs = 0;  // fonttable
  std::uint32_t reclen = 0;     // fonttable, decimal
  std::string fontTitles;       // fonttable: `titles`
  std::string reclen1, reclen2; // langtable, as written
  bool forceUtf = false;        // langtable
  std::string width, height;    // screen, as written
  std::string skinFile;         // screen: `filename`
  std::uint32_t freeStart = 0;  // cfg
  std::uint32_t freeEnd = 0;    // cfg
};

TreeLine ReadTreeLine(std::string_view line) {
  TreeLine e;
  // The table is scanned in order and the first hit wins. The trailing space in "<mmf " and "<lang
  // " keeps "<mmftable" and "<langtable" lines from matching those shorter entries.
  for (const auto& [text, element] : kTreeElementTexts) {
    if (HasTag(line, text)) {
      e.element = element;
      break;
    }
  }
  auto attr = [&](std::string_view name) { return GetTagAttr(line, name); };
  switch (e.element) {
    case TreeElement::Other:
    case TreeElement::GroupEnd:
    case TreeElement::MelodyTableEnd:
    case TreeElement::PictureTableEnd:
    case TreeElement::LangTableEnd:
    case TreeElement::BinEnd:
      break;
    case TreeElement::IconsTable:
      e.lang = attr("lang");
      // An iconstable reads its `lang` attribute and then every attribute an imgtable reads.
      [[fallthrough]];
    case TreeElement::ImageTable:
      e.type = attr("type");
      e.itemLabel = attr("item");
      e.count = attr("count");
      e.title = attr("title");
      break;
    case TreeElement::ColorThemes:
      e.count = attr("count");
      e.title = attr("title");
      break;
    case TreeElement::LangTable:
      e.type = attr("type");
      e.reclen1 = attr("reclen1");
      e.reclen2 = attr("reclen2");
      e.ofs = Number(attr("ofs"));
      // Only the exact text "1" turns forceutf on; any other value, or none, leaves it off.
      e.forceUtf = attr("forceutf") == "1";
      e.title = attr("title");
      break;
    case TreeElement::FontTable:
      e.ofs = Number(attr("ofs"));
      e.heightOfs = Number(attr("heightofs"));
      e.count = attr("count");
      // Unlike `ofs` and `heightofs`, which go through Number, `reclen` is read as decimal.
      e.reclen = static_cast<std::uint32_t>(Decimal(attr("reclen")));
      e.fontTitles = attr("titles");
      e.title = attr("title");
      break;
    case TreeElement::Screen:
      e.width = attr("width");
      e.height = attr("height");
      e.skinFile = attr("filename");
      break;
    case TreeElement::Cfg:
      e.freeStart = Number(attr("freestart"));
      e.freeEnd = Number(attr("freeend"));
      break;
    case TreeElement::Group:
    case TreeElement::Picture:
    case TreeElement::Melody:
    case TreeElement::MelodyTable:
    case TreeElement::PictureTable:
    case TreeElement::Lang:
    case TreeElement::KeyBinding:
    case TreeElement::OperatorList:
    case TreeElement::Patches:
    case TreeElement::Menus:
      e.title = attr("title");
      break;
  }
  return e;
}

std::string LineRef(int line) { return "line " + std::to_string(line + 1); }

// Walks the lines of one bin block and fills a ResourceTreeBuild. stack_ holds the open
// containers; the counters and the *Line_ fields carry state between lines.
class Builder {
 public:
  Builder(const DescriptionLines& lines, const FirmwareImage& image, ResourceTreeBuild& out)
      : lines_(lines), image_(image), out_(out) {}

  void Run(int binLine, std::string_view firmwareId) {
    out_.binLine = binLine;
    const std::string& bin = lines_[static_cast<std::size_t>(binLine)];
    out_.settings = ReadBinSettings(bin);
    const std::string deflang = GetTagAttr(bin, "deflang");
    // Without a `deflang` attribute the current language starts at 3.
    out_.anchors.currentLanguage = deflang.empty() ? 3 : ParseNumber(deflang);
    // C100 mode changes how font captions are read; see FontTable.
    c100_ = out_.settings.mode == "C100";

    // The root is the only node added without a parent, so it gets id 0, which the stack then
    // holds at its bottom.
    Add(kNoNode, "BIN (" + std::string(firmwareId) + ")", Data(binLine));
    stack_.push_back(0);

    // Lines that are not data lines are skipped. binEndLine is set only when a "</bin>" line ends
    // the walk.
    for (std::size_t i = static_cast<std::size_t>(binLine) + 1; i < lines_.size(); ++i) {
      const std::string& line = lines_[i];
      if (!IsDataLine(line)) continue;
      if (!Walk(line, static_cast<int>(i))) {
        out_.binEndLine = static_cast<int>(i);
        break;
      }
    }
  }

 private:
  static ResourceNodeData Data(int line, std::uint32_t high = 0) {
    // The line index and the second value are kept as given, and the node is never marked as patch
    // side here.
    return {static_cast<std::uint32_t>(line), high, false};
  }

  // kNoNode when the tree is full, and for the children of a node that was left out.
  ResourceNodeId Add(ResourceNodeId parent, std::string caption, ResourceNodeData data) {
    auto& nodes = out_.tree.nodes;
    // A second parentless node is refused. Because of this, when a container was left out and
    // kNoNode sits on the stack, every child added inside it is left out as well.
    if (parent == kNoNode && !nodes.empty()) return kNoNode;
    if (Full()) return kNoNode;
    // A node's id is its index in nodes, and the parent lists that id among its children.
    const auto id = static_cast<ResourceNodeId>(nodes.size());
    ResourceNode node;
    node.caption = std::move(caption);
    node.data = data;
    node.parent = parent;
    nodes.push_back(std::move(node));
    if (parent != kNoNode) nodes[static_cast<std::size_t>(parent)].children.push_back(id);
    return id;
  }

  // True once the tree holds kMaxTreeNodes; the first time it says so.
  bool Full() {
    if (out_.tree.nodes.size() < kMaxTreeNodes) return false;
    if (!fullSaid_) {
      fullSaid_ = true;
      out_.warnings.push_back("The description asks for more than " + std::to_string(kMaxTreeNodes) +
                              " tree items; only the first " + std::to_string(kMaxTreeNodes) + " are shown.");
    }
    return true;
  }

  ResourceNodeId Top() const { return stack_.back(); }
  ResourceNodeId AddChild(std::string caption, ResourceNodeData data) { return Add(Top(), std::move(caption), data); }
  // This may push kNoNode when the container could not be added. Its contents are then dropped
  // until its end line pops it.
  void Push(ResourceNodeId id) { stack_.push_back(id); }
  void Pop() {
    // The root is never popped, so a stray end line leaves later items under the root.
    if (stack_.size() > 1) stack_.pop_back();
  }

  // The element's `count`, cut to the item limit with a warning.
  std::uint32_t Count(const TreeLine& e, int index, ResourceNodeId parent) {
    if (parent == kNoNode) return 0;  // the table itself was left out
    // The warning quotes the count as written in the description.
    const std::uint64_t count = Decimal(e.count);
    if (count > kMaxTableItems) {
      out_.warnings.push_back("The description's " + LineRef(index) + " asks for " + e.count +
                              " items; only the first " + std::to_string(kMaxTableItems) + " are shown.");
      return kMaxTableItems;
    }
    return static_cast<std::uint32_t>(count);
  }

  void Items(ResourceNodeId parent, const TreeLine& e, int index) {
    const std::string label = e.itemLabel.empty() ? std::string(kItemWord) : e.itemLabel;
    const std::uint32_t count = Count(e, index, parent);
    // Items are numbered from 1, and the number is also the node's second value: the third item is
    // "Item 3" with Data(index, 3). Adding stops as soon as the tree fills.
    for (std::uint32_t i = 1; i <= count && !Full(); ++i) Add(parent, WithCounter(label, i), Data(index, i));
  }

  void FontTable(const TreeLine& e, int index) {
    ResourceTreeAnchors& a = out_.anchors;
    a.fontTableOfs = e.ofs;
    a.fontHeightOfs = e.heightOfs;
    // The anchor keeps the full written count, while the nodes below stop at Count's cap.
    a.fontCount = static_cast<std::uint32_t>(Decimal(e.count));
    a.fontRecordLength = e.reclen;
    const ResourceNodeId table = AddChild(TitleOr(e.title, kFontWord), Data(index));
    const std::uint32_t count = Count(e, index, table);
    for (std::uint32_t i = 1; i <= count && !Full(); ++i) {
      std::string caption;
      // In C100 mode a caption is the C string at ofs + (i-1)*reclen. With ofs 0x1000 and reclen
      // 32, font 3 is read at 0x1040.
      if (c100_) {
        // The sum is done in 64 bits, so a large offset plus a product cannot wrap before
        // ReadCString sees it.
        const std::uint64_t at = std::uint64_t{a.fontTableOfs} + std::uint64_t{i - 1} * a.fontRecordLength;
        caption = ReadCString(image_, at, kMaxImageCaption);
      } else {
        // Otherwise the caption is the height byte at heightofs + i-1, or "?" outside the used
        // image. A titles entry keyed by the zero-based index is added after it: font 1 with byte
        // 12 and titles "0=Small" becomes "Font 12: Small".
        const std::uint64_t at = std::uint64_t{a.fontHeightOfs} + i - 1;
        caption = std::string(kFontWord) + " ";
        if (image_.InsideUsed(at, 1)) {
          caption += std::to_string(*image_.ImageReadU8(at));
        } else {
          caption += "?";
        }
        if (auto name = FontTitle(e.fontTitles, i - 1)) caption += ": " + *name;
      }
      Add(table, std::move(caption), Data(index, i));
    }
  }

  void Screen(const TreeLine& e, int index) {
    PhoneScreen& s = out_.anchors.screen;
    // Each screen line starts from a fresh PhoneScreen, so the last one in the description wins
    // and no field carries over.
    s = PhoneScreen{};
    s.present = true;
    auto side = [&](std::string_view name, const std::string& text) {
      const std::uint64_t v = Decimal(text);
      // A side above kMaxScreenSide is cut to it with a warning; other values are kept as read.
      if (v > static_cast<std::uint64_t>(kMaxScreenSide)) {
        out_.warnings.push_back("The screen " + std::string(name) + " " + std::to_string(v) + " at the description's " +
                                LineRef(index) + " is cut to " + std::to_string(kMaxScreenSide) + ".");
        return kMaxScreenSide;
      }
      return static_cast<int>(v);
    };
    s.width = side("width", e.width);
    s.height = side("height", e.height);
    // A skin name that is not plain is dropped with a warning; an empty name is dropped silently.
    if (IsPlainFileName(e.skinFile)) {
      s.skinFile = e.skinFile;
    } else if (!e.skinFile.empty()) {
      out_.warnings.push_back("The screen skin at the description's " + LineRef(index) +
                              " is not a plain file name in the program folder; no skin is shown.");
    }
  }

  void LangTable(const TreeLine& e, int index) {
    // A langtable counts as the main one when its type is "main" or it has no reclen1. Only the
    // main table sets the language anchors.
    const bool main = e.type == "main" || e.reclen1.empty();
    if (main) {
      ResourceTreeAnchors& a = out_.anchors;
      a.langPointerTable = e.ofs;
      a.forceUtf = e.forceUtf;
      a.languageRecordLength = Number(e.reclen1);
      // A record length that reads as 0, including one that is missing, becomes 4.
      if (a.languageRecordLength == 0) a.languageRecordLength = 4;
      a.stringRecordLength = Number(e.reclen2);
      if (a.stringRecordLength == 0) a.stringRecordLength = 4;
      // The decimal readings are set only when the length is written, so a missing one keeps its
      // prior value.
      if (!e.reclen1.empty()) a.languageRecordLengthDec = static_cast<std::uint32_t>(Decimal(e.reclen1));
      if (!e.reclen2.empty()) a.stringRecordLengthDec = static_cast<std::uint32_t>(Decimal(e.reclen2));
    }
    const ResourceNodeId node = AddChild(TitleOr(e.title, kLanguageTableWord), Data(index));
    // languagesNode can be kNoNode when the tree was full.
    if (main) out_.anchors.languagesNode = node;
    Push(node);
    // Lang lines use this index as their second value until "</langtable>" clears it.
    langTableLine_ = static_cast<std::uint32_t>(index);
  }

  // One line; false at "</bin>".
  bool Walk(std::string_view line, int index) {
    ResourceTreeAnchors& a = out_.anchors;
    const TreeLine e = ReadTreeLine(line);
    if (e.element == TreeElement::Group) {
      // groupCounter_ runs over the whole walk and is never reset, so untitled groups are numbered
      // across the block.
      Push(AddChild(TitleOr(e.title, kGroupWord, groupCounter_), Data(index)));
    } else if (e.element == TreeElement::GroupEnd) {
      Pop();
      // itemCounter_ is shared by images, melodies, languages, key bindings, operator lists,
      // patches and menus, and each end line resets it. For example, an untitled img then an
      // untitled mmf in one group give "Image 1" and "Melody 2".
      itemCounter_ = 0;
    } else if (e.element == TreeElement::Picture || e.element == TreeElement::Melody) {
      const bool melody = e.element == TreeElement::Melody;
      // An open pictable takes precedence over an open mmftable. With neither open the second
      // value is 0.
      const std::uint32_t enclosing = pictableLine_ != 0 ? pictableLine_ : mmftableLine_;
      AddChild(TitleOr(e.title, melody ? kMelodyWord : kImageWord, itemCounter_), Data(index, enclosing));
    } else if (e.element == TreeElement::IconsTable) {
      // Icon, image and picture tables take their title as written, so an untitled one has an
      // empty caption.
      const ResourceNodeId node = AddChild(e.title, Data(index));
      if (e.type == "bigicons") {
        a.bigIconsNode = node;
        a.bigIconsLang = e.lang;
      } else if (e.type == "groupicons") {
        a.groupIconsNode = node;
        a.groupIconsLang = e.lang;
      }
      Items(node, e, index);
    } else if (e.element == TreeElement::MelodyTable) {
      const ResourceNodeId node = AddChild(TitleOr(e.title, kMelodyTableWord), Data(index));
      a.melodyTableNode = node;
      Push(node);
      mmftableLine_ = static_cast<std::uint32_t>(index);
    } else if (e.element == TreeElement::MelodyTableEnd) {
      Pop();
      itemCounter_ = 0;
      mmftableLine_ = 0;
    } else if (e.element == TreeElement::ImageTable) {
      const ResourceNodeId node = AddChild(e.title, Data(index));
      if (e.type == "smallicons") {
        a.smallIconsNode = node;
        // The whole line text is kept, not just the attributes read here.
        a.smallIconsLine = std::string(line);
      }
      Items(node, e, index);
    } else if (e.element == TreeElement::PictureTable) {
      Push(AddChild(e.title, Data(index)));
      pictableLine_ = static_cast<std::uint32_t>(index);
    } else if (e.element == TreeElement::PictureTableEnd) {
      Pop();
      itemCounter_ = 0;
      pictableLine_ = 0;
    } else if (e.element == TreeElement::LangTable) {
      LangTable(e, index);
    } else if (e.element == TreeElement::Lang) {
      AddChild(TitleOr(e.title, kLanguageWord, itemCounter_), Data(index, langTableLine_));
    } else if (e.element == TreeElement::LangTableEnd) {
      Pop();
      itemCounter_ = 0;
      langTableLine_ = 0;
    } else if (e.element == TreeElement::KeyBinding) {
      AddChild(TitleOr(e.title, kKeyBindingWord, itemCounter_), Data(index));
    } else if (e.element == TreeElement::OperatorList) {
      AddChild(TitleOr(e.title, kOperatorListWord, itemCounter_), Data(index));
    } else if (e.element == TreeElement::Patches) {
      AddChild(TitleOr(e.title, kPatchesWord, itemCounter_), Data(index));
    } else if (e.element == TreeElement::FontTable) {
      FontTable(e, index);
    } else if (e.element == TreeElement::ColorThemes) {
      const ResourceNodeId node = AddChild(e.title, Data(index));
      const std::uint32_t count = Count(e, index, node);
      // Themes are numbered from 1, with the number as their second value, in the same way as
      // Items.
      for (std::uint32_t i = 1; i <= count && !Full(); ++i) Add(node, WithCounter(kThemeWord, i), Data(index, i));
    } else if (e.element == TreeElement::Menus) {
      AddChild(TitleOr(e.title, kMenusWord, itemCounter_), Data(index));
    } else if (e.element == TreeElement::Screen) {
      Screen(e, index);
    } else if (e.element == TreeElement::Cfg) {
      // Cfg values override the bin line's settings, and hasCfg records that a cfg line was seen.
      out_.settings.freeStart = e.freeStart;
      out_.settings.freeEnd = e.freeEnd;
      out_.settings.hasCfg = true;
    } else if (e.element == TreeElement::BinEnd) {
      return false;
    }
    return true;
  }

  const DescriptionLines& lines_;
  const FirmwareImage& image_;
  ResourceTreeBuild& out_;
  std::vector<ResourceNodeId> stack_;
  bool c100_ = false;
  bool fullSaid_ = false;
  std::uint64_t groupCounter_ = 0;
  std::uint64_t itemCounter_ = 0;
  std::uint32_t mmftableLine_ = 0;
  std::uint32_t pictableLine_ = 0;
  std::uint32_t langTableLine_ = 0;
};

}  // namespace

std::uint32_t ResourceNodeData::Packed() const {
  const std::uint32_t low = patchSide ? kPatchSideLow : (lineIndex & 0xFFFF);
  return low | (high << 16);
}

ResourceNodeData ResourceNodeData::FromPacked(std::uint32_t value) {
  ResourceNodeData d;
  d.lineIndex = value & 0xFFFF;
  d.high = value >> 16;
  // Any value whose low half equals kPatchSideLow reads back as patch side.
  d.patchSide = d.lineIndex == kPatchSideLow;
  return d;
}

std::optional<std::filesystem::path> SkinPath(const std::filesystem::path& programFolder, const PhoneScreen& screen) {
  // A missing screen, or a skin name that is not plain, gives no path.
  if (!screen.present || !IsPlainFileName(screen.skinFile)) return std::nullopt;
  return programFolder / screen.skinFile;
}

BinSettings ReadBinSettings(std::string_view binLine) {
  BinSettings s;
  const std::string base = GetTagAttr(binLine, "base");
  // hasBase means the attribute was written at all, whatever Number makes of it.
  s.hasBase = !base.empty();
  s.baseAddress = Number(base);
  const std::string mode = GetTagAttr(binLine, "mode");
  // Any mode other than C100 or D500 leaves the default.
  if (mode == "C100" || mode == "D500") s.mode = mode;
  // Only "0" selects polarity 0; any other value, or none, gives 1.
  s.monoPolarity = GetTagAttr(binLine, "mono") == "0" ? 0 : 1;
  s.defaultEnd = Number(GetTagAttr(binLine, kDefaultEndAttribute));
  return s;
}

ResourceTreeBuild BuildResourceTree(const DescriptionLines& lines, int binLine, std::string_view firmwareId,
                                    const FirmwareImage& image) {
  ResourceTreeBuild out;
  // A negative or past-the-end index gives an empty tree and a warning with the one-based number.
  if (binLine < 0 || static_cast<std::size_t>(binLine) >= lines.size()) {
    out.warnings.push_back("The description has no line " + std::to_string(binLine + 1) + "; no tree was built.");
    return out;
  }
  Builder(lines, image, out).Run(binLine, firmwareId);
  return out;
}

void ResetImageDescriptionState(FirmwareImage& image) {
  image.firmwareId.clear();
  image.templateId.clear();
  image.mode.clear();
  // baseAddress is not reset here; ApplyBinSettings sets it.
  image.monoPolarity = 1;
  image.freeStart = 0;
  image.freeEnd = 0;
  image.defaultEnd = 0;
}

std::string ApplyBinSettings(FirmwareImage& image, const BinSettings& settings, std::optional<std::uint32_t> fileBase) {
  image.mode = settings.mode;
  image.monoPolarity = settings.monoPolarity;
  image.defaultEnd = settings.defaultEnd;
  image.freeStart = settings.freeStart;
  image.freeEnd = settings.freeEnd;
  // Without an S-record base, the description's base is used as read, even when none was written.
  if (!fileBase) {
    image.baseAddress = settings.baseAddress;
    return {};
  }
  image.baseAddress = *fileBase;
  // The file's base always wins. A message is returned only when the description writes a
  // different base, and an empty string otherwise.
  if (!settings.hasBase || settings.baseAddress == *fileBase) return {};
  char text[200];
  // snprintf cuts the message to fit the 200-byte buffer, terminator included.
  std::snprintf(text, sizeof text,
                "The description gives the base address 0x%08X, but the S-record file starts at 0x%08X. "
                "The file's base is kept; pointers may not match the description.",
                static_cast<unsigned>(settings.baseAddress), static_cast<unsigned>(*fileBase));
  return text;
}

}  // namespace korvan
