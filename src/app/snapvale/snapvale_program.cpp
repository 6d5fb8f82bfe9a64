#include "app/snapvale/snapvale_program.h"

#include "platform/program_folder.h"

namespace snapvale {

TMainServices ProgramServices() {
  TMainServices services;
  services.programFolder = korvan::ProgramFolder();
  services.exeStem = korvan::ExecutablePath().stem().string();
  if (services.exeStem.empty()) services.exeStem = "Snapvale";
  return services;
}

std::unique_ptr<TMain> MakeSnapvale(TMainServices services) { return std::make_unique<TMain>(std::move(services)); }

}  // namespace snapvale
