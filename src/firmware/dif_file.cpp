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

std::uint32_t LoadU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint32_t GetU32(std::string_view s, std::size_t at) {
  return LoadU32(reinterpret_cast<const std::uint8_t*>(s.data() + at));
}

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

namespace {

// The most of a compressed body held in memory at once.
constexpr std::size_t kInflateWindow = 64u << 10;

// A zlib stream inflated on demand. zlib is never asked for more than one byte past `limit`, so
// a stream that unpacks to more stops right there.
class ZlibSource {
 public:
  ZlibSource(std::span<const std::uint8_t> stream, std::uint64_t limit) : stream_(stream), limit_(limit) {
    ready_ = inflateInit(&z_) == Z_OK;
    if (!ready_) status_ = Status::Fail("The compressed data cannot be unpacked.");
  }
  ~ZlibSource() {
    if (ready_) inflateEnd(&z_);
  }
  ZlibSource(const ZlibSource&) = delete;
  ZlibSource& operator=(const ZlibSource&) = delete;

  // The next bytes into `out`: at least one, or none at the stream's end or on a failure.
  std::size_t Read(std::span<std::uint8_t> out) {
    while (status_ && !ended_ && !out.empty()) {
      if (z_.avail_in == 0 && fed_ < stream_.size()) {
        const std::uint64_t n = std::min<std::uint64_t>(stream_.size() - fed_, 1u << 30);
        z_.next_in = const_cast<Bytef*>(stream_.data() + fed_);
        z_.avail_in = static_cast<uInt>(n);
        fed_ += n;
      }
      const std::uint64_t left = limit_ - produced_;
      const std::size_t ask = left >= out.size() ? out.size() : static_cast<std::size_t>(left + 1);
      z_.next_out = out.data();
      z_.avail_out = static_cast<uInt>(ask);
      const int rc = inflate(&z_, Z_NO_FLUSH);
      const std::size_t got = ask - z_.avail_out;
      produced_ += got;
      const bool inputDone = z_.avail_in == 0 && fed_ >= stream_.size();
      if (produced_ > limit_) {
        status_ = Status::Fail("The compressed data unpacks to more than " + std::to_string(limit_) + " bytes.");
      } else if (rc == Z_STREAM_END) {
        ended_ = true;
      } else if ((rc != Z_OK && rc != Z_BUF_ERROR) || (got == 0 && rc == Z_BUF_ERROR && z_.avail_in != 0)) {
        status_ = Status::Fail("The compressed data is damaged.");
      } else if (got == 0 && inputDone) {
        status_ = Status::Fail("The compressed data is cut off.");
      }
      if (!status_) return 0;
      if (got != 0) return got;
    }
    return 0;
  }
  const Status& status() const { return status_; }
  std::uint64_t produced() const { return produced_; }

 private:
  std::span<const std::uint8_t> stream_;
  std::uint64_t limit_;
  z_stream z_{};
  bool ready_ = false;
  bool ended_ = false;
  std::uint64_t fed_ = 0;
  std::uint64_t produced_ = 0;
  Status status_ = Status::Ok();
};

// The blocks' bytes of a difference file: the file's own after the header, or its zlib stream
// inflated a window at a time, never more than `limit` bytes.
class DifBody {
 public:
  DifBody(std::string_view body, bool compressed, std::uint64_t limit) : plain_(body), limit_(limit) {
    if (compressed) {
      zlib_.emplace(AsBytes(body), limit);
      window_.resize(kInflateWindow);
    }
  }
  bool compressed() const { return zlib_.has_value(); }
  std::uint64_t limit() const { return limit_; }
  std::uint64_t taken() const { return taken_; }
  std::uint64_t inflated() const { return zlib_ ? zlib_->produced() : 0; }
  // Why the last Take failed; ok when the body simply ended.
  Status failure() const { return zlib_ ? zlib_->status() : Status::Ok(); }

  // The next `n` bytes into `out`, or passed over when `out` is null; false when the body ends
  // first or its stream fails.
  bool Take(std::uint8_t* out, std::uint64_t n) {
    if (!zlib_) {
      if (n > plain_.size() - taken_) return false;
      if (out != nullptr && n != 0) std::memcpy(out, plain_.data() + taken_, static_cast<std::size_t>(n));
      taken_ += n;
      return true;
    }
    while (n != 0) {
      if (at_ == end_) {
        at_ = 0;
        end_ = zlib_->Read(window_);
        if (end_ == 0) return false;
      }
      const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(n, end_ - at_));
      if (out != nullptr) {
        std::memcpy(out, window_.data() + at_, k);
        out += k;
      }
      at_ += k;
      n -= k;
      taken_ += k;
    }
    return true;
  }
  // What follows the last block: a stream must still end whole within the limit.
  Status Finish() {
    if (!zlib_) return Status::Ok();
    while (zlib_->Read(window_) != 0) {
    }
    return zlib_->status();
  }

 private:
  std::string_view plain_;
  std::uint64_t limit_;
  std::optional<ZlibSource> zlib_;
  std::vector<std::uint8_t> window_;
  std::size_t at_ = 0;
  std::size_t end_ = 0;
  std::uint64_t taken_ = 0;
};

// Reads blocks 1 to `upTo` of the `count` a body holds and checks each against the image;
// `data` gets each image block's offset and length with the body at its bytes, and takes them.
template <typename Data>
Status WalkDifBlocks(DifBody& body, std::uint32_t count, std::uint32_t upTo, const FirmwareImage& image,
                     DifApplyReport& report, Data data) {
  for (std::uint32_t b = 0; b < upTo; ++b) {
    // Named only for a message: a file of many blocks makes no text for each.
    const auto where = [&] { return "Block " + std::to_string(b + 1) + " of " + std::to_string(count); };
    const auto cutOff = [&] {
      const Status s = body.failure();
      return s ? Status::Fail(where() + " is cut off: the file is truncated.") : s;
    };
    std::uint8_t head[kDifBlockHeaderSize + 4] = {};
    if (!body.Take(head, kDifBlockHeaderSize)) return cutOff();
    const std::string_view tag(reinterpret_cast<const char*>(head), 8);
    const std::uint64_t n = LoadU32(head + 8);
    if (n > body.limit() - body.taken()) {
      if (!body.compressed()) return cutOff();
      return Status::Fail(where() + " claims " + std::to_string(n) + " bytes, past the " + std::to_string(body.limit()) +
                          " a difference file for this image can unpack to.");
    }
    const bool known = tag == kNordTag || tag == kTfsfTag;
    if (known && n < 4) return Status::Fail(where() + " is damaged.");
    // The block's first four bytes (an address or a name length) stand right after its length.
    if (known && !body.Take(head + kDifBlockHeaderSize, 4)) return cutOff();
    const std::uint32_t first = LoadU32(head + kDifBlockHeaderSize);
    if (tag == kTfsfTag && first > n - 4) return Status::Fail(where() + " is damaged.");
    if (tag != kNordTag) {
      // Phone files and unknown blocks are passed over, their bytes never kept.
      if (!body.Take(nullptr, known ? n - 4 : n)) return cutOff();
      ++report.skippedBlocks;
      continue;
    }
    const std::uint32_t address = first;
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
    if (!data(*offset, length)) return cutOff();
    ++report.imageBlocks;
    report.appliedBytes += length;
  }
  return Status::Ok();
}

}  // namespace

Status InflateZlib(std::span<const std::uint8_t> stream, std::uint64_t limit, std::string& out) {
  out.clear();
  ZlibSource zlib(stream, limit);
  // Deflate packs at most 1032 bytes into one, so the output's room is known before it grows.
  out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(limit, stream.size() * 1032 + 1024)));
  std::vector<std::uint8_t> window(kInflateWindow);
  for (std::size_t got; (got = zlib.Read(window)) != 0;) out.append(reinterpret_cast<const char*>(window.data()), got);
  if (!zlib.status()) out.clear();
  return zlib.status();
}

std::uint64_t DifBodyLimit(std::uint64_t capacity) {
  // A block per changed run, the runs apart by at least one unchanged byte, and one block for
  // growth: at most capacity / 2 + 2 blocks whose bytes, all inside the image, add up to at most
  // its capacity. Phone files share the room.
  return capacity + kDifBlockRoom * (capacity / 2 + 2);
}

Status ApplyDifBytes(FirmwareImage& image, std::string_view file, DifApplyReport& report, std::uint64_t inflateLimit) {
  report = DifApplyReport{};
  if (!image.hasBuffer()) return Status::Fail("No image is open.");
  if (file.size() < kDifHeaderSize || file.substr(4, 4) != kDifPlatform ||
      (file.substr(0, 4) != kDifPlain && file.substr(0, 4) != kDifCompressed)) {
    return Status::Fail("It is not a difference file.");
  }
  const std::uint32_t count = GetU32(file, 28);
  const std::string_view bodyBytes = file.substr(kDifHeaderSize);
  const bool compressed = file.substr(0, 4) == kDifCompressed;
  const std::uint64_t limit = compressed ? std::min(inflateLimit, DifBodyLimit(image.capacity())) : bodyBytes.size();
  // Every block takes at least its header: a count that needs more than the bound is refused
  // before anything is unpacked.
  if (compressed && count > limit / kDifBlockHeaderSize) {
    return Status::Fail("The file claims " + std::to_string(count) + " blocks, more than the " + std::to_string(limit) +
                        " bytes a difference file for this image can unpack to have room for.");
  }
  // First every block is read and checked, nothing kept; then the image blocks are read again
  // straight into the image, so the file applies whole or not at all and a compressed body is
  // never held. The second reading meets the bytes the first one checked: zlib has taken all the
  // memory it needs with the first bytes out, before anything is written, so a failure there
  // still leaves the image as it was.
  DifApplyReport checked;
  std::uint32_t lastImageBlock = 0;
  {
    DifBody body(bodyBytes, compressed, limit);
    Status s = WalkDifBlocks(body, count, count, image, checked, [&](std::uint64_t, std::uint64_t length) {
      lastImageBlock = checked.imageBlocks + checked.skippedBlocks + 1;
      return body.Take(nullptr, length);
    });
    if (s) s = body.Finish();
    checked.inflatedBytes = body.inflated();
    if (!s) {
      report.inflatedBytes = checked.inflatedBytes;
      return s;
    }
  }
  if (checked.imageBlocks != 0) {
    DifBody body(bodyBytes, compressed, limit);
    DifApplyReport written;
    const Status s = WalkDifBlocks(body, count, lastImageBlock, image, written, [&](std::uint64_t offset, std::uint64_t length) {
      if (length != 0 && !body.Take(image.MutableView(offset, length)->data(), length)) return false;
      const std::uint64_t end = std::min(AlignUp16(offset + length), image.capacity());
      if (end > image.usedEnd()) image.SetUsedEnd(end);
      return true;
    });
    checked.inflatedBytes += body.inflated();
    if (!s) {
      report.inflatedBytes = checked.inflatedBytes;
      return s;
    }
    image.MarkModified();
  }
  report = checked;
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
  return UnchangedFilesFailure(std::move(why), both);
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
    return fail(UnchangedFilesFailure(s.message, both).message);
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
