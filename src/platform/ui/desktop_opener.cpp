/*
 * Starts a desktop opener for a file, web or mail target without waiting for it. The target
 * becomes a single argument, the program is spawned with SpawnWatched, and a QSocketNotifier on
 * the returned descriptor reports the exit code through done once ReadWatchedExit can read it. The
 * notifier is parented to the application, deletes itself after its first activation, and closes
 * the descriptor when destroyed. Failures before the spawn reach done at once.
 */
#include "platform/ui/desktop_opener.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <unistd.h>

#include "platform/process_spawn.h"

namespace korvan {
namespace {

// What xdg-open's exit codes mean.
std::string OpenerExitText(const std::string& opener, int code) {
  std::string why;
  switch (code) {
    // Codes 2 to 4 get a reason. For example, 3 gives "...ended with code 3: no program for this
    // kind of file could be found."; other codes give only the number.
    case 2: why = ": the file was not found"; break;
    case 3: why = ": no program for this kind of file could be found"; break;
    case 4: why = ": the program for this kind of file could not be started"; break;
    default: break;
  }
  return "The desktop's opener \"" + opener + "\" ended with code " + std::to_string(code) + why + ".";
}

}  // namespace

void DesktopOpener::Open(const QUrl& target, Done done) const {
  // Calls done only when it is set, so Open also works without a callback.
  auto report = [&done](const Status& s) {
    if (done) done(s);
  };
  const QString scheme = target.scheme().toLower();
  std::string argument;
  // A local file is passed as a plain path, and a web or mail address fully encoded. Any other
  // scheme, or an invalid URL, leaves `argument` empty.
  if (target.isLocalFile()) {
    argument = target.toLocalFile().toStdString();
  } else if (target.isValid() && (scheme == "http" || scheme == "https" || scheme == "mailto")) {
    argument = target.toString(QUrl::FullyEncoded).toStdString();
  }
  if (argument.empty()) return report(Status::Fail("This address is not opened: \"" + target.toString().toStdString() + "\"."));
  std::filesystem::path program = program_;
  // When no program was named, PATH is searched again on every call.
  if (program.empty()) program = QStandardPaths::findExecutable(QStringLiteral("xdg-open")).toStdString();
  if (program.empty())
    return report(Status::Fail("There is no desktop opener to show it with: \"xdg-open\" is not installed."));
  const WatchedSpawn run = SpawnWatched(program, {argument});
  if (!run.status) return report(run.status);

  const int fd = run.fd;
  // Parented to the application so it outlives this call.
  auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, QCoreApplication::instance());
  // Ties the descriptor's lifetime to the notifier's.
  QObject::connect(notifier, &QObject::destroyed, [fd] { ::close(fd); });
  const std::string opener = program.filename().string();
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, fd, opener, done = std::move(done)] {
    // Disabled first so the notifier does not fire again before deleteLater takes effect.
    notifier->setEnabled(false);
    const std::optional<int> code = ReadWatchedExit(fd);
    notifier->deleteLater();
    if (!done) return;
    // A missing exit code counts as a failure with "gave no result"; a nonzero one is explained by
    // OpenerExitText.
    if (!code) done(Status::Fail("The desktop's opener \"" + opener + "\" gave no result."));
    else if (*code != 0) done(Status::Fail(OpenerExitText(opener, *code)));
    else done(Status::Ok());
  });
}

}  // namespace korvan
