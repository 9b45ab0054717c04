/*
 * Plays Text commands through a real engine and checks the lines a log module gathers, saves and
 * loads. Lines are pending while their command list plays and are committed when the next list is
 * prepared; only committed lines reach the store. The fixture points the application's data at a
 * temporary folder, so storage starts out empty for each test. File naming is tested without an
 * engine.
 */
#include "commands/text_log_module.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/ui_commands.h"
#include "platform/application.h"
#include "platform/world.h"
#include "storage/user_data_store.h"
#include "tests/common/temp_dir.h"

namespace {

using commands::TextLogModule;
using engine::Engine;

std::shared_ptr<engine::Text> MakeText(std::string speaker, std::string text, bool disableTyping = false,
                                       float time = 0.0f) {
  auto command = std::make_shared<engine::Text>();
  command->speaker = std::move(speaker);
  command->text = std::move(text);
  command->disableTyping = disableTyping;
  command->startTime = time;
  return command;
}

class TextLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Application::Configure({_root / "data", {}});
    storage::UserDataStore::Configure({});
    world.CreateObject("story")->AddComponent<Engine>();
    log = std::make_unique<TextLogModule>();
    Engine::RegisterModule(log.get(), true, 0);
  }
  void TearDown() override {
    log.reset();
    storage::UserDataStore::Configure({});
    // The configuration is static, so it is emptied before the temporary folder it names is
    // deleted.
    platform::Application::Configure({});
  }
  void Play(engine::CommandList commands) {
    Engine::PlayCommands(std::move(commands), nullptr);
    // One step fires the lines due at time 0; lines with a later start need more steps from the
    // test.
    world.Step(1.0 / 30.0);
  }

  // Declared first and so destroyed last, after the module and the world.
  testing_support::TempDir _root;
  platform::World world;
  std::unique_ptr<TextLogModule> log;
};

TEST_F(TextLogTest, LogsSpeakerLinesAndReloadsThemAfterARestart) {
  Engine::EditVariables()["player"] = "Mia";
  Engine::EditVariables()["nobody"] = "";
  // Nothing is stored under this name yet, and loading still succeeds; it also settles where Save
  // writes.
  ASSERT_TRUE(log->Load("en/backlog"));
  Play({MakeText("Ann", "Hello <b>there</b>"), MakeText("<variable player/>", "Hi"),
        MakeText("<variable nobody/>", "Alone")});
  // Markup stays in the logged text. A speaker that resolves to nothing drops the separator too,
  // giving "Alone" and not ": Alone".
  const std::string lines = "Ann: Hello <b>there</b>\nMia: Hi\nAlone\n";
  EXPECT_EQ(log->GetText(), lines);
  ASSERT_TRUE(log->Save());
  EXPECT_EQ(storage::UserDataStore::ReadText("en/backlog"), "");  // pending lines are not saved yet

  Play({MakeText("", "Second")});  // preparing the next list commits the first
  ASSERT_TRUE(log->Save());
  EXPECT_EQ(storage::UserDataStore::ReadText("en/backlog"), lines);

  // A restart: a new module loads the stored log; lines logged before the load stay after it.
  log = std::make_unique<TextLogModule>();
  Engine::RegisterModule(log.get(), true, 0);
  Play({MakeText("", "Early")});
  ASSERT_TRUE(log->Load("en/backlog"));
  // "Second" was still pending at the last save, so it is missing here.
  EXPECT_EQ(log->GetText(), lines + "Early\n");

  log->Clear();
  ASSERT_TRUE(log->Save());
  EXPECT_EQ(storage::UserDataStore::ReadText("en/backlog"), "");
}

TEST_F(TextLogTest, RepeatedTextIsLoggedOnceOnlyWithoutTyping) {
  // A line is dropped only if it repeats the one before and has typing disabled: the second "Same"
  // goes, both "Again" stay, and "Other" stays because its text differs.
  Play({MakeText("", "Same"), MakeText("", "Same", true, 0.1f), MakeText("", "Again", false, 0.2f),
        MakeText("", "Again", false, 0.3f), MakeText("", "Other", true, 0.4f)});
  for (int i = 0; i < 20; ++i) world.Step(1.0 / 30.0);
  for (int i = 0; i < 10; ++i) world.Step(1.0 / 30.0);
  EXPECT_EQ(log->GetText(), "Same\nAgain\nAgain\nOther\n");
}

TEST_F(TextLogTest, JapaneseLayoutLogsPlainBrokenLines) {
  log->japaneseLayout = true;
  // In this layout tags and the source's own line break are removed, "..." becomes a single
  // ellipsis, and the text is broken anew.
  Play({MakeText("花子", "<color=red>今日は</color>とても良い天気ですね...散歩に行きましょう\r\nか")});
  EXPECT_EQ(log->GetText(), "花子: 今日はとても良い天気ですね…\n散歩に行きましょうか\n");
}

TEST_F(TextLogTest, ADestroyedModuleMissesTheLinesStillDue) {
  // "Later" falls due at 0.5 s, within the 30 steps made after the module is gone, so its event
  // must not touch the module.
  Play({MakeText("", "Now"), MakeText("", "Later", false, 0.5f)});
  EXPECT_EQ(log->GetText(), "Now\n");
  log.reset();  // the app replaces the module while its chapter plays
  for (int i = 0; i < 30; ++i) world.Step(1.0 / 30.0);
  log = std::make_unique<TextLogModule>();
  EXPECT_EQ(log->GetText(), "");
}

TEST(TextLogFileName, NamesFollowLanguageAndEpisode) {
  // The first episode has no number in its name, later ones append theirs. An empty language, a
  // path that climbs with ".." or episode 0 gives no name.
  EXPECT_EQ(TextLogModule::FileName("ja", 1), "ja/backlog");
  EXPECT_EQ(TextLogModule::FileName("zh-TW", 3), "zh-TW/backlog3");
  EXPECT_EQ(TextLogModule::FileName("../x", 1), std::nullopt);
  EXPECT_EQ(TextLogModule::FileName("", 1), std::nullopt);
  EXPECT_EQ(TextLogModule::FileName("en/..", 2), std::nullopt);
  EXPECT_EQ(TextLogModule::FileName("en", 0), std::nullopt);
  TextLogModule module;
  EXPECT_FALSE(module.Load("../outside"));
  // The refused load set no file name, so there is nowhere to save.
  EXPECT_FALSE(module.Save());
}

}  // namespace
