/*
 * Maps each discovery finder to a routine with one shared signature, chooses the finder that a new
 * description's tick runs, and runs a finder behind a guard. Small adapters in the anonymous
 * namespace forward to the discovery functions and pass on only the FinderCall fields each one
 * needs. RunFinder looks the routine up through FinderRoutineOf and calls it only when the context
 * has both an image and a library.
 */
#include "editors/discovery_finders.h"

#include "editors/caption_discovery.h"
#include "editors/lang_discovery.h"
#include "firmware/picture_discovery.h"
#include "firmware/resource_discovery.h"

namespace korvan {

namespace {

DiscoveryReport IconTablesRoutine(const DiscoveryContext& ctx, const FinderCall&) { return DiscoverIconTables(ctx); }
DiscoveryReport PictureTableRoutine(const DiscoveryContext& ctx, const FinderCall& call) {
  return DiscoverPictureTable(ctx, call.matchId);
}
DiscoveryReport ScanRoutine(const DiscoveryContext& ctx, const FinderCall&) { return ScanPictureHeaders(ctx); }
DiscoveryReport PortRoutine(const DiscoveryContext& ctx, const FinderCall& call) {
  return PortPictures(ctx, call.file, call.quiet);
}
DiscoveryReport MelodyTableRoutine(const DiscoveryContext& ctx, const FinderCall& call) {
  return DiscoverMelodyTable(ctx, call.matchId);
}
DiscoveryReport FontTableRoutine(const DiscoveryContext& ctx, const FinderCall& call) {
  return DiscoverFontTable(ctx, call.matchId);
}
DiscoveryReport MenusRoutine(const DiscoveryContext& ctx, const FinderCall&) { return DiscoverMenus(ctx); }
DiscoveryReport LangTablesRoutine(const DiscoveryContext& ctx, const FinderCall& call) {
  return DiscoverLangTables(ctx, call.matchId);
}
DiscoveryReport LangListRoutine(const DiscoveryContext& ctx, const FinderCall&) { return DiscoverLangList(ctx); }
DiscoveryReport CaptionsRoutine(const DiscoveryContext& ctx, const FinderCall&) { return DiscoverCaptions(ctx); }

}  // namespace

// Every enumerator has its own case. A value cast from outside the enumeration falls through to
// null, which RunFinder turns into an empty report.
FinderRoutine FinderRoutineOf(DiscoveryFinder finder) {
  switch (finder) {
    case DiscoveryFinder::IconTables: return IconTablesRoutine;
    case DiscoveryFinder::PictureTable: return PictureTableRoutine;
    case DiscoveryFinder::ScanPictureHeaders: return ScanRoutine;
    case DiscoveryFinder::PortPictures: return PortRoutine;
    case DiscoveryFinder::MelodyTable: return MelodyTableRoutine;
    case DiscoveryFinder::FontTable: return FontTableRoutine;
    case DiscoveryFinder::Menus: return MenusRoutine;
    case DiscoveryFinder::LangTables: return LangTablesRoutine;
    case DiscoveryFinder::LangList: return LangListRoutine;
    case DiscoveryFinder::Captions: return CaptionsRoutine;
  }
  return nullptr;
}

DiscoveryFinder FinderForTick(FinderKind kind, const FirmwareImage& image) {
  switch (kind) {
    case FinderKind::IconTables: return DiscoveryFinder::IconTables;
    case FinderKind::Pictures:
      // The header scan runs only when the image is in D500 mode and not also in C100 mode; any
      // other image uses the picture table finder.
      return image.modeD500() && !image.modeC100() ? DiscoveryFinder::ScanPictureHeaders : DiscoveryFinder::PictureTable;
    case FinderKind::PortPictures: return DiscoveryFinder::PortPictures;
    case FinderKind::MelodyTable: return DiscoveryFinder::MelodyTable;
    case FinderKind::FontTable: return DiscoveryFinder::FontTable;
    case FinderKind::LangTables: return DiscoveryFinder::LangTables;
    case FinderKind::LangList: return DiscoveryFinder::LangList;
    case FinderKind::Captions: return DiscoveryFinder::Captions;
    case FinderKind::Menus: return DiscoveryFinder::Menus;
  }
  // Reached only for a value outside FinderKind.
  return DiscoveryFinder::IconTables;
}

DiscoveryReport RunFinder(DiscoveryFinder finder, const DiscoveryContext& ctx, const FinderCall& call) {
  const FinderRoutine routine = FinderRoutineOf(finder);
  // A routine is never called with a null image or library; the caller gets a default report
  // instead.
  if (routine == nullptr || ctx.image == nullptr || ctx.library == nullptr) return {};
  return routine(ctx, call);
}

}  // namespace korvan
