/*
 * Provides what main needs to start the capture window: default services holding the program
 * folder and the executable's name, a Russian translation of the toolkit's own texts with a
 * fallback for the file list's type texts, and the factory that makes the window over those
 * services.
 */
#include "app/snapvale/snapvale_program.h"

#include <QLibraryInfo>
#include <QLocale>

#include "platform/program_folder.h"

namespace snapvale {

TMainServices ProgramServices() {
  TMainServices services;
  services.programFolder = korvan::ProgramFolder();
  services.exeStem = korvan::ExecutablePath().stem().string();
  // Falls back to the program's name when the executable's stem comes out empty.
  if (services.exeStem.empty()) services.exeStem = "Snapvale";
  return services;
}

bool ToolkitTranslation::Load(const QString& folder) {
  const QString from = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
  return load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"), from);
}

QString ToolkitTranslation::translate(const char* context, const char* sourceText, const char* disambiguation,
                                      int n) const {
  QString text = QTranslator::translate(context, sourceText, disambiguation, n);
  // Only an empty result in the icon provider's context is retried under QFileDialog; every other
  // lookup is returned unchanged.
  if (text.isEmpty() && qstrcmp(context, "QAbstractFileIconProvider") == 0)
    text = QTranslator::translate("QFileDialog", sourceText, disambiguation, n);
  return text;
}

std::unique_ptr<TMain> MakeSnapvale(TMainServices services) { return std::make_unique<TMain>(std::move(services)); }

}  // namespace snapvale
