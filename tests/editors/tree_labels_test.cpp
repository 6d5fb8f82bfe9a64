/*
 * Tests how icon, image and melody tables in a description get their children's captions from the
 * firmware's language strings. A per-table lang attribute such as "0;1-3=0,10" chooses which
 * strings caption which children. RelabelIconNodes and RelabelForLanguage write the captions into
 * the built tree. SelectLanguage switches the current language, recaptions and rebuilds the
 * language menu. At open, JoinTreeLabels hooks the session's events so the tree is captioned
 * before observers joined later see it, and a recording view checks which nodes are reported
 * changed.
 */
#include "editors/tree_labels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "firmware/image_session.h"
#include "lang_fixture.h"
#include "support/fixtures.h"
#include "support/open_steps.h"

namespace korvan {
namespace {

using testing::LangImage;
using testing::MakeLangImage;

// S(n) is the text the fixture holds at string n-1 of the current language on a big-endian image.
std::string S(int n) { return "String " + std::to_string(n); }
// K(n) is the same string number's text in language 1, used once that language is selected. It
// begins with a fixed byte prefix.
std::string K(int n) { return "\xCA\xEB\xFE\xF7 " + std::to_string(n); }

// The big icons take the rule under test. The small icons have no rule and are expected to follow
// the big icons child for child. Groups has a fixed rule giving S(21) and S(22). Of the melodies,
// only Ring's caption changes in these tests, while Beep and Plain keep their titles.
std::vector<std::string> IconLines(const std::string& rule) {
  return {
      " <iconstable title=\"Big icons\" type=\"bigicons\" count=\"5\" lang=\"" + rule + "\">",
      " <imgtable title=\"Small icons\" type=\"smallicons\" count=\"5\">",
      " <iconstable title=\"Groups\" type=\"groupicons\" count=\"2\" lang=\"0;1-2=0,20\">",
      " <mmftable title=\"Melodies\">",
      "  <mmf title=\"Ring\" lang=\"0,4\">",
      "  <mmf title=\"Beep\" lang=\"0,900\">",
      "  <mmf title=\"Plain\">",
      " </mmftable>",
  };
}

// Returns a table node's child captions in tree order. FindNode's result is not checked, so the
// table must exist in the description.
std::vector<std::string> Captions(const LangImage& t, const char* table) {
  std::vector<std::string> out;
  for (ResourceNodeId id : t.build.tree.nodes[static_cast<std::size_t>(t.FindNode(table))].children) {
    out.push_back(t.build.tree.nodes[static_cast<std::size_t>(id)].caption);
  }
  return out;
}

// The last member is left default in every test here.
TreeLabelSource Source(const LangImage& t) { return {t.image, t.lines, t.build.anchors, {}}; }

// With "0;1-3=0,10" the first three children get strings 10 to 12, shown as S(11) to S(13), and
// children outside every range keep "Item n". With "0;1-2=2,10" each caption is string 2, then ":
// ", then the ranged string.
TEST(LabelTreeFromSpec, RulesAsATable) {
  // A big-endian image: string i of the current language is "String i+1".
  struct Case {
    const char* rule;
    std::vector<std::string> captions;
  };
  const std::string item = "Item ";
  const Case cases[] = {
      {"0;1-3=0,10", {S(11), S(12), S(13), item + "4", item + "5"}},
      {"0,1-3=0,10", {S(11), S(12), S(13), item + "4", item + "5"}},
      {"0;1-2=2,10", {S(3) + ": " + S(11), S(3) + ": " + S(12), item + "3", item + "4", item + "5"}},
      {"0;3-4=0,10", {item + "1", item + "2", item + "3", item + "4", item + "5"}},  // starts above i: passed over
      {"0;1-2=0,0;3-5=0,20", {S(1), S(2), S(21), S(22), S(23)}},
      // An unreadable string keeps its child's caption; the next string goes to the next child.
      {"0;1-1=0,999;2-3=0,5", {item + "1", S(6), S(7), item + "4", item + "5"}},
      {"0;1-2=0,4;3-3=0,999;4-5=0,0", {S(5), S(6), item + "3", S(1), S(2)}},
      // Only a caption that is exactly ": " (prefix and string both unreadable) leaves its child
      // for the next one.
      {"0;1-1=999,999;2-2=0,0", {S(1), item + "2", item + "3", item + "4", item + "5"}},
      {"0;1-9=0,0", {S(1), S(2), S(3), S(4), S(5)}},
      {"", {item + "1", item + "2", item + "3", item + "4", item + "5"}},
  };
  for (const Case& c : cases) {
    // Every case builds its own image, so captions from one rule never carry into the next.
    LangImage t = MakeLangImage("", testing::Languages(30), 0x1000, IconLines(c.rule));
    RelabelIconNodes(t.build.tree, Source(t));
    EXPECT_EQ(Captions(t, "Big icons"), c.captions) << c.rule;
    EXPECT_EQ(Captions(t, "Small icons"), c.captions) << c.rule;  // the twin follows in step
    // Groups has the same rule in every case, so its fixed captions show one table's rule does not
    // change another's.
    EXPECT_EQ(Captions(t, "Groups"), (std::vector<std::string>{S(21), S(22)})) << c.rule;
  }
}

// With 90 children and a range of 1-200, captioning stops after 81: child index 80 gets S(81) and
// index 81 keeps "Item 82".
TEST(LabelTreeFromSpec, AtMost81ChildrenAreCaptioned) {
  LangImage t = MakeLangImage("", testing::Languages(120), 0x1000,
                              {" <iconstable title=\"Big icons\" type=\"bigicons\" count=\"90\" lang=\"0;1-200=0,0\">"});
  RelabelIconNodes(t.build.tree, Source(t));
  const auto captions = Captions(t, "Big icons");
  EXPECT_EQ(captions[80], S(81));
  EXPECT_EQ(captions[81], "Item 82");
}

// An empty LanguageTablesSpec gives no main table, so relabelling reports no nodes and the menu
// build reports no change.
TEST(LabelTreeFromSpec, NothingHappensWithoutAMainTable) {
  firmgen::LanguageTablesSpec none;
  LangImage t = MakeLangImage("", none, 0x1000, IconLines("0;1-3=0,10"));
  EXPECT_TRUE(RelabelForLanguage(t.build.tree, Source(t)).empty());
  EXPECT_FALSE(BuildLanguageMenu(t.build.tree, t.build.anchors, true).changed);
}

// Each parameter is MakeLangImage's first argument. The expected captions are the same for all,
// only shifted by one string on little-endian images.
class Relabel : public ::testing::TestWithParam<const char*> {};

TEST_P(Relabel, CaptionsFollowTheLanguageMenu) {
  LangImage t = MakeLangImage(GetParam(), testing::Languages(30), 0x1000, IconLines("0;1-2=0,10"));
  // Ring's rule "0,4" reads S(5) on a big-endian image and S(4) on a little-endian one, since
  // shift is 1 there.
  const std::int64_t shift = t.image.littleEndian() ? 1 : 0;  // little-endian tables read entry i
  RelabelForLanguage(t.build.tree, Source(t));
  EXPECT_EQ(Captions(t, "Melodies"), (std::vector<std::string>{S(5 - static_cast<int>(shift)), "Beep", "Plain"}));

  // Selecting language 1 sets anchors.currentLanguage and recaptions the tree, so K strings appear
  // on the nodes that held S strings.
  const LanguageChange change = SelectLanguage(t.build.tree, t.build.anchors, t.image, t.lines, {}, 1);
  EXPECT_EQ(t.build.anchors.currentLanguage, 1);
  EXPECT_EQ(Captions(t, "Big icons")[0], K(11 - static_cast<int>(shift)));
  EXPECT_EQ(Captions(t, "Small icons")[1], K(12 - static_cast<int>(shift)));
  EXPECT_EQ(Captions(t, "Melodies"), (std::vector<std::string>{K(5 - static_cast<int>(shift)), "Beep", "Plain"}));
  EXPECT_FALSE(change.relabelled.empty());
  // The three items are tagged 0 to 2, and only the selected language is checked.
  ASSERT_EQ(change.menu.items.size(), 3u);
  EXPECT_TRUE(change.menu.visible);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(change.menu.items[static_cast<std::size_t>(i)].tag, i);
    EXPECT_EQ(change.menu.items[static_cast<std::size_t>(i)].checked, i == 1);
  }
  EXPECT_EQ(change.menu.items[1].caption, "Russian");
  // Passing false gives a hidden, empty menu, reported as changed from the visible one before it.
  const LanguageMenu hidden = BuildLanguageMenu(t.build.tree, t.build.anchors, false);
  EXPECT_TRUE(hidden.changed);
  EXPECT_FALSE(hidden.visible);
  EXPECT_TRUE(hidden.items.empty());
}

INSTANTIATE_TEST_SUITE_P(Modes, Relabel, ::testing::Values("", "C100", "D500"));

// The open builds the tree with captions already in the description's default language; a
// language chosen later captions the session's tree and the view shows each changed node.
class CaptionRecorder : public FirmwareView {
 public:
  // Records only node ids, in call order, so the list can be compared with change.relabelled.
  void ShowNodeCaption(const ResourceTreeModel&, ResourceNodeId id) override { shown.push_back(id); }
  std::vector<ResourceNodeId> shown;
};

TEST(LabelTreeAtOpen, TheOpenedTreeIsCaptionedInTheDefaultLanguage) {
  LangImage t = MakeLangImage("", testing::Languages(30), 0x1000, IconLines("0;1-2=0,10"));
  std::vector<std::string> lines = t.lines;
  // deflang="1" is inserted before the first line's final character, so the open builds the tree
  // with language 1's strings.
  lines[0].insert(lines[0].size() - 1, " deflang=\"1\"");
  testing::TempDir dir;
  testing::WriteFile(dir / "demo.bin", std::string(t.gen.image.begin(), t.gen.image.end()));
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  testing::WriteFile(dir / "lang.rxt", text);
  DescriptionLibrary library;
  library.Load(dir.path());
  CaptionRecorder view;
  ImageSession session(library, &view);
  // JoinTreeLabels is joined before the test's own observer, so the captions are written first.
  // The lambda checks that by finding K(5).
  JoinTreeLabels(session.Events());
  int built = 0;
  session.Events().treeBuilt.Join([&](TreeBuiltEvent& e) {
    ++built;
    // Observers joined later see the tree captioned already.
    EXPECT_NE(std::find_if(e.build.tree.nodes.begin(), e.build.tree.nodes.end(),
                           [](const ResourceNode& n) { return n.caption == K(5); }),
              e.build.tree.nodes.end());
  });
  const std::string stopped = testing::OpenBySessionSteps(session, dir / "demo.bin");
  ASSERT_TRUE(stopped.empty()) << stopped;
  // treeBuilt fires exactly once for this open.
  EXPECT_EQ(built, 1);
  auto caption = [&](const ResourceTreeModel& tree, std::string_view title) {
    for (const ResourceNode& n : tree.nodes) {
      if (n.caption == title) return true;
    }
    return false;
  };
  EXPECT_TRUE(caption(session.tree(), K(5)));
  EXPECT_TRUE(caption(session.tree(), K(11)));
  // Ring's title has been replaced by a string, so the raw title appears on no node.
  EXPECT_FALSE(caption(session.tree(), "Ring"));
  EXPECT_EQ(session.anchors().currentLanguage, 1);
  // Captions written during the open reach no ShowNodeCaption call. Only the later SelectLanguage
  // reports nodes to the view.
  EXPECT_TRUE(view.shown.empty());

  const LanguageChange change = SelectLanguage(session, library.currentLines, {}, 0);
  EXPECT_TRUE(caption(session.tree(), S(5)));
  EXPECT_FALSE(caption(session.tree(), K(5)));
  EXPECT_EQ(change.relabelled.size(), 7u);  // two big icons, their twins, two group icons, one melody
  // The view is shown exactly the relabelled nodes, in the same order.
  EXPECT_EQ(view.shown, change.relabelled);
}

}  // namespace
}  // namespace korvan
