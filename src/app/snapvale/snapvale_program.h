// Snapvale assembled: the one window over the program folder, with the platform's serial ports,
// boxes and file dialogs. main() runs it; the end-to-end test builds the very same program with
// scripted seams.
#pragma once

#include <QString>

#include <memory>

#include "capture/ui/main_form.h"

class QTranslator;

namespace snapvale {

// The services main() gives the window: the program folder, the executable's name and, for every
// member left unset, the window's own default (serial ports, steady clock, Qt boxes and dialogs).
TMainServices ProgramServices();

// Loads the toolkit's own texts in Russian (the file dialogs' labels, buttons and columns, the
// boxes' buttons) from `folder`, by default the toolkit's translations folder. False when the file
// is not there or cannot be read: those texts then stay as the toolkit has them.
bool LoadToolkitTranslation(QTranslator& translator, const QString& folder = {});

// The window over `services` (ProgramServices() with any seams a test replaces).
std::unique_ptr<TMain> MakeSnapvale(TMainServices services);

}  // namespace snapvale
