#include "core/file_types.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/fixtures.h"

namespace korvan {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::RunCommand;
using testing::TempDir;

FileTypeTarget Target(const TempDir& dir, const fs::path& program) {
  return {dir / "data", dir / "config", program};
}

std::string Q(const fs::path& p) { return "'" + p.string() + "'"; }

TEST(FileTypes, RegisteredTypesValidateAndOpenWithTheProgram) {
  TempDir dir;
  const FileTypeRegistration r = RegisterFileTypes(Target(dir, "/opt/My Tools/Korvan"), true, true, true);
  ASSERT_TRUE(r.status.ok) << r.status.message;
  const fs::path firmware = dir / "data" / "applications" / std::string(kFirmwareDesktopFile);
  const fs::path tfs = dir / "data" / "applications" / std::string(kTfsDesktopFile);
  ASSERT_TRUE(fs::exists(firmware));
  ASSERT_TRUE(fs::exists(tfs));
  EXPECT_NE(ReadFile(firmware).find("Exec=\"/opt/My Tools/Korvan\" %f\n"), std::string::npos);
  const std::string package = ReadFile(dir / "data" / "mime" / "packages" / "korvan-firmware.xml");
  for (const char* glob : {"*.bin", "*.s3", "*.s19"}) EXPECT_NE(package.find(glob), std::string::npos) << glob;
  if (testing::HaveProgram("desktop-file-validate")) {
    std::string out;
    EXPECT_EQ(RunCommand("desktop-file-validate " + Q(firmware) + " " + Q(tfs) + " 2>&1", &out), 0) << out;
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
  }
  if (testing::HaveProgram("xdg-mime")) {
    const std::string env = "env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION XDG_DATA_HOME=" + Q(dir / "data") +
                            " XDG_CONFIG_HOME=" + Q(dir / "config") + " XDG_DATA_DIRS=" + Q(dir / "none") + " ";
    for (const auto& [type, desktop] : {std::pair{kFirmwareMimeType, kFirmwareDesktopFile}, std::pair{kTfsMimeType, kTfsDesktopFile}}) {
      std::string out;
      EXPECT_EQ(RunCommand(env + "xdg-mime query default " + std::string(type), &out), 0);
      EXPECT_EQ(out, std::string(desktop) + "\n") << type;
    }
  }
}

TEST(FileTypes, TheTfsTypeAloneLeavesTheImageTypesAloneAndOtherDefaultsStay) {
  TempDir dir;
  fs::create_directories(dir / "config");
  testing::WriteFile(dir / "config" / "mimeapps.list",
                     "[Added Associations]\ntext/plain=gedit.desktop;\n[Default Applications]\ntext/plain=gedit.desktop;\n"
                     "application/x-korvan-tfs=old.desktop;\n");
  ASSERT_TRUE(RegisterFileTypes(Target(dir, "/usr/bin/korvan"), false, true, false).status.ok);
  EXPECT_FALSE(fs::exists(dir / "data" / "applications" / std::string(kFirmwareDesktopFile)));
  EXPECT_FALSE(fs::exists(dir / "data" / "mime" / "packages" / "korvan-firmware.xml"));
  EXPECT_EQ(ReadFile(dir / "config" / "mimeapps.list"),
            "[Added Associations]\ntext/plain=gedit.desktop;\n[Default Applications]\ntext/plain=gedit.desktop;\n"
            "application/x-korvan-tfs=korvan-tfs.desktop;\n");
}

TEST(FileTypes, ExecQuotingAndAFailedWrite) {
  EXPECT_EQ(DesktopExecValue("/a/b c/K\"o$r`v\\an%"), "\"/a/b c/K\\\"o\\$r\\`v\\\\an%%\" %f");
  TempDir dir;
  testing::WriteFile(dir / "data", "a file where the folder should be");
  const FileTypeRegistration r = RegisterFileTypes(Target(dir, "/usr/bin/korvan"), true, false, false);
  EXPECT_FALSE(r.status.ok);
  EXPECT_FALSE(r.status.message.empty());
}

}  // namespace
}  // namespace korvan
