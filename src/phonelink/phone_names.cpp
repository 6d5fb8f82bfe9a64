/*
 * Turns PC file names into phone file names that fit the phone's length caps, and reads, writes
 * and rebuilds the Java suite index of the current phone folder. FmUpdateSuiteIndex lists the
 * folder and reads the old index through FileMan into a work file, then parses it. It keeps the
 * records the listing still confirms and that are not removed, adds new names and orders them. It
 * writes the result back with ReplacePhoneFile, or deletes the index when no record is left. The
 * one work file "temp.dat" in the work folder serves every step and is removed before and after.
 */
#include "phonelink/phone_names.h"

#include <algorithm>

#include "phonelink/file_man.h"
#include "phonelink/phone_file_replace.h"
#include "platform/atomic_file.h"
#include "platform/cp1251.h"
#include "platform/text.h"

namespace korvan {
namespace {

constexpr std::size_t kX640Record = 384;
constexpr std::size_t kX640Name = 256;
constexpr std::size_t kX640Title = 128;
// The short layout writes a zero byte and then a one-byte length, so names are cut at 255 UTF-8
// bytes.
constexpr std::size_t kMaxShortName = 255;
constexpr std::string_view kSuite = "_suite";

// Windows-1251 text is measured as the UTF-8 bytes it becomes, where each Cyrillic letter takes
// two.
std::size_t Utf8Length(std::string_view cp1251) { return Cp1251ToUtf8(cp1251).size(); }

// The longest prefix of `utf8` of at most `limit` bytes that ends on a whole character.
std::string_view CutNameUtf8(std::string_view utf8, std::size_t limit) {
  if (utf8.size() <= limit) return utf8;
  // Starting at the byte just past the limit, continuation bytes (top bits 10) are stepped over,
  // so a multi-byte character that straddles the limit is dropped whole.
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
  return utf8.substr(0, end);
}

std::string MakeName(std::string_view pcName, bool alt) {
  // The extension runs from the last dot and is lowercased; a name without a dot has none.
  const std::size_t dot = pcName.rfind('.');
  std::string ext = dot == std::string_view::npos ? std::string() : Cp1251Lower(pcName.substr(dot));
  std::string base(pcName.substr(0, dot == std::string_view::npos ? pcName.size() : dot));
  // A "_suite" ending is taken off before the cut and put back after it, so the cut never eats
  // into it.
  const bool suite = base.ends_with(kSuite);
  if (suite) base.resize(base.size() - kSuite.size());
  // Separators and dots in the stem become "_", which leaves the extension's dot the only one; the
  // alternative form replaces blanks too.
  for (char& c : base)
    if (c == '\\' || c == '/' || c == ':' || c == '.' || (alt && c == ' ')) c = '_';
  // Index 0 is the extension's own dot, so the loop starts at 1.
  for (std::size_t i = 1; i < ext.size(); ++i)
    if (ext[i] == '\\' || ext[i] == '/' || ext[i] == ':' || ext[i] == '?' || ext[i] == '*') ext[i] = '_';
  // The cap counts stem and extension together: 28 for the listed sound types and for suites, 32
  // for ".mp3" in the plain form, else 43.
  std::size_t limit = 43;
  if (ext == ".mmf" || ext == ".mel" || ext == ".mid" || suite) limit = 28;
  else if (ext == ".mp3" && !alt) limit = 32;
  // One Windows-1251 byte is one character, so dropping a byte drops a whole UTF-8 character.
  while (!base.empty() && Utf8Length(base + ext) > limit) base.pop_back();
  // The suffix comes back after the cut, so a suite name can exceed 28: a 24-byte stem with ".jad"
  // fills the cap, and "_suite" makes 34 bytes.
  if (suite) base += kSuite;
  return base + ext;
}

// Splits on "|" and skips empty pieces, so "a|b|" and "a||b" both give a and b.
std::vector<std::string> SplitList(std::string_view list) {
  std::vector<std::string> items;
  std::size_t at = 0;
  while (at < list.size()) {
    std::size_t bar = list.find('|', at);
    if (bar == std::string_view::npos) bar = list.size();
    if (bar > at) items.emplace_back(list.substr(at, bar - at));
    at = bar + 1;
  }
  return items;
}

// Drops everything from the last dot on; a name without a dot comes back whole.
std::string WithoutExtension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return std::string(name.substr(0, dot == std::string_view::npos ? name.size() : dot));
}

}  // namespace

std::string FmMakePhoneName(std::string_view pcName) { return MakeName(pcName, false); }
std::string FmMakePhoneNameAlt(std::string_view pcName) { return MakeName(pcName, true); }

std::vector<SuiteRecord> ParseSuiteIndex(std::string_view bytes, bool x640) {
  bytes = bytes.substr(0, std::min(bytes.size(), kSuiteIndexReadLimit));
  std::vector<SuiteRecord> records;
  std::size_t at = 0;
  if (x640) {
    // Only whole 384-byte records are read, so a trailing part record is dropped; each field is
    // trimmed at its end.
    for (; at + kX640Record <= bytes.size(); at += kX640Record)
      records.push_back({std::string(TrimEnd(bytes.substr(at, kX640Name), TrimSet::Controls)),
                         std::string(TrimEnd(bytes.substr(at + kX640Name, kX640Title), TrimSet::Controls))});
    return records;
  }
  while (at + 2 <= bytes.size()) {
    // The length is big-endian: bytes 0x01 0x02 give 258.
    const std::size_t n = static_cast<std::size_t>(static_cast<unsigned char>(bytes[at])) << 8 |
                          static_cast<unsigned char>(bytes[at + 1]);
    // A record whose length runs past the data ends the parse; the records before it are kept.
    if (at + 2 + n > bytes.size()) break;
    records.push_back({std::string(bytes.substr(at + 2, n)), {}});
    at += 2 + n;
  }
  return records;
}

std::string WriteSuiteIndex(const std::vector<SuiteRecord>& records, bool x640) {
  std::string out;
  for (const SuiteRecord& r : records) {
    if (x640) {
      // Each field is cut on whole characters first and then blank-padded to its exact width, so
      // every record is 384 bytes.
      std::string name(CutNameUtf8(r.name, kX640Name)), title(CutNameUtf8(r.title, kX640Title));
      name.resize(kX640Name, ' ');
      title.resize(kX640Title, ' ');
      out += name + title;
    } else {
      const std::string_view name = CutNameUtf8(r.name, kMaxShortName);
      // The high length byte is always zero because names are cut to 255 bytes; ParseSuiteIndex
      // reads this back as a two-byte length.
      out.push_back('\0');
      out.push_back(static_cast<char>(name.size()));
      out += name;
    }
  }
  return out;
}

std::string SuiteNameOf(std::string_view fileName) {
  std::string name = WithoutExtension(fileName);
  // Only the five bytes of "suite" go and the "_" stays: "game_suite.jad" gives "game_".
  if (name.ends_with(kSuite)) name.resize(name.size() - 5);
  return name;
}

std::string SuiteTitleOf(std::string_view suiteName) {
  std::string t;
  // Example: "My%0020Game#_" loses the "#", becomes "My Game_", then loses the final "_" to give
  // "My Game".
  for (char c : suiteName)
    if (c != '#') t.push_back(c);
  // Each escape is replaced from left to right, and the search resumes after the inserted text.
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"%0020", " "}, {"%002c", ","}, {"%002e", "."}})
    for (std::size_t at = t.find(from); at != std::string::npos; at = t.find(from, at + to.size()))
      t.replace(at, from.size(), to);
  if (!t.empty() && t.back() == '_') t.pop_back();
  return t;
}

SuiteIndexUpdate FmUpdateSuiteIndex(FileMan& fm, std::string_view adds, std::string_view removes, bool keep,
                                    const SuiteOrderCallback& callback, bool sort,
                                    const std::filesystem::path& workFolder, const std::filesystem::path& keepFolder) {
  SuiteIndexUpdate done;
  const FileManState& s = fm.state();
  // D500 phones get no "suitesName.utf" file, and there every old record counts as confirmed.
  const bool d500 = s.Variant == at::Profile::D500;
  const std::string indexName = FmTagAttribute(s.CurrentDirLine, "compile");
  // A folder whose line has no "compile" attribute has no index, so nothing is done and `written`
  // stays false.
  if (indexName.empty()) return done;
  PhoneBusyScope busy(fm);
  const std::filesystem::path work = workFolder / "temp.dat";
  std::error_code ec;
  // A work file left from an earlier run is removed before any read.
  std::filesystem::remove(work, ec);
  const std::string shownIndex = Cp1251ToUtf8(indexName);

  // The old entries come only from a good read: an index rewritten from a failed one would lose
  // every suite it listed.
  const PhoneListing* before = fm.FmListDirectory("");
  if (!before) {
    // With the link closed the message stays empty.
    if (s.LinkOpen) done.message = fm.ListingError() + "; the suite index was left as it is.";
    return done;
  }
  const bool hadIndex = fm.FmFileExists(indexName);
  std::string oldBytes;
  std::vector<SuiteRecord> old;
  // An index listed without a size is read all the same: only one listed as empty has no entries.
  if (hadIndex && fm.FmFileSize(indexName) != 0) {
    const PhoneResult read = fm.FmReadFile(indexName, work, false);
    if (!read.ok() || !ReadWholeFile(work, oldBytes)) {
      std::filesystem::remove(work, ec);
      if (s.LinkOpen)
        done.message = "The suite index \"" + shownIndex + "\" could not be read (" + read.shown() +
                       "); it was left as it is.";
      return done;
    }
    old = ParseSuiteIndex(oldBytes, s.JavaX640);
  }
  const bool hadNames = !d500 && fm.FmFileExists("suitesName.utf");

  std::vector<std::string> addNames, removeNames;
  // Adds and removes are compared in UTF-8 suite-name form, the form the index records hold.
  for (const std::string& a : SplitList(adds)) addNames.push_back(Cp1251ToUtf8(SuiteNameOf(a)));
  for (const std::string& r : SplitList(removes)) removeNames.push_back(Cp1251ToUtf8(SuiteNameOf(r)));
  // The folder is listed a second time here. When that listing fails, `entries` is empty and no
  // old record is confirmed, except on D500.
  const PhoneListing* listing = fm.FmListDirectory("");
  const PhoneListing entries = listing ? *listing : PhoneListing{};
  // Without `keep` the old records are dropped, and the index holds only the adds.
  if (!keep) old.clear();
  // With "*", the adds are every ".jad" entry of the listing whose size is not 0; entry names are
  // cut at their first "|".
  if (adds == "*") {
    addNames.clear();
    for (const PhoneListingEntry& e : entries) {
      const std::string name = e.name.substr(0, e.name.find('|'));
      const std::size_t dot = name.rfind('.');
      if (dot != std::string::npos && AsciiLowerCopy(name.substr(dot)) == ".jad" && e.size != 0)
        addNames.push_back(Cp1251ToUtf8(SuiteNameOf(name)));
    }
  }
  std::vector<SuiteRecord> kept;
  for (const SuiteRecord& r : old) {
    const std::string& n = r.name;
    // A record stays only if some entry confirms it. That is a 43-byte entry name whose stem
    // starts with the record's name or is its start, or the record's own descriptor: "game_"
    // matches "game_suite.jad".
    bool confirmed = d500;
    for (const PhoneListingEntry& e : entries) {
      if (confirmed) break;
      const std::string en = Cp1251ToUtf8(e.name.substr(0, e.name.find('|')));
      const std::string stem = WithoutExtension(en);
      confirmed = (n.rfind(stem, 0) == 0 && en.size() == 43) || (stem.rfind(n, 0) == 0 && en.size() == 43) ||
                  n + "suite.jad" == en;
    }
    // A remove matches exactly, or as a prefix either way when the remove name is longer than 38
    // bytes.
    bool removed = false;
    for (const std::string& rm : removeNames)
      removed = removed || (n.rfind(rm, 0) == 0 && rm.size() > 38) || (rm.rfind(n, 0) == 0 && rm.size() > 38) ||
                n == rm;
    if (confirmed && !removed) kept.push_back(r);
  }
  // An add that is already kept is not added twice; a new one gets a title only in the x640
  // layout.
  for (const std::string& a : addNames)
    if (std::none_of(kept.begin(), kept.end(), [&](const SuiteRecord& r) { return r.name == a; }))
      kept.push_back({a, s.JavaX640 ? SuiteTitleOf(a) : std::string()});
  // The order ignores case for ASCII letters only; the sort is stable, so names that differ only
  // in case keep their order.
  if (sort)
    std::stable_sort(kept.begin(), kept.end(),
                     [](const SuiteRecord& a, const SuiteRecord& b) { return AsciiLowerCopy(a.name) < AsciiLowerCopy(b.name); });
  // The callback may reorder or drop names. A name it adds that no record has gets a new record,
  // and a name given twice gives that record twice.
  if (callback) {
    std::vector<std::string> names;
    for (const SuiteRecord& r : kept) names.push_back(r.name);
    callback(names);
    std::vector<SuiteRecord> ordered;
    for (const std::string& n : names) {
      auto it = std::find_if(kept.begin(), kept.end(), [&](const SuiteRecord& r) { return r.name == n; });
      ordered.push_back(it != kept.end() ? *it : SuiteRecord{n, s.JavaX640 ? SuiteTitleOf(n) : std::string()});
    }
    kept = std::move(ordered);
  }
  // Writes the bytes to the work file, then has ReplacePhoneFile put it in place of `name` in
  // CurrentDir; the work file is removed after the replace.
  auto replace = [&](const std::string& name, std::string_view bytes) {
    PhoneFileReplaced r;
    if (Status w = WriteFileAtomic(work, bytes); !w) {
      r.result = PhoneResult::Failed(w.message);
      return r;
    }
    PhoneSteps steps(fm);
    r = ReplacePhoneFile(steps, {work, s.CurrentDir, name, true, workFolder, keepFolder});
    std::filesystem::remove(work, ec);
    return r;
  };
  if (!kept.empty()) {
    const PhoneFileReplaced index = replace(indexName, WriteSuiteIndex(kept, s.JavaX640));
    // `written` reports only the index; the "suitesName.utf" write that follows a good index is
    // not checked.
    done.written = index.ok();
    if (!index.ok())
      done.message = "The suite index \"" + shownIndex + "\" was not written (" +
                     index.result.shown() + ")." + (index.note.empty() ? std::string() : " " + index.note);
    else if (!d500)
      (void)replace("suitesName.utf", "Bruvo");
  } else {
    // No suite left: the phone keeps no index of them.
    if (hadIndex) (void)fm.FmDeleteFile(indexName, false);
    if (hadNames && s.LinkOpen) (void)fm.FmDeleteFile("suitesName.utf", false);
  }
  std::filesystem::remove(work, ec);
  return done;
}

}  // namespace korvan
