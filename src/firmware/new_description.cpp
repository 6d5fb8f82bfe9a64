#include "firmware/new_description.h"

#include <system_error>

#include "core/crc32.h"
#include "core/markup.h"
#include "firmware/discovery_framework.h"

namespace korvan {

namespace fs = std::filesystem;

namespace {

// One blank, the name, "=" and the value in double quotes, escaped as SetTagAttr escapes.
std::string Attr(std::string_view name, std::string_view value) {
  std::string text;
  SetTagAttr(text, name, value);
  return text;
}

// The id as a plain file name: no separators, control bytes or characters file systems refuse,
// no leading dot.
std::string FileNameOf(std::string_view id) {
  std::string name;
  for (char c : id) {
    const unsigned char u = static_cast<unsigned char>(c);
    const bool bad = u < 0x20 || u == 0x7F || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos;
    name += bad ? '_' : c;
  }
  if (!name.empty() && name.front() == '.') name.front() = '_';
  if (name.empty()) name = "firmware";
  return name;
}

bool Taken(const fs::path& path, const DescriptionLibrary& library) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(path, ec))) return true;
  for (const DescriptionFile& f : library.files)
    if (f.path == path) return true;
  return false;
}

}  // namespace

std::string NewDescriptionCrc(std::string_view author, const std::vector<std::string>& innerLines) {
  std::uint32_t state = 0;
  Crc32Init(state);
  if (!author.empty()) Crc32UpdateMsbFirst(state, author.data(), author.size());
  for (const std::string& line : innerLines) Crc32UpdateMsbFirst(state, line.data(), line.size());
  return Crc32FinalHex(state);
}

std::vector<std::string> NewDescriptionBlock(const NewDescriptionInput& in, std::string_view templateBinLine) {
  std::string bin = "<bin" + Attr("name", in.fileName) + Attr("size", in.size) + Attr("idofs", in.idOffset) +
                    Attr("id", in.id);
  if (in.family == FirmwareFamily::C100) bin += Attr("mode", "C100");
  if (in.family == FirmwareFamily::D500) bin += Attr("mode", "D500");
  const std::uint32_t base = static_cast<std::uint32_t>(ParseNumber(in.baseText));
  if (base != 0) bin += Attr("base", HexText(base));
  const std::string deflang = GetTagAttr(templateBinLine, "deflang");
  if (!deflang.empty()) bin += Attr("deflang", deflang);
  if (GetTagAttr(templateBinLine, "mono") == "0") bin += Attr("mono", "0");
  if (!in.author.empty()) bin += Attr("author", in.author);
  bin += Attr("version", "1.1") + ">";

  std::vector<std::string> inner;
  inner.push_back(" <cfg" + Attr("freestart", in.freeStart) + Attr("freeend", in.freeEnd) + ">");
  if (!in.screenWidth.empty() || !in.screenHeight.empty() || !in.skinFile.empty())
    inner.push_back(" <screen" + Attr("filename", in.skinFile) + Attr("width", in.screenWidth) +
                    Attr("height", in.screenHeight) + ">");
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
  const fs::path folder = fs::is_directory(firmwares, ec) ? firmwares : programFolder;
  const std::string stem = FileNameOf(id);
  fs::path path = folder / (stem + ".rxt");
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
  library.SelectDescription(static_cast<int>(library.files.size()) - 1);
  library.currentLines.clear();

  image.mode = input.family == FirmwareFamily::C100 ? "C100" : input.family == FirmwareFamily::D500 ? "D500" : "";
  image.templateId = input.clearTemplate ? std::string() : DecodeDataAttr(GetTagAttr(templateBinLine, "id"));
  image.baseAddress = static_cast<std::uint32_t>(ParseNumber(input.baseText));
  if (const std::string deflang = GetTagAttr(templateBinLine, "deflang"); !deflang.empty())
    result.currentLanguage = static_cast<int>(LeadingDecimal(deflang, 0x7FFFFFFF));

  const std::vector<std::string> block = NewDescriptionBlock(input, templateBinLine);
  library.currentLines = block;
  result.binLine = 0;
  result.binEndLine = static_cast<int>(block.size()) - 1;
  library.SetOpenBin(result.binLine, result.binEndLine);
  library.DescriptionModified = true;
  image.firmwareId = input.id;
  return result;
}

std::vector<FinderKind> NewDescriptionFinders(const NewDescriptionInput& input) {
  std::vector<FinderKind> kinds;
  for (std::size_t i = 0; i < kNewDescriptionFinders; ++i)
    if (input.finders[i]) kinds.push_back(static_cast<FinderKind>(i));
  return kinds;
}

}  // namespace korvan
