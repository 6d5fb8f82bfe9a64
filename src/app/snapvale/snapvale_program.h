// Snapvale assembled: the one window over the program folder, with the platform's serial ports,
// boxes and file dialogs. main() runs it; the end-to-end test builds the very same program with
// scripted seams.
#pragma once

#include <QString>
#include <QTranslator>

#include <memory>

#include "capture/ui/main_form.h"

namespace snapvale {

// The services main() gives the window: the program folder, the executable's name and, for every
// member left unset, the window's own default (serial ports, steady clock, Qt boxes and dialogs).
TMainServices ProgramServices();

// The toolkit's own texts in Russian: the file dialogs' labels, buttons, columns and questions,
// the boxes' buttons.
class ToolkitTranslation final : public QTranslator {
 public:
  // From `folder`, by default the toolkit's translations folder. False when the file is not there
  // or cannot be read: those texts then stay as the toolkit has them.
  bool Load(const QString& folder = {});

  // The file list's type texts ("Folder", "Drive"), which the toolkit asks for under the icon
  // provider's name, come from the file dialog's, where its Russian translation has them.
  QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                    int n = -1) const override;
};

// The window over `services` (ProgramServices() with any seams a test replaces).
std::unique_ptr<TMain> MakeSnapvale(TMainServices services);

}  // namespace snapvale
