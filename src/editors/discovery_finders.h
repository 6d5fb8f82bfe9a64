// Every finder by name, for the firmware menu's discovery commands and for the finders a new
// description runs.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "firmware/discovery_framework.h"
#include "firmware/new_description.h"

namespace korvan {

enum class DiscoveryFinder {
  IconTables,
  PictureTable,
  ScanPictureHeaders,
  PortPictures,
  MelodyTable,
  FontTable,
  LangTables,
  LangList,
  Captions,
  Menus,
};

// What a run is given besides the context.
struct FinderCall {
  std::string matchId;         // the description to take elements from; empty: by the id's prefix
  bool quiet = false;          // the porting finder leaves out its final box
  std::filesystem::path file;  // the porting finder's other firmware; empty: asked for
};

using FinderRoutine = DiscoveryReport (*)(const DiscoveryContext& ctx, const FinderCall& call);

// The routine of a finder; null for a value outside the enumeration.
FinderRoutine FinderRoutineOf(DiscoveryFinder finder);

// The finder a new description's tick runs on this image (the picture tick runs the header
// scan on D500 images and the picture table finder otherwise).
DiscoveryFinder FinderForTick(FinderKind kind, const FirmwareImage& image);

// Runs the finder; a finder without a routine reports nothing.
DiscoveryReport RunFinder(DiscoveryFinder finder, const DiscoveryContext& ctx, const FinderCall& call);

}  // namespace korvan
