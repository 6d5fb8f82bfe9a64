#include "firmware/patch_pack.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <unordered_map>
#include <utility>

#include "core/markup.h"
#include "firmware/description_lines.h"
#include "platform/cp1251.h"
#include "platform/text.h"

namespace korvan {
namespace {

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
  std::string out(Trim(id, TrimSet::Whitespace));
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

  // One line of the text; false when the text ends here.
  bool Line(std::string_view raw) {
    if (!IsDataLine(raw)) return true;
    if (inComment_) {
      if (Contains(raw, "-->")) inComment_ = false;
      return true;
    }
    if (list_ != List::None && !inCdata_) return ListLine(raw);
    if (const std::size_t open = raw.find("<!--"); open != std::string_view::npos) {
      // A comment that closes on its own line ends there.
      if (raw.find("-->", open + 4) == std::string_view::npos) inComment_ = true;
      return true;
    }
    std::string_view line = raw;
    if (inCdata_) {
      const std::size_t end = line.find("]]>");
      const std::string_view text = Trim(line.substr(0, end), TrimSet::Whitespace);
      if (inDescription_ && (end == std::string_view::npos || !text.empty())) {
        collected_ += std::string(text) + "\r\n";
      }
      if (end == std::string_view::npos) return true;
      inCdata_ = false;
      line = line.substr(end + 3);
      if (Trim(line, TrimSet::Whitespace).empty()) return true;
    }
    return Element(line);
  }
  std::size_t added() const { return added_; }

 private:
  enum class List { None, Changes, Respack, Resmap, Options };

  std::string_view Closing() const {
    switch (list_) {
      case List::Changes: return "</changes>";
      case List::Respack: return "</respack>";
      case List::Resmap: return "</resmap>";
      case List::Options: return "</options>";
      case List::None: break;
    }
    return {};
  }

  // A line inside a list: one of its lines, or its closing line (a sub-pack's closing line is
  // one of its lines too).
  void InList(std::string_view line, bool closes) {
    if (list_ == List::Respack) {
      if (ForFirmware()) respacks_.emplace_back(line);
    } else if (!closes && ForFirmware()) {
      (list_ == List::Changes ? changes_ : list_ == List::Resmap ? resmap_ : options_).emplace_back(line);
    }
    if (closes) list_ = List::None;
  }

  // A whole line inside a list, outside comments and CDATA: whether it starts a comment and
  // whether it closes the list, from one pass over its "<", for these are most of a pack's lines.
  bool ListLine(std::string_view line) {
    const std::string_view closing = Closing();
    bool closes = false;
    for (std::size_t at = line.find('<'); at != std::string_view::npos; at = line.find('<', at + 1)) {
      const std::string_view rest = line.substr(at);
      if (rest.starts_with("<!--")) {
        // A comment that closes on its own line ends there.
        if (rest.find("-->", 4) == std::string_view::npos) inComment_ = true;
        return true;
      }
      closes = closes || AsciiStartsWithNoCase(rest, closing);
    }
    InList(line, closes);
    return true;
  }

  // One line outside CDATA; false when the text ends here.
  bool Element(std::string_view line) {
    if (list_ != List::None) {
      InList(line, ContainsIgnoringCase(line, Closing()));
      return true;
    }
    if (ContainsIgnoringCase(line, "<patch ")) {
      // Files of a later format stop here; "0.10" reads below "0.4" as text and is read.
      if (GetTagAttr(line, "version") > std::string("0.4")) return false;
    } else if (ContainsIgnoringCase(line, "</info>")) {
      inInfo_ = false;
    } else if (ContainsIgnoringCase(line, "<info")) {
      inInfo_ = true;
      if (ContainsIgnoringCase(line, "<info ")) {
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
    } else if (inInfo_ && ContainsIgnoringCase(line, "<author ")) {
      authors_.push_back(AuthorText(line));
    } else if (inInfo_ && ContainsIgnoringCase(line, "<description ")) {
      shortText_ = WithCrLf(GetTagAttr(line, "short"));
      if (!ContainsIgnoringCase(line, "/>")) {
        inDescription_ = true;
        collected_.clear();
      }
    } else if (ContainsIgnoringCase(line, "</description")) {
      if (inDescription_) longText_ = collected_;
      inDescription_ = false;
    } else if (ContainsIgnoringCase(line, "</embedded>")) {
      inEmbedded_ = false;
    } else if (ContainsIgnoringCase(line, "<embedded")) {
      inEmbedded_ = true;
    } else if (inEmbedded_ && ContainsIgnoringCase(line, "<block ")) {
      embedded_->push_back({ParseNumber(GetTagAttr(line, "id")), GetTagAttr(line, "data")});
    } else if (ContainsIgnoringCase(line, "<patchdata ")) {
      inPatchdata_ = true;
      firmware_ = Cp1251Upper(GetTagAttr(line, "firmware"));
      forFirmware_ = !firmware_.empty() && firmware_ == firmwareId_;
      listsHeldBy_ = -1;
      changes_.clear();
      respacks_.clear();
      resmap_.clear();
      options_.clear();
    } else if (ContainsIgnoringCase(line, "</patchdata>")) {
      AddPack();
      inPatchdata_ = false;
    } else if (inPatchdata_) {
      OpenList(line);
    }
    if (const std::size_t cdata = FindIgnoringCase(line, "<![cdata["); cdata != std::string_view::npos) {
      std::string_view text = line.substr(cdata + 9);
      const std::size_t end = text.find("]]>");
      collected_ = std::string(Trim(text.substr(0, end), TrimSet::Whitespace)) + "\r\n";
      inCdata_ = end == std::string_view::npos;
      if (!inCdata_ && ContainsIgnoringCase(line.substr(cdata), "</description")) {
        if (inDescription_) longText_ = collected_;
        inDescription_ = false;
      }
    }
    return true;
  }

  // The lists are kept only for a section for the open firmware (its firmware cannot change
  // while a list is open), so the others are not collected at all.
  bool ForFirmware() const { return forFirmware_; }

  void OpenList(std::string_view line) {
    auto opens = [&](std::string_view tag, std::string_view closing) {
      // "<changes/>" or an element closed on its own line holds nothing.
      return ContainsIgnoringCase(line, tag) && !ContainsIgnoringCase(line, "/>") && !ContainsIgnoringCase(line, closing);
    };
    if (ContainsIgnoringCase(line, "<respack")) {
      if (ForFirmware()) respacks_.emplace_back(line);
      if (!ContainsIgnoringCase(line, "</respack>") && !ContainsIgnoringCase(line, "/>")) list_ = List::Respack;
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
    pack.forFirmware = ForFirmware();
    if (pack.forFirmware) {
      pack.longText = longText_;
      // The lists move into the section's pack; a second "</patchdata>" of the same section
      // copies them from there (nothing can be added to them in between).
      if (const PatchPack* held = library_.Pack(listsHeldBy_)) {
        pack.changes = held->changes;
        pack.respacks = held->respacks;
        pack.resmap = held->resmap;
        pack.options = held->options;
      } else {
        pack.changes = std::move(changes_);
        pack.respacks = std::move(respacks_);
        pack.resmap = std::move(resmap_);
        pack.options = std::move(options_);
        listsHeldBy_ = static_cast<int>(library_.packs.size());
      }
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
  int listsHeldBy_ = -1;  // the pack the current section's lists moved into

  bool inComment_ = false, inCdata_ = false, inInfo_ = false, inDescription_ = false;
  bool inEmbedded_ = false, inPatchdata_ = false, old_ = false, forFirmware_ = false;
  List list_ = List::None;
  std::string group_, title_, version_, id_, require_, replaces_, firmware_;
  std::string shortText_, longText_, collected_;
  std::vector<std::string> authors_;
  std::vector<std::string> changes_, respacks_, resmap_, options_;
};

}  // namespace

std::size_t ParsePatchPack(PatchLibrary& library, const std::vector<std::string>& lines, std::string_view firmwareId,
                           const std::filesystem::path& source) {
  PackReader reader(library, firmwareId, source);
  for (const std::string& line : lines)
    if (!reader.Line(line)) break;
  return reader.added();
}

std::size_t ParsePatchPackText(PatchLibrary& library, std::string_view text, std::string_view firmwareId,
                               const std::filesystem::path& source) {
  PackReader reader(library, firmwareId, source);
  ForEachDescriptionLine(text, [&reader](std::string_view line) { return reader.Line(line); });
  return reader.added();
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

namespace {

// The live (not superseded) members of one group of packs, by their place in the group, with
// each member's version rank: the first one newer than a rank, and all older ones in a range.
class LiveRanks {
 public:
  explicit LiveRanks(const std::vector<int>& ranks) {
    while (size_ < ranks.size()) size_ *= 2;
    min_.assign(2 * size_, kNone);
    max_.assign(2 * size_, -1);
    for (std::size_t i = 0; i < ranks.size(); ++i) {
      min_[size_ + i] = ranks[i];
      max_[size_ + i] = ranks[i];
    }
    for (std::size_t i = size_ - 1; i >= 1; --i) Pull(i);
  }
  void Remove(std::size_t pos) {
    std::size_t i = size_ + pos;
    min_[i] = kNone;
    max_[i] = -1;
    for (i /= 2; i >= 1; i /= 2) Pull(i);
  }
  // The first live place whose rank is above `rank`; npos for none.
  std::size_t FirstAbove(int rank) const {
    if (max_[1] <= rank) return std::string::npos;
    std::size_t i = 1;
    while (i < size_) i = max_[2 * i] > rank ? 2 * i : 2 * i + 1;
    return i - size_;
  }
  // Every live place in [from, to) whose rank is below `rank`, in order.
  void Below(std::size_t from, std::size_t to, int rank, std::vector<std::size_t>& out) const {
    Collect(1, 0, size_, from, to, rank, out);
  }

 private:
  static constexpr int kNone = std::numeric_limits<int>::max();
  void Pull(std::size_t i) {
    min_[i] = std::min(min_[2 * i], min_[2 * i + 1]);
    max_[i] = std::max(max_[2 * i], max_[2 * i + 1]);
  }
  void Collect(std::size_t node, std::size_t lo, std::size_t hi, std::size_t from, std::size_t to, int rank,
               std::vector<std::size_t>& out) const {
    if (hi <= from || to <= lo || min_[node] >= rank) return;
    if (hi - lo == 1) {
      out.push_back(lo);
      return;
    }
    const std::size_t mid = lo + (hi - lo) / 2;
    Collect(2 * node, lo, mid, from, to, rank, out);
    Collect(2 * node + 1, mid, hi, from, to, rank, out);
  }
  std::size_t size_ = 1;
  std::vector<int> min_, max_;
};

// Packs that share a key, in library order, with their live ranks.
struct PackGroup {
  std::vector<std::size_t> members;
  std::unique_ptr<LiveRanks> live;
  std::size_t PlaceBefore(std::size_t pack) const {
    return static_cast<std::size_t>(std::lower_bound(members.begin(), members.end(), pack) - members.begin());
  }
};

constexpr std::size_t kNoGroup = std::numeric_limits<std::size_t>::max();

// Groups the packs in `order` by a key (packs with an empty key stay out); `groupOf` and
// `placeOf` give each pack's group and its place there.
template <typename Key>
std::vector<PackGroup> GroupBy(const std::vector<std::size_t>& order, Key key, std::vector<std::size_t>& groupOf,
                               std::vector<std::size_t>& placeOf,
                               std::unordered_map<std::string, std::size_t>* index = nullptr) {
  std::unordered_map<std::string, std::size_t> local;
  std::unordered_map<std::string, std::size_t>& groups = index ? *index : local;
  std::vector<PackGroup> out;
  for (const std::size_t p : order) {
    std::string k = key(p);
    if (k.empty()) continue;
    const auto [it, added] = groups.try_emplace(std::move(k), out.size());
    if (added) out.emplace_back();
    groupOf[p] = it->second;
    placeOf[p] = out[it->second].members.size();
    out[it->second].members.push_back(p);
  }
  return out;
}

// A multi-pattern matcher over bytes: which of the keys occur in a text.
class KeyMatcher {
 public:
  // The node of `key`, added when new.
  int Add(std::string_view key) {
    int node = 0;
    for (const char c : key) {
      const auto [it, added] = edges_.try_emplace(Edge(node, c), static_cast<int>(fail_.size()));
      if (added) {
        fail_.push_back(0);
        out_.push_back(0);
        terminal_.push_back(false);
      }
      node = it->second;
    }
    terminal_[static_cast<std::size_t>(node)] = true;
    return node;
  }
  void Build() {
    std::vector<std::vector<std::pair<unsigned char, int>>> children(fail_.size());
    for (const auto& [edge, child] : edges_) {
      children[static_cast<std::size_t>(edge >> 8)].push_back({static_cast<unsigned char>(edge & 0xFF), child});
    }
    std::vector<int> queue;
    queue.push_back(0);
    for (std::size_t at = 0; at < queue.size(); ++at) {
      const int u = queue[at];
      for (const auto& [c, v] : children[static_cast<std::size_t>(u)]) {
        int f = 0;
        if (u != 0) {
          f = fail_[static_cast<std::size_t>(u)];
          while (f != 0 && Step(f, c) < 0) f = fail_[static_cast<std::size_t>(f)];
          f = std::max(0, Step(f, c));
        }
        fail_[static_cast<std::size_t>(v)] = f;
        out_[static_cast<std::size_t>(v)] = terminal_[static_cast<std::size_t>(f)] ? f : out_[static_cast<std::size_t>(f)];
        queue.push_back(v);
      }
    }
    seen_.assign(fail_.size(), 0);
  }
  // Every key node that occurs in `text`, each once.
  void Matches(std::string_view text, std::vector<int>& found) {
    ++stamp_;
    int state = 0;
    for (const char ch : text) {
      const auto c = static_cast<unsigned char>(ch);
      while (state != 0 && Step(state, c) < 0) state = fail_[static_cast<std::size_t>(state)];
      state = std::max(0, Step(state, c));
      // A key met before for this text had the rest of its chain met with it.
      for (int x = terminal_[static_cast<std::size_t>(state)] ? state : out_[static_cast<std::size_t>(state)];
           x != 0 && seen_[static_cast<std::size_t>(x)] != stamp_; x = out_[static_cast<std::size_t>(x)]) {
        seen_[static_cast<std::size_t>(x)] = stamp_;
        found.push_back(x);
      }
    }
  }
  std::size_t nodes() const { return fail_.size(); }

 private:
  static std::uint64_t Edge(int node, char c) {
    return (static_cast<std::uint64_t>(node) << 8) | static_cast<unsigned char>(c);
  }
  int Step(int node, unsigned char c) const {
    const auto it = edges_.find((static_cast<std::uint64_t>(node) << 8) | c);
    return it == edges_.end() ? -1 : it->second;
  }
  std::unordered_map<std::uint64_t, int> edges_;
  std::vector<int> fail_{0}, out_{0};
  std::vector<bool> terminal_{false};
  std::vector<std::uint32_t> seen_;
  std::uint32_t stamp_ = 0;
};

std::string Slashed(std::string text) {
  for (char& c : text)
    if (c == '\\') c = '/';
  return text;
}

// Supersession worked through groups of packs that share an id, a title or a folder key, with
// the same results as comparing every pair: the packs for the firmware in library order, their
// version ranks, and per group the members still live.
class Supersession {
 public:
  explicit Supersession(std::vector<PatchPack>& packs) : packs_(packs), n_(packs.size()) {
    for (std::size_t i = 0; i < n_; ++i)
      if (packs_[i].forFirmware) order_.push_back(i);
  }
  bool empty() const { return order_.empty(); }

  // Version ranks: equal versions share one, newer ones are higher.
  void RankVersions() {
    rank_.assign(n_, -1);
    std::vector<std::size_t> byVersion = order_;
    std::stable_sort(byVersion.begin(), byVersion.end(), [&](std::size_t a, std::size_t b) {
      return ComparePatchVersions(packs_[a].version, packs_[b].version) < 0;
    });
    int r = 0;
    for (std::size_t i = 0; i < byVersion.size(); ++i) {
      if (i > 0 && ComparePatchVersions(packs_[byVersion[i - 1]].version, packs_[byVersion[i]].version) != 0) ++r;
      rank_[byVersion[i]] = r;
    }
  }

  // The groups by id and by title with all their members live; the packs marked old then leave
  // their groups.
  void GroupPacks() {
    idGroup_.assign(n_, kNoGroup);
    idPlace_.assign(n_, 0);
    titleGroup_.assign(n_, kNoGroup);
    titlePlace_.assign(n_, 0);
    byId_ = GroupBy(order_, [&](std::size_t p) { return NormalisedId(packs_[p].id); }, idGroup_, idPlace_, &idIndex_);
    byTitle_ = GroupBy(order_, [&](std::size_t p) { return packs_[p].title; }, titleGroup_, titlePlace_);
    for (std::vector<PackGroup>* groups : {&byId_, &byTitle_}) {
      for (PackGroup& g : *groups) {
        std::vector<int> ranks;
        ranks.reserve(g.members.size());
        for (const std::size_t p : g.members) ranks.push_back(rank_[p]);
        g.live = std::make_unique<LiveRanks>(ranks);
      }
    }
    for (const std::size_t p : order_) {
      if (packs_[p].superseded) {
        packs_[p].superseded = false;
        Supersede(p);
      }
    }
  }

  // First pass: a pack supersedes the older packs that share its id or title, up to the first
  // newer one, which supersedes it; a `replaces` list supersedes the packs it names up to there.
  // The newer pack is whoever wrote last: single writes here, and writes to every pack of an id
  // group below a limit (a `replaces` list), which NameListWriters resolves.
  void FirstPass() {
    pointTime_.assign(n_, -1);
    groupWrites_.assign(byId_.size(), {});
    replacedStamp_.assign(byId_.size(), kNoGroup);
    for (const std::size_t h : order_) {
      CollectReplaced(h);
      const std::size_t newer = FirstNewer(h);
      SupersedeReplaced(h, newer);
      SupersedeOlder(h, newer);
      if (newer != n_) {
        Supersede(h);
        packs_[h].newerPack = static_cast<int>(newer);
        pointTime_[h] = static_cast<long long>(h);
      }
    }
  }

  // The newer pack of each pack a `replaces` list superseded: the latest list that reached it,
  // unless a later single write named another.
  void NameListWriters() {
    for (std::size_t g = 0; g < byId_.size(); ++g) {
      std::vector<GroupWrite>& writes = groupWrites_[g];
      if (writes.empty()) continue;
      std::sort(writes.begin(), writes.end(), [](const GroupWrite& a, const GroupWrite& b) { return a.limit > b.limit; });
      const std::vector<std::size_t>& members = byId_[g].members;
      // The two latest writers that reach each place: a pack's own list never names itself.
      long long first = -1, second = -1;
      std::size_t next = 0;
      for (std::size_t place = members.size(); place-- > 0;) {
        for (; next < writes.size() && writes[next].limit > place; ++next) {
          const auto t = static_cast<long long>(writes[next].time);
          if (t > first) {
            second = first;
            first = t;
          } else if (t > second) {
            second = t;
          }
        }
        const std::size_t k = members[place];
        const long long t = first == static_cast<long long>(k) ? second : first;
        if (t > pointTime_[k]) {
          packs_[k].newerPack = static_cast<int>(t);
          pointTime_[k] = t;
        }
      }
    }
  }

  // Second pass: a pack that lives in the folder of a superseded pack and is not newer than it
  // goes with it; it then counts as superseded for the packs after it.
  void SecondPass() {
    KeyMatcher keys;
    std::vector<int> keyOf(n_, -1);
    for (const std::size_t m : order_) {
      const PatchPack& M = packs_[m];
      if (!M.title.empty()) keyOf[m] = keys.Add(Slashed(M.group.empty() ? M.title : M.group + "\\" + M.title));
    }
    keys.Build();
    std::unordered_map<std::string, std::size_t> folderIndex;
    std::vector<int> folderBest;  // the highest live rank among its keys
    std::vector<std::vector<std::size_t>> foldersOfKey(keys.nodes());
    std::vector<std::size_t> folderOf(n_, kNoGroup);
    std::vector<int> found;
    for (const std::size_t j : order_) {
      if (packs_[j].superseded) continue;
      const auto [it, added] = folderIndex.try_emplace(Slashed(packs_[j].group), folderBest.size());
      if (added) {
        folderBest.push_back(-1);
        found.clear();
        keys.Matches(it->first, found);
        for (const int key : found) foldersOfKey[static_cast<std::size_t>(key)].push_back(it->second);
      }
      folderOf[j] = it->second;
    }
    std::vector<int> keyBest(keys.nodes(), -1);
    auto activate = [&](std::size_t m) {
      if (keyOf[m] < 0) return;
      const auto key = static_cast<std::size_t>(keyOf[m]);
      if (rank_[m] <= keyBest[key]) return;
      keyBest[key] = rank_[m];
      for (const std::size_t f : foldersOfKey[key]) folderBest[f] = std::max(folderBest[f], rank_[m]);
    };
    for (const std::size_t m : order_)
      if (packs_[m].superseded) activate(m);
    for (const std::size_t j : order_) {
      if (packs_[j].superseded) continue;
      if (rank_[j] <= folderBest[folderOf[j]]) {
        packs_[j].superseded = true;
        activate(j);
      }
    }
  }

 private:
  struct GroupWrite {
    std::size_t limit;  // places below it
    std::size_t time;   // the pack that wrote
  };

  void Supersede(std::size_t p) {
    if (packs_[p].superseded) return;
    packs_[p].superseded = true;
    if (idGroup_[p] != kNoGroup) byId_[idGroup_[p]].live->Remove(idPlace_[p]);
    if (titleGroup_[p] != kNoGroup) byTitle_[titleGroup_[p]].live->Remove(titlePlace_[p]);
  }

  // The id groups that h's `replaces` list names, each once, into replaced_.
  void CollectReplaced(std::size_t h) {
    const PatchPack& H = packs_[h];
    replaced_.clear();
    for (std::size_t at = 0; !H.replaces.empty() && at <= H.replaces.size();) {
      const std::size_t comma = H.replaces.find(',', at);
      const std::string item =
          NormalisedId(std::string_view(H.replaces).substr(at, comma == std::string::npos ? std::string::npos : comma - at));
      if (!item.empty()) {
        if (const auto it = idIndex_.find(item); it != idIndex_.end() && replacedStamp_[it->second] != h) {
          replacedStamp_[it->second] = h;
          replaced_.push_back(it->second);
        }
      }
      if (comma == std::string::npos) break;
      at = comma + 1;
    }
  }

  // The first newer live pack of h's id or title that h's list does not name (n_ for none);
  // those it names go on the way.
  std::size_t FirstNewer(std::size_t h) {
    auto isReplaced = [&](std::size_t p) { return idGroup_[p] != kNoGroup && replacedStamp_[idGroup_[p]] == h; };
    for (;;) {
      std::size_t newer = n_;
      for (const auto& [groups, own] : OwnGroups(h)) {
        if (own == kNoGroup) continue;
        const PackGroup& g = (*groups)[own];
        const std::size_t place = g.live->FirstAbove(rank_[h]);
        if (place != std::string::npos) newer = std::min(newer, g.members[place]);
      }
      if (newer == n_ || !isReplaced(newer)) return newer;
      Supersede(newer);
    }
  }

  // The packs of the groups h's list names, up to the first newer pack, other than h itself.
  void SupersedeReplaced(std::size_t h, std::size_t newer) {
    for (const std::size_t g : replaced_) {
      PackGroup& group = byId_[g];
      const std::size_t limit = group.PlaceBefore(newer);
      groupWrites_[g].push_back({limit, h});
      below_.clear();
      const std::size_t self = idGroup_[h] == g ? idPlace_[h] : limit;
      group.live->Below(0, std::min(self, limit), std::numeric_limits<int>::max(), below_);
      if (self < limit) group.live->Below(self + 1, limit, std::numeric_limits<int>::max(), below_);
      for (const std::size_t place : below_) Supersede(group.members[place]);
    }
  }

  // The older live packs of h's id and title, up to the first newer pack: h is their newer pack.
  void SupersedeOlder(std::size_t h, std::size_t newer) {
    for (const auto& [groups, own] : OwnGroups(h)) {
      if (own == kNoGroup) continue;
      PackGroup& g = (*groups)[own];
      below_.clear();
      g.live->Below(0, g.PlaceBefore(newer), rank_[h], below_);
      for (const std::size_t place : below_) {
        const std::size_t k = g.members[place];
        Supersede(k);
        packs_[k].newerPack = static_cast<int>(h);
        pointTime_[k] = static_cast<long long>(h);
      }
    }
  }

  // h's group by id and its group by title, each with the list it is in.
  std::array<std::pair<std::vector<PackGroup>*, std::size_t>, 2> OwnGroups(std::size_t h) {
    return {{{&byId_, idGroup_[h]}, {&byTitle_, titleGroup_[h]}}};
  }

  std::vector<PatchPack>& packs_;
  const std::size_t n_;
  std::vector<std::size_t> order_;
  std::vector<int> rank_;
  std::vector<std::size_t> idGroup_, idPlace_, titleGroup_, titlePlace_;
  std::unordered_map<std::string, std::size_t> idIndex_;
  std::vector<PackGroup> byId_, byTitle_;
  // The first pass's writes: the single writer of each pack (its time), the list writes of each
  // id group, and which pack's list last named each group.
  std::vector<long long> pointTime_;
  std::vector<std::vector<GroupWrite>> groupWrites_;
  std::vector<std::size_t> replacedStamp_;
  std::vector<std::size_t> replaced_, below_;
};

}  // namespace

void ResolveSupersession(PatchLibrary& library) {
  Supersession s(library.packs);
  if (s.empty()) return;
  s.RankVersions();
  s.GroupPacks();
  s.FirstPass();
  s.NameListWriters();
  s.SecondPass();
}

}  // namespace korvan
