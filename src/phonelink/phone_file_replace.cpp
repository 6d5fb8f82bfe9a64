#include "phonelink/phone_file_replace.h"

#include <algorithm>
#include <system_error>

#include "phonelink/file_manager_conversions.h"
#include "platform/cp1251.h"

namespace korvan {
namespace {

bool LinkGone(const FileMan& fm) { return !fm.state().LinkOpen || fm.LinkLost(); }

// What a lost link made of a step: "TIMEOUT" while the port is still open, else "DISCONNECT".
PhoneResult Unanswered(const FileMan& fm) {
  return fm.state().LinkOpen ? PhoneResult::Timeout() : PhoneResult::Disconnect();
}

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
std::optional<std::int64_t> ListedAfterWrite(PhoneSteps& steps, const std::string& folder, const std::string& name) {
  const PhoneListing* listing = steps.ListPhoneDir(folder, true);
  if (!listing) return std::nullopt;
  const PhoneListingEntry* e = Find(*listing, name);
  return e ? e->size : -1;
}

}  // namespace

PhoneStep WritePhoneFileChecked(PhoneSteps& steps, const std::filesystem::path& file, const std::string& folder,
                                const std::string& name) {
  FileMan& fm = steps.fm();
  PhoneBusyScope busy(fm);
  PhoneStep result;
  bool readable = false;
  const std::uint64_t size = SizeOf(file, readable);
  if (!readable) {
    static_cast<PhoneResult&>(result) = PhoneResult::Failed(QuotedPath(file) + " cannot be read");
    return result;
  }
  result = steps.UploadPhoneFile(file, PhoneChildPath(folder, name), false);
  if (result.ok()) {
    const std::optional<std::int64_t> listed = ListedAfterWrite(steps, folder, name);
    // A listing the phone refuses now, or one that gives no size, cannot contradict the write it
    // confirmed byte for byte.
    if (LinkGone(fm)) static_cast<PhoneResult&>(result) = Unanswered(fm);
    else if (listed && *listed != kUnknownSize && *listed != static_cast<std::int64_t>(size))
      static_cast<PhoneResult&>(result) = PhoneResult::Failed(
          "the phone holds " + std::to_string(std::max<std::int64_t>(*listed, 0)) + " of " + std::to_string(size) +
          " bytes");
    result.linkLost = steps.IsPhoneLinkLost();
    if (result.ok()) return result;
  }
  // What the failed write left under the name is ours, and no file the user had.
  if (!LinkGone(fm))
    if (const std::optional<std::int64_t> left = ListedAfterWrite(steps, folder, name); left && *left != -1)
      (void)steps.ErasePhoneFile(PhoneChildPath(folder, name), false);
  result.linkLost = steps.IsPhoneLinkLost();
  return result;
}

std::filesystem::path UnusedPcPath(const std::filesystem::path& folder, const std::string& name) {
  std::filesystem::path p = folder / name;
  const auto [stem, ext] = SplitExtension(name);
  std::error_code ec;
  for (int n = 1; std::filesystem::exists(std::filesystem::symlink_status(p, ec)); ++n)
    p = folder / (stem + " (" + std::to_string(n) + ")" + (ext.empty() ? "" : "." + ext));
  return p;
}

PhoneFileReplaced ReplacePhoneFile(PhoneSteps& steps, const PhoneFileReplace& q) {
  FileMan& fm = steps.fm();
  PhoneBusyScope busy(fm);
  PhoneFileReplaced r;
  const std::string shown = Cp1251ToUtf8(q.name);
  bool readable = false;
  r.size = SizeOf(q.source, readable);
  if (!readable) {
    r.result = PhoneResult::Failed(QuotedPath(q.source) + " cannot be read");
    return r;
  }
  // Every command below names the file bare: the folder must be the phone's current one.
  const std::string dirLine = fm.state().CurrentDirLine;
  const PhoneResult cd = fm.FmChangeDirectory(q.folder);
  fm.SetCurrentDirLine(dirLine);  // the caller's view of its folder stays
  if (!cd.ok()) {
    r.result = LinkGone(fm) || cd.kind == PhoneOutcome::Disconnect
                   ? cd
                   : PhoneResult::Failed("the phone did not open the folder " + Cp1251ToUtf8(q.folder) + ": " +
                                         FmDescribeResult(cd));
    return r;
  }
  const PhoneListing* listing = steps.ListPhoneDir(q.folder, false);
  if (!listing) {
    r.result = LinkGone(fm) ? Unanswered(fm) : PhoneResult::Failed(fm.ListingError());
    return r;
  }
  if (const PhoneListingEntry* e = Find(*listing, q.name)) {
    if (e->size == -1) {
      r.result = PhoneResult::Failed("a folder on the phone is named " + shown);
      return r;
    }
    r.existed = true;
  }
  if (r.existed && !q.overwrite) {
    r.result = PhoneResult::Exists();
    return r;
  }
  const std::string path = PhoneChildPath(q.folder, q.name);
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
    const PhoneStep read = steps.DownloadPhoneFile(path, keep, false, true);
    if (!read.ok()) {
      std::filesystem::remove(keep, ec);
      r.result = LinkGone(fm) ? PhoneResult(read)
                              : PhoneResult::Failed("the old \"" + shown + "\" was not erased, since no checked " +
                                                    "copy of it could be kept on the PC (" + read.keepFailure() +
                                                    "); it was left as it was");
      return r;
    }
    const PhoneStep erased = steps.ErasePhoneFile(path, false);
    if (!erased.ok()) {
      // Without an answer the old file may be gone already: its copy stays.
      if (LinkGone(fm)) keepOnPc(false);
      else std::filesystem::remove(keep, ec);
      r.phoneChanged = LinkGone(fm);
      r.result = erased;
      return r;
    }
  }
  r.phoneChanged = true;
  r.result = WritePhoneFileChecked(steps, q.source, q.folder, q.name);
  if (r.ok()) {
    std::filesystem::remove(keep, ec);
    return r;
  }
  const bool restored = r.existed && !LinkGone(fm) && WritePhoneFileChecked(steps, keep, q.folder, q.name).ok();
  if (restored) {
    std::filesystem::remove(keep, ec);
    r.note = "The old \"" + shown + "\" was put back on the phone.";
  } else if (r.existed) {
    keepOnPc(true);
  }
  return r;
}

}  // namespace korvan
