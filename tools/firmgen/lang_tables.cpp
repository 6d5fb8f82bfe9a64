/*
 * Lays out the language tables of the synthetic firmware as one blob placed at image offset `at`,
 * and writes the description lines that locate them. LayOutLanguages fills the blob front to back:
 * a record table, one pointer array per table, the encoded strings, then the optional operator
 * list. Pointers are written as zeros first and patched once their target is placed, as device
 * addresses (baseAddress plus image offset). The texts and entry offsets it returns let a caller
 * check what is read back.
 */
#include "firmgen/lang_tables.h"

#include <cstdio>

#include "editors/phone_charset.h"
#include "firmgen/description_text.h"

namespace korvan::firmgen {

namespace {

constexpr std::uint32_t kNoString = 0xFFFFFFFF;  // entry 0 and the end mark: never a string

// `at_` is the image offset of the blob's first byte, so Here() is the offset the next byte gets
// and PutU32 patches an already written word by its image offset.
class Blob {
 public:
  Blob(std::uint32_t at, bool little) : at_(at), little_(little) {}
  std::uint32_t Here() const { return at_ + static_cast<std::uint32_t>(bytes.size()); }
  void U32(std::uint32_t v) {
    // 0x11223344 is stored 11 22 33 44 big-endian and 44 33 22 11 little-endian.
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (little_ ? 8 * i : 8 * (3 - i))));
  }
  void PutU32(std::uint32_t offset, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
      bytes[offset - at_ + i] = static_cast<std::uint8_t>(v >> (little_ ? 8 * i : 8 * (3 - i)));
    }
  }
  // The stored form: zeros up to the next multiple of 4, four when already a multiple.
  void Text(std::string_view stored) {
    bytes.insert(bytes.end(), stored.begin(), stored.end());
    // A 7-byte string gets one zero and an 8-byte one gets four, so every stored string ends in at
    // least one zero and the next starts word-aligned.
    bytes.resize(bytes.size() + (4 - stored.size() % 4), 0);
  }
  void Align16() { bytes.resize((bytes.size() + 15) / 16 * 16, 0); }
  std::vector<std::uint8_t> bytes;

 private:
  std::uint32_t at_;
  bool little_;
};

}  // namespace

std::string LanguageText(std::uint32_t language, std::uint32_t index) {
  const std::string n = std::to_string(index + 1);
  switch (language) {
    case 0: return "String " + n;
    case 1: return "\xCA\xEB\xFE\xF7 " + n;  // "Ключ": letters the phone table keeps apart
    default: return "L" + std::to_string(language) + " text " + n;
  }
}

std::string ExtraText(std::uint32_t language, std::uint32_t index) {
  return "Extra " + std::to_string(language) + "." + std::to_string(index + 1);
}

std::string ListText(std::uint32_t index) { return "Operator " + std::to_string(index + 1); }

PlacedLanguages LayOutLanguages(const LanguageTablesSpec& spec, std::uint32_t at, std::uint32_t baseAddress,
                                const std::string& mode) {
  PlacedLanguages out;
  const std::uint32_t languages = static_cast<std::uint32_t>(spec.languages.size());
  // With neither languages nor a list, no bytes and no description lines are produced.
  if (languages == 0 && spec.listEntries == 0) return out;
  const bool little = mode == "C100" || mode == "D500";
  const bool c100 = mode == "C100";
  const PhoneTextMode phoneMode{c100, spec.forceUtf, false};
  auto encode = [&](const std::string& text) {
    return spec.encode ? spec.encode(text) : AnsiToPhoneText(phoneMode, text, false);
  };
  // Big-endian tables are listed in two passes: records 0..L-1, then L..2L-1.
  const std::uint32_t tables = little && !spec.secondPass ? languages : 2 * languages;
  Blob blob(at, little);
  out.recordTable = at;
  // E.g. two big-endian languages give four tables and five words, a 20-byte record table.
  for (std::uint32_t k = 0; k <= tables; ++k) blob.U32(0);  // records, the last one ends the tables
  std::vector<std::uint32_t> firstEntry(tables);
  std::vector<std::vector<std::string>> texts(tables);
  for (std::uint32_t k = 0; k < tables; ++k) {
    const std::uint32_t l = k % std::max<std::uint32_t>(languages, 1);
    const bool extra = k >= languages;
    const std::uint32_t n = extra ? spec.extraStrings : spec.strings;
    for (std::uint32_t i = 0; i < n; ++i)
      texts[k].push_back(extra ? ExtraText(l, i) : spec.text ? spec.text(l, i) : LanguageText(l, i));
    // Record k gets the device address of the array starting here; entries 1..n stay zero until
    // the strings are placed, so three strings make a 16-byte array.
    blob.PutU32(at + 4 * k, blob.Here() + baseAddress);
    firstEntry[k] = blob.Here();
    blob.U32(kNoString);  // entry 0 is never listed
    for (std::uint32_t i = 0; i < n; ++i) blob.U32(0);
  }
  blob.PutU32(at + 4 * tables, blob.Here() + baseAddress);
  blob.U32(kNoString);
  out.rows.resize(languages);
  out.entries.resize(languages);
  for (std::uint32_t k = 0; k < tables; ++k) {
    // Table k belongs to language k mod L, so each row list gets its first-pass texts and then its
    // second-pass ones.
    const std::uint32_t l = k % languages;
    for (std::uint32_t i = 0; i < texts[k].size(); ++i) {
      // Entry i+1, because entry 0 is the kNoString word; it gets the address of the text written
      // right after.
      const std::uint32_t entry = firstEntry[k] + 4 * (i + 1);
      blob.PutU32(entry, blob.Here() + baseAddress);
      blob.Text(encode(texts[k][i]));
      out.rows[l].push_back(texts[k][i]);
      out.entries[l].push_back(entry);
    }
  }
  blob.Align16();
  if (spec.listEntries > 0) {
    // Records of 8 bytes: an id, then the string's address.
    out.listOffset = blob.Here();
    // Each record holds id i+1 and a zero pointer, patched below; two kNoString words end the
    // list.
    for (std::uint32_t i = 0; i < spec.listEntries; ++i) {
      blob.U32(i + 1);
      blob.U32(0);
    }
    blob.U32(kNoString);
    blob.U32(kNoString);
    for (std::uint32_t i = 0; i < spec.listEntries; ++i) {
      // The pointer sits 4 bytes into each record, as ofsptr=4 and reclen=8 on the langlist line
      // say.
      blob.PutU32(out.listOffset + 8 * i + 4, blob.Here() + baseAddress);
      out.listRows.push_back(ListText(i));
      blob.Text(encode(out.listRows.back()));
    }
    blob.Align16();
  }
  out.stringsEnd = blob.Here();
  out.bytes = std::move(blob.bytes);

  auto& lines = out.descriptionLines;
  if (languages > 0) {
    // count is the number of languages, not of tables, so second-pass records are not counted in
    // it.
    std::string table = " <langtable" + Attr("title", "Languages") + Attr("type", "main") + Attr("ofs", Hex(at)) +
                        Attr("count", std::to_string(languages)) + Attr("reclen1", "4") + Attr("reclen2", "4");
    if (spec.forceUtf) table += Attr("forceutf", "1");
    if (!spec.aka.empty()) table += Attr("aka", spec.aka);
    if (!spec.bookmark.empty()) table += Attr("bookmark", spec.bookmark);
    lines.push_back(table + ">");
    for (std::uint32_t l = 0; l < languages; ++l) {
      lines.push_back("  <lang" + Attr("index", std::to_string(l)) + Attr("title", spec.languages[l]) + ">");
    }
    lines.push_back(" </langtable>");
  }
  if (spec.listEntries > 0) {
    lines.push_back(" <langlist" + Attr("title", "Operators") + Attr("ofs", Hex(out.listOffset)) + Attr("reclen", "8") +
                    Attr("ofsptr", "4") + Attr("count", std::to_string(spec.listEntries)) + ">");
  }
  return out;
}

}  // namespace korvan::firmgen
