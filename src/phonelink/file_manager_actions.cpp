/*
 * Carries out the file manager's commands between a PC folder and the current phone folder:
 * copying to the PC with optional melody and picture conversion, copying to the phone with
 * preparation, uploading a file pack, deleting and renaming on either side, and rebuilding the
 * Java suite index. Each phone command holds a PhoneBusyScope and enters the current folder
 * through EnterCurrentFolder before touching files. It then loops over the items, stopping on
 * StopRequested or a closed link, reporting problems through Error and recording finished item
 * indexes in an ActionResult. Free space is read once by ReadProfileSpace and ComputeFreeSpace,
 * then adjusted per file by FreeSpaceChanged. Work files in workFolder_ are shared between steps,
 * and collected .jad names go to UpdateSuites once at the end of a command.
 */
#include "phonelink/file_manager_actions.h"

#include <algorithm>
#include <system_error>

#include "core/markup.h"
#include "phonelink/ems_picture.h"
#include "phonelink/file_manager_panes.h"
#include "phonelink/phone_file_replace.h"
#include "pictures/bmp_file.h"
#include "pictures/picture_files.h"
#include "platform/atomic_file.h"
#include "platform/cp1251.h"

namespace korvan {

namespace {

// Extensions are held lower-case and without a dot, the form PrepareUpload gives out.ext.
const char* const kPictureExtensions[] = {"bmp", "jpg", "jpeg", "gif", "png"};

// Exact, case-sensitive match, so callers lower-case the extension first.
bool IsPictureExtension(const std::string& ext) {
  return std::find(std::begin(kPictureExtensions), std::end(kPictureExtensions), ext) != std::end(kPictureExtensions);
}

// Errors are discarded, because the work files it removes may well not exist.
void RemoveQuietly(const std::filesystem::path& p) {
  std::error_code ec;
  std::filesystem::remove(p, ec);
}

// Phone names are CP1251; every message shown to the user goes through this conversion to UTF-8.
std::string U(const std::string& cp1251) { return Cp1251ToUtf8(cp1251); }

// Bytes of the file from `offset` to its end, written atomically to `target`.
Status CopyTail(const std::filesystem::path& from, std::uint64_t offset, const std::filesystem::path& target) {
  std::string data;
  if (Status s = ReadWholeFile(from, data); !s) return s;
  return WriteFileAtomic(target, std::string_view(data).substr(std::min<std::uint64_t>(offset, data.size())));
}

}  // namespace

// steps is built on the same FileMan as fm_, so listings and transfers see the state this class
// reads.
FileManagerActions::FileManagerActions(FileMan& fm, Prompter& prompter, std::filesystem::path workFolder)
    : steps(fm), fm_(fm), prompter_(prompter), workFolder_(std::move(workFolder)) {}

// Returns the prompter's button id, with an empty caption.
int FileManagerActions::Ask(const std::string& text, unsigned flags) { return prompter_.MessageBox(text, "", flags); }
void FileManagerActions::Error(const std::string& text) { (void)Ask(text, mb::Ok | mb::IconError); }

// Resets space first, so a missing or out-of-range profile line leaves all sizes at zero. The
// size, fullsize and cluster attributes come from the profile's first description line. With
// integralSpace, a positive fullsize replaces size: size 900000 and fullsize 1000000 give fsSize
// 1000000.
void FileManagerActions::ReadProfileSpace() {
  const DescriptionLines* lines = fm_.descriptionLines();
  const int first = fm_.state().ProfileFirstLine;
  space = {};
  // Guards against a null line list and a negative or too-large ProfileFirstLine index.
  if (!lines || first < 0 || static_cast<std::size_t>(first) >= lines->size()) return;
  const std::string& line = (*lines)[static_cast<std::size_t>(first)];
  space.fsSize = LeadingDecimal(FmTagAttribute(line, "size"));
  const std::uint64_t full = LeadingDecimal(FmTagAttribute(line, "fullsize"));
  if (settings.integralSpace && full > 0) space.fsSize = full;
  space.clusterSize = LeadingDecimal(FmTagAttribute(line, "cluster"));
}

// Starts from the file-system size and subtracts what the listings show; without readFS the
// previous freeBytes stays.
void FileManagerActions::ComputeFreeSpace() {
  if (!settings.readFS) return;
  space.freeBytes = static_cast<std::int64_t>(space.fsSize);
  // The folder list by value: a listing may change the state it came from.
  const auto dirs = fm_.state().ProfileDirs;
  for (const auto& [name, line] : dirs) {
    // Each folder is listed as the user would find it; the shown folder stays.
    const PhoneListing* l = steps.ListPhoneDir(name, false);
    // A link dropped during a listing ends the count, leaving freeBytes only partly reduced.
    if (!fm_.state().LinkOpen) return;
    // The entries are copied because the returned pointer refers to listing storage that later
    // listings replace; a null listing counts as empty.
    const PhoneListing listing = l ? *l : PhoneListing{};
    // Files in a folder whose listing line has a flash attribute are not subtracted.
    if (FmTagAttribute(fm_.ListingDirLine(name), "flash").empty())
      for (const PhoneListingEntry& e : listing)
        space.freeBytes -= static_cast<std::int64_t>(RoundUpToCluster(e.size, space.clusterSize));
    // With integralSpace, each folder but the root also costs 128 bytes per entry, with at least
    // one entry, rounded up to the cluster. Three files and 512-byte clusters give 384, so 512.
    if (settings.integralSpace && name != "/")
      space.freeBytes -= static_cast<std::int64_t>(RoundUpToCluster(
          static_cast<std::int64_t>(std::max<std::size_t>(listing.size(), 1)) * 128, space.clusterSize));
  }
}

// Both sizes are rounded to clusters before the difference is taken. Old 700 and new 1300 with
// 512-byte clusters change freeBytes by 1024 − 1536 = −512.
void FileManagerActions::FreeSpaceChanged(std::int64_t oldSize, std::int64_t newSize) {
  if (!SpaceCounts()) return;
  space.freeBytes += static_cast<std::int64_t>(RoundUpToCluster(oldSize, space.clusterSize)) -
                     static_cast<std::int64_t>(RoundUpToCluster(newSize, space.clusterSize));
}

// Prefers the line the profile gives for the current folder and falls back to the line stored in
// the state when the profile has none.
std::string FileManagerActions::CurrentDirLineOf() const {
  std::string line = ProfileDirLine(fm_.state().ProfileDirs, fm_.descriptionLines(), fm_.state().CurrentDir);
  return line.empty() ? fm_.state().CurrentDirLine : line;
}

// Checked before each item, so a stop takes effect between files, not in the middle of a transfer.
bool FileManagerActions::StopRequested() const { return abortRequested || fm_.CloseRequested(); }

// Clears abortRequested so a stop from an earlier command does not cancel this one. Returns false
// after reporting, and the caller then returns r unchanged.
bool FileManagerActions::EnterCurrentFolder(ActionResult& r) {
  abortRequested = false;
  const PhoneStep cd = steps.EnterPhoneDir();
  // The suite index rewrite reads the folder's line from here.
  fm_.SetCurrentDirLine(CurrentDirLineOf());
  // A lost link is only marked on r, not shown as a message.
  if (cd.linkLost) {
    r.Lost();
    return false;
  }
  if (!fm_.state().LinkOpen) {
    Error("The phone is not connected.");
    return false;
  }
  // Every file command names its file bare: in any folder but this one it would meet another
  // file of that name.
  if (!cd.ok()) {
    Error("The phone did not open the folder \"" + U(fm_.state().CurrentDir) + "\" (" +
          FmDescribeResult(cd) + "); nothing was done.");
    return false;
  }
  return true;
}

// An empty name lists the current folder. A lost link is only marked, while any other failure is
// shown with the listing's own error text.
bool FileManagerActions::ListCurrentFolder(ActionResult& r) {
  if (steps.ListPhoneDir("")) return true;
  if (IsPhoneLinkLost()) r.Lost();
  else Error(fm_.ListingError() + "; nothing was done.");
  return false;
}

// Returns whether this file may be overwritten. Answering No skips only this file. After a first
// Yes in a command with several items, the "all" question is asked once per command; a Yes there
// makes every later call return true without asking.
bool FileManagerActions::ConfirmOverwrite(Overwrite& o, const std::string& what, bool several) {
  if (o.yesToAll) return true;
  if (Ask("\"" + what + "\" already exists. Overwrite it?", mb::YesNo | mb::IconWarning) != id::Yes) return false;
  if (several && !o.askedForAll) {
    o.yesToAll = Ask("Overwrite all existing files of this copy?", mb::YesNo | mb::IconQuestion) == id::Yes;
    o.askedForAll = true;
  }
  return true;
}

// Downloads each named phone file into localFolder, converting melodies and pictures when the
// folder profile and settings call for it. r.done holds indexes into phoneNames.
ActionResult FileManagerActions::CopyToPc(const std::vector<std::string>& phoneNames,
                                          const std::filesystem::path& localFolder) {
  ActionResult r;
  const FileManState& s = fm_.state();
  PhoneBusyScope busy(fm_);
  if (!EnterCurrentFolder(r)) return r;
  const PhoneDirProfile dir = CurrentDirProfile();
  Overwrite overwrite;
  const std::filesystem::path temp = Work("temp.dat");
  // s is a reference to the live state, so the loop ends as soon as the link closes.
  for (std::size_t i = 0; i < phoneNames.size() && s.LinkOpen; ++i) {
    if (StopRequested()) {
      r.aborted = true;
      break;
    }
    const std::string& phoneName = phoneNames[i];
    const std::string ext = AsciiLowerCopy(SplitExtension(phoneName).second);
    // Items without a usable PC name are reported and skipped, and the rest still run.
    const std::optional<std::string> safe = SafeLocalName(U(FmMakePhoneName(phoneName)));
    if (!safe) {
      Error("The phone file \"" + U(phoneName) + "\" has no name that can be used on the PC.");
      continue;
    }
    std::filesystem::path local = localFolder / *safe;
    // The kind is chosen by the folder profile's ext together with the file's own extension, and
    // each condition needs a different dir.ext.
    enum { None, Melody, Raw, Ems } kind = None;
    if (settings.autoMel && dir.ext == "mel" && ext == "mel") kind = Melody;
    if (settings.autoAni && dir.ext == "ani" && ext == "ani") kind = Raw;
    if (settings.autoAni && dir.ext == "emsani" && ext == "ani") kind = Ems;
    // Geometry the raw picture cannot be decoded with: the file comes over as it is.
    if (kind == Raw && (dir.width <= 0 || dir.bpp <= 0)) kind = None;
    // The extension is changed before the exists check, so the overwrite question concerns the
    // converted file's name.
    if (kind == Melody) local.replace_extension(".mmf");
    if (kind == Raw || kind == Ems) local.replace_extension(".bmp");
    if (std::filesystem::exists(local) && !ConfirmOverwrite(overwrite, local.string(), phoneNames.size() > 1))
      continue;
    // Converted kinds download into temp and are written to local only after conversion; plain
    // files go straight to local.
    PhoneStep result = steps.DownloadPhoneFile(phoneName, kind == None ? local : temp, false);
    if (result.ok() && kind != None) {
      Status converted;
      if (kind == Melody) {
        // Strips dir.header bytes from the front, with a negative header treated as 0. Header 64
        // on a 2000-byte file gives a 1936-byte .mmf.
        converted = CopyTail(temp, static_cast<std::uint64_t>(std::max(dir.header, 0)), local);
      } else if (kind == Raw) {
        std::error_code ec;
        const std::uint64_t size = std::filesystem::file_size(temp, ec);
        int height = dir.height;
        // Without a profile height, rows come from the size: 32768 bytes at width 128 and 16 bpp
        // give 262144 / 2048 = 128 rows, capped at the int maximum.
        if (height <= 0) height = static_cast<int>(std::min<std::uint64_t>(
                              size * 8 / (static_cast<std::uint64_t>(dir.width) * dir.bpp), 0x7FFFFFFF));
        Bitmap bmp;
        converted = LoadRawPicture(temp, bmp, dir.width, height, dir.bpp, false);
        if (converted) converted = WriteBmp24(local, bmp);
      } else {
        converted = EmsToBitmapFiles(temp, local);
      }
      // temp is removed whatever the outcome. A conversion failure is turned into a failed result
      // so the checks below report it like a transfer failure.
      RemoveQuietly(temp);
      if (!converted) static_cast<PhoneResult&>(result) = PhoneResult::Failed(converted.message);
    }
    // A refusal, a lost link and any other failure are checked in that order; only the lost link
    // ends the whole command.
    if (result.cmeError()) {
      Error("The phone refused \"" + U(phoneName) + "\": " + FmDescribeCmeError(result.text));
      continue;
    }
    if (result.linkLost) return r.Lost();
    if (!result.ok()) {
      Error("\"" + U(phoneName) + "\" was not copied: " + result.shown());
      continue;
    }
    // Only a successful item is recorded, and its name becomes the last local name.
    r.done.push_back(i);
    r.lastLocalName = local.filename().string();
  }
  return r;
}

// True for a .tfs file itself, or for a .cfg file with a .tfs file of the same base name beside
// it; the extension is compared without regard to case.
bool FileManagerActions::IsTfsPack(const std::filesystem::path& file) {
  const std::string ext = AsciiLowerCopy(file.extension().string());
  if (ext == ".tfs") return true;
  std::filesystem::path tfs = file;
  return ext == ".cfg" && std::filesystem::exists(tfs.replace_extension(".tfs"));
}

// Fills out with the file to send, its phone name and its lower-case extension. Returns false to
// skip this file, or sets stop to end the whole copy. The melody slot, picture conversion, Java
// naming and header prefix are applied in that order.
bool FileManagerActions::PrepareUpload(const LocalFileItem& file, const std::filesystem::path& localFolder,
                                       const PhoneDirProfile& dir, Outgoing& out, bool& stop) {
  auto [base, extension] = SplitExtension(file.name);
  out.ext = AsciiLowerCopy(extension);
  // The extension is lower-cased in the name that goes to the phone.
  const std::string fileName = extension.empty() ? base : base + "." + out.ext;
  out.source = localFolder / file.name;
  const std::string cpName = Utf8ToCp1251(fileName).text;
  out.phoneName = FmMakePhoneName(cpName);
  // The melody header keeps the name made from the PC file, taken before any slot replaces
  // out.phoneName.
  const std::string headerText = out.phoneName;
  auto exists = [&](const std::string& n) { return fm_.FmFileExists(n); };
  if (settings.autoMel && dir.ext == "mel") {
    // The slot prefix is "melody" only for the melody$$ mask. With no free slot the user is warned
    // and the whole copy stops, not just this file.
    const std::optional<std::string> slot = FreeMelodySlot(dir.mask == "melody$$" ? "melody" : "", dir.maxfiles, exists);
    if (!slot) {
      (void)Ask("There is no free melody slot in this phone folder.", mb::Ok | mb::IconWarning);
      stop = true;
      return false;
    }
    out.phoneName = *slot;
  }
  if (settings.autoAni && dir.ext == "ani" && IsPictureExtension(out.ext)) {
    // The picture is loaded into a 128×128 bitmap and saved as raw 16-bit. A load that reports
    // success but does not give a picture is turned into "not a picture"; otherwise the loader's
    // message is kept.
    Bitmap bmp(128, 128);
    const PictureLoadResult l = LoadPictureFile(bmp, out.source);
    Status saved = l.outcome == PictureLoad::Loaded ? SaveRaw16(bmp, Work("temp.ani"))
                                                    : Status::Fail(l.status ? "not a picture" : l.status.message);
    if (!saved) {
      Error("\"" + fileName + "\" could not be converted: " + saved.message);
      return false;
    }
    out.source = Work("temp.ani");
    // The base name is kept, and the extension becomes .ani.
    out.phoneName = SplitExtension(out.phoneName).first + ".ani";
  } else if (settings.autoAni && dir.ext == "emsani" && IsPictureExtension(out.ext)) {
    // The EMS form depends on the phone model, and the phone name comes from a free image slot,
    // with the prefix "image" only for the image$$ mask.
    if (Status s = WriteEmsPicture(out.source, Work("temp.ani"), 0, 0, fm_.state().PhoneModel); !s) {
      (void)Ask("\"" + fileName + "\" could not be converted: " + s.message, mb::Ok | mb::IconWarning);
      return false;
    }
    out.source = Work("temp.ani");
    out.phoneName = FreeImageSlot(dir.mask == "image$$" ? "image" : "", exists);
  } else if (out.ext == "jad" || out.ext == "jar") {
    out.phoneName = FmMakePhoneNameAlt(JavaPhoneName(Utf8ToCp1251(base).text, out.ext));
  }
  // This applies whenever the profile has a positive header and autoMel is set, whatever the
  // folder's ext, and it may wrap an already converted temp.ani.
  if (dir.header > 0 && settings.autoMel) {
    std::string data;
    Status s = ReadWholeFile(out.source, data);
    if (s) s = WriteFileAtomic(Work("temp.dat"), MelodyHeader(headerText, static_cast<std::size_t>(dir.header)) + data);
    if (!s) {
      Error("\"" + fileName + "\" could not be prepared: " + s.message);
      return false;
    }
    out.source = Work("temp.dat");
  }
  return true;
}

// Uploads each PC file into the current phone folder after PrepareUpload, checking space and
// overwrites. It may make a .jad for a jar, then updates the suite index once with the collected
// .jad names. r.done holds indexes into files.
ActionResult FileManagerActions::CopyToPhone(const std::vector<LocalFileItem>& files,
                                             const std::filesystem::path& localFolder) {
  ActionResult r;
  const FileManState& s = fm_.state();
  PhoneBusyScope busy(fm_);
  if (!EnterCurrentFolder(r)) return r;
  // Which names the phone holds decides every overwrite question: without a listing, none.
  if (!ListCurrentFolder(r)) return r;
  const PhoneDirProfile dir = CurrentDirProfile();
  Overwrite overwrite;
  std::string suites;
  // Every send keeps localFolder as the folder where Send's replace step may keep copies.
  auto send = [&](const std::filesystem::path& source, const std::string& phoneName, bool replace) {
    return Send(source, phoneName, replace, localFolder);
  };
  for (std::size_t i = 0; i < files.size() && s.LinkOpen; ++i) {
    if (StopRequested()) {
      r.aborted = true;
      break;
    }
    Outgoing out;
    bool stop = false;
    const bool prepared = PrepareUpload(files[i], localFolder, dir, out, stop);
    if (stop) break;
    if (!prepared) continue;
    std::error_code ec;
    // The size is that of the prepared file, so it includes conversions and any header.
    const std::uint64_t sendSize = std::filesystem::file_size(out.source, ec);
    const bool existed = fm_.FmFileExists(out.phoneName);
    // A size the listing did not give frees nothing that can be counted on.
    const std::int64_t oldSize = existed ? std::max<std::int64_t>(fm_.FmFileSize(out.phoneName), 0) : 0;
    // Replacing a file frees its old size. With 10000 free, an old size of 3000 and 12000 to send,
    // 12000 > 13000 is false, so the file is sent.
    if (SpaceCounts() && static_cast<std::int64_t>(sendSize) > space.freeBytes + oldSize) {
      (void)Ask("There is not enough space on the phone for\r\n\"" + U(out.phoneName) + "\"\r\nFree: " +
                    FormatSizeKb(static_cast<std::uint64_t>(std::max<std::int64_t>(space.freeBytes, 0))) +
                    "\r\nNeeded: " + FormatSizeKb(sendSize),
                mb::Ok | mb::IconWarning);
      continue;
    }
    if (existed && !ConfirmOverwrite(overwrite, U(out.phoneName), files.size() > 1)) continue;
    const PhoneFileReplaced sent = send(out.source, out.phoneName, existed);
    const PhoneResult& result = sent.result;
    // temp.dat is per file and removed after each send; temp.ani is removed once after the loop.
    RemoveQuietly(Work("temp.dat"));
    // A phone that was changed by a failed replace needs its listing refreshed.
    if (sent.phoneChanged && !sent.ok()) r.refreshNeeded = true;
    // A refusal ends the whole copy and asks for a refresh.
    if (result.cmeError()) {
      Error("The phone refused \"" + U(out.phoneName) + "\": " + FmDescribeCmeError(result.text));
      r.refreshNeeded = true;
      break;
    }
    if (IsPhoneLinkLost()) return r.Lost();
    if (result.kind == PhoneOutcome::Exists) {
      // Another file of that name came since the folder was listed: it is not written over unasked.
      Error("\"" + U(out.phoneName) + "\" is already on the phone; it was left as it is.");
      r.refreshNeeded = true;
      continue;
    }
    if (!sent.ok()) {
      Error("\"" + files[i].name + "\" was not copied: " + result.shown());
      continue;
    }
    // The counted free space follows only successful sends.
    FreeSpaceChanged(oldSize, static_cast<std::int64_t>(sendSize));
    // A jar with no .jad on the phone and none beside it on the PC gets one made from its manifest
    // and sent without overwrite. The .jad joins the suite list only if it was written and sent.
    std::filesystem::path jadBeside = localFolder / files[i].name;
    jadBeside.replace_extension(".jad");
    if (out.ext == "jar" && !fm_.FmFileExists(SplitExtension(out.phoneName).first + ".jad") &&
        !std::filesystem::exists(jadBeside)) {
      const JarManifest manifest = ReadJarManifest(localFolder / files[i].name);
      if (manifest.status) {
        Outgoing jad{Work("temp.dat"), SplitExtension(out.phoneName).first + ".jad", "jad"};
        if (WriteFileAtomic(jad.source, MakeJadText(manifest.lines, out.phoneName, files[i].size)) &&
            send(jad.source, jad.phoneName, false).ok())
          suites += jad.phoneName + "|";
        RemoveQuietly(jad.source);
        if (IsPhoneLinkLost()) return r.Lost();
      }
    }
    // A .jad sent by the user joins the suite list; a jar joins only through the .jad made for it
    // above.
    if (out.ext == "jad") suites += out.phoneName + "|";
    r.done.push_back(i);
  }
  RemoveQuietly(Work("temp.ani"));
  // UpdateSuites returns true when the link was lost.
  if (!suites.empty() && s.LinkOpen) {
    if (UpdateSuites(suites, "", nullptr, localFolder)) r.Lost();
    r.refreshNeeded = true;
  }
  return r;
}

// Puts phoneName into the current phone folder through ReplacePhoneFile, overwriting only when
// replace is set. Any note from the replace is shown as an error, even when the file arrived.
PhoneFileReplaced FileManagerActions::Send(const std::filesystem::path& source, const std::string& phoneName,
                                           bool replace, const std::filesystem::path& keepFolder) {
  PhoneFileReplace q;
  q.source = source;
  q.folder = fm_.state().CurrentDir;
  q.name = phoneName;
  q.overwrite = replace;
  q.workFolder = workFolder_;
  q.keepFolder = keepFolder;
  PhoneFileReplaced done = ReplacePhoneFile(steps, q);
  if (!done.note.empty()) Error(done.note);
  return done;
}

// Returns whether the link is lost afterwards, which callers turn into r.Lost(). An empty
// keepFolder falls back to pcFolder.
bool FileManagerActions::UpdateSuites(std::string_view adds, std::string_view removes, const SuiteOrderCallback& order,
                                      const std::filesystem::path& keepFolder) {
  const SuiteIndexUpdate updated =
      FmUpdateSuiteIndex(fm_, adds, removes, settings.addHiddenMidlets, order, settings.sortJava, workFolder_,
                         keepFolder.empty() ? pcFolder : keepFolder);
  if (!updated.message.empty()) Error(updated.message);
  return IsPhoneLinkLost();
}

// Reads the .cfg listing, with a text size limit, and the .tfs data before taking the phone. Each
// entry is cut from the data by offset and size and uploaded with overwrite to its own full path,
// so no folder is entered first.
ActionResult FileManagerActions::UploadTfsPack(const std::filesystem::path& packPath) {
  ActionResult r;
  const FileManState& s = fm_.state();
  std::filesystem::path cfg = packPath, tfs = packPath;
  cfg.replace_extension(".cfg");
  tfs.replace_extension(".tfs");
  std::string listing, data;
  if (Status st = ReadWholeFile(cfg, listing, kTextFileLimit); !st) {
    Error("The pack listing " + QuotedPath(cfg) + " cannot be read.");
    return r;
  }
  if (Status st = ReadWholeFile(tfs, data); !st) {
    Error(st.message);
    return r;
  }
  const TfsPackListing pack = ParseTfsPackListing(listing, data.size());
  if (!pack.status) {
    Error(pack.status.message);
    return r;
  }
  PhoneBusyScope busy(fm_);
  std::size_t failed = 0;
  const std::filesystem::path temp = Work("temp.dat");
  for (const TfsPackEntry& e : pack.files) {
    // A closed link counts this entry as failed and stops. Five entries with the link gone before
    // the third report "1 of 5".
    if (!s.LinkOpen) {
      ++failed;
      break;
    }
    if (!WriteFileAtomic(temp, std::string_view(data).substr(e.offset, e.size))) {
      ++failed;
      continue;
    }
    // Each file into its own folder, the shown folder left as it is.
    const PhoneStep result =
        steps.UploadPhoneFile(temp, PhoneChildPath(ParentPath(e.phonePath), FileNamePart(e.phonePath)), true);
    RemoveQuietly(temp);
    if (result.linkLost) return r.Lost();
    if (result.cmeError()) {
      Error("The phone refused \"" + U(e.phonePath) + "\": " + FmDescribeCmeError(result.text));
      ++failed;
      break;
    }
    if (!result.ok()) {
      ++failed;
      continue;
    }
    // done holds 0, 1, 2… for each successful upload, a count rather than entry indexes.
    r.done.push_back(r.done.size());
  }
  // Always set, because even a failed pack may have written files.
  r.refreshNeeded = true;
  if (failed == 0)
    (void)Ask("The pack " + QuotedPath(tfs) + " is on the phone.", mb::Ok | mb::IconInformation);
  else
    Error(std::to_string(failed) + " of " + std::to_string(pack.files.size()) + " files of the pack " +
          QuotedPath(tfs) + " did not reach the phone.");
  return r;
}

// Erases each named file in the current folder and then removes erased .jad names from the suite
// index. Only a single-item command asks for confirmation here.
ActionResult FileManagerActions::DeletePhoneFiles(const std::vector<std::string>& phoneNames) {
  ActionResult r;
  const FileManState& s = fm_.state();
  PhoneBusyScope busy(fm_);
  if (!EnterCurrentFolder(r)) return r;
  const PhoneDirProfile dir = CurrentDirProfile();
  std::string suites;
  for (std::size_t i = 0; i < phoneNames.size() && s.LinkOpen; ++i) {
    if (StopRequested()) {
      r.aborted = true;
      break;
    }
    const std::string& name = phoneNames[i];
    if (phoneNames.size() == 1 && Ask("Delete \"" + U(name) + "\"?", mb::YesNo | mb::IconQuestion) != id::Yes) break;
    // The size is taken before the erase so the space can be given back; an unknown size counts as
    // 0.
    const std::int64_t oldSize = std::max<std::int64_t>(fm_.FmFileSize(name), 0);
    const PhoneStep result = steps.ErasePhoneFile(name, false);
    // In a folder with a compile entry, a .jad name is collected whether or not the erase worked;
    // the index files themselves are excluded.
    if (!dir.compile.empty() && name != "suites.utf" && name != "suitesName.utf" &&
        AsciiLowerCopy(SplitExtension(name).second) == "jad")
      suites += name + "|";
    if (result.ok()) {
      FreeSpaceChanged(oldSize, 0);
      r.done.push_back(i);
      continue;
    }
    // A refusal skips this file but goes on with the rest.
    if (result.cmeError()) {
      Error("The phone refused to delete \"" + U(name) + "\": " + FmDescribeCmeError(result.text));
      r.refreshNeeded = true;
      continue;
    }
    if (result.linkLost) return r.Lost();
    Error("\"" + U(name) + "\" was not deleted: " + result.shown());
  }
  if (!suites.empty() && s.LinkOpen) {
    if (UpdateSuites("", suites, nullptr, {})) r.Lost();
    r.refreshNeeded = true;
  }
  return r;
}

// Only plain names are removed; a name that is not plain, or a failed removal, is skipped without
// a message and stays out of r.done.
ActionResult FileManagerActions::DeleteLocalFiles(const std::filesystem::path& localFolder,
                                                  const std::vector<std::string>& names) {
  ActionResult r;
  abortRequested = false;
  PhoneBusyScope busy(fm_);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (StopRequested()) {
      r.aborted = true;
      break;
    }
    if (names.size() == 1 && Ask("Delete \"" + names[i] + "\"?", mb::YesNo | mb::IconQuestion) != id::Yes) break;
    std::error_code ec;
    if (IsPlainLocalName(names[i]) && std::filesystem::remove(localFolder / names[i], ec)) r.done.push_back(i);
  }
  return r;
}

// Renames by downloading a checked copy, erasing the old name and writing the copy under the new
// one. If the write fails, the copy is written back under the old name; if that fails too, the
// copy is kept on the PC.
ActionResult FileManagerActions::RenamePhoneFile(const std::string& oldName, const std::string& entered,
                                                 const std::filesystem::path& localFolder) {
  ActionResult r;
  const std::string newName = FmMakePhoneName(Utf8ToCp1251(entered).text);
  // An empty name, or one that maps to the old name, does nothing.
  if (newName.empty() || newName == oldName) return r;
  PhoneBusyScope busy(fm_);
  // The listing is needed for the FmFileExists check just below.
  if (!EnterCurrentFolder(r) || !ListCurrentFolder(r)) return r;
  if (fm_.FmFileExists(newName)) {
    Error("\"" + U(newName) + "\" already exists on the phone.");
    return r;
  }
  const std::string folder = fm_.state().CurrentDir;
  const std::filesystem::path temp = Work("temp.dat");
  // The file's only copy is on the PC now: it stays there, and the user is told where.
  auto keepOnPc = [&](const std::string& why) {
    std::error_code ec;
    const std::filesystem::path kept = UnusedPcPath(localFolder, SafeLocalName(U(oldName)).value_or("renamed.dat"));
    std::filesystem::rename(temp, kept, ec);
    if (ec) std::filesystem::copy_file(temp, kept, ec);
    Error(why + (ec ? " Its copy could not be kept on the PC." : " It is kept on the PC as " + QuotedPath(kept) + "."));
    RemoveQuietly(temp);
  };
  // Its bytes go under the new name only from a copy checked against what the phone sent.
  if (const PhoneStep kept = steps.DownloadPhoneFile(oldName, temp, false, true); !kept.ok()) {
    RemoveQuietly(temp);
    if (kept.linkLost) r.Lost();
    else
      Error("\"" + U(oldName) + "\" was not renamed: no checked copy of it could be kept on the PC (" +
            kept.keepFailure() + "). It was left on the phone as it was.");
    return r;
  }
  // An erase that fails with the link still up leaves the old file on the phone, so the copy is
  // dropped.
  if (const PhoneStep erased = steps.ErasePhoneFile(oldName, false); !erased.ok()) {
    if (erased.linkLost) {
      keepOnPc("The link was lost while \"" + U(oldName) + "\" was being erased; it may no longer be on the phone.");
      return r.Lost();
    }
    RemoveQuietly(temp);
    Error("\"" + U(oldName) + "\" could not be erased on the phone.");
    return r;
  }
  if (const PhoneStep written = WritePhoneFileChecked(steps, temp, folder, newName); written.ok()) {
    RemoveQuietly(temp);
    const PhoneDirProfile dir = CurrentDirProfile();
    // A change to or from a .jad name updates the suite index, adding the new name and removing
    // the old.
    const bool jad = AsciiLowerCopy(SplitExtension(oldName).second) == "jad" ||
                     AsciiLowerCopy(SplitExtension(newName).second) == "jad";
    if (!dir.compile.empty() && newName != "suites.utf" && newName != "suitesName.utf" && jad) {
      (void)UpdateSuites(newName + "|", oldName + "|", nullptr, localFolder);
      r.refreshNeeded = true;
    }
    if (IsPhoneLinkLost()) r.Lost();
    else r.done.push_back(0);
    return r;
  } else if (written.linkLost) {
    r.refreshNeeded = true;
    keepOnPc("\"" + U(newName) + "\" could not be written, and the link was lost.");
    return r.Lost();
  }
  // From here on the old file is erased and the new one not written.
  r.refreshNeeded = true;
  Error("\"" + U(newName) + "\" could not be written to the phone.");
  const PhoneStep back = WritePhoneFileChecked(steps, temp, folder, oldName);
  if (back.ok()) {
    RemoveQuietly(temp);
    Error("\"" + U(oldName) + "\" was written back unchanged.");
  } else {
    keepOnPc("\"" + U(oldName) + "\" could not be written back either.");
  }
  if (back.linkLost) r.Lost();
  return r;
}

// Both names must be plain. symlink_status makes a dangling link at the target count as existing,
// so it is not replaced.
Status FileManagerActions::RenameLocal(const std::filesystem::path& localFolder, const std::string& oldName,
                                       const std::string& newName) {
  if (!IsPlainLocalName(newName) || !IsPlainLocalName(oldName))
    return Status::Fail("\"" + newName + "\" is not a plain file name.");
  const std::filesystem::path target = localFolder / newName;
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::symlink_status(target, ec)))
    return Status::Fail("\"" + newName + "\" already exists.");
  std::filesystem::rename(localFolder / oldName, target, ec);
  if (ec) return Status::Fail("\"" + oldName + "\" could not be renamed: " + ec.message());
  return Status::Ok();
}

// The same plain-name and existence checks as RenameLocal, then one directory is created.
Status FileManagerActions::NewLocalFolder(const std::filesystem::path& localFolder, const std::string& name) {
  if (!IsPlainLocalName(name)) return Status::Fail("\"" + name + "\" is not a plain folder name.");
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::symlink_status(localFolder / name, ec)))
    return Status::Fail("\"" + name + "\" already exists.");
  if (!std::filesystem::create_directory(localFolder / name, ec))
    return Status::Fail("The folder \"" + name + "\" could not be made: " + ec.message());
  return Status::Ok();
}

// Needs phone mode, an open link, no command in progress, a folder with a compile entry and the
// user's Yes. "*" for both the add and remove lists rebuilds the index from the suites the folder
// holds, in the order given by order.
ActionResult FileManagerActions::ReorderJavaSuites(const SuiteOrderCallback& order) {
  ActionResult r;
  const FileManState& s = fm_.state();
  if (!s.PhoneMode || !s.LinkOpen) {
    Error("The phone is not connected.");
    return r;
  }
  if (fm_.IsBusy()) return r;
  if (CurrentDirProfile().compile.empty()) {
    Error("This phone folder holds no Java suites.");
    return r;
  }
  if (Ask("The Java suite index of this folder will be rebuilt from the suites it holds. Go on?",
          mb::YesNo | mb::IconWarning) != id::Yes)
    return r;
  PhoneBusyScope busy(fm_);
  if (!EnterCurrentFolder(r)) return r;
  if (UpdateSuites("*", "*", order, {})) r.Lost();
  r.refreshNeeded = true;
  r.done.push_back(0);
  return r;
}

}  // namespace korvan
