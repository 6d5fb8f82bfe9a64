#include "firmware/image_loader.h"

#include "platform/cp1251.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

namespace korvan {
namespace fs = std::filesystem;

namespace {


struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

std::string SizeText(std::uint64_t bytes) { return std::to_string(bytes / kMiB) + " MiB"; }

}  // namespace

std::string LowerExtension(const fs::path& path) { return AsciiLowerCopy(path.extension().string()); }

ImageFileKind ImageFileKindOf(const fs::path& path) {
  const std::string ext = LowerExtension(path);
  if (ext == ".bin" || ext == ".cla" || ext == ".ogm" || ext == ".axf") return ImageFileKind::Raw;
  if (ext == ".s3") return ImageFileKind::SRecord;
  if (ext == ".tfs") return ImageFileKind::Tfs;
  return ImageFileKind::Unsupported;
}

bool HasLargeImagePrefix(const fs::path& path) {
  std::string name = path.filename().string();
  if (name.size() < 4) return false;
  name.resize(4);
  std::transform(name.begin(), name.end(), name.begin(), AsciiUpper);
  return std::find(LargeImagePrefixes.begin(), LargeImagePrefixes.end(), name) != LargeImagePrefixes.end();
}

CapacityChoice ChooseImageCapacity(const fs::path& path, std::uint64_t fileSize) {
  const bool large = HasLargeImagePrefix(path);
  const std::string ext = LowerExtension(path);
  CapacityChoice c;
  if (fileSize <= 16 * kMiB) {
    c.tableCapacity = large ? 128 * kMiB : 16 * kMiB;
  } else if (large && ext == ".cla") {
    c.tableCapacity = 32 * kMiB;
  } else if (ext == ".s3") {
    c.tableCapacity = RoundUpTo(fileSize, kImageCapacityStep);
  } else {
    c.tableCapacity = 128 * kMiB;
  }
  if (ext == ".s3") {
    c.capacity = std::min(c.tableCapacity, kImageCapacityHardCap);
    return c;
  }
  // The table's value must hold the whole file, or the read would run past the buffer.
  const std::uint64_t needed = std::max(c.tableCapacity, RoundUpTo(fileSize, kImageCapacityStep));
  if (needed > kImageCapacityHardCap) {
    c.message = "The file " + QuotedPath(path) + " is " + std::to_string(fileSize) +
                " bytes long; images larger than " + SizeText(kImageCapacityHardCap) + " cannot be opened.";
    return c;
  }
  c.capacity = needed;
  return c;
}

std::uint64_t GrowImageCapacity(std::uint64_t capacity, std::uint64_t neededEnd) {
  const std::uint64_t grown = std::max(capacity, RoundUpTo(std::max<std::uint64_t>(neededEnd, 1), kImageCapacityStep));
  return grown > kImageCapacityHardCap ? 0 : grown;
}

Status ReadRawImage(const fs::path& path, std::uint64_t length, FirmwareImage& image, ProgressSink* progress) {
  if (!image.hasBuffer() || length > image.capacity()) {
    return Status::Fail("The file " + QuotedPath(path) + " does not fit the image buffer.");
  }
  errno = 0;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    return Status::Fail("The file " + QuotedPath(path) + " could not be opened: " +
                        std::generic_category().message(errno ? errno : EIO) + ".");
  }
  // The chunks go straight into the buffer.
  std::setvbuf(file.get(), nullptr, _IONBF, 0);
  if (progress) progress->Show(0, static_cast<long long>(length));
  std::uint8_t* out = image.bytes().data();
  std::uint64_t done = 0;
  while (done < length) {
    const std::size_t want = static_cast<std::size_t>(std::min(kImageReadChunk, length - done));
    const std::size_t got = std::fread(out + done, 1, want, file.get());
    done += got;
    if (got != want) {
      const int err = std::ferror(file.get()) ? (errno ? errno : EIO) : 0;
      return Status::Fail("The file " + QuotedPath(path) + " could not be read" +
                          (err ? ": " + std::generic_category().message(err) : std::string(": it ended early")) +
                          ".");
    }
    if (progress) {
      progress->Set(static_cast<long long>(done));
      progress->Pump();
    }
  }
  return Status::Ok();
}

Status LoadImageFile(const fs::path& path, FirmwareImage& image, ImageLoadReport& report, ProgressSink* progress,
                     bool foldersOnly) {
  report = ImageLoadReport{};
  image.Release();
  report.kind = ImageFileKindOf(path);
  if (report.kind == ImageFileKind::Unsupported) {
    return Status::Fail("The file " + QuotedPath(path) + " is not a firmware image this program can open (" +
                        "raw images .bin, .cla, .ogm and .axf, S-record files .s3, TFS images .tfs).");
  }
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  if (ec || !fs::exists(st)) return Status::Fail("The file " + QuotedPath(path) + " does not exist.");
  if (fs::is_directory(st)) return Status::Fail("The file " + QuotedPath(path) + " is a folder, not a firmware image.");
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) return Status::Fail("The file " + QuotedPath(path) + " could not be read: " + ec.message() + ".");
  report.fileSize = size;

  CapacityChoice choice = ChooseImageCapacity(path, size);
  if (!choice.ok()) return Status::Fail(choice.message);
  image.ogmImage = LowerExtension(path) == ".ogm";

  auto fail = [&](Status s) {
    if (progress) progress->Hide();
    image.Release();
    return s;
  };

  if (foldersOnly) {
    if (Status s = image.Allocate(choice.capacity); !s) return fail(s);
    image.loadedSize = 0;
    return Status::Ok();
  }

  if (report.kind == ImageFileKind::SRecord) {
    SRecordStats scan;
    if (Status s = ScanSRecordFile(path, scan, progress); !s) return fail(s);
    const std::uint64_t capacity = GrowImageCapacity(choice.capacity, scan.end);
    if (capacity == 0) {
      return fail(Status::Fail("The S-record file " + QuotedPath(path) + " holds data beyond " +
                               SizeText(kImageCapacityHardCap) + " from its base; it cannot be opened."));
    }
    if (Status s = image.Allocate(capacity); !s) return fail(s);
    if (Status s = StoreSRecordFile(path, scan, image.bytes(), report.sRecords, progress); !s) return fail(s);
    image.SetUsedEnd(std::min(report.sRecords.end, image.capacity()));
    image.baseAddress = report.sRecords.hasBase ? report.sRecords.base : 0;
    report.warning = SRecordWarningText(report.sRecords);
  } else {
    if (Status s = image.Allocate(choice.capacity); !s) return fail(s);
    if (Status s = ReadRawImage(path, size, image, progress); !s) return fail(s);
    image.SetUsedEnd(size);
  }
  image.loadedSize = image.usedEnd();
  if (progress) progress->Hide();
  return Status::Ok();
}

}  // namespace korvan
