/*
 * Tests RegisterFileTypes, which writes desktop entries, MIME packages, icons and mimeapps.list
 * defaults under the data and config folders a FileTypeTarget names. It also tests
 * DesktopExecValue, which builds the Exec line that starts the program with a document. Every test
 * points those folders into a temporary directory and makes a real program file, since
 * registration refuses a missing one. Where desktop-file-validate, update-mime-database, xdg-mime
 * or gio are installed, the written files are checked with them; otherwise those checks are
 * skipped. In the calls shown, the first two flags choose the firmware and the TFS families.
 */
#include "core/file_types.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/program_folder.h"
#include "support/fixtures.h"

namespace korvan {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::RunCommand;
using testing::TempDir;

// Keeps every written file inside the test's folder; executable and programHome are left to each
// test.
FileTypeTarget Target(const TempDir& dir, const fs::path& program) {
  FileTypeTarget t;
  t.dataHome = dir / "data";
  t.configHome = dir / "config";
  t.executable = program;
  return t;
}

// A program file the entries can name: the registration refuses one that is not there.
fs::path MakeProgram(const fs::path& path) {
  fs::create_directories(path.parent_path());
  testing::WriteFile(path, "#!/bin/sh\n");
  ::chmod(path.c_str(), 0755);
  return path;
}

// A path as one word of a shell command line, whatever it holds.
std::string Q(const fs::path& p) {
  std::string quoted = "'";
  // Each single quote closes the quoting, adds an escaped quote and reopens it: a'b becomes
  // 'a'\''b'.
  for (char c : p.string()) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Waits until one of the files that a started program makes exists (the program renames its file
// into place once whole); false after half a minute without either.
bool WaitForEither(const fs::path& one, const fs::path& other) {
  // 3000 checks 10 ms apart make the half minute.
  for (int i = 0; i < 3000; ++i) {
    if (fs::exists(one) || fs::exists(other)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// desktop-file-validate passes the entries and says no error.
void ExpectValidEntries(const std::vector<fs::path>& entries) {
  // Without the tool, this check passes silently.
  if (!testing::HaveProgram("desktop-file-validate")) return;
  std::string command = "desktop-file-validate";
  for (const fs::path& e : entries) command += " " + Q(e);
  std::string out;
  EXPECT_EQ(RunCommand(command + " 2>&1", &out), 0) << out;
  // Output that mentions an error fails the test even when the exit status is 0.
  EXPECT_EQ(out.find("error"), std::string::npos) << out;
}

TEST(FileTypes, RegisteredTypesValidateAndOpenWithTheProgram) {
  TempDir dir;
  // The space in the folder name checks that the Exec line quotes the program path.
  const fs::path program = MakeProgram(dir / "My Tools" / "Korvan");
  FileTypeTarget target = Target(dir, program);
  // The icon contents are plain text here; the test only checks that they are copied byte for
  // byte.
  target.icons = {"firmware png", "tfs png"};
  const FileTypeRegistration r = RegisterFileTypes(target, true, true, true);
  ASSERT_TRUE(r.status.ok) << r.status.message;
  const fs::path firmware = dir / "data" / "applications" / std::string(kFirmwareDesktopFile);
  const fs::path tfs = dir / "data" / "applications" / std::string(kTfsDesktopFile);
  ASSERT_TRUE(fs::exists(firmware));
  ASSERT_TRUE(fs::exists(tfs));
  // An ordinary path without a program folder is simply double-quoted and followed by the %f field
  // code.
  EXPECT_NE(ReadFile(firmware).find("Exec=\"" + program.string() + "\" %f\n"), std::string::npos);
  const std::string package = ReadFile(dir / "data" / "mime" / "packages" / "korvan-firmware.xml");
  for (const char* glob : {"*.bin", "*.s3", "*.s19"}) EXPECT_NE(package.find(glob), std::string::npos) << glob;
  // Each family has its own icon, named by its entry and its type.
  for (const auto& [stem, entry, png] : {std::tuple{"korvan-firmware", firmware, "firmware png"},
                                         std::tuple{"korvan-tfs", tfs, "tfs png"}}) {
    // Icons go to hicolor/48x48/apps, named by the stem, and FileTypeIconPath must give the same
    // path.
    const fs::path icon = dir / "data" / "icons" / "hicolor" / "48x48" / "apps" / (std::string(stem) + ".png");
    EXPECT_EQ(FileTypeIconPath(dir / "data", stem), icon);
    EXPECT_EQ(ReadFile(icon), png);
    EXPECT_NE(ReadFile(entry).find("\nIcon=" + std::string(stem) + "\n"), std::string::npos) << stem;
    EXPECT_NE(ReadFile(dir / "data" / "mime" / "packages" / (std::string(stem) + ".xml"))
                  .find("<icon name=\"" + std::string(stem) + "\"/>"),
              std::string::npos)
        << stem;
  }
  ExpectValidEntries({firmware, tfs});
  if (testing::HaveProgram("update-mime-database")) {
    std::string out;
    EXPECT_EQ(RunCommand("update-mime-database " + Q(dir / "data" / "mime") + " 2>&1", &out), 0) << out;
    // update-mime-database builds an icons index from the packages, which must map the TFS type to
    // korvan-tfs.
    EXPECT_NE(ReadFile(dir / "data" / "mime" / "icons").find(std::string(kTfsMimeType) + ":korvan-tfs"),
              std::string::npos);
  }
  if (testing::HaveProgram("xdg-mime")) {
    // Desktop variables are dropped and XDG_DATA_DIRS points at a missing folder, so only the
    // test's own files can answer the query.
    const std::string env = "env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION XDG_DATA_HOME=" + Q(dir / "data") +
                            " XDG_CONFIG_HOME=" + Q(dir / "config") + " XDG_DATA_DIRS=" + Q(dir / "none") + " ";
    for (const auto& [type, desktop] : {std::pair{kFirmwareMimeType, kFirmwareDesktopFile}, std::pair{kTfsMimeType, kTfsDesktopFile}}) {
      std::string out;
      EXPECT_EQ(RunCommand(env + "xdg-mime query default " + std::string(type), &out), 0);
      // Each type's default is the entry just written, by file name.
      EXPECT_EQ(out, std::string(desktop) + "\n") << type;
    }
  }
}

TEST(FileTypes, TheTfsTypeAloneLeavesTheImageTypesAloneAndOtherDefaultsStay) {
  TempDir dir;
  fs::create_directories(dir / "config");
  // Other defaults and an older TFS default are present beforehand.
  testing::WriteFile(dir / "config" / "mimeapps.list",
                     "[Added Associations]\ntext/plain=gedit.desktop;\n[Default Applications]\ntext/plain=gedit.desktop;\n"
                     "application/x-korvan-tfs=old.desktop;\n");
  ASSERT_TRUE(RegisterFileTypes(Target(dir, MakeProgram(dir / "bin" / "korvan")), false, true, false).status.ok);
  EXPECT_FALSE(fs::exists(dir / "data" / "applications" / std::string(kFirmwareDesktopFile)));
  EXPECT_FALSE(fs::exists(dir / "data" / "icons"));  // no icon given, none installed
  EXPECT_FALSE(fs::exists(dir / "data" / "mime" / "packages" / "korvan-firmware.xml"));
  // Only the TFS line is rewritten to the new entry; the rest of the file stays as it was.
  EXPECT_EQ(ReadFile(dir / "config" / "mimeapps.list"),
            "[Added Associations]\ntext/plain=gedit.desktop;\n[Default Applications]\ntext/plain=gedit.desktop;\n"
            "application/x-korvan-tfs=korvan-tfs.desktop;\n");
}

TEST(FileTypes, ExecQuotingAndAFailedWrite) {
  const struct {
    const char* program;
    const char* home;
    const char* exec;
  } cases[] = {
      // The launcher looks the first word up before it undoes "%%": the shell line runs such a path.
      {"/a/b c/K\"o$r`v\\an%", "", "/bin/sh -c \"exec \\\"\\$0\\\" \\\"\\$@\\\"\" \"/a/b c/K\\\"o\\$r\\`v\\\\an%%\" %f"},
      {"/usr/bin/korvan", "/srv/demo", "env \"KORVAN_HOME=/srv/demo\" \"/usr/bin/korvan\" %f"},
      {"/k/Korvan", "/h/my $home 100%", "env \"KORVAN_HOME=/h/my \\$home 100%%\" \"/k/Korvan\" %f"},
      // env would read a program path with "=" as one more assignment and run the document.
      {"/a=b/Korvan", "/a=b", "env \"KORVAN_HOME=/a=b\" /bin/sh -c \"exec \\\"\\$0\\\" \\\"\\$@\\\"\" \"/a=b/Korvan\" %f"},
      {"/a=b/Korvan", "", "/bin/sh -c \"exec \\\"\\$0\\\" \\\"\\$@\\\"\" \"/a=b/Korvan\" %f"},
  };
  // Reading the expected values: inside double quotes, dollar, backquote, backslash and quote get
  // a backslash, and % becomes %%. A plain path is simply quoted, after env with the KORVAN_HOME
  // assignment when a home is given. An unusual path is passed to /bin/sh -c "exec \"$0\" \"$@\""
  // as its $0, with %f supplying the remaining arguments.
  for (const auto& c : cases) EXPECT_EQ(DesktopExecValue(c.program, c.home), c.exec) << c.program << " " << c.home;
  TempDir dir;
  // A plain file where the data folder has to be makes the write fail, and the status must say
  // why.
  testing::WriteFile(dir / "data", "a file where the folder should be");
  const FileTypeRegistration r = RegisterFileTypes(Target(dir, MakeProgram(dir / "bin" / "korvan")), true, false, false);
  EXPECT_FALSE(r.status.ok);
  EXPECT_FALSE(r.status.message.empty());
}

TEST(FileTypes, TheProgramFolderTravelsInTheCommand) {
  TempDir dir;
  const fs::path program = MakeProgram(dir / "build" / "Korvan");
  FileTypeTarget target = Target(dir, program);
  // The space in the home folder must stay inside the quoted KORVAN_HOME assignment.
  target.programHome = dir / "demo home";
  ASSERT_TRUE(RegisterFileTypes(target, true, true, false).status.ok);
  const fs::path entry = dir / "data" / "applications" / std::string(kTfsDesktopFile);
  EXPECT_NE(ReadFile(entry).find("\nExec=env \"KORVAN_HOME=" + (dir / "demo home").string() + "\" \"" + program.string() +
                                 "\" %f\n"),
            std::string::npos)
      << ReadFile(entry);
  ExpectValidEntries({entry, dir / "data" / "applications" / std::string(kFirmwareDesktopFile)});
  // The command it writes starts the program with the folder: run it as the desktop would.
  testing::WriteFile(program, "#!/bin/sh\nprintf '%s|%s' \"$KORVAN_HOME\" \"$1\" > \"$(dirname \"$0\")/ran\"\n");
  std::string command = DesktopExecValue(program, target.programHome);
  ASSERT_EQ(command.substr(command.size() - 3), " %f");
  // The last two characters, the %f field code, become the quoted document path, and the line is
  // then run through the shell.
  command.replace(command.size() - 2, 2, Q(dir / "x.tfs"));
  // KORVAN_HOME is removed from the environment first, so any recorded value can only come from
  // the command.
  ASSERT_EQ(RunCommand("env -u KORVAN_HOME " + command), 0) << command;
  EXPECT_EQ(ReadFile(dir / "build" / "ran"), (dir / "demo home").string() + "|" + (dir / "x.tfs").string());
}

// The entries as the desktop starts them: gio launch hands a document to the command an entry
// holds. The program, a script, records KORVAN_HOME and its arguments; the document is a script
// too, which leaves a mark when it is run, as it never must be.
TEST(FileTypes, TheDesktopStartsTheProgramWithTheDocumentWhateverTheFolderHolds) {
  if (!testing::HaveProgram("gio")) GTEST_SKIP() << "gio missing";
  // Folder names with each kind of character the Exec quoting has to handle: equals signs, blanks,
  // quotes, percent codes, dollar expansions, backquotes and backslashes.
  const char* const names[] = {"a=b", "=first", "two  blanks", "double\"quote", "single'quote", "100%f %%",
                               "$HOME ${x}", "back`tick`", "back\\slash\\", "all = \" ' % $ ` \\ of them"};
  const std::string recorder =
      "#!/bin/sh\n"
      "{ printf '%s\\0' \"${KORVAN_HOME-unset}\" \"$#\"; for a; do printf '%s\\0' \"$a\"; done; } > \"${0%/*}/record.tmp\"\n"
      "mv \"${0%/*}/record.tmp\" \"${0%/*}/record\"\n";
  for (const char* name : names) {
    for (const bool withHome : {true, false}) {
      SCOPED_TRACE(std::string(name) + (withHome ? " with KORVAN_HOME" : " without"));
      TempDir dir;
      // Both the program folder and the document sit under the odd name.
      const fs::path home = dir / name / "prog";
      const fs::path program = MakeProgram(home / "Korvan");
      testing::WriteFile(program, recorder);
      const fs::path document = dir / name / "phone.bin";
      // The document is itself an executable script; if an entry ever ran it, document-ran would
      // appear.
      testing::WriteFile(document, "#!/bin/sh\n: > \"${0%/*}/document-ran\"\n");
      ::chmod(document.c_str(), 0755);
      FileTypeTarget target = Target(dir, program);
      // Without programHome, no KORVAN_HOME may reach the program, and the recorder writes
      // "unset".
      if (withHome) target.programHome = home;
      ASSERT_TRUE(RegisterFileTypes(target, true, true, false).status.ok);
      const fs::path apps = dir / "data" / "applications";
      const std::vector<fs::path> entries = {apps / std::string(kFirmwareDesktopFile), apps / std::string(kTfsDesktopFile)};
      ExpectValidEntries(entries);
      for (const fs::path& entry : entries) {
        SCOPED_TRACE(entry.filename().string());
        // A record left by the previous entry must not satisfy the wait for this one.
        fs::remove(home / "record");
        const std::string command = "env -u KORVAN_HOME XDG_DATA_HOME=" + Q(dir / "data") + " XDG_CONFIG_HOME=" +
                                    Q(dir / "config") + " gio launch " + Q(entry) + " " + Q(document) + " 2>&1";
        std::string out;
        // gio returning is not enough, so the record is waited for below.
        ASSERT_EQ(RunCommand(command, &out), 0) << out;
        ASSERT_TRUE(WaitForEither(home / "record", dir / name / "document-ran")) << ReadFile(entry);
        EXPECT_FALSE(fs::exists(dir / name / "document-ran")) << ReadFile(entry);
        ASSERT_TRUE(fs::exists(home / "record")) << ReadFile(entry);
        // Exactly one argument, the document path, plus KORVAN_HOME as configured, each ended by a
        // zero byte as the recorder writes them.
        const std::string want = (withHome ? home.string() : std::string("unset")) + '\0' + "1" + '\0' +
                                 document.string() + '\0';
        EXPECT_EQ(ReadFile(home / "record"), want);
      }
    }
  }
}

TEST(FileTypes, AMissingProgramIsSaidAndNothingIsWritten) {
  TempDir dir;
  // A missing file, a folder and an empty path are each refused.
  for (const fs::path& program : {dir / "gone" / "Korvan", dir.path(), fs::path()}) {
    const FileTypeRegistration r = RegisterFileTypes(Target(dir, program), true, true, true);
    EXPECT_FALSE(r.status.ok) << program;
    if (!program.empty()) {
      // The message names the refused path.
      EXPECT_NE(r.status.message.find(program.string()), std::string::npos) << r.status.message;
    }
    EXPECT_TRUE(r.written.empty());
    EXPECT_TRUE(r.mimeFolders.empty());
    // Nothing is created, not even the data and config folders.
    EXPECT_FALSE(fs::exists(dir / "data"));
    EXPECT_FALSE(fs::exists(dir / "config"));
  }
}

TEST(FileTypes, TheUsersTargetIsTheRunningProgramWithItsChosenFolder) {
  TempDir dir;
  const char* before = std::getenv("KORVAN_HOME");
  // The pointer from getenv may not survive unsetenv, so the value is copied first and restored at
  // the end.
  const std::string saved = before ? before : "";
  ::unsetenv("KORVAN_HOME");
  FileTypeTarget t = UserFileTypeTarget();
  EXPECT_EQ(t.executable, ExecutablePath());
  EXPECT_TRUE(fs::is_regular_file(t.executable));
  // Without KORVAN_HOME, the target carries no program folder.
  EXPECT_TRUE(t.programHome.empty());
  ::setenv("KORVAN_HOME", dir.path().c_str(), 1);
  t = UserFileTypeTarget();
  EXPECT_EQ(t.programHome, ProgramFolder());
  // With KORVAN_HOME set, ProgramFolder follows it and the target copies it.
  EXPECT_EQ(t.programHome, dir.path());
  if (before) ::setenv("KORVAN_HOME", saved.c_str(), 1);
  else ::unsetenv("KORVAN_HOME");
}

}  // namespace
}  // namespace korvan
