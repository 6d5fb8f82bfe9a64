#include "phonelink/phone_file_replace.h"

#include <algorithm>
#include <system_error>

#include "phonelink/file_manager_conversions.h"
#include "platform/cp1251.h"

namespace korvan {
namespace {

bool LinkGone(const FileMan& fm) { return !fm.state.LinkOpen || fm.state.LinkError == kLinkLost; }

const PhoneListingEntry* Find(const PhoneListing& listing, const std::string& name) {
  for (const PhoneListingEntry& e : listing)
    if (e.name.substr(0, e.name.find('|')) == name) return &e;
  return nullptr;
}

std::uint64_t SizeOf(const std::filesystem::path& p, bool& ok) {
  std::error_code ec;
  const std::uintmax_t n = std::filesystem::file_size(p, ec);
  ok = !ec;
  return ec ? 0 : static_cast<std::uint64_t>(n);
}

// The size the phone lists for `name` after a write: a fresh listing, not what we recorded; -1
// when it is not listed (or is a folder). Empty when the listing cannot be had.
std::optional<std::int64_t> ListedAfterWrite(FileMan& fm, const std::string& folder, const std::string& name) {
  const PhoneListing* listing = fm.FmListFolder(folder, true);
  if (!listing) return std::nullopt;
  const PhoneListingEntry* e = Find(*listing, name);
  return e ? e->size : -1;
}

}  // namespace

std::string ResultText(const std::string& result) {
  return result.starts_with("ERROR: ") ? result : Cp1251ToUtf8(result);
}

std::string KeepFailure(const std::string& read) {
  if (read.starts_with("ERROR: ")) return read.substr(7);
  return "the phone answered " + Cp1251ToUtf8(read);
}

std::string WritePhoneFileChecked(FileMan& fm, const std::filesystem::path& file, const std::string& folder,
                                  const std::string& name) {
  PhoneBusyScope busy(fm);
  bool readable = false;
  const std::uint64_t size = SizeOf(file, readable);
  if (!readable) return "ERROR: " + QuotedPath(file) + " cannot be read";
  std::string result = fm.FmWriteFile(file, PhonePathIn(folder, name), false);
  if (result == "OK") {
    const std::optional<std::int64_t> listed = ListedAfterWrite(fm, folder, name);
    // A listing the phone refuses now, or one that gives no size, cannot contradict the write it
    // confirmed byte for byte.
    if (LinkGone(fm)) result = fm.state.LinkOpen ? "TIMEOUT" : "DISCONNECT";
    else if (listed && *listed != kUnknownSize && *listed != static_cast<std::int64_t>(size))
      result = "ERROR: the phone holds " + std::to_string(std::max<std::int64_t>(*listed, 0)) + " of " +
               std::to_string(size) + " bytes";
    if (result == "OK") return result;
  }
  // What the failed write left under the name is ours, and no file the user had.
  if (!LinkGone(fm))
    if (const std::optional<std::int64_t> left = ListedAfterWrite(fm, folder, name); left && *left != -1)
      (void)fm.FmDeleteFile(PhonePathIn(folder, name), false);
  return result;
}

std::string PhonePathIn(const std::string& folder, const std::string& name) {
  return folder.empty() || folder == "/" ? "/" + name : folder + "/" + name;
}

std::filesystem::path UnusedPcPath(const std::filesystem::path& folder, const std::string& name) {
  std::filesystem::path p = folder / name;
  const auto [stem, ext] = SplitExtension(name);
  std::error_code ec;
  for (int n = 1; std::filesystem::exists(std::filesystem::symlink_status(p, ec)); ++n)
    p = folder / (stem + " (" + std::to_string(n) + ")" + (ext.empty() ? "" : "." + ext));
  return p;
}

PhoneFileReplaced ReplacePhoneFile(FileMan& fm, const PhoneFileReplace& q) {
  PhoneBusyScope busy(fm);
  PhoneFileReplaced r;
  const std::string shown = Cp1251ToUtf8(q.name);
  bool readable = false;
  r.size = SizeOf(q.source, readable);
  if (!readable) {
    r.result = "ERROR: " + QuotedPath(q.source) + " cannot be read";
    return r;
  }
  // Every command below names the file bare: the folder must be the phone's current one.
  const std::string dirLine = fm.state.CurrentDirLine;
  const std::string cd = fm.FmChangeDirectory(q.folder);
  fm.state.CurrentDirLine = dirLine;  // the caller's view of its folder stays
  if (cd != "OK") {
    r.result = LinkGone(fm) || cd == "DISCONNECT" ? cd
                                                  : "ERROR: the phone did not open the folder " + Cp1251ToUtf8(q.folder) +
                                                        ": " + Cp1251ToUtf8(FmDescribeCmeError(cd));
    return r;
  }
  const PhoneListing* listing = fm.FmListFolder(q.folder, false);
  if (!listing) {
    r.result = LinkGone(fm) ? (fm.state.LinkOpen ? "TIMEOUT" : "DISCONNECT") : "ERROR: " + fm.ListingError();
    return r;
  }
  if (const PhoneListingEntry* e = Find(*listing, q.name)) {
    if (e->size == -1) {
      r.result = "ERROR: a folder on the phone is named " + shown;
      return r;
    }
    r.existed = true;
    r.oldSize = e->size;
  }
  if (r.existed && !q.overwrite) {
    r.result = "EXISTS";
    return r;
  }
  const std::string path = PhonePathIn(q.folder, q.name);
  const std::filesystem::path keep = q.workFolder / "replaced.old";
  std::error_code ec;
  std::filesystem::remove(keep, ec);
  // The old copy stays on the PC: in the keep folder, under a name no file there has.
  auto keepOnPc = [&](bool erased) {
    std::filesystem::path target = keep;
    if (!q.keepFolder.empty() && std::filesystem::is_directory(q.keepFolder, ec)) {
      target = UnusedPcPath(q.keepFolder, SafeLocalName(shown).value_or("phone file"));
      std::filesystem::rename(keep, target, ec);
      if (ec) {
        std::filesystem::copy_file(keep, target, ec);
        if (ec) target = keep;
        else std::filesystem::remove(keep, ec);
      }
    }
    r.keptCopy = target;
    r.note = "The old \"" + shown + (erased ? "\" is no longer on the phone" : "\" may no longer be on the phone") +
             "; it is kept on the PC as " + QuotedPath(target) + ".";
  };
  if (r.existed) {
    const std::string read = fm.FmReadFileToKeep(path, keep, false);
    if (read != "OK") {
      std::filesystem::remove(keep, ec);
      r.result = LinkGone(fm) ? read : "ERROR: the old \"" + shown + "\" was not erased, since no checked copy of it " +
                                          "could be kept on the PC (" + KeepFailure(read) + "); it was left as it was";
      return r;
    }
    const std::string erased = fm.FmDeleteFile(path, false);
    if (erased != "OK") {
      // Without an answer the old file may be gone already: its copy stays.
      if (LinkGone(fm)) keepOnPc(false);
      else std::filesystem::remove(keep, ec);
      r.phoneChanged = LinkGone(fm);
      r.result = erased;
      return r;
    }
  }
  r.phoneChanged = true;
  r.result = WritePhoneFileChecked(fm, q.source, q.folder, q.name);
  if (r.ok()) {
    std::filesystem::remove(keep, ec);
    return r;
  }
  const bool restored = r.existed && !LinkGone(fm) && WritePhoneFileChecked(fm, keep, q.folder, q.name) == "OK";
  if (restored) {
    std::filesystem::remove(keep, ec);
    r.note = "The old \"" + shown + "\" was put back on the phone.";
  } else if (r.existed) {
    keepOnPc(true);
  }
  return r;
}

}  // namespace korvan
