// Theme package export in the whole program, offscreen: Korvan built as main() builds it over the
// demo folder (icons, fonts, pictures, melodies, strings and colour themes), every resource of
// demo.bin ticked and written into a fresh package folder by each kind's export, against
// writing the very same files (index included) into a fresh folder through the same durable
// writer the export uses. Both run in this process, in paired rounds.
// Goal: at most 1.5. Both sides write every file durably (synced before it is linked in), which is
// the bulk of either; on top of that each resource costs the export its set-up from the image and
// its description line and the encoding of its file, with no tree selection and no page. Those
// steps are work the peer does not have, but they must take at most half the time of writing the
// files themselves.
// Digest: the package's files by name, index included.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTreeWidget>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/korvan/korvan_program.h"
#include "bench_process.h"
#include "core/ui/main_window.h"
#include "editors/ui/theme_export_dialog.h"
#include "editors/ui/theme_package_commands.h"
#include "firmgen/firmgen.h"
#include "platform/atomic_file.h"
#include "platform/file_chooser.h"
#include "platform/file_read.h"
#include "platform/prompter.h"
#include "platform/sound_sink.h"

namespace {

namespace fs = std::filesystem;

// Nothing asks: a box is answered with its first button, a file dialog is cancelled.
class SilentPrompter final : public korvan::Prompter {
 public:
  int MessageBox(std::string_view, std::string_view, unsigned) override { return korvan::id::Ok; }
  std::optional<std::string> InputBox(std::string_view, std::string_view, std::string_view) override { return {}; }
};
class NoChooser final : public korvan::FileChooser {
 public:
  std::optional<fs::path> OpenFile(const korvan::FileDialogRequest&) override { return {}; }
  std::optional<fs::path> SaveFile(const korvan::FileDialogRequest&) override { return {}; }
  std::optional<fs::path> ChooseFolder(const korvan::FileDialogRequest&) override { return {}; }
};
class NoSounds final : public korvan::SoundSink {
 public:
  void Play(korvan::UiSound) override {}
  void Stop() override {}
};

// Every file below `folder`, by its relative name.
std::map<std::string, std::string> PackageFiles(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::string bytes;
    if (!korvan::ReadWholeFile(entry.path(), bytes)) std::abort();
    files[entry.path().lexically_relative(folder).string()] = std::move(bytes);
  }
  return files;
}

std::uint64_t PackageDigest(const std::map<std::string, std::string>& files) {
  std::uint64_t h = bench::Digest(std::string());
  for (const auto& [name, bytes] : files) h = bench::Digest(bytes, bench::Digest(name, h));
  return h;
}

// The export as the user runs it with every resource ticked and no "only changed" option.
bool ExportAll(korvan::ThemeExportDialog& d, const fs::path& folder) {
  d.PrepareWindow();
  for (QCheckBox* c : {d.changedIconsCheck(), d.changedMelodiesCheck(), d.changedFontsCheck(), d.rawPicturesCheck()})
    c->setChecked(false);
  d.tree()->topLevelItem(0)->setCheckState(0, Qt::Checked);
  d.folderEdit()->setText(QString::fromStdString(folder.string()));
  d.ExportTheme();
  return d.lastFailures().empty() && !d.lastIndexLines().empty();
}

// The same files written into `folder` as the export writes them.
bool WriteFiles(const std::map<std::string, std::string>& files, const fs::path& folder) {
  for (const auto& [name, bytes] : files) {
    const fs::path file = folder / name;
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (!korvan::WriteFileAtomic(file, bytes)) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path home = bench::ScratchFolder("theme-export");
  if (!korvan::firmgen::WriteDemoFolder(home, korvan::firmgen::DemoFolderSpec()).ok) {
    std::printf("the demo folder could not be written\n");
    return 1;
  }
  ::setenv("KORVAN_HOME", home.c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Qt's notices (no runtime folder, the offscreen platform's limits) would bury the figures.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  QApplication app(argc, argv);
  SilentPrompter prompter;
  NoChooser chooser;
  NoSounds sounds;
  korvan::Seams seams;
  seams.prompter = &prompter;
  seams.chooser = &chooser;
  seams.sounds = &sounds;
  auto program = std::make_unique<korvan::KorvanProgram>(
      std::vector<std::string>{(home / "Firmwares" / "demo.bin").string()}, seams);
  program->App().Main()->resize(1000, 700);
  program->App().Main()->show();
  // The start-up goes on after the first show: the command line's image opens once it is drawn.
  const korvan::ProgramMain& start = program->App().Controller();
  for (int i = 0; i < 2000 && !(start.CommandLineDone() && start.PlayerReady()); ++i) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    ::usleep(5000);
  }
  if (!program->Firmware().BinaryImageOpen()) {
    std::printf("demo.bin did not open\n");
    return 1;
  }
  korvan::ThemeExportDialog& dialog = program->ThemePackages().Export();
  const fs::path first = home / "package-first";
  if (!ExportAll(dialog, first)) {
    std::printf("the export wrote no whole package\n");
    return 1;
  }
  const std::map<std::string, std::string> files = PackageFiles(first);
  int oursRound = 0, peerRound = 0;
  const int rounds = bench::Rounds(11);
  const bench::Paired p = bench::PairedRounds(
      [&] {
        const fs::path to = home / ("ours-" + std::to_string(oursRound++));
        return bench::Seconds([&] {
          if (!ExportAll(dialog, to)) std::abort();
        });
      },
      [&] {
        const fs::path to = home / ("peer-" + std::to_string(peerRound++));
        return bench::Seconds([&] {
          if (!WriteFiles(files, to)) std::abort();
        });
      },
      rounds);
  std::printf("(%zu files, %zu index lines)\n", files.size(), dialog.lastIndexLines().size());
  bench::PrintRatio("theme export demo / same files written", p, 1.5);
  bench::PrintDigest("theme export: package", PackageDigest(files));
  if (PackageDigest(PackageFiles(home / "ours-0")) != PackageDigest(files))
    std::printf("a later export differs from the first\n");
  program.reset();
  return 0;
}
