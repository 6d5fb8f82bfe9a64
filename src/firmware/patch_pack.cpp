#include "firmware/patch_pack.h"

#include <utility>

#include "core/markup.h"
#include "firmware/description_lines.h"
#include "platform/cp1251.h"

namespace korvan {
namespace {

bool Contains(std::string_view text, std::string_view what) { return text.find(what) != std::string_view::npos; }

std::string_view TrimBlanks(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

std::string WithCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      out += "\r\n";
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string AuthorText(std::string_view line) {
  static constexpr std::pair<std::string_view, std::string_view> kFields[] = {
      {"nick", "nickname"}, {"fullname", "fullname"}, {"email", "email"}, {"www", "www"},
      {"icq", "icq"},       {"aim", "aim"},           {"yim", "yim"},     {"msnm", "msnm"}};
  std::string text;
  for (const auto& [key, attr] : kFields) {
    if (!text.empty()) text += '|';
    text += std::string(key) + "=" + GetTagAttr(line, attr);
  }
  return text;
}

std::string NormalisedId(std::string_view id) {
  std::string out(TrimBlanks(id));
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

// The collected values of one pack text while it is read.
class PackReader {
 public:
  PackReader(PatchLibrary& library, std::string_view firmwareId, const std::filesystem::path& source)
      : library_(library), firmwareId_(Cp1251Upper(firmwareId)), source_(source),
        embedded_(std::make_shared<std::vector<EmbeddedBlock>>()) {}

  std::size_t Read(const std::vector<std::string>& lines) {
    for (const std::string& raw : lines) {
      if (!IsDataLine(raw)) continue;
      if (inComment_) {
        if (Contains(raw, "-->")) inComment_ = false;
        continue;
      }
      if (const std::size_t open = raw.find("<!--"); open != std::string::npos) {
        // A comment that closes on its own line ends there.
        if (raw.find("-->", open + 4) == std::string::npos) inComment_ = true;
        continue;
      }
      std::string_view line = raw;
      if (inCdata_) {
        const std::size_t end = line.find("]]>");
        const std::string_view text = TrimBlanks(line.substr(0, end));
        if (inDescription_ && (end == std::string_view::npos || !text.empty())) {
          collected_ += std::string(text) + "\r\n";
        }
        if (end == std::string_view::npos) continue;
        inCdata_ = false;
        line = line.substr(end + 3);
        if (TrimBlanks(line).empty()) continue;
      }
      if (!Element(line)) break;
    }
    return added_;
  }

 private:
  enum class List { None, Changes, Respack, Resmap, Options };

  // One line outside CDATA; false when the text ends here.
  bool Element(std::string_view line) {
    const std::string lower = Cp1251Lower(line);
    if (list_ != List::None) {
      if (list_ == List::Respack) {
        respacks_.emplace_back(line);
        if (Contains(lower, "</respack>")) list_ = List::None;
        return true;
      }
      const std::string_view closing =
          list_ == List::Changes ? "</changes>" : list_ == List::Resmap ? "</resmap>" : "</options>";
      if (Contains(lower, closing)) {
        list_ = List::None;
      } else {
        (list_ == List::Changes ? changes_ : list_ == List::Resmap ? resmap_ : options_).emplace_back(line);
      }
      return true;
    }
    if (Contains(lower, "<patch ")) {
      // Files of a later format stop here; "0.10" reads below "0.4" as text and is read.
      if (GetTagAttr(line, "version") > std::string("0.4")) return false;
    } else if (Contains(lower, "</info>")) {
      inInfo_ = false;
    } else if (Contains(lower, "<info")) {
      inInfo_ = true;
      if (Contains(lower, "<info ")) {
        group_ = GetTagAttr(line, "group");
        title_ = GetTagAttr(line, "title");
        version_ = GetTagAttr(line, "version");
        id_ = GetTagAttr(line, "id");
        require_ = GetTagAttr(line, "require");
        replaces_ = GetTagAttr(line, "replaces");
        old_ = GetTagAttr(line, "old") == "yes";
      }
      // A new info section speaks for itself.
      authors_.clear();
      shortText_.clear();
      longText_.clear();
    } else if (inInfo_ && Contains(lower, "<author ")) {
      authors_.push_back(AuthorText(line));
    } else if (inInfo_ && Contains(lower, "<description ")) {
      shortText_ = WithCrLf(GetTagAttr(line, "short"));
      if (!Contains(lower, "/>")) {
        inDescription_ = true;
        collected_.clear();
      }
    } else if (Contains(lower, "</description")) {
      if (inDescription_) longText_ = collected_;
      inDescription_ = false;
    } else if (Contains(lower, "</embedded>")) {
      inEmbedded_ = false;
    } else if (Contains(lower, "<embedded")) {
      inEmbedded_ = true;
    } else if (inEmbedded_ && Contains(lower, "<block ")) {
      embedded_->push_back({ParseNumber(GetTagAttr(line, "id")), GetTagAttr(line, "data")});
    } else if (Contains(lower, "<patchdata ")) {
      inPatchdata_ = true;
      firmware_ = Cp1251Upper(GetTagAttr(line, "firmware"));
      changes_.clear();
      respacks_.clear();
      resmap_.clear();
      options_.clear();
    } else if (Contains(lower, "</patchdata>")) {
      AddPack();
      inPatchdata_ = false;
    } else if (inPatchdata_) {
      OpenList(line, lower);
    }
    if (const std::size_t cdata = lower.find("<![cdata["); cdata != std::string::npos) {
      std::string_view text = line.substr(cdata + 9);
      const std::size_t end = text.find("]]>");
      collected_ = std::string(TrimBlanks(text.substr(0, end))) + "\r\n";
      inCdata_ = end == std::string_view::npos;
      if (!inCdata_ && Contains(lower.substr(cdata), "</description")) {
        if (inDescription_) longText_ = collected_;
        inDescription_ = false;
      }
    }
    return true;
  }

  void OpenList(std::string_view line, const std::string& lower) {
    auto opens = [&](std::string_view tag, std::string_view closing) {
      // "<changes/>" or an element closed on its own line holds nothing.
      return Contains(lower, tag) && !Contains(lower, "/>") && !Contains(lower, closing);
    };
    if (Contains(lower, "<respack")) {
      respacks_.emplace_back(line);
      if (!Contains(lower, "</respack>") && !Contains(lower, "/>")) list_ = List::Respack;
    } else if (opens("<changes", "</changes>")) {
      list_ = List::Changes;
    } else if (opens("<resmap", "</resmap>")) {
      list_ = List::Resmap;
    } else if (opens("<options", "</options>")) {
      list_ = List::Options;
    }
  }

  void AddPack() {
    if (library_.packs.size() >= kMaxPatchPacks) {
      if (!limitNoted_) {
        library_.skipped.push_back(QuotedPath(source_) + ": more than " + std::to_string(kMaxPatchPacks) +
                                   " packs in the library; the rest are left out");
      }
      limitNoted_ = true;
      return;
    }
    PatchPack pack;
    pack.title = title_;
    pack.group = group_;
    pack.version = version_;
    pack.id = id_;
    pack.shortText = shortText_;
    pack.authors = authors_;
    pack.firmware = firmware_;
    pack.require = require_;
    pack.replaces = replaces_;
    pack.superseded = old_;
    pack.source = source_;
    pack.forFirmware = !firmware_.empty() && firmware_ == firmwareId_;
    if (pack.forFirmware) {
      pack.longText = longText_;
      pack.changes = changes_;
      pack.respacks = respacks_;
      pack.resmap = resmap_;
      pack.options = options_;
      // Blocks may follow the section in the text; the list is shared and complete at the end.
      pack.embedded = embedded_;
    }
    library_.packs.push_back(std::move(pack));
    ++added_;
  }

  PatchLibrary& library_;
  const std::string firmwareId_;
  const std::filesystem::path& source_;
  std::shared_ptr<std::vector<EmbeddedBlock>> embedded_;
  std::size_t added_ = 0;
  bool limitNoted_ = false;

  bool inComment_ = false, inCdata_ = false, inInfo_ = false, inDescription_ = false;
  bool inEmbedded_ = false, inPatchdata_ = false, old_ = false;
  List list_ = List::None;
  std::string group_, title_, version_, id_, require_, replaces_, firmware_;
  std::string shortText_, longText_, collected_;
  std::vector<std::string> authors_;
  std::vector<std::string> changes_, respacks_, resmap_, options_;
};

}  // namespace

std::size_t ParsePatchPack(PatchLibrary& library, const std::vector<std::string>& lines, std::string_view firmwareId,
                           const std::filesystem::path& source) {
  return PackReader(library, firmwareId, source).Read(lines);
}

int ComparePatchVersions(std::string_view a, std::string_view b) {
  const std::uint64_t na = LeadingDecimal(a, ~std::uint64_t{0});
  const std::uint64_t nb = LeadingDecimal(b, ~std::uint64_t{0});
  if (na != nb) return na < nb ? -1 : 1;
  const int c = a.compare(b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

bool SamePackId(std::string_view a, std::string_view b) {
  const std::string na = NormalisedId(a);
  return !na.empty() && na == NormalisedId(b);
}

bool ReplacesNames(std::string_view replaces, std::string_view id) {
  std::size_t at = 0;
  while (at <= replaces.size()) {
    const std::size_t comma = replaces.find(',', at);
    const std::string_view item = replaces.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at);
    if (SamePackId(item, id)) return true;
    if (comma == std::string_view::npos) break;
    at = comma + 1;
  }
  return false;
}

void ResolveSupersession(PatchLibrary& library) {
  auto& packs = library.packs;
  const std::size_t n = packs.size();
  auto supersede = [&](std::size_t older, std::size_t newer) {
    packs[older].superseded = true;
    packs[older].newerPack = static_cast<int>(newer);
  };
  for (std::size_t h = 0; h < n; ++h) {
    if (!packs[h].forFirmware) continue;
    for (std::size_t k = 0; k < n; ++k) {
      if (k == h || !packs[k].forFirmware) continue;
      PatchPack& H = packs[h];
      PatchPack& K = packs[k];
      if (!H.replaces.empty() && ReplacesNames(H.replaces, K.id)) supersede(k, h);
      const bool same = SamePackId(K.id, H.id) || (!K.title.empty() && K.title == H.title);
      if (same && !K.superseded) {
        const int c = ComparePatchVersions(K.version, H.version);
        if (c < 0) {
          supersede(k, h);
        } else if (c > 0) {
          supersede(h, k);
          break;
        }
      }
    }
  }
  // A pack that lives in the folder of a superseded pack and is not newer than it goes with it.
  auto slashes = [](std::string text) {
    for (char& c : text)
      if (c == '\\') c = '/';
    return text;
  };
  for (std::size_t j = 0; j < n; ++j) {
    if (!packs[j].forFirmware || packs[j].superseded) continue;
    const std::string group = slashes(packs[j].group);
    for (std::size_t m = 0; m < n; ++m) {
      const PatchPack& M = packs[m];
      if (m == j || !M.forFirmware || !M.superseded || M.title.empty()) continue;
      const std::string key = slashes(M.group.empty() ? M.title : M.group + "\\" + M.title);
      if (Contains(group, key) && ComparePatchVersions(packs[j].version, M.version) <= 0) {
        packs[j].superseded = true;
        break;
      }
    }
  }
}

}  // namespace korvan
