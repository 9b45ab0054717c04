/*
 * Round-trip tests: an object tree is built in memory, turned into bytes by Write, in some tests
 * altered by Rename, then read back and compared with what went in. Chapters are read both from
 * bytes in hand and by path, where the bytes come from the current resource provider and the
 * result arrives in a callback. That provider is global state, so the test that sets it uses a
 * fixture that clears it afterwards. Two record types declared here serve to put type names into
 * the bytes that the reader cannot match to a type.
 */
#include "engine/drama_script_loader.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "engine/audio_commands.h"
#include "engine/flow_commands.h"
#include "engine/scene_commands.h"
#include "engine/transition_commands.h"
#include "engine/ui_commands.h"
#include "storage/record_codec.h"
#include "resources/memory_resource_provider.h"
#include "resources/resource_provider.h"
#include "tests/engine/chapter_support.h"

namespace {

// Written under one name, then renamed in the bytes to a name nothing registers.
struct LaterCommand : engine::Command {
  // Gives the renamed record a member of its own, which the reader has to get past to reach the
  // commands behind it.
  std::string extra;
};
// Derives from Command so that it fits into a command list, although its record name lies outside
// the Commands names.
struct LaterThing : engine::Command {};

}  // namespace

// A specialization must stand in a namespace that encloses storage and before the first use of the
// record, so the unnamed namespace closes above and opens again below.
template <>
struct storage::RecordInfo<LaterCommand> {
  // Rename looks for this exact text in the written bytes, so the string in the test has to change
  // along with it.
  static constexpr std::string_view fullName = "Narrio.Player.Commands.Test.Later";
  using Base = engine::Command;
  static constexpr auto members = std::tuple{Member<&LaterCommand::extra>("extra")};
};
template <>
struct storage::RecordInfo<LaterThing> {
  // Lacks the "Narrio.Player.Commands." prefix, as does the name it is renamed to; that difference
  // decides between a null entry and an UnknownCommand.
  static constexpr std::string_view fullName = "Narrio.Player.Test.LaterThing";
  using Base = engine::Command;
  static constexpr auto members = std::tuple{};
};

namespace {

using chapter_test::Make;
using chapter_test::Rename;
using chapter_test::State;
using chapter_test::Write;
using engine::DramaScriptLoader;

TEST(DramaScriptLoaderTest, UnknownCommandTypesBecomeUnknownCommandsAndOtherTypesNull) {
  storage::RegisterRecords<LaterCommand, LaterThing>();  // for writing only: renamed below
  engine::Chapter chapter;
  chapter.id = "c";
  auto later = Make<LaterCommand>("later", 2.5f);
  later->extra = "dropped";
  // Stands last in the state on purpose: its four strings come back intact only if the reader
  // consumed exactly the bytes of the two unresolved records before it.
  auto choice = Make<engine::Choice>("choice", 1.0f);
  choice->condition = "a == 1";
  choice->nextID = "s2";
  choice->text = "Go";
  choice->purchaseID = "p1";
  chapter.states.push_back(
      State("s1", {Make<engine::Jump>("j", 0.0f), later, Make<LaterThing>("thing", 3.0f), choice}));
  std::vector<std::byte> bytes = Write(chapter);
  // Both renames must come after Write and before the load: the writer needs the registered names,
  // the reader has to meet the unregistered ones.
  Rename(bytes, "Narrio.Player.Commands.Test.Later", "Narrio.Player.Commands.Future.Sparkles");
  Rename(bytes, "Narrio.Player.Test.LaterThing", "Narrio.Player.Plugins.Whatever");

  std::unique_ptr<engine::Chapter> read = DramaScriptLoader::LoadChapter(bytes);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->id, "c");
  ASSERT_EQ(read->states.size(), 1u);
  const engine::CommandList& commands = read->states[0]->commands;
  // The record that reads as null keeps its slot, so the indices below match the order in which
  // the commands were written.
  ASSERT_EQ(commands.size(), 4u);
  EXPECT_TRUE(dynamic_cast<engine::Jump*>(commands[0].get()));
  auto* unknown = dynamic_cast<engine::UnknownCommand*>(commands[1].get());
  ASSERT_TRUE(unknown);
  // What an unknown command keeps is the part it shares with Command: its id and start time.
  EXPECT_EQ(unknown->id, "later");
  EXPECT_FLOAT_EQ(unknown->startTime, 2.5f);
  EXPECT_EQ(commands[2], nullptr);
  auto* readChoice = dynamic_cast<engine::Choice*>(commands[3].get());
  ASSERT_TRUE(readChoice);
  EXPECT_EQ(readChoice->condition, "a == 1");
  EXPECT_EQ(readChoice->nextID, "s2");
  EXPECT_EQ(readChoice->text, "Go");
  EXPECT_EQ(readChoice->purchaseID, "p1");
}

// The first seven names belong to base classes and the last to a concrete command. A base name
// must yield an UnknownCommand rather than an instance of the base, and the Jump at index 7 shows
// that reading goes on normally after them.
TEST(DramaScriptLoaderTest, AbstractCommandBasesNamedInAFileAreUnknownCommands) {
  engine::Chapter chapter;
  chapter.id = "c";
  chapter.states.push_back(State("s1", {Make<engine::Command>("command", 1.0f), Make<engine::MetaCommand>("meta", 1.0f),
                                        Make<engine::BlockingCommand>("blocking", 1.0f),
                                        Make<engine::TransitionCommand>("transition", 1.0f),
                                        Make<engine::MoveObject>("object", 1.0f), Make<engine::MoveCamera>("camera", 1.0f),
                                        Make<engine::PlayCommand>("play", 2.0f), Make<engine::Jump>("jump", 0.0f)}));
  std::unique_ptr<engine::Chapter> read = DramaScriptLoader::LoadChapter(Write(chapter));
  ASSERT_TRUE(read);
  const engine::CommandList& commands = read->states.at(0)->commands;
  ASSERT_EQ(commands.size(), 8u);
  for (size_t i = 0; i < 7; ++i) {
    // Fatal on null, because the next statement dereferences the pointer.
    ASSERT_NE(commands[i], nullptr) << i;
    // On a reference to a polymorphic class, typeid gives the type of the object itself. That
    // makes the check below exact, where dynamic_cast would also accept a class derived from
    // UnknownCommand.
    const engine::Command& command = *commands[i];
    EXPECT_EQ(typeid(command), typeid(engine::UnknownCommand)) << command.id;
  }
  EXPECT_EQ(commands[6]->id, "play");
  EXPECT_FLOAT_EQ(commands[6]->startTime, 2.0f);
  EXPECT_TRUE(dynamic_cast<engine::Jump*>(commands[7].get()));
}

// A read takes each command's id from the file and makes no fresh one for it to replace; a
// command whose file gives none (an empty text) gets a fresh id, as a new command does.
TEST(DramaScriptLoaderTest, CommandIdsComeFromTheFileOrFresh) {
  {
    // Works by its lifetime: a Text made while this object exists starts with an empty id, and
    // fresh ids are back once the block ends.
    const engine::CommandIdsFromFile fromFile;
    EXPECT_EQ(engine::Text().id, "");
  }
  EXPECT_EQ(engine::Text().id.size(), 36u);
  engine::Chapter chapter;
  chapter.id = "c";
  auto kept = Make<engine::Text>("kept-id", 0.0f);
  // Written with an empty id, so the reader meets a command whose file gives none.
  auto unnamed = Make<engine::Text>("", 1.0f);
  chapter.states.push_back(State("s", {kept, unnamed}));
  const std::unique_ptr<engine::Chapter> read = DramaScriptLoader::LoadChapter(Write(chapter));
  ASSERT_TRUE(read);
  const engine::CommandList& commands = read->states.at(0)->commands;
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0]->id, "kept-id");
  EXPECT_EQ(commands[1]->id.size(), 36u);
  EXPECT_EQ(engine::Text().id.size(), 36u) << "new commands after the read get fresh ids again";
}

TEST(DramaScriptLoaderTest, OldDramaNamesStillRead) {
  // The cast to Command comes first because dynamic_cast needs a pointer to a polymorphic class to
  // start from.
  EXPECT_TRUE(dynamic_cast<engine::UnknownCommand*>(static_cast<engine::Command*>(
      DramaScriptLoader::ResolveChapterType("Narrio.Player.Commands.X").Object())));
  // The old name resolves to the same type as the new one, so the type reports its present name;
  // the nested Episode and Chapter names after the plus sign follow suit.
  EXPECT_EQ(DramaScriptLoader::ResolveChapterType("Narrio.Player.Plotwork.Drama").Type()->fullName,
            "Narrio.Player.Drama.DramaData");
  EXPECT_EQ(DramaScriptLoader::ResolveChapterType("Narrio.Player.Plotwork.Drama+Episode").Type()->fullName,
            "Narrio.Player.Drama.DramaData+Episode");
  EXPECT_EQ(DramaScriptLoader::ResolveChapterType("Narrio.Player.Plotwork.Drama+Chapter").Type()->fullName,
            "Narrio.Player.Drama.DramaData+Chapter");
  // Nothing outside the fixed names: no lookup by whatever a file says.
  EXPECT_FALSE(DramaScriptLoader::ResolveChapterType("Narrio.Player.Commands"));
  // A library name is refused like other unlisted text.
  EXPECT_FALSE(DramaScriptLoader::ResolveChapterType("libc.so.6"));
  // The same text resolves for a chapter above: scenes have their own set of names, and commands
  // are not part of it.
  EXPECT_FALSE(DramaScriptLoader::ResolveSceneType("Narrio.Player.Commands.X"));
}

TEST(DramaScriptLoaderTest, SceneDataUnderItsOldName) {
  engine::Scene2DData scene;
  scene.width = 1080;
  scene.height = 1920;
  auto layer = std::make_shared<engine::LayerDescription>();
  layer->name = "bg";
  layer->influence = 0.5f;
  scene.layers.push_back(layer);
  auto description = std::make_shared<engine::NodeDescription>();
  description->id = "hero";
  scene.descriptions.push_back(description);
  std::vector<std::byte> bytes = Write(scene);
  // The scene is written under its present name, so the old one has to be put into the bytes by
  // hand.
  Rename(bytes, "Narrio.Player.Drama.Scene2DData", "Narrio.Player.Plotwork.Scene2DData");

  std::unique_ptr<engine::Scene2DData> read = DramaScriptLoader::LoadScene2DData(bytes);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->width, 1080);
  EXPECT_EQ(read->height, 1920);
  ASSERT_EQ(read->layers.size(), 1u);
  EXPECT_EQ(read->layers[0]->name, "bg");
  EXPECT_FLOAT_EQ(read->layers[0]->influence, 0.5f);
  ASSERT_EQ(read->descriptions.size(), 1u);
  EXPECT_EQ(read->descriptions[0]->id, "hero");
}

// Goes straight to the serializer instead of through DramaScriptLoader, and covers an enum, nested
// owned lists and a string map in one tree.
TEST(DramaScriptLoaderTest, DramaDescriptionWithEpisodesAndChapterEntries) {
  engine::DramaData drama;
  drama.id = "d";
  drama.defaultPlayerName = "Alex";
  drama.orientation = engine::DramaData::Orientation::Landscape;
  auto episode = std::make_unique<engine::DramaData::Episode>();
  episode->name = "One";
  auto entry = std::make_unique<engine::DramaData::Chapter>();
  entry->path = "ch1.bytes";
  entry->modules["Scene2D"] = "ch1.scene";
  entry->assets = {"a.png"};
  // Moving leaves entry empty, so its members must be filled in before this point; the same goes
  // for episode below.
  episode->chapters.push_back(std::move(entry));
  drama.episodes.push_back(std::move(episode));

  std::optional<engine::DramaData> read = storage::BinarySerializer::Deserialize<engine::DramaData>(Write(drama));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->defaultPlayerName, "Alex");
  EXPECT_EQ(read->orientation, engine::DramaData::Orientation::Landscape);
  ASSERT_EQ(read->episodes.size(), 1u);
  ASSERT_EQ(read->episodes[0]->chapters.size(), 1u);
  EXPECT_EQ(read->episodes[0]->chapters[0]->path, "ch1.bytes");
  EXPECT_EQ(read->episodes[0]->chapters[0]->modules.at("Scene2D"), "ch1.scene");
}

TEST(DramaScriptLoaderTest, DamagedOrMissingDataGivesNull) {
  engine::Chapter chapter;
  chapter.states.push_back(State("s1", {Make<engine::Jump>("j", 0.0f)}));
  const std::vector<std::byte> good = Write(chapter);
  // Cuts at nothing, inside the first bytes, halfway and one byte short of the end: a single
  // missing byte is enough to give null instead of a partial chapter. The size_t braces are needed
  // because the elements of such a list must share one type.
  for (size_t cut : {size_t{0}, size_t{3}, good.size() / 2, good.size() - 1}) {
    SCOPED_TRACE(cut);
    EXPECT_FALSE(DramaScriptLoader::LoadChapter(std::span(good.data(), cut)));
  }
  std::vector<std::byte> garbage(64, std::byte{0x5a});
  EXPECT_FALSE(DramaScriptLoader::LoadChapter(garbage));
  EXPECT_FALSE(DramaScriptLoader::LoadScene2DData(garbage));
}

// Puts the global provider back to none after the test, even when an ASSERT has left the test body
// early, so later tests do not read from it.
class LoaderProviderTest : public ::testing::Test {
 protected:
  void TearDown() override { resources::ResourceProvider::SetProvider(nullptr); }
};

TEST_F(LoaderProviderTest, LoadsThroughTheCurrentProvider) {
  auto provider = std::make_shared<resources::MemoryResourceProvider>();
  engine::Chapter chapter;
  chapter.id = "from-provider";
  chapter.states.push_back(State("s1", {}));
  provider->Add("ch.bytes", Write(chapter));
  provider->SetLendsBuffer(true);  // a lent buffer longer than the file
  resources::ResourceProvider::SetProvider(provider);

  std::unique_ptr<engine::Chapter> got;
  bool called = false;
  DramaScriptLoader::LoadChapter("ch.bytes", [&](std::unique_ptr<engine::Chapter> c) {
    called = true;
    // The callback owns the chapter it is given, so it has to be moved out to survive the
    // callback.
    got = std::move(c);
  });
  ASSERT_TRUE(called);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->id, "from-provider");
  // The lent buffer went back exactly once; this is counted before the failing loads below.
  EXPECT_EQ(provider->ReleaseCount(), 1);

  for (const char* path : {"", "missing.bytes"}) {
    SCOPED_TRACE(path);
    // Must be cleared for each path, or the true left by the previous load would hide a callback
    // that did not run.
    called = false;
    DramaScriptLoader::LoadChapter(path, [&](std::unique_ptr<engine::Chapter> c) {
      called = true;
      EXPECT_FALSE(c);
    });
    EXPECT_TRUE(called);  // before the call returns
  }
  // With no provider at all the callback still runs, and gets null.
  resources::ResourceProvider::SetProvider(nullptr);
  called = false;
  DramaScriptLoader::LoadScene2DData("scene.bytes", [&](std::unique_ptr<engine::Scene2DData> s) {
    called = true;
    EXPECT_FALSE(s);
  });
  EXPECT_TRUE(called);
}

}  // namespace
