#include "firmware/srecord_patch.h"

#include <algorithm>
#include <array>
#include <vector>

#include "firmware/srecord.h"
#include "platform/atomic_file.h"
#include "platform/text.h"

namespace korvan {
namespace fs = std::filesystem;

namespace {

// Records at or past this offset are not image data.
constexpr std::uint64_t kSRecordOffsetLimit = 0x6000000;

// The progress bar moves after every this many characters of the source.
constexpr std::size_t kProgressStep = 0x40000;

void AppendLine(std::string& out, std::string_view line) {
  out.append(line);
  out.append("\r\n");
}

// [begin, end) of image offsets.
struct Span {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
};

// Adds a record's stretch, joined to the last one when it follows or overlaps it.
void Hold(std::vector<Span>& held, Span s) {
  if (!held.empty() && s.begin >= held.back().begin && s.begin <= held.back().end) {
    held.back().end = std::max(held.back().end, s.end);
    return;
  }
  held.push_back(s);
}

// One new record of the image's `n` bytes at offset `p`.
Status ExportRecord(std::span<const std::uint8_t> image, std::uint64_t p, std::uint64_t n, std::uint32_t baseAddress,
                    SRecordPatch& out) {
  const std::uint64_t address = p + baseAddress;
  if (address + n - 1 > 0xFFFFFFFFull) return Status::Fail("The image grows past the 32-bit address range.");
  AppendLine(out.exportText, FormatSRecordLine(static_cast<std::uint32_t>(address),
                                               image.subspan(static_cast<std::size_t>(p), static_cast<std::size_t>(n))));
  ++out.grownRecords;
  return Status::Ok();
}

// New records for the runs of bytes in [from, to) that are not zero, at most 16 bytes each.
Status ExportNonZero(std::span<const std::uint8_t> image, std::uint64_t from, std::uint64_t to,
                     std::uint32_t baseAddress, SRecordPatch& out) {
  std::uint64_t p = from;
  while (p < to) {
    if (image[static_cast<std::size_t>(p)] == 0) {
      ++p;
      continue;
    }
    std::uint64_t n = 1;
    while (n < kSRecordDataPerLine && p + n < to && image[static_cast<std::size_t>(p + n)] != 0) ++n;
    if (Status s = ExportRecord(image, p, n, baseAddress, out); !s) return s;
    p += n;
  }
  return Status::Ok();
}

// Shows the bar while the source is compared and hides it on every way out.
class ProgressShown {
 public:
  ProgressShown(ProgressSink* progress, std::uint64_t maximum) : progress_(progress) {
    if (progress_) progress_->Show(0, static_cast<long long>(maximum));
  }
  ~ProgressShown() {
    if (progress_) progress_->Hide();
  }
  ProgressShown(const ProgressShown&) = delete;
  ProgressShown& operator=(const ProgressShown&) = delete;
  void Set(std::uint64_t position) {
    if (!progress_) return;
    progress_->Set(static_cast<long long>(position));
    progress_->Pump();
  }
  bool Cancelled() const { return progress_ && progress_->Cancelled(); }

 private:
  ProgressSink* progress_;
};

}  // namespace

Status BuildSRecordPatch(std::span<const std::uint8_t> image, std::uint64_t usedEnd, std::uint32_t baseAddress,
                         std::string_view source, SRecordPatch& out, ProgressSink* progress) {
  out = SRecordPatch{};
  usedEnd = std::min<std::uint64_t>(usedEnd, image.size());
  AppendLine(out.exportText, kSRecordHeaderLine);
  AppendLine(out.undoText, kSRecordHeaderLine);
  ProgressShown bar(progress, source.size());
  // The stretches of the image the source's records hold, merged while they come in order.
  std::vector<Span> held;
  std::size_t at = 0;
  std::size_t shownAt = 0;
  while (at < source.size()) {
    std::size_t end = source.find('\n', at);
    if (end == std::string_view::npos) end = source.size();
    std::string_view line = source.substr(at, end - at);
    at = end + 1;
    if (at - shownAt >= kProgressStep) {
      shownAt = at;
      bar.Set(at);
      // Nothing is written until the whole patch is built, so a stop leaves no file.
      if (bar.Cancelled()) return Status::Fail("The export was stopped.");
    }
    line = TrimEnd(line, TrimSet::Whitespace);
    const SRecordLine r = ParseSRecordLine(line);
    if (r.kind != SRecordLineKind::Data || r.address < baseAddress) continue;
    const std::uint64_t p = std::uint64_t{r.address} - baseAddress;
    if (p >= kSRecordOffsetLimit) continue;
    Hold(held, {p, p + r.dataLength});
    std::array<std::uint8_t, 255> now = r.data;
    const std::size_t inside = p < image.size() ? static_cast<std::size_t>(std::min<std::uint64_t>(r.dataLength, image.size() - p)) : 0;
    if (inside != 0) std::copy_n(image.data() + p, inside, now.begin());
    if (std::equal(now.begin(), now.begin() + static_cast<std::ptrdiff_t>(r.dataLength), r.data.begin())) continue;
    AppendLine(out.undoText, line);
    AppendLine(out.exportText, FormatSRecordLine(r.address, std::span(now.data(), r.dataLength)));
    ++out.changedRecords;
  }
  // What no record holds: inside the source's data only what is no longer the zeros it was read
  // as, past its end everything up to the used end.
  std::sort(held.begin(), held.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
  std::uint64_t from = 0;  // the end of the source's data once the gaps are walked
  for (const Span& h : held) {
    if (h.begin > from) {
      if (Status s = ExportNonZero(image, from, std::min(h.begin, usedEnd), baseAddress, out); !s) return s;
    }
    from = std::max(from, h.end);
  }
  for (std::uint64_t p = from; p < usedEnd; p += kSRecordDataPerLine) {
    const std::uint64_t n = std::min<std::uint64_t>(kSRecordDataPerLine, usedEnd - p);
    if (Status s = ExportRecord(image, p, n, baseAddress, out); !s) return s;
  }
  AppendLine(out.exportText, kSRecordEndLine);
  AppendLine(out.undoText, kSRecordEndLine);
  return Status::Ok();
}

ChangeExportResult ExportSRecordPatch(const ChangeExportContext& ctx) {
  ChangeExportResult result;
  FileBytes source;
  if (!StartChangeExport(ctx, true, &source, result)) return result;
  FirmwareImage& image = *ctx.image;
  auto fail = [&](const std::string& text) { return ChangeExportFailure(ctx, text); };
  // The image's own name with ".s3" is the source itself; propose a name beside it.
  fs::path proposed = image.path;
  proposed.replace_filename(image.path.stem().string() + "_changes.s3");
  const fs::path target = ChooseChangeTarget(ctx, "S-record files (*.s3)", proposed, image.usedEnd(), result);
  if (target.empty()) return result;
  SRecordPatch patch;
  if (Status s = BuildSRecordPatch(image.bytes(), image.usedEnd(), image.baseAddress, source.text(), patch, ctx.progress); !s) {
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
