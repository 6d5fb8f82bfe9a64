/*
 * Checks that MelodyPlayerService plays message-box sounds through its player and runs the
 * library's end notice only as a posted task. The service gets a function that queues work on a
 * QueueDispatcher, and it loads the plain fake library. A MessageBoxPrompter wired to UiSounds on
 * the service's player then shows a box. A second handle on the fake reads its call log and fires
 * its end callback; playing stops only once the queue is drained.
 */
#include "editors/melody_player_service.h"

#include <gtest/gtest.h>

#include "core/message_box.h"
#include "core/smaf_tones.h"
#include "core/ui_sounds.h"
#include "platform/dynamic_library.h"
#include "support/fakes.h"
#include "support/fixtures.h"

namespace korvan {
namespace {

const std::string kFake = std::string(KORVAN_BINARY_DIR) + "/tests/fake_masound/fake_masound_plain.so";

TEST(MelodyPlayerServiceTest, MessageBoxesPlayTheirSoundsAndEndsArePosted) {
  QueueDispatcher queue;
  MelodyPlayerService service([&](std::function<void()> work) { queue.Post(std::move(work)); });
  EXPECT_FALSE(service.LibraryLoaded());
  ASSERT_TRUE(service.SelectPlayerLibrary(kFake));
  EXPECT_TRUE(service.LibraryLoaded());

  DynamicLibrary fake;
  ASSERT_TRUE(fake.Open(kFake));
  auto log = fake.Function<const char* (*)()>("FakeMa_Log");
  auto reset = fake.Function<void (*)()>("FakeMa_Reset");
  auto fire = fake.Function<std::int32_t (*)(std::uint8_t)>("FakeMa_FireCallback");
  // Clears the fake's log, so only calls made from the message box on are seen.
  reset();

  testing::TempDir dir;
  UiSounds sounds(&service.Player(), [] { return false; });
  // The temp directory holds no sound files; the Load size below matches the built-in MsgError
  // sound.
  sounds.LoadUiSounds(dir.path());
  testing::ScriptedPrompter inner;
  MessageBoxPrompter boxes(inner, &sounds, [] { return std::string("Title"); });
  // Flag 0x10 leads to the error sound, as the logged Load shows.
  boxes.ShowMessageBox("Broken", 0x10);

  const std::string error = log();
  const std::size_t errorSize = BuiltInUiSound("MsgError").size();
  EXPECT_NE(error.find("Load(1," + std::to_string(errorSize) + ",1,77,1,0)"), std::string::npos) << error;
  EXPECT_TRUE(service.Player().IsPlaying());
  fire(1);
  EXPECT_TRUE(service.Player().IsPlaying());  // until the window thread runs the posted end
  queue.Drain();
  EXPECT_FALSE(service.Player().IsPlaying());

  service.UnloadPlayerLibrary();
  EXPECT_FALSE(service.LibraryLoaded());
}

}  // namespace
}  // namespace korvan
