/*
 * Turns one pack file into pack texts in memory, chosen by its extension: a ".smp" is read whole,
 * every bzip2 stream of a ".smpbz" is decompressed into one text, and a ".smpz" is read whole and
 * opened from memory so that its "*.smp" entries are unpacked in archive order. The zip and bzip2
 * libraries are reached through function tables built on first use, and a library that cannot be
 * loaded fails the read with its own failure text. Each text is capped per file or entry, and the
 * entries of one archive also share a total cap. An entry that is skipped becomes a note, not a
 * failure.
 */
#include "firmware/patch_archive.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <system_error>

#include "core/markup.h"
#include "firmware/bzip2_library.h"
#include "firmware/zip_library.h"
#include "platform/file_read.h"
#include "platform/cp1251.h"

namespace korvan {
namespace fs = std::filesystem;

// Built on the first call only and shared by every later call; the library is looked for then, not
// at start-up.
LazyTable<ZipFunctions>& ZipLibrary() {
  static LazyTable<ZipFunctions> library(KORVAN_LIBZIP_SONAME);
  return library;
}

LazyTable<Bzip2Functions>& Bzip2Library() {
  static LazyTable<Bzip2Functions> library(KORVAN_LIBBZ2_SONAME);
  return library;
}

namespace {

std::string ZipError(const ZipFunctions& zip, zip_t* archive) {
  zip_error_t* error = zip.zip_get_error(archive);
  return error ? zip.zip_error_strerror(error) : "unknown error";
}

// Reads at most `cap` bytes of an entry; more than that (whatever its header says) fails.
Status ReadEntry(const ZipFunctions& zip, zip_t* archive, zip_uint64_t index, std::uint64_t cap, std::string& out) {
  // zip_fclose closes the entry on every return path, including the failures below.
  std::unique_ptr<zip_file_t, decltype(zip.zip_fclose)> file(zip.zip_fopen_index(archive, index, 0), zip.zip_fclose);
  if (!file) return Status::Fail(ZipError(zip, archive));
  out.clear();
  char chunk[64 * 1024];
  for (;;) {
    const zip_int64_t n = zip.zip_fread(file.get(), chunk, sizeof chunk);
    if (n < 0) {
      zip_error_t* error = zip.zip_file_get_error(file.get());
      return Status::Fail(error ? zip.zip_error_strerror(error) : "read error");
    }
    if (n == 0) break;
    // The cap is tested before the chunk is appended, so a chunk that would only partly fit fails
    // too. The message gives the cap in whole MiB: a cap of 32 MiB shows as 32.
    if (out.size() + static_cast<std::uint64_t>(n) > cap) {
      return Status::Fail("it unpacks to more than " + std::to_string(cap >> 20) + " MiB");
    }
    out.append(chunk, static_cast<std::size_t>(n));
  }
  return Status::Ok();
}

// The archive is read whole first and opened from memory: libzip then makes no file system
// calls of its own, which cost more than the unpacking of a small pack.
Status ReadZipPack(const fs::path& path, PackFileTexts& out) {
  const ZipFunctions* zip = ZipLibrary().Get();
  if (zip == nullptr) return Status::Fail(ZipLibrary().Failure());
  std::string bytes;
  if (Status s = ReadWholeFile(path, bytes); !s) return s;
  zip_error_t error;
  zip->zip_error_init(&error);
  // With a free flag of 0 the source never frees `bytes`.
  zip_source_t* source = zip->zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* opened = source ? zip->zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  if (opened == nullptr) {
    // Until zip_open_from_source succeeds the source is still owned here, so it is freed on this
    // path only.
    if (source) zip->zip_source_free(source);
    // Named by its code alone, as an archive opened by name is.
    zip_error_t plain;
    zip->zip_error_init_with_code(&plain, zip->zip_error_code_zip(&error));
    const std::string why = zip->zip_error_strerror(&plain);
    zip->zip_error_fini(&plain);
    zip->zip_error_fini(&error);
    return Status::Fail("it is not a readable ZIP archive (" + why + ")");
  }
  zip->zip_error_fini(&error);
  // The archive owns the source from here and frees it with itself; the bytes outlive both.
  std::unique_ptr<zip_t, decltype(zip->zip_discard)> archive(opened, zip->zip_discard);
  // An error count of -1 runs no entries, so such an archive gives no texts and no notes.
  const zip_int64_t count = zip->zip_get_num_entries(archive.get(), 0);
  std::uint64_t total = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip->zip_stat_init(&st);
    // An entry that cannot be listed is named by its 1-based position, since it has no name to
    // show.
    if (zip->zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
      out.notes.push_back("entry " + std::to_string(i + 1) + " cannot be listed");
      continue;
    }
    const std::string name = st.name;
    if (!MatchesWildcard(name, "*.smp")) continue;
    // Entry names are shown converted from CP1251 to UTF-8.
    const std::string shown = "entry \"" + Cp1251ToUtf8(name) + "\"";
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
      out.notes.push_back(shown + " is encrypted and was skipped");
      continue;
    }
    // The entry may use whatever is left of the archive total, but no more than one pack. After
    // 110 MiB the room is min(32, 18) = 18 MiB. Each read is held to this room, so `total` never
    // passes the archive cap and this subtraction cannot wrap.
    const std::uint64_t room = std::min(kMaxPackTextBytes, kMaxArchiveTextBytes - total);
    // The header size is trusted only to skip early. Without a size, or when the header is wrong,
    // ReadEntry's cap stops the read.
    if ((st.valid & ZIP_STAT_SIZE) && st.size > room) {
      out.notes.push_back(shown + " is too large and was skipped");
      continue;
    }
    std::string text;
    // A failed entry adds nothing to `total`, so later entries keep the room it would have used.
    if (Status s = ReadEntry(*zip, archive.get(), static_cast<zip_uint64_t>(i), room, text); !s) {
      out.notes.push_back(shown + " cannot be read: " + s.message);
      continue;
    }
    total += text.size();
    out.texts.push_back(std::move(text));
  }
  return Status::Ok();
}

}  // namespace

PackFileKind PackFileKindOf(const fs::path& path) {
  // The test ignores case, so ".SMPZ" counts as Smpz. A name without an extension is None.
  const std::string ext = AsciiLowerCopy(path.extension().string());
  if (ext == ".smp") return PackFileKind::Smp;
  if (ext == ".smpz") return PackFileKind::Smpz;
  if (ext == ".smpbz") return PackFileKind::Smpbz;
  return PackFileKind::None;
}

Status DecompressBzip2(const std::string& compressed, std::uint64_t cap, std::string& out) {
  out.clear();
  const Bzip2Functions* bz = Bzip2Library().Get();
  if (bz == nullptr) return Status::Fail(Bzip2Library().Failure());
  // Inputs are capped far below 4 GiB before they get here.
  const char* next = compressed.data();
  std::size_t left = compressed.size();
  char chunk[64 * 1024];
  Status result = Status::Ok();
  // Streams put one after another (as parallel compressors write them) are one text.
  for (int streams = 0; result && (streams == 0 || left != 0); ++streams) {
    // Every later stream must start with the "BZh" signature.
    if (streams > 0 && (left < 3 || std::string_view(next, 3) != "BZh")) {
      result = Status::Fail("its bzip2 data is followed by bytes that are not bzip2 data");
      break;
    }
    bz_stream stream{};
    if (bz->BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK) return Status::Fail("the bzip2 decoder could not start");
    stream.next_in = const_cast<char*>(next);
    stream.avail_in = static_cast<unsigned>(left);
    for (;;) {
      stream.next_out = chunk;
      stream.avail_out = sizeof chunk;
      const int rc = bz->BZ2_bzDecompress(&stream);
      const std::size_t produced = sizeof chunk - stream.avail_out;
      // Same rule as for ZIP entries: a chunk that would pass the cap fails even when part of it
      // would fit.
      if (out.size() + produced > cap) {
        result = Status::Fail("it unpacks to more than " + std::to_string(cap >> 20) + " MiB");
        break;
      }
      out.append(chunk, produced);
      if (rc == BZ_STREAM_END) break;
      if (rc != BZ_OK) {
        result = Status::Fail("its bzip2 data is damaged");
        break;
      }
      // No input left and no output means the stream stopped before its end marker.
      if (stream.avail_in == 0 && produced == 0) {
        result = Status::Fail("its bzip2 data ends too early");
        break;
      }
    }
    // Input left after BZ_STREAM_END is where the next stream starts. After a failure the outer
    // loop ends because `result` is false.
    next = stream.next_in;
    left = stream.avail_in;
    // Each decoder that started is ended, also after a failure.
    bz->BZ2_bzDecompressEnd(&stream);
  }
  // On failure no partial text stays in `out`.
  if (!result) out.clear();
  return result;
}

Status ReadPackFile(const fs::path& path, PackFileTexts& out) {
  // Reset first, so texts and notes from an earlier call do not remain.
  out = {};
  switch (PackFileKindOf(path)) {
    case PackFileKind::Smp: {
      std::string text;
      if (Status s = ReadWholeFile(path, text, kMaxPackTextBytes); !s) return s;
      out.texts.push_back(std::move(text));
      return Status::Ok();
    }
    case PackFileKind::Smpbz: {
      std::string compressed, text;
      if (Status s = ReadWholeFile(path, compressed, kMaxPackTextBytes); !s) return s;
      // The decompressed text is held to the same bound that was given to the read of the
      // compressed bytes.
      if (Status s = DecompressBzip2(compressed, kMaxPackTextBytes, text); !s) return s;
      out.texts.push_back(std::move(text));
      return Status::Ok();
    }
    case PackFileKind::Smpz:
      return ReadZipPack(path, out);
    case PackFileKind::None:
      break;
  }
  // Reached only for PackFileKind::None, a file with no pack extension.
  return Status::Fail("it is not a patch pack");
}

}  // namespace korvan
