#include "firmware/srecord_patch.h"

#include <algorithm>
#include <array>

#include "firmware/srecord.h"
#include "platform/atomic_file.h"

namespace korvan {
namespace fs = std::filesystem;

namespace {

// Records at or past this offset are not image data.
constexpr std::uint64_t kSRecordOffsetLimit = 0x6000000;

void AppendLine(std::string& out, std::string_view line) {
  out.append(line);
  out.append("\r\n");
}

}  // namespace

Status BuildSRecordPatch(std::span<const std::uint8_t> image, std::uint64_t usedEnd, std::uint32_t baseAddress,
                         std::string_view source, SRecordPatch& out) {
  out = SRecordPatch{};
  usedEnd = std::min<std::uint64_t>(usedEnd, image.size());
  AppendLine(out.exportText, kSRecordHeaderLine);
  AppendLine(out.undoText, kSRecordHeaderLine);
  std::uint64_t sourceEnd = 0;
  std::size_t at = 0;
  while (at < source.size()) {
    std::size_t end = source.find('\n', at);
    if (end == std::string_view::npos) end = source.size();
    std::string_view line = source.substr(at, end - at);
    at = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    const SRecordLine r = ParseSRecordLine(line);
    if (r.kind != SRecordLineKind::Data || r.address < baseAddress) continue;
    const std::uint64_t p = std::uint64_t{r.address} - baseAddress;
    if (p >= kSRecordOffsetLimit) continue;
    sourceEnd = std::max(sourceEnd, p + r.dataLength);
    std::array<std::uint8_t, 255> now = r.data;
    const std::size_t inside = p < image.size() ? static_cast<std::size_t>(std::min<std::uint64_t>(r.dataLength, image.size() - p)) : 0;
    if (inside != 0) std::copy_n(image.data() + p, inside, now.begin());
    if (std::equal(now.begin(), now.begin() + static_cast<std::ptrdiff_t>(r.dataLength), r.data.begin())) continue;
    AppendLine(out.undoText, line);
    AppendLine(out.exportText, FormatSRecordLine(r.address, std::span(now.data(), r.dataLength)));
    ++out.changedRecords;
  }
  for (std::uint64_t p = sourceEnd; p < usedEnd; p += kSRecordDataPerLine) {
    const std::uint64_t n = std::min<std::uint64_t>(kSRecordDataPerLine, usedEnd - p);
    const std::uint64_t address = p + baseAddress;
    if (address + n - 1 > 0xFFFFFFFFull) return Status::Fail("The image grows past the 32-bit address range.");
    AppendLine(out.exportText, FormatSRecordLine(static_cast<std::uint32_t>(address),
                                                 image.subspan(static_cast<std::size_t>(p), static_cast<std::size_t>(n))));
    ++out.grownRecords;
  }
  AppendLine(out.exportText, kSRecordEndLine);
  AppendLine(out.undoText, kSRecordEndLine);
  return Status::Ok();
}

ChangeExportResult ExportSRecordPatch(const ChangeExportContext& ctx) {
  ChangeExportResult result;
  std::string source;
  if (!StartChangeExport(ctx, true, &source, result)) return result;
  FirmwareImage& image = *ctx.image;
  auto fail = [&](const std::string& text) { return ChangeExportFailure(ctx, text); };
  // The image's own name with ".s3" is the source itself; propose a name beside it.
  fs::path proposed = image.path;
  proposed.replace_filename(image.path.stem().string() + "_changes.s3");
  const fs::path target = ChooseChangeTarget(ctx, "S-record files (*.s3)", proposed, image.usedEnd(), result);
  if (target.empty()) return result;
  SRecordPatch patch;
  if (Status s = BuildSRecordPatch(image.bytes(), image.usedEnd(), image.baseAddress, source, patch); !s) {
    return fail(s.message);
  }
  if (Status s = WriteChangePair(target, patch.exportText, patch.undoText); !s) {
    return fail("The S-record changes could not be written: " + s.message);
  }
  const std::string text = "The changed records were written to " + QuotedPath(target.filename()) +
                           ", the records they replace to " + QuotedPath(CancelPathFor(target).filename()) + ".";
  ctx.prompter->MessageBox(text, "", mb::Ok | mb::IconInformation);
  return {ChangeExportOutcome::Written, target, text, 0};
}

}  // namespace korvan
