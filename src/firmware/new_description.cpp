/*
 * Builds a description for an image that no description knows. DefinitionDefaults fills the
 * dialog's first values from the image's file name and the template's `bin` block, and the
 * Suggest, FreeArea and LocateId helpers refine them. MakeNewDescription then picks a free path,
 * appends an empty file to the library, makes it current, and fills its lines with the block from
 * NewDescriptionBlock, whose crc NewDescriptionCrc takes over the author and the inner lines. All
 * of this changes only the library and the image in memory; nothing reaches the disk here.
 */
#include "firmware/new_description.h"

#include <system_error>

#include "core/crc32.h"
#include "core/markup.h"
#include "firmware/byte_search.h"
#include "firmware/discovery_framework.h"
#include "firmware/image_loader.h"

namespace korvan {

namespace fs = std::filesystem;

namespace {

// The id as a plain file name: no separators, control bytes or characters file systems refuse,
// no leading dot.
std::string FileNameOf(std::string_view id) {
  // Bytes of 0x80 and above pass unchanged, so Windows-1251 letters stay. For example "../a:b"
  // becomes ".._a_b", and the leading-dot rule then gives "_._a_b".
  std::string name;
  for (char c : id) {
    const unsigned char u = static_cast<unsigned char>(c);
    const bool bad = u < 0x20 || u == 0x7F || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos;
    name += bad ? '_' : c;
  }
  if (!name.empty() && name.front() == '.') name.front() = '_';
  // An empty id still yields a usable stem, so the path never ends in a bare ".rxt".
  if (name.empty()) name = "firmware";
  return name;
}

// A path counts as taken when anything exists there on disk or when a library file, saved or not,
// already claims it. symlink_status does not follow links, so a dangling link also blocks the
// name.
bool Taken(const fs::path& path, const DescriptionLibrary& library) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(path, ec))) return true;
  for (const DescriptionFile& f : library.files)
    if (f.path == path) return true;
  return false;
}

}  // namespace

// The author bytes come first and the lines follow with no separators or line ends between them,
// so ["ab","c"] and ["a","bc"] give the same value.
std::string NewDescriptionCrc(std::string_view author, const std::vector<std::string>& innerLines) {
  std::uint32_t state = 0;
  Crc32Init(state);
  if (!author.empty()) Crc32UpdateMsbFirst(state, author.data(), author.size());
  for (const std::string& line : innerLines) Crc32UpdateMsbFirst(state, line.data(), line.size());
  return Crc32FinalHex(state);
}

std::vector<std::string> NewDescriptionBlock(const NewDescriptionInput& in, std::string_view templateBinLine) {
  std::string bin = "<bin" + TagAttrText("name", in.fileName) + TagAttrText("size", in.size) + TagAttrText("idofs", in.idOffset) +
                    TagAttrText("id", in.id);
  // The mode, base, deflang, mono and author attributes appear only when set, and in this fixed
  // order. A base that parses to zero is left out.
  if (in.family == FirmwareFamily::C100) bin += TagAttrText("mode", "C100");
  if (in.family == FirmwareFamily::D500) bin += TagAttrText("mode", "D500");
  const std::uint32_t base = static_cast<std::uint32_t>(ParseNumber(in.baseText));
  if (base != 0) bin += TagAttrText("base", HexText(base));
  const std::string deflang = GetTagAttr(templateBinLine, "deflang");
  if (!deflang.empty()) bin += TagAttrText("deflang", deflang);
  if (GetTagAttr(templateBinLine, "mono") == "0") bin += TagAttrText("mono", "0");
  if (!in.author.empty()) bin += TagAttrText("author", in.author);
  bin += TagAttrText("version", "1.1") + ">";

  std::vector<std::string> inner;
  inner.push_back(" <cfg" + TagAttrText("freestart", in.freeStart) + TagAttrText("freeend", in.freeEnd) + ">");
  if (!in.screenWidth.empty() || !in.screenHeight.empty() || !in.skinFile.empty())
    inner.push_back(" <screen" + TagAttrText("filename", in.skinFile) + TagAttrText("width", in.screenWidth) +
                    TagAttrText("height", in.screenHeight) + ">");
  // The crc covers only the author and the inner lines, not the `bin` line, so it can be set on
  // the finished `bin` line last.
  SetTagAttr(bin, "crc", NewDescriptionCrc(in.author, inner));

  std::vector<std::string> block;
  block.push_back(std::move(bin));
  block.insert(block.end(), inner.begin(), inner.end());
  block.push_back("</bin>");
  return block;
}

fs::path NewDescriptionPath(const fs::path& programFolder, std::string_view id, const DescriptionLibrary& library) {
  std::error_code ec;
  const fs::path firmwares = programFolder / "Firmwares";
  // If the status check fails, is_directory yields false and the program folder is used.
  const fs::path folder = fs::is_directory(firmwares, ec) ? firmwares : programFolder;
  const std::string stem = FileNameOf(id);
  fs::path path = folder / (stem + ".rxt");
  // The suffixes start at 2: "ID.rxt", then "ID-2.rxt", "ID-3.rxt" and so on, until Taken finds a
  // name free both on disk and in the library.
  for (int n = 2; Taken(path, library); ++n) path = folder / (stem + "-" + std::to_string(n) + ".rxt");
  return path;
}

NewDescriptionResult MakeNewDescription(DescriptionLibrary& library, FirmwareImage& image,
                                        const NewDescriptionInput& input, std::string_view templateBinLine,
                                        const fs::path& programFolder) {
  NewDescriptionResult result;
  result.path = NewDescriptionPath(programFolder, input.id, library);
  DescriptionFile file;
  file.path = result.path;
  library.files.push_back(std::move(file));
  // The new file is selected before currentLines is cleared, so the block below lands in the new
  // file and not in the one that was current.
  library.SelectDescription(static_cast<int>(library.files.size()) - 1);
  library.currentLines.clear();

  image.mode = input.family == FirmwareFamily::C100 ? "C100" : input.family == FirmwareFamily::D500 ? "D500" : "";
  // The template id is stored decoded; the clear box leaves it empty even when a template is
  // given.
  image.templateId = input.clearTemplate ? std::string() : DecodeDataAttr(GetTagAttr(templateBinLine, "id"));
  image.baseAddress = static_cast<std::uint32_t>(ParseNumber(input.baseText));
  // Without a deflang on the template, currentLanguage stays nullopt.
  if (const std::string deflang = GetTagAttr(templateBinLine, "deflang"); !deflang.empty())
    result.currentLanguage = static_cast<int>(LeadingDecimal(deflang, 0x7FFFFFFF));

  const std::vector<std::string> block = NewDescriptionBlock(input, templateBinLine);
  library.currentLines = block;
  result.binLine = 0;
  result.binEndLine = static_cast<int>(block.size()) - 1;
  library.SetOpenBin(result.binLine, result.binEndLine);
  library.MarkModified();
  image.firmwareId = input.id;
  return result;
}

std::vector<FinderKind> NewDescriptionFinders(const NewDescriptionInput& input) {
  std::vector<FinderKind> kinds;
  // Kinds are added in enum order, which is the order the finders run.
  for (std::size_t i = 0; i < kNewDescriptionFinders; ++i)
    if (input.finders[i]) kinds.push_back(static_cast<FinderKind>(i));
  return kinds;
}

NewDescriptionInput DefinitionDefaults(std::string_view imageFileName, std::uint64_t usedEnd,
                                       const DescriptionLines& templateLines, int templateBin,
                                       std::optional<std::uint32_t> fileBase) {
  NewDescriptionInput in;
  in.fileName = std::string(imageFileName);
  in.size = std::to_string(usedEnd);
  // The id guess is the file stem with ASCII letters upper-cased only, e.g. "c115_v12.bin" gives
  // "C115_V12".
  std::string id = fs::path(std::string(imageFileName)).stem().string();
  for (char& c : id)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  in.id = id;

  // A negative or out-of-range templateBin is treated as no template: every template attribute
  // then reads as empty and the family is None.
  const bool hasTemplate = templateBin >= 0 && static_cast<std::size_t>(templateBin) < templateLines.size();
  const std::string binLine = hasTemplate ? templateLines[static_cast<std::size_t>(templateBin)] : std::string();
  const std::string mode = GetTagAttr(binLine, "mode");
  in.family = mode == "C100" ? FirmwareFamily::C100 : mode == "D500" ? FirmwareFamily::D500 : FirmwareFamily::None;
  const bool plain = in.family == FirmwareFamily::None;
  // Here the None family also ticks the icon, caption and menu finders, and every family ticks the
  // picture, melody, font and language finders; the port-picture finder starts unticked.
  auto tick = [&](FinderKind k, bool on) { in.finders[static_cast<std::size_t>(k)] = on; };
  tick(FinderKind::IconTables, plain);
  tick(FinderKind::Captions, plain);
  tick(FinderKind::Menus, plain);
  for (FinderKind k : {FinderKind::Pictures, FinderKind::MelodyTable, FinderKind::FontTable, FinderKind::LangTables,
                       FinderKind::LangList})
    tick(k, true);
  tick(FinderKind::PortPictures, false);
  in.baseText = GetTagAttr(binLine, "base");
  // A base given by the file itself wins over the template's.
  if (fileBase) in.baseText = HexText(*fileBase, 1);
  if (hasTemplate) {
    bool cfg = false, screen = false;
    // Only the first cfg line and the first screen line before the template's "</bin>" are used.
    // The cfg test needs "<cfg " with its space.
    for (std::size_t i = static_cast<std::size_t>(templateBin) + 1; i < templateLines.size(); ++i) {
      const std::string& line = templateLines[i];
      if (HasTag(line, "</bin>")) break;
      if (!cfg && HasTag(line, "<cfg ")) {
        cfg = true;
        in.freeStart = GetTagAttr(line, "freestart");
        in.freeEnd = GetTagAttr(line, "freeend");
      } else if (!screen && HasTag(line, "<screen")) {
        screen = true;
        in.skinFile = GetTagAttr(line, "filename");
        in.screenWidth = GetTagAttr(line, "width");
        in.screenHeight = GetTagAttr(line, "height");
      }
    }
  }
  return in;
}

// Only five of the nine ticks are set; the rest stay nullopt, which leaves them alone. None: icon
// tables, port pictures, captions and menus on, pictures off. C100: only pictures on. D500: all
// but port pictures on.
std::array<std::optional<bool>, kNewDescriptionFinders> FamilyFinderPreset(FirmwareFamily family) {
  const bool none = family == FirmwareFamily::None, c100 = family == FirmwareFamily::C100;
  std::array<std::optional<bool>, kNewDescriptionFinders> preset{};
  preset[static_cast<std::size_t>(FinderKind::IconTables)] = !c100;
  preset[static_cast<std::size_t>(FinderKind::Pictures)] = !none;
  preset[static_cast<std::size_t>(FinderKind::PortPictures)] = none;
  preset[static_cast<std::size_t>(FinderKind::Captions)] = !c100;
  preset[static_cast<std::size_t>(FinderKind::Menus)] = !c100;
  return preset;
}

namespace {

std::uint64_t SuggestedFreeStart(std::uint64_t usedEnd) { return RoundUpTo(usedEnd, 0x10000); }

}  // namespace

std::string SuggestFreeStart(std::uint64_t usedEnd) { return HexText(SuggestedFreeStart(usedEnd)); }

std::string SuggestFreeEnd(std::uint64_t usedEnd, std::string_view templateId, std::string_view idText) {
  // These two cases return fixed ends, whatever the used end.
  if (templateId.substr(0, 3) == "S50") return "0x6FFFFF";
  if (idText.size() >= 4 && idText.substr(0, 4) == LargeImagePrefixes[0]) return "0x1BFFFFF";
  constexpr std::uint64_t k8M = 0x800000, k2M = 0x200000;
  // The last byte lies above the used end and not below the suggested start, so that the two
  // suggestions leave a free area: an end that would fall short takes the 8 MiB boundary, or the
  // next one.
  const std::uint64_t start = SuggestedFreeStart(usedEnd);
  // The max with 1 makes a zero used end round like 1, up to the first 8 MiB boundary. Worked:
  // usedEnd 0x123456 gives start 0x130000, rounded 0x800000, e 0x600000, and the result
  // "0x5FFFFF". usedEnd 0x7F0001 gives start 0x800000: 0x600000 and 0x800000 both fall short, so e
  // becomes 0x1000000 and the result is "0xFFFFFF".
  const std::uint64_t rounded = RoundUpTo(std::max<std::uint64_t>(usedEnd, 1), k8M);
  std::uint64_t e = rounded - k2M;
  if (e <= start) e = rounded;
  if (e <= start) e = rounded + k8M;
  return HexText(e - 1);
}

std::optional<std::uint32_t> FreeAreaValue(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // The parsed number is cut to 32 bits, as the description reads it.
  return static_cast<std::uint32_t>(ParseNumber(text));
}

std::string FreeAreaProblem(std::string_view startText, std::string_view endText) {
  const std::optional<std::uint32_t> start = FreeAreaValue(startText), end = FreeAreaValue(endText);
  // An equal start and end pass, as does any empty text.
  if (!start || !end || *start <= *end) return {};
  return "The free area's start (" + std::string(startText) + ") lies beyond its end (" + std::string(endText) +
         "). Correct one of them, or press Suggest beside the end.";
}

IdLocation LocateId(const FirmwareImage& image, std::string_view id, ProgressSink* progress) {
  IdLocation where;
  // An empty id is not searched for; the result keeps its defaults, no offset and a 128×128
  // screen.
  if (id.empty()) return where;
  const std::uint64_t p = FindBytes(image, 0, id, progress);
  // A hit is only accepted below the used end; anything at or past it leaves the offset unset.
  if (p < image.usedEnd()) {
    where.offset = p;
    where.offsetText = HexText(p, 8);
  }
  const std::string_view family = id.substr(0, 3);
  // The screen guess goes only by the id's first three characters, whether or not the id was
  // found.
  if (family == "D50" || family == "E63") {
    where.screenWidth = 176;
    where.screenHeight = 220;
  }
  return where;
}

}  // namespace korvan
