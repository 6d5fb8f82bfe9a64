// The pack file kinds: ZIP archives (".smpz"), bzip2 files (".smpbz") and plain packs (".smp")
// through ReadPackFile, and DecompressBzip2 on its own. Input: +0 the mode (0 the rest as a
// ".smpz", 1 as a ".smpbz", 2 a ZIP archive made of the rest, 3 the rest bzip2-compressed,
// 4 as a ".smp"), +1 the output cap of the direct bzip2 run (16 << (b % 16)), then the bytes.
// No text exceeds the caps; a compressed text comes back as it was put in, and an archive gives
// exactly its "*.smp" entries, in order.
#include <bzlib.h>
#include <zip.h>

#include <string>
#include <vector>

#include "firmware/patch_archive.h"
#include "fuzz_support.h"
#include "temp_folder.h"

using namespace korvan;
using namespace korvan::fuzz;
namespace fs = std::filesystem;

namespace {

void CheckCaps(const PackFileTexts& texts) {
  std::uint64_t total = 0;
  for (const std::string& t : texts.texts) {
    FUZZ_CHECK(t.size() <= kMaxPackTextBytes);
    total += t.size();
  }
  FUZZ_CHECK(total <= kMaxArchiveTextBytes);
}

std::string Bzip2(std::string_view bytes, int level) {
  unsigned n = static_cast<unsigned>(bytes.size() + bytes.size() / 100 + 600);
  std::string out(n, '\0');
  FUZZ_CHECK(BZ2_bzBuffToBuffCompress(out.data(), &n, const_cast<char*>(bytes.data()), static_cast<unsigned>(bytes.size()),
                                      level, 0, 0) == BZ_OK);
  out.resize(n);
  return out;
}

// An archive of up to five entries cut from the bytes; some named like packs, some not.
struct Entry {
  std::string name;
  std::string data;
  bool deflate;
};

bool WriteZip(const fs::path& path, const std::vector<Entry>& entries) {
  // The library writes no archive without entries: the end record alone is one.
  if (entries.empty()) {
    WriteBytes(path, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    return true;
  }
  int code = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (z == nullptr) return false;
  for (const Entry& e : entries) {
    zip_source_t* src = zip_source_buffer(z, e.data.data(), e.data.size(), 0);
    const zip_int64_t index = src ? zip_file_add(z, e.name.c_str(), src, ZIP_FL_ENC_GUESS) : -1;
    if (index < 0) {
      if (src) zip_source_free(src);
      zip_discard(z);
      return false;
    }
    zip_set_file_compression(z, static_cast<zip_uint64_t>(index), e.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
  }
  return zip_close(z) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  const std::uint8_t mode = in.U8() % 5;
  const std::uint64_t cap = std::uint64_t{16} << (in.U8() % 16);
  const std::vector<std::uint8_t> rest = Copy(in.Rest());
  const std::string bytes(AsText(rest));
  const fs::path folder = FuzzFolder();

  PackFileTexts texts;
  switch (mode) {
    case 0: {
      const fs::path file = folder / "packs.smpz";
      WriteBytes(file, bytes);
      if (ReadPackFile(file, texts).ok) CheckCaps(texts);
      break;
    }
    case 1: {
      const fs::path file = folder / "pack.SMPBZ";
      WriteBytes(file, bytes);
      std::string direct;
      const bool directOk = DecompressBzip2(bytes, cap, direct).ok;
      FUZZ_CHECK(direct.size() <= cap && (directOk || direct.empty()));
      if (ReadPackFile(file, texts).ok) {
        CheckCaps(texts);
        FUZZ_CHECK(texts.texts.size() == 1);
        if (texts.texts[0].size() <= cap) FUZZ_CHECK(directOk && direct == texts.texts[0]);
        else FUZZ_CHECK(!directOk);
      }
      break;
    }
    case 2: {
      static const char* const kNames[] = {"a.smp", "B.SMP", "notes.txt", "sub/c.smp", "d.smpz", "e.Smp"};
      std::vector<Entry> entries;
      std::vector<std::string> wanted;
      Bytes parts(rest.data(), rest.size());
      for (int i = 0; i < 5 && parts.left() > 0; ++i) {
        const std::uint8_t pick = parts.U8();
        Entry e{kNames[pick % std::size(kNames)], std::string(AsText(parts.Take(parts.U16() % 4096))),
                (pick & 0x80) != 0};
        e.name = std::to_string(i) + e.name;  // names stay unique
        if (e.name.size() >= 4 && (e.name.ends_with(".smp") || e.name.ends_with(".SMP") || e.name.ends_with(".Smp")))
          wanted.push_back(e.data);
        entries.push_back(std::move(e));
      }
      const fs::path file = folder / "made.smpz";
      FUZZ_CHECK(WriteZip(file, entries));
      FUZZ_CHECK(ReadPackFile(file, texts).ok);
      FUZZ_CHECK(texts.notes.empty() && texts.texts == wanted);
      break;
    }
    case 3: {
      const std::string packed = Bzip2(bytes, 1 + rest.size() % 9);
      std::string back;
      FUZZ_CHECK(DecompressBzip2(packed, bytes.size(), back).ok && back == bytes);
      if (!bytes.empty()) FUZZ_CHECK(!DecompressBzip2(packed, bytes.size() - 1, back).ok && back.empty());
      FUZZ_CHECK(!DecompressBzip2(packed.substr(0, packed.size() - 1), bytes.size(), back).ok);
      const fs::path file = folder / "made.smpbz";
      WriteBytes(file, packed);
      FUZZ_CHECK(ReadPackFile(file, texts).ok && texts.texts.size() == 1 && texts.texts[0] == bytes);
      break;
    }
    default: {
      const fs::path file = folder / "plain.smp";
      WriteBytes(file, bytes);
      FUZZ_CHECK(ReadPackFile(file, texts).ok && texts.texts.size() == 1 && texts.texts[0] == bytes);
      break;
    }
  }
  return 0;
}
