/*
 * Starts programs with posix_spawn, passing an argument vector whose argv[0] is the program path
 * and the current environment, and never goes through a shell. Each child is then handed to a
 * detached thread that blocks in waitpid, so it is reaped. SpawnDetached drops the exit code.
 * SpawnWatched writes it as one byte to a socket pair and returns the read end; the caller waits
 * on that end and then calls ReadWatchedExit.
 */
#include "platform/process_spawn.h"

#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace korvan {
namespace {

// Starts the program; the pid, or a failure naming it.
Status Spawn(const std::filesystem::path& program, const std::vector<std::string>& args,
             const std::filesystem::path& workingFolder, pid_t& pid) {
  if (program.empty()) return Status::Fail("No program to start.");
  std::error_code ec;
  // Checked up front so the failure can name the program; posix_spawn would only give an error
  // number.
  if (!std::filesystem::is_regular_file(program, ec) || ::access(program.c_str(), X_OK) != 0)
    return Status::Fail("The program " + QuotedPath(program) + " cannot be executed.");

  std::vector<std::string> argvText;
  argvText.push_back(program.string());
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers point into argvText's strings, so argvText must outlive the posix_spawn call.
  for (std::string& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 29))
  // glibc provides addchdir_np from 2.29 on. On older or other C libraries the working folder is
  // ignored and the child starts in the caller's folder.
  if (!workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
#else
  (void)workingFolder;
#endif
  pid = -1;
  // posix_spawn returns its error number instead of setting errno, hence strerror(rc).
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0)
    return Status::Fail("The program " + QuotedPath(program) + " cannot be started: " + std::strerror(rc) + ".");
  return Status::Ok();
}

int WaitForExit(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    // Any other waitpid error, such as ECHILD, is reported as 255.
    if (errno != EINTR) return 255;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A program killed by signal 9 gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 255;
}

}  // namespace

Status SpawnDetached(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const std::filesystem::path& workingFolder) {
  pid_t pid = -1;
  if (Status s = Spawn(program, args, workingFolder, pid); !s) return s;
  // The caller does not wait; a waiter reaps the child when it ends.
  std::thread([pid] { (void)WaitForExit(pid); }).detach();
  return Status::Ok();
}

WatchedSpawn SpawnWatched(const std::filesystem::path& program, const std::vector<std::string>& args,
                          const std::filesystem::path& workingFolder) {
  // A socket rather than a pipe: a waiter whose reader has gone gets an error, not SIGPIPE.
  int ends[2] = {-1, -1};
  // Both ends are close-on-exec, so the child does not inherit the writer, and the reader only
  // sees end-of-file once the waiter has closed it.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
    return {Status::Fail(std::string("The program cannot be watched: ") + std::strerror(errno) + "."), -1};
  pid_t pid = -1;
  if (Status s = Spawn(program, args, workingFolder, pid); !s) {
    ::close(ends[0]);
    ::close(ends[1]);
    return {s, -1};
  }
  const int writer = ends[1];
  std::thread([pid, writer] {
    // Every value fits in one byte: 0 to 255 from an exit, 128 + a signal number below 128.
    const unsigned char code = static_cast<unsigned char>(WaitForExit(pid));
    (void)::send(writer, &code, 1, MSG_NOSIGNAL);
    ::close(writer);
  }).detach();
  return {Status::Ok(), ends[0]};
}

std::optional<int> ReadWatchedExit(int fd) {
  unsigned char code = 0;
  for (;;) {
    const ssize_t n = ::recv(fd, &code, 1, 0);
    if (n == 1) return static_cast<int>(code);
    if (n < 0 && errno == EINTR) continue;
    // Reached when n is 0, meaning the writer closed without sending, or on a receive error.
    return std::nullopt;
  }
}

}  // namespace korvan
