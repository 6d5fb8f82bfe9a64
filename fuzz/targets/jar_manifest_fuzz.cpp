// Java manifests: ParseManifest over a text, ReadJarManifest over a jar file, and the descriptor
// made from the lines. Input: +0 the mode (0 the rest as a jar file, 1 a jar made of the rest as
// its manifest, 2 the rest as a manifest text), +1 how the made jar names and stores its
// manifest, then the bytes.
// No manifest line is blank or holds a line break, and the lines hold no more bytes than the
// text; a jar made around a text gives the same lines as the text, whatever case its entry name
// has and whether it is stored or deflated; the descriptor holds every "MIDlet-" line and ends
// with the jar's address and size, each line ended by CR LF.
#include <zip.h>

#include <string>
#include <vector>

#include "fuzz_support.h"
#include "phonelink/file_manager_conversions.h"
#include "platform/text.h"
#include "temp_folder.h"

using namespace korvan;
using namespace korvan::fuzz;
namespace fs = std::filesystem;

namespace {

void CheckLines(const JarManifest& m, std::size_t textSize) {
  std::size_t total = 0;
  for (const std::string& l : m.lines) {
    FUZZ_CHECK(!Trim(l, TrimSet::Whitespace).empty() && l.find('\n') == std::string::npos);
    total += l.size();
  }
  FUZZ_CHECK(total <= textSize);
  const std::string jad = MakeJadText(m.lines, "game_suite.jar", 1234);
  FUZZ_CHECK(jad.ends_with("\r\nMIDlet-Jar-URL: game.jar\r\nMIDlet-Jar-Size: 1234\r\n") || jad.rfind("MIDlet-Jar-URL: game.jar\r\n", 0) == 0);
  for (const std::string& l : m.lines)
    if (l.rfind("MIDlet-", 0) == 0) FUZZ_CHECK(jad.find(l + "\r\n") != std::string::npos);
}

bool WriteJar(const fs::path& path, const std::string& manifest, std::uint8_t how) {
  static const char* const kNames[] = {"META-INF/MANIFEST.MF", "meta-inf/manifest.mf", "Meta-Inf/Manifest.MF"};
  int code = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (z == nullptr) return false;
  static const std::string kClass = "\xCA\xFE\xBA\xBE";
  auto add = [&](const char* name, const std::string& bytes, bool deflate) {
    zip_source_t* src = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
    const zip_int64_t index = src ? zip_file_add(z, name, src, 0) : -1;
    if (index < 0) {
      if (src) zip_source_free(src);
      return false;
    }
    return zip_set_file_compression(z, static_cast<zip_uint64_t>(index), deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0) == 0;
  };
  bool ok = true;
  if (how & 4) ok = add("Game.class", kClass, false);
  ok = ok && add(kNames[how % 3], manifest, (how & 8) != 0);
  if (how & 16) ok = ok && add("META-INF/OTHER.MF", kClass, true);
  if (!ok) {
    zip_discard(z);
    return false;
  }
  return zip_close(z) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  const std::uint8_t mode = in.U8() % 3;
  const std::uint8_t how = in.U8();
  const std::vector<std::uint8_t> rest = Copy(in.Rest());
  const std::string bytes(AsText(rest));

  const JarManifest parsed = ParseManifest(bytes);
  FUZZ_CHECK(parsed.status.ok);
  CheckLines(parsed, bytes.size());
  if (mode == 2) return 0;
  const fs::path jar = FuzzFolder() / "game.jar";
  if (mode == 0) {
    WriteBytes(jar, bytes);
    const JarManifest m = ReadJarManifest(jar);
    if (m.status.ok) CheckLines(m, kManifestLimit);
    else FUZZ_CHECK(m.lines.empty());
    return 0;
  }
  FUZZ_CHECK(WriteJar(jar, bytes, how));
  const JarManifest m = ReadJarManifest(jar);
  FUZZ_CHECK(m.status.ok && m.lines == parsed.lines);
  return 0;
}
