// Korvan and Snapvale, each as its own process, hold their program folder for as long as they
// run: make-demo leaves the folder alone meanwhile and writes it again once the program is gone.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "firmgen/demo_folder.h"
#include "platform/folder_use.h"
#include "support/fixtures.h"

extern char** environ;

namespace korvan {
namespace {

namespace fs = std::filesystem;

// `program` started offscreen on the program folder `home`, its output dropped; -1 on failure.
pid_t StartProgram(const fs::path& program, const fs::path& home) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    if (!entry.starts_with("KORVAN_HOME=") && !entry.starts_with("QT_QPA_PLATFORM=") &&
        !entry.starts_with("ASAN_OPTIONS="))
      env.emplace_back(entry);
  }
  env.push_back("KORVAN_HOME=" + home.string());
  env.push_back("QT_QPA_PLATFORM=offscreen");
  // Ended by a signal: the leak report is the unit tests' business.
  env.push_back("ASAN_OPTIONS=detect_leaks=0");
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string path = program.string();
  char* argv[] = {path.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

bool HeldByAProgram(const fs::path& folder) { return !FolderUse::Alone(folder).has_value(); }

class DemoFolderUse : public ::testing::TestWithParam<const char*> {};

TEST_P(DemoFolderUse, TheRunningProgramKeepsMakeDemoOut) {
  testing::TempDir home;
  ASSERT_TRUE(firmgen::WriteDemoProgramFolder(home.path()).ok);
  const std::string bin = testing::ReadFile(home / "Firmwares" / "demo.bin");
  const std::string name = GetParam();
  const fs::path program = fs::path(KORVAN_BINARY_DIR) / "src" / "app" / (name == "Korvan" ? "korvan" : "snapvale") / name;
  const pid_t pid = StartProgram(program, home.path());
  ASSERT_GT(pid, 0) << program;
  // The program takes the folder first thing in main(); wait for that, or for its end.
  int status = 0;
  bool ended = false;
  for (int i = 0; i < 6000 && !HeldByAProgram(home.path()); ++i) {
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      ended = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(ended) << name << " ended early with status " << status;
  EXPECT_TRUE(HeldByAProgram(home.path()));

  testing::WriteFile(home / "Firmwares" / "demo.bin", "edited");
  const std::string run = "'" + (fs::path(KORVAN_BINARY_DIR) / "tools" / "make-demo").string() + "' '" +
                          home.path().string() + "'";
  EXPECT_EQ(testing::RunCommand(run + " 2>/dev/null >/dev/null"), 3);
  EXPECT_EQ(testing::ReadFile(home / "Firmwares" / "demo.bin"), "edited");

  ::kill(pid, SIGKILL);
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_EQ(testing::RunCommand(run + " >/dev/null"), 0);
  EXPECT_EQ(testing::ReadFile(home / "Firmwares" / "demo.bin"), bin);
}

INSTANTIATE_TEST_SUITE_P(Programs, DemoFolderUse, ::testing::Values("Korvan", "Snapvale"));

}  // namespace
}  // namespace korvan
