#include "firmware/dif_file.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <system_error>

#include "firmware/srecord.h"
#include "platform/atomic_file.h"
#include "platform/bytes.h"

namespace korvan {
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kU32Max = std::numeric_limits<std::uint32_t>::max();

void PutU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::uint32_t GetU32(std::string_view s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + i])) << (8 * i);
  return v;
}

struct NordBlock {
  std::uint64_t offset = 0;
  std::string_view bytes;
};

}  // namespace

std::string DifHeader(std::uint32_t count) {
  std::string h;
  h.append(kDifPlain);
  h.append(kDifPlatform);
  h.append(kDifSignature);
  PutU32(h, 0);
  PutU32(h, count);
  return h;
}

void SetDifCount(std::string& file, std::uint32_t count) {
  if (file.size() < kDifHeaderSize) return;
  std::string v;
  PutU32(v, count);
  file.replace(28, 4, v);
}

Status WriteNordBlock(std::string& file, std::span<const std::uint8_t> source, std::uint64_t offset, bool zeros,
                      std::uint64_t length, std::uint32_t baseAddress) {
  if (length > kU32Max - 4) return Status::Fail("A changed run is too long for a difference file.");
  if (!zeros && (offset > source.size() || length > source.size() - offset)) {
    return Status::Fail("A changed run lies outside the image.");
  }
  const std::uint64_t address = offset + baseAddress;
  if (offset > kU32Max || address > kU32Max || (length != 0 && address + length - 1 > kU32Max)) {
    return Status::Fail("A changed run lies past the 32-bit address range.");
  }
  file.append(kNordTag);
  PutU32(file, static_cast<std::uint32_t>(length + 4));
  PutU32(file, static_cast<std::uint32_t>(address));
  if (zeros) {
    file.append(static_cast<std::size_t>(length), '\0');
  } else {
    const auto* p = reinterpret_cast<const char*>(source.data() + offset);
    file.append(p, static_cast<std::size_t>(length));
  }
  return Status::Ok();
}

Status WriteTfsfBlock(std::string& file, std::string_view name, std::span<const std::uint8_t> data) {
  const std::uint64_t n = std::uint64_t{name.size()} + data.size() + 4;
  if (n > kU32Max) return Status::Fail("The phone file \"" + std::string(name) + "\" is too large.");
  file.append(kTfsfTag);
  PutU32(file, static_cast<std::uint32_t>(n));
  PutU32(file, static_cast<std::uint32_t>(name.size()));
  file.append(name);
  file.append(reinterpret_cast<const char*>(data.data()), data.size());
  return Status::Ok();
}

fs::path CancelPathFor(const fs::path& path) {
  fs::path out = path;
  out.replace_filename(path.stem().string() + "_cancel" + path.extension().string());
  return out;
}

std::vector<DifRun> ChangedRuns(std::span<const std::uint8_t> image, std::span<const std::uint8_t> disk) {
  std::vector<DifRun> runs;
  const std::size_t n = std::min(image.size(), disk.size());
  std::size_t i = 0;
  while (i < n) {
    if (image[i] == disk[i]) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < n && image[i] != disk[i]) ++i;
    runs.push_back({start, i - start});
  }
  return runs;
}

Status BuildDifFiles(std::span<const std::uint8_t> image, std::uint64_t usedEnd, std::span<const std::uint8_t> disk,
                     std::uint32_t baseAddress, const std::vector<PendingPhoneFile>& pending, DifFiles& out) {
  out = DifFiles{};
  usedEnd = std::min<std::uint64_t>(usedEnd, image.size());
  out.dif = DifHeader(0);
  out.undo = DifHeader(0);
  out.runs = ChangedRuns(image, disk);
  for (const DifRun& r : out.runs) {
    if (Status s = WriteNordBlock(out.dif, image, r.offset, false, r.length, baseAddress); !s) return s;
    if (Status s = WriteNordBlock(out.undo, disk, r.offset, false, r.length, baseAddress); !s) return s;
  }
  if (disk.size() < usedEnd) {
    const DifRun growth{disk.size(), usedEnd - disk.size()};
    if (Status s = WriteNordBlock(out.dif, image, growth.offset, false, growth.length, baseAddress); !s) return s;
    if (Status s = WriteNordBlock(out.undo, {}, growth.offset, true, growth.length, baseAddress); !s) return s;
    out.runs.push_back(growth);
  }
  if (out.runs.size() > kU32Max - pending.size()) return Status::Fail("The image changed in too many places.");
  out.undoCount = static_cast<std::uint32_t>(out.runs.size());
  for (const PendingPhoneFile& f : pending) {
    if (Status s = WriteTfsfBlock(out.dif, f.name, f.bytes); !s) return s;
  }
  out.count = out.undoCount + static_cast<std::uint32_t>(pending.size());
  SetDifCount(out.dif, out.count);
  SetDifCount(out.undo, out.undoCount);
  return Status::Ok();
}

Status InflateZlib(std::span<const std::uint8_t> stream, std::uint64_t limit, std::string& out) {
  out.clear();
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return Status::Fail("The compressed data cannot be unpacked.");
  Status result = Status::Ok();
  std::uint64_t fed = 0;
  char chunk[1 << 16];
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    if (z.avail_in == 0 && fed < stream.size()) {
      const std::uint64_t n = std::min<std::uint64_t>(stream.size() - fed, 1u << 30);
      z.next_in = const_cast<Bytef*>(stream.data() + fed);
      z.avail_in = static_cast<uInt>(n);
      fed += n;
    }
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    rc = inflate(&z, Z_NO_FLUSH);
    const std::size_t got = sizeof chunk - z.avail_out;
    if (got > limit - std::min<std::uint64_t>(limit, out.size())) {
      result = Status::Fail("The compressed data unpacks to more than " + std::to_string(limit) + " bytes.");
      break;
    }
    out.append(chunk, got);
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK && !(rc == Z_BUF_ERROR && got != 0)) {
      result = Status::Fail(rc == Z_BUF_ERROR ? "The compressed data is cut off." : "The compressed data is damaged.");
      break;
    }
    if (z.avail_in == 0 && fed >= stream.size() && got == 0) {
      result = Status::Fail("The compressed data is cut off.");
      break;
    }
  }
  inflateEnd(&z);
  if (!result) out.clear();
  return result;
}

Status ApplyDifBytes(FirmwareImage& image, std::string_view file, DifApplyReport& report, std::uint64_t inflateLimit) {
  report = DifApplyReport{};
  if (!image.hasBuffer()) return Status::Fail("No image is open.");
  if (file.size() < kDifHeaderSize || file.substr(4, 4) != kDifPlatform ||
      (file.substr(0, 4) != kDifPlain && file.substr(0, 4) != kDifCompressed)) {
    return Status::Fail("It is not a difference file.");
  }
  const std::uint32_t count = GetU32(file, 28);
  std::string inflated;
  std::string_view body = file.substr(kDifHeaderSize);
  if (file.substr(0, 4) == kDifCompressed) {
    if (Status s = InflateZlib(AsBytes(body), inflateLimit, inflated); !s) return s;
    body = inflated;
  }
  std::vector<NordBlock> blocks;
  std::size_t at = 0;
  for (std::uint32_t b = 0; b < count; ++b) {
    const std::string where = "Block " + std::to_string(b + 1) + " of " + std::to_string(count);
    if (body.size() - at < kDifBlockHeaderSize) return Status::Fail(where + " is cut off: the file is truncated.");
    const std::string_view tag = body.substr(at, 8);
    const std::uint64_t n = GetU32(body, at + 8);
    if (n > body.size() - at - kDifBlockHeaderSize) return Status::Fail(where + " is cut off: the file is truncated.");
    // The block's first four bytes (an address or a name length) stand right after its length.
    const std::string_view payload = body.substr(at + 8 + 4, static_cast<std::size_t>(n));
    at += 8 + 4 + static_cast<std::size_t>(n);
    if ((tag == kNordTag || tag == kTfsfTag) && n < 4) return Status::Fail(where + " is damaged.");
    if (tag == kTfsfTag && GetU32(payload, 0) > n - 4) return Status::Fail(where + " is damaged.");
    if (tag != kNordTag) {
      ++report.skippedBlocks;
      continue;
    }
    const std::uint32_t address = GetU32(payload, 0);
    const std::optional<std::uint64_t> offset = image.PointerToOffset(address);
    const std::uint64_t length = n - 4;
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(address));
    if (!offset) return Status::Fail(where + " lies at " + hex + ", below the image's base address.");
    if (!image.Inside(*offset, length)) {
      return Status::Fail(where + " (" + std::to_string(length) + " bytes at " + hex + ") lies outside the image.");
    }
    blocks.push_back({*offset, payload.substr(4)});
  }
  for (const NordBlock& b : blocks) {
    image.ImageWriteBytes(b.offset, b.bytes);
    const std::uint64_t end = std::min(AlignUp16(b.offset + b.bytes.size()), image.capacity());
    if (end > image.usedEnd()) image.SetUsedEnd(end);
    report.appliedBytes += b.bytes.size();
  }
  report.imageBlocks = static_cast<std::uint32_t>(blocks.size());
  if (!blocks.empty()) image.MarkModified();
  return Status::Ok();
}

Status ApplyDifFile(FirmwareImage& image, const fs::path& path, DifApplyReport& report) {
  report = DifApplyReport{};
  if (!image.binaryImageOpen()) return Status::Fail("Difference files apply to binary images only.");
  std::string bytes;
  if (Status s = ReadWholeFile(path, bytes); !s) return s;
  if (Status s = ApplyDifBytes(image, bytes, report); !s) {
    return Status::Fail("The difference file " + QuotedPath(path) + " was not applied: " + s.message +
                        " The image was not changed.");
  }
  return Status::Ok();
}

fs::path ChooseChangeTarget(const ChangeExportContext& ctx, std::string_view filter, const fs::path& proposed,
                            std::uint64_t bytesNeeded, ChangeExportResult& result) {
  result = ChangeExportResult{ChangeExportOutcome::Cancelled, {}, {}, 0};
  auto box = [&](ChangeExportOutcome outcome, const std::string& text, unsigned icon) {
    ctx.prompter->MessageBox(text, "", mb::Ok | icon);
    result = {outcome, {}, text, 0};
    return fs::path();
  };
  if (!ctx.chooser) return {};
  FileDialogRequest request;
  request.title = "Save the changes";
  request.kind = "changes";
  request.filter = std::string(filter);
  request.initialName = proposed.filename().string();
  request.defaultExtension = proposed.extension().string().substr(proposed.extension().empty() ? 0 : 1);
  request.confirmOverwrite = true;
  const std::optional<fs::path> chosen = ctx.chooser->SaveFile(request);
  if (!chosen || chosen->empty()) return {};
  const fs::path& source = ctx.image->path;
  const auto own = [&](const fs::path& p) { return ctx.isOwnFile ? ctx.isOwnFile(p) : SameFilePath(p, source); };
  for (const fs::path& written : {*chosen, CancelPathFor(*chosen)}) {
    if (!own(written)) continue;
    return box(ChangeExportOutcome::Refused,
               "The changes cannot be written over " + QuotedPath(written) +
                   ", a file of the open image: the changes are found by comparing with the file it was read "
                   "from. Choose another name.",
               mb::IconWarning);
  }
  const std::optional<std::uint64_t> free =
      ctx.freeSpace ? ctx.freeSpace(*chosen) : FileSystemFreeSpace(*chosen);
  if (free && *free != 0 && bytesNeeded >= *free) {
    return box(ChangeExportOutcome::Failed,
               "There is not enough room on the disk for the changes of an image of " + std::to_string(bytesNeeded) +
                   " bytes.",
               mb::IconError);
  }
  return *chosen;
}

Status WriteChangePair(const fs::path& target, std::string_view change, std::string_view undo) {
  const fs::path undoPath = CancelPathFor(target);
  AtomicFileWriter first;
  AtomicFileWriter second;
  if (Status s = first.Open(target); !s) return Status::Fail(QuotedPath(target) + ": " + s.message);
  if (Status s = second.Open(undoPath); !s) return Status::Fail(QuotedPath(undoPath) + ": " + s.message);
  if (Status s = first.Write(change); !s) return Status::Fail(QuotedPath(target) + ": " + s.message);
  if (Status s = second.Write(undo); !s) return Status::Fail(QuotedPath(undoPath) + ": " + s.message);
  if (Status s = first.Commit(); !s) return Status::Fail(QuotedPath(target) + ": " + s.message);
  if (Status s = second.Commit(); !s) return Status::Fail(QuotedPath(undoPath) + ": " + s.message);
  return Status::Ok();
}

ChangeExportResult ChangeExportFailure(const ChangeExportContext& ctx, const std::string& text) {
  ctx.prompter->MessageBox(text, "", mb::Ok | mb::IconError);
  return ChangeExportResult{ChangeExportOutcome::Failed, {}, text, 0};
}

bool StartChangeExport(const ChangeExportContext& ctx, bool needSRecords, std::string* source,
                       ChangeExportResult& result) {
  result = ChangeExportResult{ChangeExportOutcome::Refused, {}, {}, 0};
  if (ctx.phoneMode && ctx.phoneMode()) return false;
  const FirmwareImage& image = *ctx.image;
  if (!image.binaryImageOpen() || !image.hasBuffer() || (needSRecords && !image.sRecordImageOpen())) {
    result.message = needSRecords ? "Open a firmware image read from S-records (.s3) first."
                                  : "Open a binary firmware image first.";
    ctx.prompter->MessageBox(result.message, "", mb::Ok | mb::IconWarning);
    return false;
  }
  if (source == nullptr) return true;
  // The source is read before any name is asked for, so nothing is made when it is gone.
  if (Status s = ReadWholeFile(image.path, *source); !s) {
    result = ChangeExportFailure(ctx, "The image's own file must be there to find the changes: " + s.message);
    return false;
  }
  return true;
}

ChangeExportResult CreateDifFiles(const ChangeExportContext& ctx) {
  ChangeExportResult result;
  std::string disk;
  if (!StartChangeExport(ctx, false, &disk, result)) return result;
  FirmwareImage& image = *ctx.image;
  auto fail = [&](const std::string& text) { return ChangeExportFailure(ctx, text); };
  fs::path proposed = image.path;
  proposed.replace_extension(".dif");
  const fs::path target = ChooseChangeTarget(ctx, "Difference files (*.dif)", proposed, image.usedEnd(), result);
  if (target.empty()) return result;
  static const std::vector<PendingPhoneFile> kNone;
  const std::vector<PendingPhoneFile>& pending = ctx.pending ? ctx.pending->pendingPhoneFiles : kNone;
  // An S-record image compares with the bytes its records hold, not with their text.
  std::vector<std::uint8_t> decoded;
  std::span<const std::uint8_t> original = AsBytes(disk);
  if (image.sRecordImageOpen()) {
    decoded.resize(static_cast<std::size_t>(std::min(image.loadedSize, image.capacity())));
    const SRecordGrow grow = [&](std::uint64_t neededEnd, std::uint64_t) -> std::span<std::uint8_t> {
      if (neededEnd > image.capacity()) return {};
      decoded.resize(static_cast<std::size_t>(std::min(std::max<std::uint64_t>(neededEnd, 2 * decoded.size()),
                                                       image.capacity())));
      return decoded;
    };
    const SRecordStats stats = ReadSRecordText(disk, decoded, grow);
    decoded.resize(static_cast<std::size_t>(std::min<std::uint64_t>(stats.end, decoded.size())));
    original = decoded;
  }
  DifFiles files;
  if (Status s = BuildDifFiles(image.bytes(), image.usedEnd(), original, image.baseAddress, pending, files); !s) {
    return fail(s.message);
  }
  if (Status s = WriteChangePair(target, files.dif, files.undo); !s) {
    return fail("The difference file could not be written: " + s.message);
  }
  if (ctx.pending && !pending.empty()) ctx.pending->pendingFilesInDif = true;
  const std::string text = "The changes (" + std::to_string(files.undoCount) + " blocks" +
                           (files.count != files.undoCount
                                ? " and " + std::to_string(files.count - files.undoCount) + " phone files"
                                : std::string()) +
                           ") were written to " + QuotedPath(target.filename()) + ", the undo file to " +
                           QuotedPath(CancelPathFor(target).filename()) + ".";
  ctx.prompter->MessageBox(text, "", mb::Ok | mb::IconInformation);
  return {ChangeExportOutcome::Written, target, text, 0};
}

ChangeExportResult ApplyDifFileMenuClick(const ChangeExportContext& ctx) {
  ChangeExportResult result;
  if (!StartChangeExport(ctx, false, nullptr, result)) return result;
  result.outcome = ChangeExportOutcome::Cancelled;
  if (!ctx.chooser) return result;
  FileDialogRequest request;
  request.title = "Apply a difference file";
  request.kind = "changes";
  request.filter = "Difference files (*.dif)";
  request.confirmOverwrite = false;
  const std::optional<fs::path> chosen = ctx.chooser->OpenFile(request);
  if (!chosen || chosen->empty()) return result;
  DifApplyReport report;
  if (Status s = ApplyDifFile(*ctx.image, *chosen, report); !s) {
    ctx.prompter->MessageBox(s.message, "", mb::Ok | mb::IconError);
    return {ChangeExportOutcome::Failed, {}, s.message, 0};
  }
  const std::string text = QuotedPath(chosen->filename()) + ": " + std::to_string(report.appliedBytes) +
                           " bytes applied.";
  ctx.prompter->MessageBox(text, "", mb::Ok | mb::IconInformation);
  return {ChangeExportOutcome::Written, *chosen, text, report.appliedBytes};
}

}  // namespace korvan
