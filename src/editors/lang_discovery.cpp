#include "editors/lang_discovery.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/markup.h"
#include "editors/phone_charset.h"
#include "firmware/byte_search.h"
#include "platform/cp1251.h"

namespace korvan {

namespace {

using namespace std::string_view_literals;

// What the tables are recognised by. The strings are the firmware's own (English menu texts,
// language names, browser language codes); a family's phones all carry them.
struct LangAnchors {
  // Big-endian images: a string whose pointer record also points at the main table, and the
  // fallback string at the start of the English table.
  std::string_view errorString = "*ERROR*"sv;
  std::string_view failureState = "Failure state"sv;
  // The first 40-byte language-name record.
  std::string_view nameRecord = "Deutsch\0\0\0\0\0\0\0\0\0"sv;
  // "C100" images: the first strings of the main, messages and keys tables.
  std::string_view c100Messages = "Messages\0Call"sv;
  std::array<std::string_view, 2> c100CallRecords = {"Call records\0"sv, "Call Records\0"sv};
  std::array<std::string_view, 2> c100GoodBye = {"Good bye"sv, "Good Bye"sv};
  std::array<std::string_view, 2> c100Reject = {"\0Phonebook\0Reject\0"sv, "\0Reject\0"sv};
  std::string_view c100BrowserCodes = "arsa\0cscz"sv;
  // The language-name list of the newer layout; the last one has a voice entry in front.
  std::array<std::string_view, 3> c100Names = {"Automatic\0\0\0Deutsch\0"sv, "All\0Deutsch\0"sv,
                                               "Voice language\0Deutsch\0"sv};
  // "Russian" in the phone's own table, and in capitals in its older table.
  std::string_view russianTable = "Pycc{\xFE\xF0"sv;
  std::string_view russianOldTable = "PYCCK\x85\x97"sv;
  // "D500" images: the second string of the English table.
  std::string_view d500HeldCall = "(Held Call)\0"sv;
  // The browser's languages.
  std::string_view browserLangs = "langs\0\0\0"sv;
  std::array<std::string_view, 2> browserStrings = {"Press OK to go"sv, "Verify Key\0"sv};
  // The identity index array that stands 20 bytes before a "D500" main table.
  std::string_view d500IdentityRun = "\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10"sv;

  std::uint64_t searchFrom = 0x400000;  // where the fallback anchors lie ("S50" images: from 0)
  std::uint64_t d500TableFrom = 0x500000;
  std::uint64_t d500ErrorWindow = 1024;
  std::uint64_t d500RunBefore = 20;
  std::uint64_t c100KeysApart = 64;     // a keys table this close to the main table is none
  std::uint64_t nameRecordLength = 40;
  std::uint32_t c100MaxStrings = 0xFFFE;
  std::uint32_t c100MinPointer = 257;
  std::uint64_t tableStepDiff = 0xFFFF;
  std::uint64_t browserStepDiff = 0x2000000;
};
constexpr LangAnchors kAnchors;

// Browser language codes and the titles written for them (UTF-8 here).
constexpr std::pair<std::string_view, std::string_view> kBrowserLanguages[] = {
    {"en", "English"},        {"de-de", "Deutsch"},       {"fr-fr", "Francais"},
    {"lt-lt", "Lietuviu"},    {"lv-lv", "Latviesu"},      {"ro-ro", "Romana"},
    {"ru-ru", "Русский"},     {"uk-ua", "Українська"},    {"id-id", "Indonesian"},
    {"ml-my", "Malay"},       {"it-it", "Italian"},       {"es-es", "Spanish"},
    {"nl-nl", "Netherlands"}, {"pt-pt", "Portuguese"},    {"tr-tr", "Turkish"},
    {"zh-cn", "Chinese (Mainland)"}, {"zh-hk", "Chinese (Kwangdong)"},
};

constexpr std::string_view kLanguageWord = "Language";
constexpr std::string_view kMainTitle = "Languages";
constexpr std::string_view kMessagesTitle = "Messages";
constexpr std::string_view kKeysTitle = "Keys";
constexpr std::string_view kBrowserTitle = "Browser";
constexpr std::string_view kHint =
    "Check the languages in the resource tree and save the descriptions to keep the new tables.";

// A table holds no more languages than the resource tree shows items: a run of valid-looking
// entries longer than that is no language table, and is cut rather than written line by line.
std::uint64_t Capped(std::uint64_t languages) { return std::min<std::uint64_t>(languages, kMaxTableItems); }

std::string BrowserTitle(std::string_view code) {
  for (const auto& [c, title] : kBrowserLanguages)
    if (c == code) return Utf8ToCp1251(title).text;
  return std::string(code);
}

// What the searches found; offsets are image offsets inside the used bytes.
struct Found {
  std::optional<std::uint64_t> e;  // big-endian or "D500" main table
  std::optional<std::uint32_t> items1;
  std::uint64_t searchFrom = kAnchors.searchFrom;
  std::optional<std::uint64_t> names;  // 40-byte name records
  // "C100"
  std::optional<std::uint64_t> m, g, k, w;
  std::uint64_t recordLength = 8;
  bool newLayout = false, voice = false, utf = false, oldTable = false;
  std::optional<std::uint64_t> namePointers;  // u32 pointers to the language names
  // "D500"
  bool d500 = false;
  std::optional<std::uint64_t> index;  // the per-language index bytes
  std::uint64_t d500Count = 0;
};

struct Table {
  std::string kind;  // for the box
  std::uint64_t ofs = 0, count = 0;
};

class LangFinder {
 public:
  LangFinder(const DiscoveryContext& ctx, std::string_view matchId)
      : ctx_(ctx), image_(*ctx.image), end_(image_.usedEnd()), base_(image_.baseAddress),
        matchId_(matchId.empty() ? image_.firmwareId : std::string(matchId)) {}

  DiscoveryReport Run() {
    Search();
    if (Stopped(ctx_)) return StoppedReport("language tables");
    if (!PassesGate(ctx_)) return NotFoundReport("language tables");
    const bool c100Found = f_.m || f_.g || f_.k || f_.w;
    if (f_.e && !c100Found) WriteBigEndian();
    else WriteC100();
    // The browser table is looked for while the others are made: nothing is added until all of
    // them are there.
    if (Stopped(ctx_)) return StoppedReport("language tables");
    for (Pending& p : pending_) {
      if (!AddOrUpdateElement(*ctx_.library, image_.firmwareId, p.request, &report_.inserted)) {
        noBinEnd_ = true;
        break;
      }
      report_.wrote = true;
      tables_.push_back(std::move(p.table));
    }
    if (!report_.wrote) {
      if (noBinEnd_) return NoBinEnd();
      return NotFoundReport("language tables");
    }
    std::string text = "Language tables found:";
    for (const Table& t : tables_)
      text += "\n" + t.kind + " at " + HexText(t.ofs) + ", " + std::to_string(t.count) + " languages";
    report_.message = text + ".\n\n" + std::string(kHint);
    ctx_.library->MarkModified();
    return std::move(report_);
  }

 private:
  // ---- reading ---------------------------------------------------------------------------------

  std::optional<std::uint64_t> Find(std::uint64_t from, std::string_view pattern) const {
    const std::uint64_t o = FindBytes(image_, from, pattern, ctx_.progress);
    if (o >= end_) return std::nullopt;
    return o;
  }
  template <std::size_t N>
  std::optional<std::uint64_t> FindFirst(std::uint64_t from, const std::array<std::string_view, N>& patterns,
                                         std::size_t* which = nullptr) const {
    for (std::size_t i = 0; i < N; ++i)
      if (std::optional<std::uint64_t> o = Find(from, patterns[i])) {
        if (which) *which = i;
        return o;
      }
    return std::nullopt;
  }
  // The first place at or after `from` that holds the device address of `offset`, aligned or not.
  std::optional<std::uint64_t> FindAddress(std::uint64_t from, std::optional<std::uint64_t> offset,
                                           bool bigEndian) const {
    if (!offset) return std::nullopt;
    const std::uint64_t address = base_ + *offset;
    if (address > 0xFFFFFFFFull) return std::nullopt;
    return Find(from, PackU32(static_cast<std::uint32_t>(address), bigEndian));
  }
  std::optional<std::uint64_t> AlignedPointerTo(std::optional<std::uint64_t> offset, bool bigEndian) const {
    if (!offset) return std::nullopt;
    return FindPointerTo(image_, *offset, bigEndian, ctx_.progress);
  }
  std::optional<std::uint64_t> WalkBack(std::optional<std::uint64_t> offset, std::uint64_t step,
                                        std::uint64_t maxDiff) const {
    if (!offset) return std::nullopt;
    return WalkTableBack(image_, *offset, step, maxDiff);
  }
  std::optional<std::uint32_t> U32(std::uint64_t o) const {
    if (!image_.InsideUsed(o, 4)) return std::nullopt;
    return image_.ImageReadU32(o);
  }
  std::uint8_t Byte(std::uint64_t o) const { return image_.ImageReadU8(o).value_or(0); }
  // The offset a pointer value leads to; a null pointer (the base itself) and pointers outside
  // the used bytes lead nowhere.
  std::optional<std::uint64_t> Target(std::optional<std::uint32_t> pointer) const {
    if (!pointer || *pointer <= base_ || *pointer - base_ >= end_) return std::nullopt;
    return *pointer - base_;
  }
  std::optional<std::uint64_t> TargetAt(std::uint64_t o) const { return Target(U32(o)); }
  // Offset `o` minus `n`, when that is not below 0.
  static std::optional<std::uint64_t> Minus(std::optional<std::uint64_t> o, std::uint64_t n) {
    if (!o || *o < n) return std::nullopt;
    return *o - n;
  }

  // ---- searching -------------------------------------------------------------------------------

  void Search() {
    // The pointer record of "*ERROR*" holds the string count before it and the main table 8 on.
    const std::optional<std::uint64_t> pe = FindAddress(0, Find(0, kAnchors.errorString), true);
    if (pe && *pe >= 4) {
      if (std::optional<std::uint64_t> e = TargetAt(*pe + 8)) {
        f_.e = e;
        f_.items1 = U32(*pe - 4);
        f_.searchFrom = 0;
      }
    }
    if (!f_.e) {
      if (image_.firmwareId.rfind("S50", 0) == 0) f_.searchFrom = 0;
      const std::uint64_t from = f_.searchFrom;
      const std::optional<std::uint64_t> p = FindAddress(from, Find(from, kAnchors.failureState), true);
      const std::optional<std::uint64_t> q = FindAddress(from, Minus(p, 4), true);
      if (q) f_.e = *q >= 4 && TargetAt(*q - 4) ? *q - 4 : *q;
    }
    f_.names = Find(f_.searchFrom, kAnchors.nameRecord);
    if (image_.modeC100()) SearchC100();
    if (image_.modeD500()) SearchD500();
  }

  void SearchC100() {
    constexpr bool kBig = false;
    std::uint64_t& r = f_.recordLength;
    const std::optional<std::uint64_t> messages = FindAddress(0, Find(0, kAnchors.c100Messages), kBig);
    if (std::optional<std::uint64_t> m = Minus(FindAddress(0, messages, kBig), 8)) {
      f_.m = m;
    } else {
      const std::optional<std::uint64_t> entry = AlignedPointerTo(FindFirst(0, kAnchors.c100CallRecords), kBig);
      const std::optional<std::uint64_t> record = AlignedPointerTo(WalkBack(entry, 4, kAnchors.tableStepDiff), kBig);
      if (std::optional<std::uint64_t> m = Minus(record, 12)) {
        r = 12;
        f_.m = m;
        f_.newLayout = true;
      }
    }
    {
      const std::optional<std::uint64_t> entry = AlignedPointerTo(FindFirst(0, kAnchors.c100GoodBye), kBig);
      f_.g = Minus(FindAddress(0, WalkBack(entry, 4, kAnchors.tableStepDiff), kBig), r);
    }
    {
      const std::optional<std::uint64_t> reject = FindFirst(0, kAnchors.c100Reject);
      const std::optional<std::uint64_t> entry =
          AlignedPointerTo(reject ? std::optional(*reject + 1) : std::nullopt, kBig);
      const std::optional<std::uint64_t> k = Minus(FindAddress(0, WalkBack(entry, 4, kAnchors.tableStepDiff), kBig), 4);
      if (k && (!f_.m || (*k > *f_.m ? *k - *f_.m : *f_.m - *k) > kAnchors.c100KeysApart)) f_.k = k;
    }
    f_.w = FindAddress(0, Find(0, kAnchors.c100BrowserCodes), kBig);
    if (f_.newLayout) {
      std::size_t which = 0;
      const std::optional<std::uint64_t> n = FindFirst(0, kAnchors.c100Names, &which);
      if (n) {
        f_.voice = which == 2;
        f_.utf = true;
        if (Find(*n, kAnchors.russianTable)) {
          f_.utf = false;
        } else if (Find(*n, kAnchors.russianOldTable)) {
          f_.utf = false;
          f_.oldTable = true;
        }
        if (std::optional<std::uint64_t> p = AlignedPointerTo(n, kBig))
          f_.namePointers = *p + 4 + (f_.voice ? 4 : 0);
      }
    }
    if (f_.m) f_.e = f_.m;
  }

  void SearchD500() {
    constexpr bool kBig = false;
    const std::optional<std::uint64_t> held = FindAddress(0, Find(0, kAnchors.d500HeldCall), kBig);
    const std::optional<std::uint64_t> table1 = Minus(held, 4);
    if (!table1) return;
    // A candidate near which "*ERROR*" does not lie farther on; the search is kept between
    // candidates, which come in rising order.
    std::optional<std::uint64_t> error;
    bool searched = false;
    auto errorFrom = [&](std::uint64_t from) {
      if (!searched || (error && *error < from)) {
        error = Find(from, kAnchors.errorString);
        searched = true;
      }
      return error;
    };
    std::uint64_t from = 0;
    for (;;) {
      const std::optional<std::uint64_t> c = FindAddress(from, table1, kBig);
      if (!c) return;
      from = *c + 1;
      if (*c <= kAnchors.d500TableFrom) continue;
      const std::optional<std::uint32_t> before = U32(*c - 4);
      if (!before || *before <= base_) continue;
      const std::optional<std::uint64_t> x = errorFrom(*c - kAnchors.d500ErrorWindow);
      if (x && *x > *c + kAnchors.d500ErrorWindow) continue;
      f_.e = *c - 4;
      f_.d500 = true;
      break;
    }
    const std::uint64_t e = *f_.e;
    std::uint64_t p = e;
    std::uint64_t runEnd = e;
    const std::uint64_t runAt = e - kAnchors.d500RunBefore;
    const std::string_view run = kAnchors.d500IdentityRun;
    const auto back = [&](std::uint64_t from, auto&& more) { return WalkWhile(ctx_, from, 1, true, more); };
    if (image_.InsideUsed(runAt, run.size()) && image_.ImageMatchAt(runAt, run)) {
      // The index bytes end before the identity run, maybe followed by zero padding.
      p = back(runAt, [&](std::uint64_t o) { return Byte(o) == 0; });
      runEnd = p;
      p = back(p, [&](std::uint64_t o) { return Byte(o) != 0; });
    } else {
      // The index bytes stand right before the table; a lone zero among them is an index too.
      p = back(p, [&](std::uint64_t o) { return Byte(o) != 0 || (o > 0 && Byte(o - 1) != 0); });
    }
    f_.index = p;
    f_.d500Count = runEnd - p;
  }

  // ---- writing ---------------------------------------------------------------------------------

  std::string DefaultTitle(std::uint64_t i) const { return std::string(kLanguageWord) + " " + std::to_string(i + 1); }

  static std::string LangLine(std::uint64_t index, const std::string& title) {
    std::string line = "  <lang";
    SetTagAttr(line, "index", std::to_string(index));
    SetTagAttr(line, "title", title);
    return line + ">";
  }

  // Keeps the element to be added, and what the box says of it.
  void Add(std::string_view kind, std::string_view title, std::string_view type, Attributes attributes,
           std::uint64_t ofs, std::uint64_t count, std::vector<std::string> children, bool alwaysNew) {
    ElementRequest request;
    request.matchId = matchId_;
    request.name = "langtable";
    request.keys = {{"type", std::string(type)}};
    request.attributes = std::move(attributes);
    request.alwaysNew = alwaysNew;
    request.title = std::string(title);
    request.children = std::move(children);
    pending_.push_back({std::move(request), {std::string(kind), ofs, count}});
  }

  // Entries from `start` that point into the used bytes (two per language); zero entries end the table.
  std::uint64_t CountPointers(std::uint64_t start) const {
    std::uint64_t n = 0;
    while (n < 2 * std::uint64_t{kMaxTableItems} && TargetAt(start + 4 * n)) ++n;
    return n;
  }

  void WriteBigEndian() {
    const std::uint64_t e = *f_.e;
    std::uint64_t a = 0;
    std::optional<std::uint64_t> x;
    if (f_.d500) {
      a = Capped(f_.d500Count);
      x = f_.index;
    } else {
      a = CountPointers(e) / 2;
      x = Minus(f_.e, RoundUpTo(a, 4));
    }
    // Browser languages.
    std::optional<std::uint64_t> w;
    std::uint64_t i = 0;
    // D500 images take their browser table from the key strings only.
    const std::optional<std::uint64_t> langs = f_.d500 ? std::nullopt : Find(0, kAnchors.browserLangs);
    if (langs && *langs >= 4) {
      std::optional<std::uint32_t> v = U32(*langs - 4);
      if (!Target(v)) v = U32(*langs + 12);
      w = Target(v);
      if (w) while (i < kMaxTableItems && image_.InsideUsed(*w + 8 * i, 8) && *U32(*w + 8 * i + 4) != 0) ++i;
    }
    if (!w || f_.d500) {
      w.reset();
      i = 0;
      const bool be = !image_.littleEndian();
      const std::optional<std::uint64_t> entry =
          WalkBack(AlignedPointerTo(FindFirst(0, kAnchors.browserStrings), be), 8, kAnchors.browserStepDiff);
      const std::optional<std::uint64_t> record = Minus(AlignedPointerTo(Minus(entry, 12), be), 4);
      if (record) {
        const std::uint64_t first = WalkTableBack(image_, *record, 8, kAnchors.tableStepDiff);
        i = Capped((WalkTableForward(image_, first, 8) - first) / 8 + 1);
        w = first;
      }
    }

    std::vector<std::string> children;
    const PhoneTextMode mode{image_.modeC100(), false, false};
    for (std::uint64_t j = 0; j < a; ++j) {
      std::string title;
      if (f_.names && x && image_.InsideUsed(*x + j, 1)) {
        const std::uint64_t record = *f_.names + kAnchors.nameRecordLength * Byte(*x + j);
        title = FirmwareText(PhoneTextToAnsi(mode, ReadCString(image_, record, kAnchors.nameRecordLength), false));
      }
      children.push_back(LangLine(j, title.empty() ? DefaultTitle(j) : title));
    }
    const bool alwaysNew = !f_.names;
    if (a > 0) {
      Attributes main = {{"ofs", HexText(e)}, {"type", "main"}, {"count", std::to_string(a)}};
      if (f_.items1) main.emplace_back("items1", std::to_string(*f_.items1));
      if (f_.d500) main.emplace_back("forceutf", "1");
      Add("main table", kMainTitle, "main", std::move(main), e, a, children, alwaysNew);
      if (f_.d500) {
        // A record length keeps the second table from counting as the main one in the tree.
        const std::uint64_t second = e + 4 * a;
        Attributes keys = {{"ofs", HexText(second)}, {"type", "keys"}, {"count", std::to_string(a)}, {"reclen1", "4"},
                           {"forceutf", "1"}};
        Add("second table", kKeysTitle, "keys", std::move(keys), second, a, children, alwaysNew);
      }
    }
    if (w && i > 0) {
      std::vector<std::string> codes;
      for (std::uint64_t k = 0; k < i; ++k) {
        const std::optional<std::uint64_t> code = TargetAt(*w + 8 * k);
        const std::string text =
            code ? FirmwareText(ReadCString(image_, *code, kAnchors.nameRecordLength)) : std::string();
        codes.push_back(LangLine(k, text.empty() ? DefaultTitle(k) : BrowserTitle(text)));
      }
      Attributes browser = {{"ofs", HexText(*w)}, {"type", "browser"}, {"count", std::to_string(i)}, {"reclen1", "8"},
                            {"reclen2", "8"},     {"ofsptr1", "4"},    {"ofsptr2", "4"}};
      Add("browser table", kBrowserTitle, "browser", std::move(browser), *w, i, std::move(codes), false);
    }
  }

  // A language record's pointer in a "C100" table.
  bool C100Pointer(std::uint64_t o) const {
    const std::optional<std::uint32_t> v = U32(o);
    return v && *v >= kAnchors.c100MinPointer && *v >= base_ && *v - base_ < end_;
  }

  std::vector<std::string> C100Children(std::uint64_t count) const {
    std::vector<std::string> children;
    for (std::uint64_t t = 0; t < count; ++t) {
      std::string title;
      if (f_.newLayout && f_.namePointers) {
        if (std::optional<std::uint64_t> name = TargetAt(*f_.namePointers + 4 * t))
          title = FirmwareText(PhoneTextToAnsiWithTable(ReadCString(image_, *name, kAnchors.nameRecordLength), f_.utf,
                                                        f_.oldTable));
      }
      children.push_back(LangLine(t, title.empty() ? DefaultTitle(t) : title));
    }
    return children;
  }

  Attributes C100Attributes(std::uint64_t ofs, std::string_view type, std::uint64_t count,
                            std::uint64_t reclen1) const {
    Attributes a = {{"ofs", HexText(ofs)},          {"type", std::string(type)}, {"count", std::to_string(count)},
                    {"reclen1", std::to_string(reclen1)},      {"reclen2", "4"},            {"ofsptr1", "0"},
                    {"ofscnt1", "4"}};
    if (f_.newLayout && f_.utf) a.emplace_back("forceutf", "1");
    if (f_.oldTable) a.emplace_back("xlat", "old");
    return a;
  }

  void WriteC100() {
    const std::uint64_t r = f_.recordLength;
    const bool namesFound = f_.newLayout && f_.namePointers;
    std::uint64_t mainCount = 0;
    if (f_.m) {
      const std::uint64_t m = *f_.m;
      auto strings = [&](std::uint64_t record) { return U32(record + 4).value_or(0xFFFFFFFF); };
      while (mainCount < kMaxTableItems && C100Pointer(m + r * mainCount) &&
             strings(m + r * mainCount) <= kAnchors.c100MaxStrings)
        ++mainCount;
      if (mainCount > 0)
        Add("main table", kMainTitle, "main", C100Attributes(m, "main", mainCount, r), m, mainCount,
            C100Children(mainCount), !namesFound);
    }
    if (f_.g) {
      std::uint64_t n = 0;
      while (n < kMaxTableItems && C100Pointer(*f_.g + r * n)) ++n;
      if (n > 0)
        Add("messages table", kMessagesTitle, "msgs", C100Attributes(*f_.g, "msgs", n, r), *f_.g, n, C100Children(n),
            false);
    }
    if (f_.k) {
      std::uint64_t n = Capped((WalkTableForward(image_, *f_.k, 4) - *f_.k) / 4 + 1);
      if (mainCount != 0 && mainCount < n) n = mainCount;
      Add("keys table", kKeysTitle, "keys", C100Attributes(*f_.k, "keys", n, 4), *f_.k, n, C100Children(n), false);
    }
    if (f_.w) {
      const std::uint64_t n = Capped((WalkTableForward(image_, *f_.w, 8) - *f_.w) / 8 + 1);
      std::vector<std::string> children;
      for (std::uint64_t k = 0; k < n; ++k) children.push_back(LangLine(k, DefaultTitle(k)));
      Attributes browser = {{"ofs", HexText(*f_.w)}, {"type", "browser"}, {"count", std::to_string(n)}, {"reclen1", "8"},
                            {"reclen2", "8"},        {"ofsptr1", "4"},    {"ofscnt1", "4"}, {"forceutf", "1"}};
      Add("browser table", kBrowserTitle, "browser", std::move(browser), *f_.w, n, std::move(children), false);
    }
  }

  DiscoveryReport NoBinEnd() const {
    DiscoveryReport r;
    r.message = "The current description has no \"</bin>\" line to add the language tables before; nothing was added.";
    r.icon = mb::IconWarning;
    return r;
  }

  const DiscoveryContext& ctx_;
  const FirmwareImage& image_;
  const std::uint64_t end_;
  const std::uint64_t base_;
  const std::string matchId_;
  Found f_;
  struct Pending {
    ElementRequest request;
    Table table;
  };
  std::vector<Pending> pending_;
  DiscoveryReport report_;
  std::vector<Table> tables_;
  bool noBinEnd_ = false;
};

}  // namespace

DiscoveryReport DiscoverLangTables(const DiscoveryContext& ctx, std::string_view matchId) {
  if (ctx.image == nullptr || ctx.library == nullptr || !ctx.image->hasBuffer()) return {};
  return LangFinder(ctx, matchId).Run();
}

}  // namespace korvan
