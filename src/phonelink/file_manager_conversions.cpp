/*
 * Pure conversions the file manager applies to names, sizes and file contents on their way between
 * PC and phone, with no phone traffic of their own. Profile attributes come from a folder's `dir`
 * line through FmTagAttribute. Sizes are rounded and formatted through one round-half-even
 * divider. Manifests and pack listings are first split by a shared line splitter that drops the CR
 * before each LF. ReadJarManifest reads the manifest through the zip library's function table and
 * passes the bytes to ParseManifest, whose lines MakeJadText turns into a descriptor.
 */
#include "phonelink/file_manager_conversions.h"

#include <algorithm>
#include <memory>

#include "core/markup.h"
#include "firmware/zip_library.h"
#include "platform/cp1251.h"
#include "phonelink/file_man.h"
#include "platform/text.h"

namespace korvan {

namespace {

int Decimal(std::string_view line, std::string_view name) {
  return static_cast<int>(LeadingDecimal(FmTagAttribute(line, name), 0x7FFFFFFF));
}

// value / divisor rounded to the nearest whole number, halves to even.
std::uint64_t DivideRoundEven(std::uint64_t value, std::uint64_t divisor) {
  std::uint64_t q = value / divisor, r = value % divisor;
  // Rounds up when the remainder is over half, and at exactly half only when q is odd: 1536/1024
  // gives q 1, r 512, so 2; 2560/1024 gives q 2, r 512, and stays 2.
  if (r * 2 > divisor || (r * 2 == divisor && (q & 1) != 0)) ++q;
  return q;
}

std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // The loop runs while start ≤ size so text after the last newline is still read. A final empty
  // piece adds no line, while empty lines between newlines are kept: "a\r\n\nb\n" gives "a", ""
  // and "b".
  while (start <= text.size()) {
    std::size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (nl == std::string_view::npos) {
      if (!line.empty()) out.emplace_back(line);
      break;
    }
    out.emplace_back(line);
    start = nl + 1;
  }
  return out;
}

}  // namespace

PhoneDirProfile ReadDirProfile(std::string_view line) {
  PhoneDirProfile p;
  p.ext = FmTagAttribute(line, "ext");
  p.mask = FmTagAttribute(line, "mask");
  p.compile = FmTagAttribute(line, "compile");
  p.desc = FmTagAttribute(line, "desc");
  p.header = Decimal(line, "header");
  p.maxfiles = Decimal(line, "maxfiles");
  p.width = ParseNumber(FmTagAttribute(line, "width"));
  p.height = ParseNumber(FmTagAttribute(line, "height"));
  p.bpp = ParseNumber(FmTagAttribute(line, "bpp"));
  p.cluster = static_cast<std::uint32_t>(LeadingDecimal(FmTagAttribute(line, "cluster")));
  return p;
}

std::string PadNumber(long long value, int width) {
  std::string s = std::to_string(value);
  while (static_cast<int>(s.size()) < width) s.insert(s.begin(), '0');
  return s;
}

std::string FormatSize(std::uint64_t bytes, bool withUnit) {
  if (bytes < 1024) return std::to_string(bytes) + (withUnit ? " bytes" : "");
  // 104857600 bytes is 100 MiB and still shows in kilobytes (102400 KB); 1536 bytes show as 2 KB
  // after rounding.
  if (bytes <= 104857600ull) return std::to_string(DivideRoundEven(bytes, 1024)) + " KB";
  return std::to_string(DivideRoundEven(bytes, 1048576)) + " MB";
}

std::string FormatSizeKb(std::uint64_t bytes) { return std::to_string(DivideRoundEven(bytes, 1024)) + " KB"; }

std::uint64_t RoundUpToCluster(std::int64_t size, std::uint64_t cluster) {
  if (size <= 0) return 0;
  if (cluster == 0) cluster = 1;
  const std::uint64_t s = static_cast<std::uint64_t>(size);
  // 5000 bytes with 4096-byte clusters: (5000 + 4095) / 4096 = 2 clusters, so 8192.
  return (s + cluster - 1) / cluster * cluster;
}

std::string MelodyHeader(std::string_view name, std::size_t length) {
  // "abc" with length 5 gives "abc" and two zero bytes; "abcdef" with length 4 gives "abcd".
  std::string h(name.substr(0, std::min(name.size(), length)));
  h.resize(length, '\0');
  return h;
}

std::optional<std::string> FreeMelodySlot(std::string_view prefix, int maxfiles,
                                          const std::function<bool(const std::string&)>& exists) {
  // Slots start at 1: prefix "melody" and maxfiles 3 try melody01.mel to melody03.mel; a maxfiles
  // of 0 or below gives nullopt at once.
  for (int n = 1; n <= maxfiles; ++n) {
    std::string name = std::string(prefix) + PadNumber(n, 2) + ".mel";
    if (!exists(name)) return name;
  }
  return std::nullopt;
}

std::string FreeImageSlot(std::string_view prefix, const std::function<bool(const std::string&)>& exists) {
  // Image slots start at 0 and the loop has no upper bound; past 99, PadNumber gives three digits.
  for (int n = 0;; ++n) {
    std::string name = std::string(prefix) + PadNumber(n, 2) + ".ani";
    if (!exists(name)) return name;
  }
}

std::string JavaPhoneName(std::string_view base, std::string_view lowerExtension) {
  std::string b(base);
  // The length test keeps compare off short bases: "game" with "jar" gives "game_suite.jar", and
  // "game_suite" is kept as it is.
  if (b.size() < 6 || b.compare(b.size() - 6, 6, "_suite") != 0) b += "_suite";
  return b + "." + std::string(lowerExtension);
}

JarManifest ParseManifest(std::string_view text) {
  JarManifest m;
  for (std::string& line : Lines(text)) {
    // A line starting with a space continues the previous one and is joined without that space;
    // such a line with nothing before it stays a line of its own.
    if (!line.empty() && line[0] == ' ' && !m.lines.empty()) {
      m.lines.back() += line.substr(1);
      continue;
    }
    if (Trim(line, TrimSet::Whitespace).empty()) continue;
    m.lines.push_back(std::move(line));
  }
  return m;
}

JarManifest ReadJarManifest(const std::filesystem::path& jar) {
  JarManifest m;
  const ZipFunctions* zip = ZipLibrary().Get();
  if (zip == nullptr) {
    m.status = Status::Fail(QuotedPath(jar) + " cannot be read: " + ZipLibrary().Failure() + ".");
    return m;
  }
  int err = 0;
  // The archive closes through zip_close on every return below.
  std::unique_ptr<zip_t, int (*)(zip_t*)> z(zip->zip_open(jar.c_str(), ZIP_RDONLY, &err), zip->zip_close);
  if (!z) {
    m.status = Status::Fail(QuotedPath(jar) + " is not a readable jar file.");
    return m;
  }
  const zip_int64_t index = zip->zip_name_locate(z.get(), "META-INF/MANIFEST.MF", ZIP_FL_NOCASE);
  zip_stat_t st;
  if (index < 0 || zip->zip_stat_index(z.get(), static_cast<zip_uint64_t>(index), 0, &st) != 0) {
    m.status = Status::Fail(QuotedPath(jar) + " has no manifest.");
    return m;
  }
  // The size is checked before the buffer is made, so a missing size or one above kManifestLimit
  // allocates nothing.
  if ((st.valid & ZIP_STAT_SIZE) == 0 || st.size > kManifestLimit) {
    m.status = Status::Fail("The manifest of " + QuotedPath(jar) + " is too large.");
    return m;
  }
  std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> f(
      zip->zip_fopen_index(z.get(), static_cast<zip_uint64_t>(index), 0), zip->zip_fclose);
  std::string text(static_cast<std::size_t>(st.size), '\0');
  zip_int64_t got = f ? zip->zip_fread(f.get(), text.data(), text.size()) : -1;
  if (got < 0 || static_cast<zip_uint64_t>(got) != st.size) {
    m.status = Status::Fail("The manifest of " + QuotedPath(jar) + " could not be read.");
    return m;
  }
  return ParseManifest(text);
}

std::string MakeJadText(const std::vector<std::string>& manifest, std::string_view jarPhoneName,
                        std::uint64_t jarSize) {
  std::string url(jarPhoneName);
  // Only the first "_suite" is removed: "game_suite.jar" gives the URL "game.jar".
  if (std::size_t at = url.find("_suite"); at != std::string::npos) url.erase(at, 6);
  std::string out;
  for (std::size_t i = 0; i < manifest.size(); ++i)
    if (manifest[i].rfind("MIDlet-", 0) == 0 || i + 1 == manifest.size()) out += manifest[i] + "\r\n";
  out += "MIDlet-Jar-URL: " + url + "\r\n";
  out += "MIDlet-Jar-Size: " + std::to_string(jarSize) + "\r\n";
  return out;
}

TfsPackListing ParseTfsPackListing(std::string_view cfgText, std::uint64_t dataSize) {
  TfsPackListing r;
  const std::vector<std::string> lines = Lines(cfgText);
  std::uint64_t offset = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("FILE_NAME", 0) != 0) continue;
    // The first 11 characters are skipped and the rest trimmed to give the path; a line of 11
    // characters or fewer yields an empty path, which is refused below.
    const std::string path = lines[i].size() > 11 ? std::string(Trim(lines[i].substr(11), TrimSet::Whitespace)) : std::string();
    if (i + 1 >= lines.size() || lines[i + 1].rfind("FILE_SIZE", 0) != 0 || path.empty()) {
      r.status = Status::Fail("The pack listing names \"" + path + "\" without its size.");
      // Any error clears the entries, so a caller never gets part of a listing.
      r.files.clear();
      return r;
    }
    const std::string sizeText = lines[i + 1].size() > 11 ? std::string(Trim(lines[i + 1].substr(11), TrimSet::Whitespace)) : std::string();
    const std::uint64_t size = LeadingDecimal(sizeText, ~0ull);
    // offset > dataSize - size is the overflow-free form of offset + size > dataSize; it runs only
    // once size ≤ dataSize, so the subtraction cannot wrap.
    if (sizeText.empty() || size > dataSize || offset > dataSize - size) {
      r.status = Status::Fail("The pack's data file is shorter than its listing says (at \"" + path + "\").");
      r.files.clear();
      return r;
    }
    // Entries lie back to back in listing order: sizes 100 and 50 give offsets 0 and 100.
    r.files.push_back({path, offset, size});
    offset += size;
    ++i;
  }
  if (r.files.empty()) r.status = Status::Fail("The pack listing names no file.");
  return r;
}

std::optional<std::string> SafeLocalName(std::string_view name) {
  std::string s(name);
  for (char& c : s)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) c = '_';
  if (s.empty() || s == "." || s == "..") return std::nullopt;
  return s;
}

bool IsPlainLocalName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return std::none_of(name.begin(), name.end(), [](char c) { return c == '/' || c == '\\' || c == '\0'; });
}

std::pair<std::string, std::string> SplitExtension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // A dot at index 0 belongs to the name: ".bashrc" has no extension, and "a." gives "a" and an
  // empty extension.
  if (dot == std::string_view::npos || dot == 0) return {std::string(name), {}};
  return {std::string(name.substr(0, dot)), std::string(name.substr(dot + 1))};
}

bool ComparePhoneItems(const PhonePaneRow& a, const PhonePaneRow& b, int column) {
  if ((a.kind == kRowUp) != (b.kind == kRowUp)) return a.kind == kRowUp;
  const bool af = a.kind == kRowFolder, bf = b.kind == kRowFolder;
  if (af != bf) return af;
  // Names compare in Windows-1251 lower case, so case never decides the order; folders go by name
  // whatever the column.
  const std::string an = Cp1251Lower(a.name), bn = Cp1251Lower(b.name);
  if (af) return an < bn;
  switch (column) {
    case 0: return an < bn;
    case 1: return a.ext != b.ext ? a.ext < b.ext : an < bn;
    case 2: return a.size != b.size ? a.size < b.size : an < bn;
    // Other columns compare equal, so a stable sort keeps the incoming order.
    default: return false;
  }
}

}  // namespace korvan

namespace korvan {

std::optional<IdleLayoutPlace> FindIdleLayoutPlace(const std::vector<const std::vector<std::string>*>& descriptions) {
  for (const std::vector<std::string>* lines : descriptions) {
    if (!lines) continue;
    std::optional<IdleLayoutPlace> open;
    for (const std::string& line : *lines) {
      // The first opening tag of a list is taken; another opening tag before the close is ignored.
      if (!open && line.find("<extradesktop") != std::string::npos) {
        const std::string name = FmTagAttribute(line, "filename");
        const std::size_t slash = name.rfind('/');
        IdleLayoutPlace p;
        // "/phone/x.xml" gives folder "/phone" and "x.xml"; "/x.xml" and "x.xml" both give folder
        // "/".
        p.folder = slash == std::string::npos || slash == 0 ? "/" : name.substr(0, slash);
        p.fileName = slash == std::string::npos ? name : name.substr(slash + 1);
        p.size = LeadingDecimal(FmTagAttribute(line, "size"));
        open = p;
      } else if (open && line.find("</extradesktop") != std::string::npos) {
        // Only a section closed in the same list is returned; an unclosed one is dropped when the
        // next list starts afresh.
        return open;
      }
    }
  }
  return std::nullopt;
}

}  // namespace korvan
