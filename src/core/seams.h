// The seams through which components talk to the user and share the busy state. One value is made
// where a program is assembled and handed down; each component says what a null member means.
#pragma once

#include "core/busy_guard.h"
#include "platform/file_chooser.h"
#include "platform/progress_sink.h"
#include "platform/prompter.h"
#include "platform/sound_sink.h"

namespace korvan {

struct Seams {
  Prompter* prompter = nullptr;
  FileChooser* chooser = nullptr;
  ProgressSink* progress = nullptr;
  SoundSink* sounds = nullptr;
  BusyState* busy = nullptr;
};

}  // namespace korvan
