#include "firmware/resource_tree.h"

#include <algorithm>
#include <cstdio>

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

std::uint64_t Decimal(std::string_view text) { return LeadingDecimal(text); }

std::uint32_t Number(std::string_view text) { return static_cast<std::uint32_t>(ParseNumber(text)); }

std::string WithCounter(std::string_view word, std::uint64_t n) {
  return std::string(word) + " " + std::to_string(n);
}

std::string TitleOr(std::string_view line, std::string_view word) {
  std::string title = GetTagAttr(line, "title");
  return title.empty() ? std::string(word) : title;
}

// A titled element leaves the counter alone; an untitled one takes its next value.
std::string TitleOr(std::string_view line, std::string_view word, std::uint64_t& counter) {
  std::string title = GetTagAttr(line, "title");
  return title.empty() ? WithCounter(word, ++counter) : title;
}

// The name of font k in a `titles` list "k=name,k=name": an entry counts at the list's start or
// right after a ",", and its name runs to the next ",".
std::optional<std::string> FontTitle(std::string_view titles, std::uint64_t k) {
  const std::string key = std::to_string(k) + "=";
  for (std::size_t at = titles.find(key); at != std::string_view::npos; at = titles.find(key, at + 1)) {
    if (at != 0 && titles[at - 1] != ',') continue;
    std::string_view rest = titles.substr(at + key.size());
    return std::string(rest.substr(0, rest.find(',')));
  }
  return std::nullopt;
}

// A plain file name: no folder part, no parent or self reference, no control characters.
bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7F) return false;
  }
  return true;
}

std::string LineRef(int line) { return "line " + std::to_string(line + 1); }

class Builder {
 public:
  Builder(const DescriptionLines& lines, const FirmwareImage& image, ResourceTreeBuild& out)
      : lines_(lines), image_(image), out_(out) {}

  void Run(int binLine, std::string_view firmwareId) {
    out_.binLine = binLine;
    const std::string& bin = lines_[static_cast<std::size_t>(binLine)];
    out_.settings = ReadBinSettings(bin);
    const std::string deflang = GetTagAttr(bin, "deflang");
    out_.anchors.currentLanguage = deflang.empty() ? 3 : ParseNumber(deflang);
    c100_ = out_.settings.mode == "C100";

    Add(kNoNode, "BIN (" + std::string(firmwareId) + ")", Data(binLine));
    stack_.push_back(0);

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
    return {static_cast<std::uint32_t>(line), high, false};
  }

  // kNoNode when the tree is full, and for the children of a node that was left out.
  ResourceNodeId Add(ResourceNodeId parent, std::string caption, ResourceNodeData data) {
    auto& nodes = out_.tree.nodes;
    if (parent == kNoNode && !nodes.empty()) return kNoNode;
    if (Full()) return kNoNode;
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
  void Push(ResourceNodeId id) { stack_.push_back(id); }
  void Pop() {
    if (stack_.size() > 1) stack_.pop_back();
  }

  // The element's `count`, cut to the item limit with a warning.
  std::uint32_t Count(std::string_view line, int index, ResourceNodeId parent) {
    if (parent == kNoNode) return 0;  // the table itself was left out
    const std::string text = GetTagAttr(line, "count");
    const std::uint64_t count = Decimal(text);
    if (count > kMaxTableItems) {
      out_.warnings.push_back("The description's " + LineRef(index) + " asks for " + text +
                              " items; only the first " + std::to_string(kMaxTableItems) + " are shown.");
      return kMaxTableItems;
    }
    return static_cast<std::uint32_t>(count);
  }

  void Items(ResourceNodeId parent, std::string_view line, int index) {
    std::string label = GetTagAttr(line, "item");
    if (label.empty()) label = kItemWord;
    const std::uint32_t count = Count(line, index, parent);
    for (std::uint32_t i = 1; i <= count && !Full(); ++i) Add(parent, WithCounter(label, i), Data(index, i));
  }

  void FontTable(std::string_view line, int index) {
    ResourceTreeAnchors& a = out_.anchors;
    a.fontTableOfs = Number(GetTagAttr(line, "ofs"));
    a.fontHeightOfs = Number(GetTagAttr(line, "heightofs"));
    a.fontCount = static_cast<std::uint32_t>(Decimal(GetTagAttr(line, "count")));
    a.fontRecordLength = static_cast<std::uint32_t>(Decimal(GetTagAttr(line, "reclen")));
    const ResourceNodeId table = AddChild(TitleOr(line, kFontWord), Data(index));
    const std::string titles = GetTagAttr(line, "titles");
    const std::uint32_t count = Count(line, index, table);
    for (std::uint32_t i = 1; i <= count && !Full(); ++i) {
      std::string caption;
      if (c100_) {
        const std::uint64_t at = std::uint64_t{a.fontTableOfs} + std::uint64_t{i - 1} * a.fontRecordLength;
        caption = ReadCString(image_, at, kMaxImageCaption);
      } else {
        const std::uint64_t at = std::uint64_t{a.fontHeightOfs} + i - 1;
        caption = std::string(kFontWord) + " ";
        if (image_.InsideUsed(at, 1)) {
          caption += std::to_string(*image_.ImageReadU8(at));
        } else {
          caption += "?";
        }
        if (auto name = FontTitle(titles, i - 1)) caption += ": " + *name;
      }
      Add(table, std::move(caption), Data(index, i));
    }
  }

  void Screen(std::string_view line, int index) {
    PhoneScreen& s = out_.anchors.screen;
    s = PhoneScreen{};
    s.present = true;
    auto side = [&](std::string_view name) {
      const std::uint64_t v = Decimal(GetTagAttr(line, name));
      if (v > static_cast<std::uint64_t>(kMaxScreenSide)) {
        out_.warnings.push_back("The screen " + std::string(name) + " " + std::to_string(v) + " at the description's " +
                                LineRef(index) + " is cut to " + std::to_string(kMaxScreenSide) + ".");
        return kMaxScreenSide;
      }
      return static_cast<int>(v);
    };
    s.width = side("width");
    s.height = side("height");
    const std::string file = GetTagAttr(line, "filename");
    if (IsPlainFileName(file)) {
      s.skinFile = file;
    } else if (!file.empty()) {
      out_.warnings.push_back("The screen skin at the description's " + LineRef(index) +
                              " is not a plain file name in the program folder; no skin is shown.");
    }
  }

  void LangTable(std::string_view line, int index) {
    const std::string reclen1 = GetTagAttr(line, "reclen1");
    const bool main = GetTagAttr(line, "type") == "main" || reclen1.empty();
    if (main) {
      ResourceTreeAnchors& a = out_.anchors;
      const std::string reclen2 = GetTagAttr(line, "reclen2");
      a.langPointerTable = Number(GetTagAttr(line, "ofs"));
      a.forceUtf = GetTagAttr(line, "forceutf") == "1";
      a.languageRecordLength = Number(reclen1);
      if (a.languageRecordLength == 0) a.languageRecordLength = 4;
      a.stringRecordLength = Number(reclen2);
      if (a.stringRecordLength == 0) a.stringRecordLength = 4;
      if (!reclen1.empty()) a.languageRecordLengthDec = static_cast<std::uint32_t>(Decimal(reclen1));
      if (!reclen2.empty()) a.stringRecordLengthDec = static_cast<std::uint32_t>(Decimal(reclen2));
    }
    const ResourceNodeId node = AddChild(TitleOr(line, kLanguageTableWord), Data(index));
    if (main) out_.anchors.languagesNode = node;
    Push(node);
    langTableLine_ = static_cast<std::uint32_t>(index);
  }

  // One line; false at "</bin>".
  bool Walk(std::string_view line, int index) {
    ResourceTreeAnchors& a = out_.anchors;
    if (HasTag(line, "<group")) {
      Push(AddChild(TitleOr(line, kGroupWord, groupCounter_), Data(index)));
    } else if (HasTag(line, "</group>")) {
      Pop();
      itemCounter_ = 0;
    } else if (HasTag(line, "<img ") || HasTag(line, "<mmf ")) {
      const bool melody = !HasTag(line, "<img ");
      const std::uint32_t enclosing = pictableLine_ != 0 ? pictableLine_ : mmftableLine_;
      AddChild(TitleOr(line, melody ? kMelodyWord : kImageWord, itemCounter_), Data(index, enclosing));
    } else if (HasTag(line, "<iconstable")) {
      const ResourceNodeId node = AddChild(GetTagAttr(line, "title"), Data(index));
      const std::string type = GetTagAttr(line, "type");
      if (type == "bigicons") {
        a.bigIconsNode = node;
        a.bigIconsLang = GetTagAttr(line, "lang");
      } else if (type == "groupicons") {
        a.groupIconsNode = node;
        a.groupIconsLang = GetTagAttr(line, "lang");
      }
      Items(node, line, index);
    } else if (HasTag(line, "<mmftable")) {
      const ResourceNodeId node = AddChild(TitleOr(line, kMelodyTableWord), Data(index));
      a.melodyTableNode = node;
      Push(node);
      mmftableLine_ = static_cast<std::uint32_t>(index);
    } else if (HasTag(line, "</mmftable>")) {
      Pop();
      itemCounter_ = 0;
      mmftableLine_ = 0;
    } else if (HasTag(line, "<imgtable")) {
      const ResourceNodeId node = AddChild(GetTagAttr(line, "title"), Data(index));
      if (GetTagAttr(line, "type") == "smallicons") {
        a.smallIconsNode = node;
        a.smallIconsLine = std::string(line);
      }
      Items(node, line, index);
    } else if (HasTag(line, "<pictable")) {
      Push(AddChild(GetTagAttr(line, "title"), Data(index)));
      pictableLine_ = static_cast<std::uint32_t>(index);
    } else if (HasTag(line, "</pictable>")) {
      Pop();
      itemCounter_ = 0;
      pictableLine_ = 0;
    } else if (HasTag(line, "<langtable ")) {
      LangTable(line, index);
    } else if (HasTag(line, "<lang ")) {
      AddChild(TitleOr(line, kLanguageWord, itemCounter_), Data(index, langTableLine_));
    } else if (HasTag(line, "</langtable>")) {
      Pop();
      itemCounter_ = 0;
      langTableLine_ = 0;
    } else if (HasTag(line, "<keybind ")) {
      AddChild(TitleOr(line, kKeyBindingWord, itemCounter_), Data(index));
    } else if (HasTag(line, "<langlist ")) {
      AddChild(TitleOr(line, kOperatorListWord, itemCounter_), Data(index));
    } else if (HasTag(line, "<patches")) {
      AddChild(TitleOr(line, kPatchesWord, itemCounter_), Data(index));
    } else if (HasTag(line, "<fonttable")) {
      FontTable(line, index);
    } else if (HasTag(line, "<colorthemes ")) {
      const ResourceNodeId node = AddChild(GetTagAttr(line, "title"), Data(index));
      const std::uint32_t count = Count(line, index, node);
      for (std::uint32_t i = 1; i <= count && !Full(); ++i) Add(node, WithCounter(kThemeWord, i), Data(index, i));
    } else if (HasTag(line, "<menus")) {
      AddChild(TitleOr(line, kMenusWord, itemCounter_), Data(index));
    } else if (HasTag(line, "<screen")) {
      Screen(line, index);
    } else if (HasTag(line, "<cfg ")) {
      out_.settings.freeStart = Number(GetTagAttr(line, "freestart"));
      out_.settings.freeEnd = Number(GetTagAttr(line, "freeend"));
      out_.settings.hasCfg = true;
    } else if (HasTag(line, "</bin>")) {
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
  d.patchSide = d.lineIndex == kPatchSideLow;
  return d;
}

std::optional<std::filesystem::path> SkinPath(const std::filesystem::path& programFolder, const PhoneScreen& screen) {
  if (!screen.present || !IsPlainFileName(screen.skinFile)) return std::nullopt;
  return programFolder / screen.skinFile;
}

BinSettings ReadBinSettings(std::string_view binLine) {
  BinSettings s;
  const std::string base = GetTagAttr(binLine, "base");
  s.hasBase = !base.empty();
  s.baseAddress = Number(base);
  const std::string mode = GetTagAttr(binLine, "mode");
  if (mode == "C100" || mode == "D500") s.mode = mode;
  s.monoPolarity = GetTagAttr(binLine, "mono") == "0" ? 0 : 1;
  s.defaultEnd = Number(GetTagAttr(binLine, kDefaultEndAttribute));
  return s;
}

ResourceTreeBuild BuildResourceTree(const DescriptionLines& lines, int binLine, std::string_view firmwareId,
                                    const FirmwareImage& image) {
  ResourceTreeBuild out;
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
  if (!fileBase) {
    image.baseAddress = settings.baseAddress;
    return {};
  }
  image.baseAddress = *fileBase;
  if (!settings.hasBase || settings.baseAddress == *fileBase) return {};
  char text[200];
  std::snprintf(text, sizeof text,
                "The description gives the base address 0x%08X, but the S-record file starts at 0x%08X. "
                "The file's base is kept; pointers may not match the description.",
                static_cast<unsigned>(settings.baseAddress), static_cast<unsigned>(*fileBase));
  return text;
}

}  // namespace korvan
