// Every finder over a large generated image: its scans move the bar at least once per 0x40000
// bytes, each move letting the events run, and a stop (Escape) ends the finder at once with
// nothing of what it had found added.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "editors/discovery_finders.h"
#include "firmgen/finder_image.h"
#include "firmgen/firmgen.h"
#include "firmware/byte_search.h"
#include "support/finder_images.h"
#include "support/fixtures.h"

namespace korvan {
namespace {

namespace fs = std::filesystem;

// The bar's calls in order; stops once `cancelAfterPumps` pumps have run.
class ScanRecorder final : public ProgressSink {
 public:
  struct Event {
    char kind;  // 'S'how, 's'et, 'P'ump, 'H'ide
    long long position;
  };
  std::vector<Event> events;
  int pumps = 0;
  int cancelAfterPumps = -1;

  void Show(long long position, long long) override { events.push_back({'S', position}); }
  void Set(long long position) override { events.push_back({'s', position}); }
  void Hide() override { events.push_back({'H', 0}); }
  void Pump() override {
    events.push_back({'P', 0});
    ++pumps;
  }
  bool Cancelled() const override { return cancelAfterPumps >= 0 && pumps >= cancelAfterPumps; }
};

// Within each bar, from where it was shown, every move is at most one step on, and every move
// lets the events run before anything else happens.
void ExpectSteadyBars(const std::vector<ScanRecorder::Event>& events) {
  long long at = 0;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const ScanRecorder::Event& e = events[i];
    if (e.kind == 'S') at = e.position;
    if (e.kind != 's') continue;
    EXPECT_LE(e.position - at, static_cast<long long>(kSearchProgressStep)) << "event " << i;
    EXPECT_GT(e.position, at) << "event " << i;
    at = e.position;
    ASSERT_LT(i + 1, events.size());
    EXPECT_EQ(events[i + 1].kind, 'P') << "the move at event " << i << " was not painted";
  }
}

// The tables lie this far into the image: every finder scans at least this much before it finds.
constexpr std::uint64_t kLead = 24u << 20;
constexpr std::uint64_t kImageSize = 32u << 20;

struct ProgressCase {
  const char* name;
  DiscoveryFinder finder;
};

constexpr ProgressCase kProgressCases[] = {
    {"icon tables", DiscoveryFinder::IconTables},   {"picture table", DiscoveryFinder::PictureTable},
    {"picture headers", DiscoveryFinder::ScanPictureHeaders}, {"port pictures", DiscoveryFinder::PortPictures},
    {"melodies", DiscoveryFinder::MelodyTable},     {"fonts", DiscoveryFinder::FontTable},
    {"languages", DiscoveryFinder::LangTables},     {"operator names", DiscoveryFinder::LangList},
    {"menus", DiscoveryFinder::Menus},
};

class FinderProgress : public ::testing::Test {
 protected:
  FinderProgress() {
    // The finder image moved up by kLead zero bytes, its base lowered by as much: every pointer
    // in it still names the same bytes.
    const firmgen::FinderImage unknown = firmgen::GenerateFinderImage(demo);
    std::vector<std::uint8_t> bytes(kLead, 0);
    bytes.insert(bytes.end(), unknown.image.begin(), unknown.image.end());
    bytes.resize(std::max<std::size_t>(bytes.size(), kImageSize), 0);
    EXPECT_TRUE(image.Allocate(bytes.size()).ok);
    std::copy(bytes.begin(), bytes.end(), image.bytes().begin());
    image.SetUsedEnd(bytes.size());
    image.firmwareId = unknown.id;
    image.mode = unknown.mode;
    image.baseAddress = unknown.baseAddress - static_cast<std::uint32_t>(kLead);
    image.openKind = ImageOpenKind::Raw;
    testing::WriteFile(other, std::string(demo.image.begin(), demo.image.end()));
  }

  // A description that holds nothing yet, beside the one of the firmware the pictures are ported from.
  void Describe(DescriptionLibrary& library) const {
    library.files.push_back(DescriptionFile{"demo.rxt", demo.descriptionLines, false, false});
    testing::DescribeWith(library, {"<bin id=\"" + image.firmwareId + "\" mode=\"D500\">", "</bin>"});
  }

  DiscoveryReport Run(const ProgressCase& f, DescriptionLibrary& library, ScanRecorder& bar) const {
    DiscoveryContext ctx;
    ctx.image = &image;
    ctx.library = &library;
    ctx.progress = &bar;
    FinderCall call;
    call.file = other;
    call.quiet = true;
    return RunFinder(f.finder, ctx, call);
  }

  firmgen::GeneratedFirmware demo = firmgen::Generate(firmgen::DemoFolderSpec());
  testing::TempDir dir;
  fs::path other = dir / "demo.bin";
  FirmwareImage image;
};

TEST_F(FinderProgress, EveryScanMovesTheBarAtLeastOncePerStep) {
  for (const ProgressCase& f : kProgressCases) {
    SCOPED_TRACE(f.name);
    DescriptionLibrary library;
    Describe(library);
    ScanRecorder bar;
    const DiscoveryReport r = Run(f, library, bar);
    EXPECT_TRUE(r.wrote) << r.message;
    ExpectSteadyBars(bar.events);
    // The tables lie past kLead: the bar moved all the way there.
    EXPECT_GE(bar.pumps, static_cast<int>((kLead - 0x800000) / kSearchProgressStep));
    // Every bar is hidden again.
    EXPECT_EQ(std::count_if(bar.events.begin(), bar.events.end(), [](const auto& e) { return e.kind == 'S'; }),
              std::count_if(bar.events.begin(), bar.events.end(), [](const auto& e) { return e.kind == 'H'; }));
  }
}

TEST_F(FinderProgress, AStoppedFinderAddsNothingAndSaysSo) {
  for (const ProgressCase& f : kProgressCases) {
    SCOPED_TRACE(f.name);
    DescriptionLibrary whole;
    Describe(whole);
    ScanRecorder all;
    ASSERT_TRUE(Run(f, whole, all).wrote);
    ASSERT_GE(all.pumps, 2);

    // Stopped half way, after some of the searches have found their part.
    DescriptionLibrary library;
    Describe(library);
    const std::vector<std::string> before = library.currentLines;
    ScanRecorder bar;
    bar.cancelAfterPumps = all.pumps / 2;
    const DiscoveryReport r = Run(f, library, bar);
    EXPECT_FALSE(r.wrote);
    EXPECT_NE(r.message.find("was stopped"), std::string::npos) << r.message;
    EXPECT_TRUE(r.inserted.empty());
    EXPECT_EQ(library.currentLines, before);
    EXPECT_EQ(library.binEndLine(), 1);
    EXPECT_FALSE(library.DescriptionModified());
    // Nothing was scanned after the stop.
    EXPECT_EQ(bar.pumps, bar.cancelAfterPumps);
  }
}

}  // namespace
}  // namespace korvan
