/*
 * Temporary folders, whole-file reads and writes, and child processes for tests. TempDir makes a
 * uniquely named folder with mkdtemp and, when destroyed, restores owner rights on every folder in
 * it before removing it all, ignoring errors. RunCommand runs a shell line through popen, collects
 * its standard output and returns its exit code. RunWithoutRootRights forks and returns the
 * child's verdict as an exit code. HaveProgram is RunCommand with its output discarded.
 */
#include "support/fixtures.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace korvan::testing {

TempDir::TempDir() {
  // mkdtemp rewrites the trailing XXXXXX in place, so after the call the pattern string holds the
  // real folder name.
  std::string pattern = (std::filesystem::temp_directory_path() / "korvan-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // Every error lands in ec, so the destructor never throws and a failed step only leaves files
  // behind.
  std::error_code ec;
  // Tests may leave read-only folders behind; make them writable before removing.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // remove_all cannot delete entries of a folder that lacks owner write or search rights, so
    // each folder gets them first.
    if (it->is_directory(ec)) std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                                           std::filesystem::perm_options::add, ec);
  }
  // The iterator does not visit the root itself, so it needs the same rights added separately.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string ReadFile(const std::filesystem::path& path) {
  // A file that cannot be opened yields an empty string, not an error.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

int RunCommand(const std::string& command, std::string* output) {
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return -1;
  std::string out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int status = ::pclose(p);
  if (output != nullptr) *output = std::move(out);
  // -1 covers both a failed popen and a command ended by a signal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunWithoutRootRights(const std::function<bool()>& body) {
  // Flushing before fork keeps buffered output from being written twice, once by each process.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return kCannotDropRights;
  if (pid == 0) {
    // Rights are dropped only when running as root; otherwise the body runs with the test's own
    // rights. _exit skips exit handlers and the test framework's teardown in the child.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(kCannotDropRights);
    ::_exit(body() ? 0 : 1);
  }
  int status = 0;
  // A failed wait or a child killed by a signal counts as the body returning false.
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return 1;
  return WEXITSTATUS(status);
}

bool HaveProgram(std::string_view program) {
  return RunCommand("command -v " + std::string(program) + " >/dev/null 2>&1") == 0;
}

}  // namespace korvan::testing
