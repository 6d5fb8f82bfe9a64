/*
 * Opens a firmware image file into a FirmwareImage buffer. LoadImageFile classifies the file by
 * its extension and checks that it exists and opens as a regular file. ChooseImageCapacity then
 * sizes the buffer from the name and size. After that the loader only allocates (foldersOnly),
 * reads the raw bytes through ReadRawImage (TFS files included), or parses S-records while growing
 * the buffer. The report is reset and the image released at the start, and every later failure
 * hides progress and releases the image again, so a failed load leaves no buffer.
 */
#include "firmware/image_loader.h"

#include "platform/cp1251.h"
#include "platform/file_read.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace korvan {
namespace fs = std::filesystem;

namespace {

// Integer division rounds down to whole units of kMiB.
std::string SizeText(std::uint64_t bytes) { return std::to_string(bytes / kMiB) + " MiB"; }

}  // namespace

std::string LowerExtension(const fs::path& path) { return AsciiLowerCopy(path.extension().string()); }

ImageFileKind ImageFileKindOf(const fs::path& path) {
  const std::string ext = LowerExtension(path);
  // The comparison is exact after lower-casing, so ".BIN" is raw and ".bin.bak" is unsupported.
  if (ext == ".bin" || ext == ".cla" || ext == ".ogm" || ext == ".axf") return ImageFileKind::Raw;
  if (ext == ".s3") return ImageFileKind::SRecord;
  if (ext == ".tfs") return ImageFileKind::Tfs;
  return ImageFileKind::Unsupported;
}

bool HasLargeImagePrefix(const fs::path& path) {
  std::string name = path.filename().string();
  // Names shorter than four characters carry no prefix; otherwise the first four are upper-cased
  // and compared exactly with LargeImagePrefixes.
  if (name.size() < 4) return false;
  name.resize(4);
  std::transform(name.begin(), name.end(), name.begin(), AsciiUpper);
  return std::find(LargeImagePrefixes.begin(), LargeImagePrefixes.end(), name) != LargeImagePrefixes.end();
}

CapacityChoice ChooseImageCapacity(const fs::path& path, std::uint64_t fileSize) {
  const bool large = HasLargeImagePrefix(path);
  const std::string ext = LowerExtension(path);
  CapacityChoice c;
  // A 10 MiB file gets 16 MiB, or 128 MiB with a large prefix. A 20 MiB large .cla gets 32 MiB,
  // and a 20 MiB .s3 gets its size rounded up to kImageCapacityStep. Any other file over 16 MiB
  // gets 128 MiB.
  if (fileSize <= 16 * kMiB) {
    c.tableCapacity = large ? 128 * kMiB : 16 * kMiB;
  } else if (large && ext == ".cla") {
    c.tableCapacity = 32 * kMiB;
  } else if (ext == ".s3") {
    c.tableCapacity = RoundUpTo(fileSize, kImageCapacityStep);
  } else {
    c.tableCapacity = 128 * kMiB;
  }
  // S-record data can end beyond or short of the file size, so the table value is only a starting
  // capacity, capped at the hard cap; an .s3 never gets a refusal message here.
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
  // A neededEnd of 0 still yields one step, and the capacity never shrinks; a result of 0 means
  // the hard cap would be passed.
  const std::uint64_t grown = std::max(capacity, RoundUpTo(std::max<std::uint64_t>(neededEnd, 1), kImageCapacityStep));
  return grown > kImageCapacityHardCap ? 0 : grown;
}

Status ReadRawImage(const fs::path& path, std::uint64_t length, FirmwareImage& image, ProgressSink* progress) {
  // The caller must allocate first; checking length against capacity keeps the loop from writing
  // past the buffer.
  if (!image.hasBuffer() || length > image.capacity()) {
    return Status::Fail("The file " + QuotedPath(path) + " does not fit the image buffer.");
  }
  RegularFile file;
  if (Status s = file.Open(path); !s) {
    return Status::Fail("The file " + QuotedPath(path) + " could not be opened: " + s.message + ".");
  }
  if (progress) progress->Show(0, static_cast<long long>(length));
  std::uint8_t* out = image.bytes().data();
  std::uint64_t done = 0;
  while (done < length) {
    // The file is read in chunks of kImageReadChunk so that progress can be updated and the window
    // pumped between them.
    const std::size_t want = static_cast<std::size_t>(std::min(kImageReadChunk, length - done));
    std::size_t got = 0;
    const Status s = file.Read(out + done, want, got);
    // A short count means the file ended before `length` bytes were read, and the load fails.
    done += got;
    if (!s || got != want) {
      return Status::Fail("The file " + QuotedPath(path) + " could not be read" +
                          (!s ? ": " + s.message : std::string(": it ended early")) + ".");
    }
    if (progress) {
      progress->Set(static_cast<long long>(done));
      progress->Pump();
    }
  }
  return Status::Ok();
}

namespace {

// The S-record pass into the image's buffer, grown for records past it: at least to the record,
// doubling so that a run of growing records copies little, never past the hard cap. At the end
// the buffer has the capacity the table and the data give together.
Status ReadSRecordImage(const fs::path& path, std::uint64_t tableCapacity, FirmwareImage& image,
                        SRecordStats& stats, ProgressSink* progress) {
  if (Status s = image.Allocate(tableCapacity); !s) return s;
  Status grownFailure = Status::Ok();
  // The reader calls this when a record ends past the buffer, and keepEnd bytes survive the
  // resize. With a capacity of 16 MiB and a record ending at 20 MiB, the new size is 32 MiB,
  // unless 20 MiB rounded up to the step is larger.
  const SRecordGrow grow = [&](std::uint64_t neededEnd, std::uint64_t keepEnd) -> std::span<std::uint8_t> {
    if (neededEnd > kImageCapacityHardCap) return {};
    const std::uint64_t doubled = std::min(kImageCapacityHardCap, image.capacity() * 2);
    const std::uint64_t next = std::max(RoundUpTo(neededEnd, kImageCapacityStep), doubled);
    if (Status s = image.Resize(next, keepEnd); !s) {
      // An empty span only tells the reader that growing failed, so the resize's reason is kept
      // here and returned after the read.
      grownFailure = s;
      return {};
    }
    return image.bytes();
  };
  if (Status s = ReadSRecordFile(path, image.bytes(), stats, progress, grow); !s) return s;
  // A read that succeeded despite a failed resize still fails, with the resize's reason.
  if (!grownFailure) return grownFailure;
  // Skipped records are data the buffer could not reach, so the whole load is refused rather than
  // opened partly.
  if (stats.skippedRecords != 0) {
    char base[16];
    std::snprintf(base, sizeof base, "0x%08X", static_cast<unsigned>(stats.base));
    return Status::Fail("The S-record file " + QuotedPath(path) + " holds data that lies below its base address " +
                        base + " or more than " + SizeText(kImageCapacityHardCap) +
                        " above it, more than an image can hold (" + std::to_string(stats.skippedRecords) +
                        (stats.skippedRecords == 1 ? " record" : " records") + ", first at line " +
                        std::to_string(stats.firstOutsideLine) +
                        "). It is not opened, so that no data is left out unseen.");
  }
  // No data records but some malformed lines means the file is not S-record text; a file with
  // neither passes on.
  if (stats.dataRecords == 0 && stats.malformedLines != 0) {
    return Status::Fail("The file " + QuotedPath(path) +
                        " is not an S-record file: none of its lines is an S3 data record. A raw image must "
                        "have the extension .bin, .cla, .ogm or .axf to be opened as one.");
  }
  // Settles the final capacity from the table value and the end of the data, shrinking a doubled
  // buffer back. For example, with a table value of 16 MiB and data ending at 20 MiB, a buffer
  // doubled to 32 MiB becomes 20 MiB rounded up to the step.
  const std::uint64_t wanted = GrowImageCapacity(tableCapacity, stats.end);
  if (image.capacity() != wanted) {
    if (Status s = image.Resize(wanted, stats.end); !s) return s;
  }
  return Status::Ok();
}

}  // namespace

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
  // An error while reading the status is reported as a missing file.
  if (ec || !fs::exists(st)) return Status::Fail("The file " + QuotedPath(path) + " does not exist.");
  if (fs::is_directory(st)) return Status::Fail("The file " + QuotedPath(path) + " is a folder, not a firmware image.");
  std::uint64_t size = 0;
  {
    // Regular files only: a FIFO or a device such as /dev/zero is no image.
    RegularFile file;
    if (Status s = file.Open(path); !s) {
      return Status::Fail("The file " + QuotedPath(path) + " could not be opened: " + s.message + ".");
    }
    // The size is taken from the open handle, not from the earlier status.
    size = file.size();
  }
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
    // Only the buffer is allocated; no bytes are read, and loadedSize stays 0.
    if (Status s = image.Allocate(choice.capacity); !s) return fail(s);
    image.loadedSize = 0;
    return Status::Ok();
  }

  if (report.kind == ImageFileKind::SRecord) {
    if (Status s = ReadSRecordImage(path, choice.capacity, image, report.sRecords, progress); !s) return fail(s);
    // The used end is clipped to the capacity, so it never points past the buffer.
    image.SetUsedEnd(std::min(report.sRecords.end, image.capacity()));
    image.baseAddress = report.sRecords.hasBase ? report.sRecords.base : 0;
    // A file that shrank since its size chose the buffer shrank while it was opened too.
    report.sRecords.fileSize = std::max(report.sRecords.fileSize, size);
    report.warning = SRecordWarningText(report.sRecords);
  } else {
    if (Status s = image.Allocate(choice.capacity); !s) return fail(s);
    if (Status s = ReadRawImage(path, size, image, progress); !s) return fail(s);
    image.SetUsedEnd(size);
  }
  // loadedSize records the used end as loaded, whichever branch filled the buffer.
  image.loadedSize = image.usedEnd();
  if (progress) progress->Hide();
  return Status::Ok();
}

}  // namespace korvan
