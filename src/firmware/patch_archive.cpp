#include "firmware/patch_archive.h"

#include <bzlib.h>
#include <zip.h>

#include <algorithm>
#include <memory>
#include <string_view>
#include <system_error>

#include "core/markup.h"
#include "platform/file_read.h"
#include "platform/cp1251.h"

namespace korvan {
namespace fs = std::filesystem;

namespace {

std::string ZipError(zip_t* archive) {
  zip_error_t* error = zip_get_error(archive);
  return error ? zip_error_strerror(error) : "unknown error";
}

struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// Reads at most `cap` bytes of an entry; more than that (whatever its header says) fails.
Status ReadEntry(zip_t* archive, zip_uint64_t index, std::uint64_t cap, std::string& out) {
  std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(archive, index, 0));
  if (!file) return Status::Fail(ZipError(archive));
  out.clear();
  char chunk[64 * 1024];
  for (;;) {
    const zip_int64_t n = zip_fread(file.get(), chunk, sizeof chunk);
    if (n < 0) {
      zip_error_t* error = zip_file_get_error(file.get());
      return Status::Fail(error ? zip_error_strerror(error) : "read error");
    }
    if (n == 0) break;
    if (out.size() + static_cast<std::uint64_t>(n) > cap) {
      return Status::Fail("it unpacks to more than " + std::to_string(cap >> 20) + " MiB");
    }
    out.append(chunk, static_cast<std::size_t>(n));
  }
  return Status::Ok();
}

Status ReadZipPack(const fs::path& path, PackFileTexts& out) {
  int code = 0;
  std::unique_ptr<zip_t, ZipCloser> archive(zip_open(path.c_str(), ZIP_RDONLY, &code));
  if (!archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const std::string why = zip_error_strerror(&error);
    zip_error_fini(&error);
    return Status::Fail("it is not a readable ZIP archive (" + why + ")");
  }
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  std::uint64_t total = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
      out.notes.push_back("entry " + std::to_string(i + 1) + " cannot be listed");
      continue;
    }
    const std::string name = st.name;
    if (!MatchesWildcard(name, "*.smp")) continue;
    const std::string shown = "entry \"" + Cp1251ToUtf8(name) + "\"";
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
      out.notes.push_back(shown + " is encrypted and was skipped");
      continue;
    }
    const std::uint64_t room = std::min(kMaxPackTextBytes, kMaxArchiveTextBytes - total);
    if ((st.valid & ZIP_STAT_SIZE) && st.size > room) {
      out.notes.push_back(shown + " is too large and was skipped");
      continue;
    }
    std::string text;
    if (Status s = ReadEntry(archive.get(), static_cast<zip_uint64_t>(i), room, text); !s) {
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
  const std::string ext = AsciiLowerCopy(path.extension().string());
  if (ext == ".smp") return PackFileKind::Smp;
  if (ext == ".smpz") return PackFileKind::Smpz;
  if (ext == ".smpbz") return PackFileKind::Smpbz;
  return PackFileKind::None;
}

Status DecompressBzip2(const std::string& compressed, std::uint64_t cap, std::string& out) {
  out.clear();
  // Inputs are capped far below 4 GiB before they get here.
  const char* next = compressed.data();
  std::size_t left = compressed.size();
  char chunk[64 * 1024];
  Status result = Status::Ok();
  // Streams put one after another (as parallel compressors write them) are one text.
  for (int streams = 0; result && (streams == 0 || left != 0); ++streams) {
    if (streams > 0 && (left < 3 || std::string_view(next, 3) != "BZh")) {
      result = Status::Fail("its bzip2 data is followed by bytes that are not bzip2 data");
      break;
    }
    bz_stream stream{};
    if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK) return Status::Fail("the bzip2 decoder could not start");
    stream.next_in = const_cast<char*>(next);
    stream.avail_in = static_cast<unsigned>(left);
    for (;;) {
      stream.next_out = chunk;
      stream.avail_out = sizeof chunk;
      const int rc = BZ2_bzDecompress(&stream);
      const std::size_t produced = sizeof chunk - stream.avail_out;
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
      if (stream.avail_in == 0 && produced == 0) {
        result = Status::Fail("its bzip2 data ends too early");
        break;
      }
    }
    next = stream.next_in;
    left = stream.avail_in;
    BZ2_bzDecompressEnd(&stream);
  }
  if (!result) out.clear();
  return result;
}

Status ReadPackFile(const fs::path& path, PackFileTexts& out) {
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
      if (Status s = DecompressBzip2(compressed, kMaxPackTextBytes, text); !s) return s;
      out.texts.push_back(std::move(text));
      return Status::Ok();
    }
    case PackFileKind::Smpz:
      return ReadZipPack(path, out);
    case PackFileKind::None:
      break;
  }
  return Status::Fail("it is not a patch pack");
}

}  // namespace korvan
