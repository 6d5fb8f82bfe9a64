#include "firmware/dif_file.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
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

namespace {

// Eight bytes as a number whose lowest byte is the first, whatever the host's order.
std::uint64_t LoadLittle(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

constexpr std::uint64_t kLowBits = 0x0101010101010101ull;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// The first index from `i` on where the two differ, else `n`. Equal stretches, by far the most of
// an image, are passed 32 bytes at a time.
std::size_t NextDifference(const std::uint8_t* a, const std::uint8_t* b, std::size_t i, std::size_t n) {
  for (; i + 32 <= n; i += 32) {
    const std::uint64_t x = (LoadLittle(a + i) ^ LoadLittle(b + i)) | (LoadLittle(a + i + 8) ^ LoadLittle(b + i + 8)) |
                            (LoadLittle(a + i + 16) ^ LoadLittle(b + i + 16)) |
                            (LoadLittle(a + i + 24) ^ LoadLittle(b + i + 24));
    if (x != 0) break;
  }
  for (; i + 8 <= n; i += 8) {
    const std::uint64_t x = LoadLittle(a + i) ^ LoadLittle(b + i);
    if (x != 0) return i + static_cast<std::size_t>(std::countr_zero(x) / 8);
  }
  for (; i < n; ++i) {
    if (a[i] != b[i]) return i;
  }
  return n;
}

// The first index from `i` on where the two agree, else `n`.
std::size_t NextAgreement(const std::uint8_t* a, const std::uint8_t* b, std::size_t i, std::size_t n) {
  for (; i + 8 <= n; i += 8) {
    const std::uint64_t x = LoadLittle(a + i) ^ LoadLittle(b + i);
    // The lowest zero byte of x is found exactly; a borrow can mark only bytes above it.
    const std::uint64_t zero = (x - kLowBits) & ~x & kHighBits;
    if (zero != 0) return i + static_cast<std::size_t>(std::countr_zero(zero) / 8);
  }
  for (; i < n; ++i) {
    if (a[i] == b[i]) return i;
  }
  return n;
}

// Calls `each` with every run where the two differ over the bytes both hold, in order, and
// stops at the first failure it returns.
template <typename Each>
Status ForEachChangedRun(std::span<const std::uint8_t> image, std::span<const std::uint8_t> disk, Each each) {
  const std::size_t n = std::min(image.size(), disk.size());
  const std::uint8_t* a = image.data();
  const std::uint8_t* b = disk.data();
  for (std::size_t i = NextDifference(a, b, 0, n); i < n; i = NextDifference(a, b, i, n)) {
    const std::size_t start = i;
    i = NextAgreement(a, b, i, n);
    if (Status s = each(DifRun{start, i - start}); !s) return s;
  }
  return Status::Ok();
}

// The same walk for a step that cannot fail, so there is no result to look at.
template <typename Each>
void VisitChangedRuns(std::span<const std::uint8_t> image, std::span<const std::uint8_t> disk, Each each) {
  const Status always = ForEachChangedRun(image, disk, [&](const DifRun& r) {
    each(r);
    return Status::Ok();
  });
  static_cast<void>(always);
}

// The buffered blocks go out once they pass this.
constexpr std::size_t kDifFlushBytes = 256u << 10;

}  // namespace

std::vector<DifRun> ChangedRuns(std::span<const std::uint8_t> image, std::span<const std::uint8_t> disk) {
  std::vector<DifRun> runs;
  VisitChangedRuns(image, disk, [&](const DifRun& r) { runs.push_back(r); });
  return runs;
}

Status StreamDifFiles(std::span<const std::uint8_t> image, std::uint64_t usedEnd, std::span<const std::uint8_t> disk,
                      std::uint32_t baseAddress, const std::vector<PendingPhoneFile>& pending, DifFiles& out,
                      const DifFlush& flush) {
  out = DifFiles{};
  usedEnd = std::min<std::uint64_t>(usedEnd, image.size());
  // The counts lead the files, so the runs are counted before any block is made.
  std::uint64_t runs = 0;
  VisitChangedRuns(image, disk, [&](const DifRun&) { ++runs; });
  const bool grown = disk.size() < usedEnd;
  if (grown) ++runs;
  if (runs > kU32Max - pending.size()) return Status::Fail("The image changed in too many places.");
  out.undoCount = static_cast<std::uint32_t>(runs);
  out.count = out.undoCount + static_cast<std::uint32_t>(pending.size());
  out.dif = DifHeader(out.count);
  out.undo = DifHeader(out.undoCount);
  auto spill = [&]() -> Status {
    if (!flush || (out.dif.size() < kDifFlushBytes && out.undo.size() < kDifFlushBytes)) return Status::Ok();
    Status s = flush(out.dif, out.undo);
    out.dif.clear();
    out.undo.clear();
    return s;
  };
  auto block = [&](const DifRun& r, std::span<const std::uint8_t> undoSource, bool zeros) -> Status {
    if (Status s = WriteNordBlock(out.dif, image, r.offset, false, r.length, baseAddress); !s) return s;
    if (Status s = WriteNordBlock(out.undo, undoSource, r.offset, zeros, r.length, baseAddress); !s) return s;
    if (!flush) out.runs.push_back(r);
    return spill();
  };
  if (Status s = ForEachChangedRun(image, disk, [&](const DifRun& r) { return block(r, disk, false); }); !s) return s;
  if (grown) {
    if (Status s = block({disk.size(), usedEnd - disk.size()}, {}, true); !s) return s;
  }
  for (const PendingPhoneFile& f : pending) {
    if (Status s = WriteTfsfBlock(out.dif, f.name, f.bytes); !s) return s;
    if (Status s = spill(); !s) return s;
  }
  if (flush) {
    Status s = flush(out.dif, out.undo);
    out.dif.clear();
    out.undo.clear();
    return s;
  }
  return Status::Ok();
}

Status BuildDifFiles(std::span<const std::uint8_t> image, std::uint64_t usedEnd, std::span<const std::uint8_t> disk,
                     std::uint32_t baseAddress, const std::vector<PendingPhoneFile>& pending, DifFiles& out) {
  return StreamDifFiles(image, usedEnd, disk, baseAddress, pending, out, {});
}

Status InflateZlib(std::span<const std::uint8_t> stream, std::uint64_t limit, std::string& out) {
  out.clear();
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return Status::Fail("The compressed data cannot be unpacked.");
  Status result = Status::Ok();
  std::uint64_t fed = 0;
  // Deflate packs at most 1032 bytes into one, so the output's room is known before it grows.
  out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(limit, stream.size() * 1032 + 1024)));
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

std::uint64_t DifBodyLimit(std::uint64_t capacity, std::uint32_t count) {
  // Blocks that change bytes which are there: each at least one, all of them inside the image.
  return capacity + kDifBlockRoom * std::min<std::uint64_t>(count, capacity);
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
    const std::uint64_t limit = std::min(inflateLimit, DifBodyLimit(image.capacity(), count));
    if (Status s = InflateZlib(AsBytes(body), limit, inflated); !s) return s;
    body = inflated;
  }
  std::vector<NordBlock> blocks;
  // Every block takes at least its header, so the body bounds the count a file can hold.
  blocks.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, body.size() / kDifBlockRoom)));
  std::size_t at = 0;
  for (std::uint32_t b = 0; b < count; ++b) {
    // Named only for a message: a file of many blocks makes no text for each.
    const auto where = [&] { return "Block " + std::to_string(b + 1) + " of " + std::to_string(count); };
    if (body.size() - at < kDifBlockHeaderSize) return Status::Fail(where() + " is cut off: the file is truncated.");
    const std::string_view tag = body.substr(at, 8);
    const std::uint64_t n = GetU32(body, at + 8);
    if (n > body.size() - at - kDifBlockHeaderSize) return Status::Fail(where() + " is cut off: the file is truncated.");
    // The block's first four bytes (an address or a name length) stand right after its length.
    const std::string_view payload = body.substr(at + 8 + 4, static_cast<std::size_t>(n));
    at += 8 + 4 + static_cast<std::size_t>(n);
    if ((tag == kNordTag || tag == kTfsfTag) && n < 4) return Status::Fail(where() + " is damaged.");
    if (tag == kTfsfTag && GetU32(payload, 0) > n - 4) return Status::Fail(where() + " is damaged.");
    if (tag != kNordTag) {
      ++report.skippedBlocks;
      continue;
    }
    const std::uint32_t address = GetU32(payload, 0);
    const std::optional<std::uint64_t> offset = image.PointerToOffset(address);
    const std::uint64_t length = n - 4;
    const auto hex = [&] {
      char text[16];
      std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(address));
      return std::string(text);
    };
    if (!offset) return Status::Fail(where() + " lies at " + hex() + ", below the image's base address.");
    if (!image.Inside(*offset, length)) {
      return Status::Fail(where() + " (" + std::to_string(length) + " bytes at " + hex() + ") lies outside the image.");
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
  FileBytes bytes;
  if (Status s = ReadWholeFile(path, bytes); !s) return s;
  if (Status s = ApplyDifBytes(image, bytes.text(), report); !s) {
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

Status ChangePairWriter::Open(const fs::path& target) {
  target_ = target;
  undoPath_ = CancelPathFor(target);
  if (Status s = change_.Open(target_); !s) return Failed(QuotedPath(target_) + ": " + s.message);
  if (Status s = undo_.Open(undoPath_); !s) return Failed(QuotedPath(undoPath_) + ": " + s.message);
  return Status::Ok();
}

Status ChangePairWriter::Write(std::string_view change, std::string_view undo) {
  if (Status s = change_.Write(change); !s) return Failed(QuotedPath(target_) + ": " + s.message);
  if (Status s = undo_.Write(undo); !s) return Failed(QuotedPath(undoPath_) + ": " + s.message);
  return Status::Ok();
}

Status ChangePairWriter::Commit() {
  // A change file beside the undo file of another change would undo the wrong bytes.
  AtomicFileWriter* both[] = {&change_, &undo_};
  return CommitTogether(both);
}

Status ChangePairWriter::Failed(std::string why) {
  change_.Abandon();
  undo_.Abandon();
  const fs::path both[] = {target_, undoPath_};
  if (!why.empty() && why.back() != '.') why += '.';
  return Status::Fail(why + " " + UnchangedFilesText(both));
}

Status WriteChangePair(const fs::path& target, std::string_view change, std::string_view undo) {
  ChangePairWriter pair;
  if (Status s = pair.Open(target); !s) return s;
  if (Status s = pair.Write(change, undo); !s) return s;
  return pair.Commit();
}

ChangeExportResult ChangeExportFailure(const ChangeExportContext& ctx, const std::string& text) {
  ctx.prompter->MessageBox(text, "", mb::Ok | mb::IconError);
  return ChangeExportResult{ChangeExportOutcome::Failed, {}, text, 0};
}

bool StartChangeExport(const ChangeExportContext& ctx, bool needSRecords, FileBytes* source,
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
  FileBytes disk;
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
  std::span<const std::uint8_t> original = disk.bytes();
  if (image.sRecordImageOpen()) {
    decoded.resize(static_cast<std::size_t>(std::min(image.loadedSize, image.capacity())));
    const SRecordGrow grow = [&](std::uint64_t neededEnd, std::uint64_t) -> std::span<std::uint8_t> {
      if (neededEnd > image.capacity()) return {};
      decoded.resize(static_cast<std::size_t>(std::min(std::max<std::uint64_t>(neededEnd, 2 * decoded.size()),
                                                       image.capacity())));
      return decoded;
    };
    const SRecordStats stats = ReadSRecordText(disk.text(), decoded, grow);
    decoded.resize(static_cast<std::size_t>(std::min<std::uint64_t>(stats.end, decoded.size())));
    original = decoded;
  }
  // The blocks go to the files as they are made, so a change in many places is never held whole.
  ChangePairWriter pair;
  if (Status s = pair.Open(target); !s) return fail("The difference file could not be written: " + s.message);
  DifFiles files;
  bool writeFailed = false;
  bool stopped = false;
  const DifFlush flush = [&](std::string& dif, std::string& undo) {
    // Both files are linked in only at the commit, so a stop between blocks leaves neither.
    if (ctx.progress != nullptr) {
      ctx.progress->Pump();
      stopped = ctx.progress->Cancelled();
      if (stopped) return Status::Fail("The difference file was stopped; nothing was written.");
    }
    Status s = pair.Write(dif, undo);
    writeFailed = !s;
    return s;
  };
  if (Status s = StreamDifFiles(image.bytes(), image.usedEnd(), original, image.baseAddress, pending, files, flush);
      !s) {
    if (writeFailed) return fail("The difference file could not be written: " + s.message);
    if (stopped) return fail(s.message);
    const fs::path both[] = {target, CancelPathFor(target)};
    return fail(s.message + " " + UnchangedFilesText(both));
  }
  if (Status s = pair.Commit(); !s) return fail("The difference file could not be written: " + s.message);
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
