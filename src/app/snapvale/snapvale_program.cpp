#include "app/snapvale/snapvale_program.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "platform/program_folder.h"

namespace snapvale {

TMainServices ProgramServices() {
  TMainServices services;
  services.programFolder = korvan::ProgramFolder();
  services.exeStem = korvan::ExecutablePath().stem().string();
  if (services.exeStem.empty()) services.exeStem = "Snapvale";
  return services;
}

bool LoadToolkitTranslation(QTranslator& translator, const QString& folder) {
  const QString from = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
  return translator.load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"), from);
}

std::unique_ptr<TMain> MakeSnapvale(TMainServices services) { return std::make_unique<TMain>(std::move(services)); }

}  // namespace snapvale
