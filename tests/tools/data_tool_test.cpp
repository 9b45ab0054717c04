/*
 * Runs the data tool in-process through Tool, which hands RunDataTool its arguments and returns
 * the exit code with the text of both streams. The tests expect 0 for success, 1 for an input or
 * output that is refused and 2 for a command line that is wrong in itself. Inputs are engine
 * objects built here and written by Serialized, hand-written JSON, or committed fixtures, and new
 * files go to temporary folders. The round trip holds dump and pack to being exact inverses, byte
 * for byte, and several failure tests also look at which files are left on disk.
 */
#include "tools/data_tool.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/chapter.h"
#include "engine/command_records.h"
#include "engine/drama_data.h"
#include "engine/drama_script_loader.h"
#include "engine/scene_data.h"
#include "engine/ui_commands.h"
#include "platform/file_io.h"
#include "scene/scene_records.h"
#include "storage/binary_serializer.h"
#include "tests/common/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::byte>;
using Json = nlohmann::ordered_json;
using ::testing::HasSubstr;

// The same chapter as JSON source and as packed file. The two must change together, since one test
// packs the source and compares every byte.
const fs::path FixtureJson = fs::path(NARRIO_ENGINE_TEST_DATA_DIR) / "three_state_chapter.json";
const fs::path FixtureBytes = fs::path(NARRIO_ENGINE_TEST_DATA_DIR) / "three_state_chapter.bytes";

struct Outcome {
  int code = 0;
  std::string out;
  std::string err;
};

// The arguments start with the command, without a program name. Fresh streams per call keep one
// run's output out of the next.
Outcome Tool(std::vector<std::string> args) {
  std::ostringstream out, err;
  Outcome run;
  run.code = tools::RunDataTool(args, out, err);
  run.out = out.str();
  run.err = err.str();
  return run;
}

// A file that cannot be read looks like an empty one, so the round trip asserts that its input is
// not empty before it compares.
Bytes Read(const fs::path& path) {
  auto bytes = platform::ReadFile(path);
  return bytes ? *bytes : Bytes{};
}

// Binary mode keeps line ends as given. The stream is a temporary and closes at the end of the
// statement, so the tool then sees the whole file.
void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

void WriteBytes(const fs::path& path, const Bytes& bytes) { ASSERT_TRUE(platform::WriteFileAtomic(path, bytes)); }

std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // Directory iteration has no fixed order, so the names are sorted to compare with a list.
  std::sort(names.begin(), names.end());
  return names;
}

// ---- files the round trip is tried on ----------------------------------------------------------

template <class T>
void AddIfCommand(engine::CommandList& list) {
  // The bases of other commands are no commands of their own: files never name them.
  if constexpr (std::is_base_of_v<engine::Command, T> && !std::is_abstract_v<T> &&
                !requires { storage::RecordInfo<T>::abstract; }) {
    auto command = std::make_shared<T>();
    // Each command gets its own time: -1 for the first, about -0.9 for the second. Tenths are
    // mostly inexact as floats, so the dump has to print enough digits to get the same bits back.
    command->startTime = 0.1f * static_cast<float>(list.size()) - 1.0f;
    list.push_back(command);
  }
}
// The tuple pointer only carries the type list for deduction and is never dereferenced, which is
// why callers pass null. The fold visits the types in tuple order.
template <class... Ts>
void AddEveryCommand(engine::CommandList& list, std::tuple<Ts...>*) {
  (AddIfCommand<Ts>(list), ...);
}

// One state with a command of every concrete type in EngineRecordTypes, so a type added there
// joins the round trip by itself. Filled-in examples follow for nested records, string lists and
// floats, and both lists end in a null entry, which files may hold.
engine::Chapter EveryCommandChapter() {
  engine::Chapter chapter;
  chapter.id = "every";
  auto state = std::make_unique<engine::CommandState>();
  state->id = "s1";
  AddEveryCommand(state->commands, static_cast<engine::EngineRecordTypes*>(nullptr));
  auto arrow = std::make_shared<engine::TextArrow>();
  arrow->characters = {{"Ann", "left"}, {"Bob", "right"}};
  state->commands.push_back(arrow);
  auto rythm = std::make_shared<engine::Rythm>();
  rythm->frames = {"a.png", "b.png", "a.png"};
  // 0.25 is exact in binary, 0.1 is not, 1e-30 needs an exponent and the last is the largest
  // finite float.
  rythm->frameFailColor = {0.25f, 0.1f, 1e-30f, 3.4028235e38f};
  state->commands.push_back(rythm);
  auto chat = std::make_shared<engine::AIChat>();
  chat->type = engine::AIChat::ChatType::YesNo;
  state->commands.push_back(chat);
  state->commands.push_back(nullptr);
  chapter.states.push_back(std::move(state));
  chapter.states.push_back(nullptr);
  return chapter;
}

// A class counts as its own base in this test, so a concrete NodeDescription would be taken as
// well. Abstract ones are skipped because make_shared could not build them.
template <class T>
void AddIfDescription(std::vector<std::shared_ptr<engine::NodeDescription>>& list) {
  if constexpr (std::is_base_of_v<engine::NodeDescription, T> && !std::is_abstract_v<T>)
    list.push_back(std::make_shared<T>());
}
template <class... Ts>
void AddEveryDescription(std::vector<std::shared_ptr<engine::NodeDescription>>& list, std::tuple<Ts...>*) {
  (AddIfDescription<Ts>(list), ...);
}

engine::Scene2DData SceneData() {
  engine::Scene2DData data;
  data.width = 1920;
  data.height = 1080;
  auto back = std::make_shared<engine::LayerDescription>();
  back->name = "back";
  back->influence = 0.5f;
  data.layers = {back, nullptr};
  data.descriptions.push_back(std::make_shared<engine::NodeDescription>());
  AddEveryDescription(data.descriptions, static_cast<scene::SceneRecordTypes*>(nullptr));
  return data;
}

engine::DramaData Drama() {
  engine::DramaData drama;
  drama.id = "drama";
  drama.orientation = engine::DramaData::Orientation::Landscape;
  auto episode = std::make_unique<engine::DramaData::Episode>();
  auto chapter = std::make_unique<engine::DramaData::Chapter>();
  chapter->path = "c1.bytes";
  // The second key is the one dump reserves for record types; it forces the pair form of a
  // dictionary.
  chapter->modules = {{"Scene2D", "scene.bytes"}, {"$type", "a key that looks like a record"}};
  chapter->assets = {"a.png", "b.png"};
  episode->chapters.push_back(std::move(chapter));
  drama.episodes.push_back(std::move(episode));
  return drama;
}

// Registers the engine's and the scene's records on every call, so a test can serialize a chapter,
// a drama or scene data whichever tests ran before it.
template <class T>
Bytes Serialized(const T& value, storage::Compression compression, bool enumsAsStrings = false) {
  engine::DramaScriptLoader::RegisterRecords();
  scene::RegisterSceneRecords();
  storage::SerializeOptions options;
  options.compression = compression;
  options.enumsAsStrings = enumsAsStrings;
  return *storage::BinarySerializer::Serialize(value, &options);
}

// ---- dump ----------------------------------------------------------------------------------

TEST(DataToolTest, DumpShowsEachRecordWithTypeFirstThenItsMembersInFileOrder) {
  const Outcome run = Tool({"dump", FixtureBytes.string()});
  ASSERT_EQ(run.code, 0) << run.err;
  const Json json = Json::parse(run.out);
  // Holds because Json is nlohmann's ordered variant: the default json type would sort the keys
  // and hide the order in the text.
  EXPECT_EQ(json.begin().key(), "$type");
  EXPECT_EQ(json["$type"], "Narrio.Player.Chapter");
  const Json& s2 = json["states"][1];
  EXPECT_EQ(s2["id"], "s2");
  const Json& text = s2["commands"][0];
  std::vector<std::string> keys;
  for (const auto& item : text.items()) keys.push_back(item.key());
  // Members as the file lists them: sorted by name, not as the JSON source spelled them.
  EXPECT_EQ(keys, (std::vector<std::string>{"$type", "disableTyping", "id", "speaker", "startTime", "text"}));
  // A float without a decimal point or exponent, 1 instead of 1.0, would parse as an integer type
  // here.
  EXPECT_EQ(text["startTime"].type(), Json::value_t::number_float);
  // The source names this command Narrio.Player.Commands.Future.Sparkle; pack stored it as
  // UnknownCommand, and that is the type the dump can show.
  EXPECT_EQ(s2["commands"][2]["$type"], "Narrio.Player.Commands.UnknownCommand");
}

TEST(DataToolTest, DumpSpellsDictionariesAndOddFloatsSoThatTheyReadBack) {
  testing_support::TempDir dir;
  engine::Chapter chapter;
  auto state = std::make_unique<engine::CommandState>();
  auto text = std::make_shared<engine::Text>();
  // JSON has no literal for NaN. The wrapped string form also compares equal, which a NaN number
  // would not.
  text->startTime = std::numeric_limits<float>::quiet_NaN();
  state->commands.push_back(text);
  chapter.states.push_back(std::move(state));
  WriteBytes(dir / "nan.bytes", Serialized(chapter, storage::Compression::Zlib));
  const Outcome nan = Tool({"dump", (dir / "nan.bytes").string()});
  ASSERT_EQ(nan.code, 0) << nan.err;
  EXPECT_EQ(Json::parse(nan.out)["states"][0]["commands"][0]["startTime"], Json::parse(R"({"$float": "NaN"})"));

  // Drama() gives Scene2D first, but the pairs come sorted by key: '$' is 0x24, 'S' is 0x53.
  WriteBytes(dir / "drama.bytes", Serialized(Drama(), storage::Compression::Zlib));
  const Outcome drama = Tool({"dump", (dir / "drama.bytes").string()});
  ASSERT_EQ(drama.code, 0) << drama.err;
  // A dictionary whose first key is "$type" would read back as a record: it takes the pair form.
  EXPECT_EQ(Json::parse(drama.out)["episodes"][0]["chapters"][0]["modules"],
            Json::parse(R"({"$map": [["$type", "a key that looks like a record"], ["Scene2D", "scene.bytes"]]})"));
}

TEST(DataToolTest, DumpRefusesTextsThatAreNotUtf8) {
  testing_support::TempDir dir;
  engine::Chapter chapter;
  // 0xE9 opens a three-byte sequence in UTF-8, and nothing follows it. Serializing takes the bytes
  // as they are; the refusal comes from dump.
  chapter.id = "caf\xe9";
  WriteBytes(dir / "latin1.bytes", Serialized(chapter, storage::Compression::Zlib));
  const Outcome run = Tool({"dump", (dir / "latin1.bytes").string()});
  EXPECT_EQ(run.code, 1);
  EXPECT_THAT(run.err, HasSubstr("not UTF-8"));
  EXPECT_EQ(run.out, "");
}

// ---- round trip ------------------------------------------------------------------------------

struct RoundTrip {
  std::string name;
  Bytes file;
  // How the file was encoded, which the JSON does not record; without options pack uses zlib and
  // does not write enums as strings.
  std::vector<std::string> packOptions;
};

TEST(DataToolTest, DumpThenPackGivesTheFileBackByteForByte) {
  const std::vector<RoundTrip> cases = {
      {"fixture", Read(FixtureBytes), {}},
      {"every-command-zlib", Serialized(EveryCommandChapter(), storage::Compression::Zlib), {}},
      {"every-command-none", Serialized(EveryCommandChapter(), storage::Compression::None), {"--compression", "none"}},
      {"every-command-deflate",
       Serialized(EveryCommandChapter(), storage::Compression::Deflate),
       {"--compression", "deflate"}},
      {"enums-as-strings", Serialized(EveryCommandChapter(), storage::Compression::Zlib, true), {"--enums-as-strings"}},
      {"scene-data", Serialized(SceneData(), storage::Compression::Zlib), {}},
      {"drama", Serialized(Drama(), storage::Compression::Zlib), {}},
  };
  for (const RoundTrip& trip : cases) {
    SCOPED_TRACE(trip.name);
    ASSERT_FALSE(trip.file.empty());
    testing_support::TempDir dir;
    WriteBytes(dir / "in.bytes", trip.file);
    const Outcome dump = Tool({"dump", (dir / "in.bytes").string()});
    ASSERT_EQ(dump.code, 0) << dump.err;
    WriteText(dir / "in.json", dump.out);
    // The fixture needs no --allow-unknown-commands on this path: its dump already says
    // UnknownCommand, a type that pack knows.
    std::vector<std::string> args = {"pack", (dir / "in.json").string(), "-o", (dir / "out.bytes").string()};
    args.insert(args.end(), trip.packOptions.begin(), trip.packOptions.end());
    const Outcome pack = Tool(args);
    ASSERT_EQ(pack.code, 0) << pack.err;
    EXPECT_EQ(Read(dir / "out.bytes"), trip.file);
  }
}

// After a change to the source: narrio-data pack three_state_chapter.json --allow-unknown-commands
// -o three_state_chapter.bytes (in tests/data/engine).
TEST(DataToolTest, TheCommittedFixtureIsWhatPackMakesOfItsSource) {
  testing_support::TempDir dir;
  const Outcome pack =
      Tool({"pack", FixtureJson.string(), "--allow-unknown-commands", "-o", (dir / "c.bytes").string()});
  ASSERT_EQ(pack.code, 0) << pack.err;
  // Accepting the unknown type is still reported, with a path whose indexes count from 0: second
  // state, third command.
  EXPECT_THAT(pack.err, HasSubstr("Narrio.Player.Commands.Future.Sparkle at /states/1/commands/2"));
  EXPECT_EQ(Read(dir / "c.bytes"), Read(FixtureBytes));
}

// ---- pack failures ---------------------------------------------------------------------------

struct BadInput {
  std::string name;
  std::string json;
  std::string message;
};

TEST(DataToolTest, PackRefusesBadInputWithAClearMessageAndWritesNothing) {
  // Both prefixes stop inside an open commands list. A case adds one command and then "]}]}",
  // closing the list, the state, the states list and the chapter, so the faulty record sits at
  // /states/0/commands/0.
  const std::string state = R"({"$type": "Narrio.Player.Chapter+CommandState", "id": "s1", "commands": [)";
  const std::string chapter = R"({"$type": "Narrio.Player.Chapter", "id": "c", "states": [)" + state;
  // Two cases turn on a number: 4294967296 is 2^32, one more than 32 bits hold, and 300 brackets
  // exceed the 256 levels. Those brackets balance, so it is the depth that is refused and not the
  // syntax.
  const std::vector<BadInput> cases = {
      {"not JSON", R"({"$type": "Narrio.Player.Chapter", )", "not valid JSON"},
      {"unknown type", chapter + R"({"$type": "Narrio.Player.Nope", "id": "x"}]}]})",
       "unknown record type \"Narrio.Player.Nope\" at /states/0/commands/0"},
      {"unknown command without the option", chapter + R"({"$type": "Narrio.Player.Commands.Later", "id": "x"}]}]})",
       "unknown record type \"Narrio.Player.Commands.Later\""},
      {"member the record lacks", chapter + R"({"$type": "Narrio.Player.Commands.Jump", "nextId": "s2"}]}]})",
       "has no member \"nextId\""},
      {"repeated key", chapter + R"({"$type": "Narrio.Player.Commands.Jump", "nextID": "a", "nextID": "b"}]}]})",
       "repeats the key \"nextID\""},
      {"type not first", chapter + R"({"id": "x", "$type": "Narrio.Player.Commands.Jump"}]}]})",
       "\"$type\" must be the first key"},
      {"value of the wrong kind", chapter + R"({"$type": "Narrio.Player.Commands.Jump", "startTime": "soon"}]}]})",
       "Invalid cast: String to Single"},
      {"integer beyond 32 bits", chapter + R"({"$type": "Narrio.Player.Commands.Jump", "startTime": 4294967296}]}]})",
       "does not fit 32 bits"},
      {"record where a state belongs",
       R"({"$type": "Narrio.Player.Chapter", "states": [{"$type": "Narrio.Player.Commands.Jump"}]})",
       "Invalid cast: Jump to CommandState"},
      {"enum name no member has", R"({"$type": "Narrio.Player.Drama.DramaData", "orientation": "Sideways"})",
       "Sideways"},
      {"root no record", R"([1, 2])", "the root must be a record"},
      {"nested too deep",
       R"({"$type": "Narrio.Player.Chapter", "id": )" + std::string(300, '[') + std::string(300, ']') + "}",
       "nest deeper than 256 levels"},
      {"root of another kind", R"({"$type": "Narrio.Player.Commands.Jump"})",
       "the root is a Narrio.Player.Commands.Jump"},
  };
  for (const BadInput& bad : cases) {
    SCOPED_TRACE(bad.name);
    testing_support::TempDir dir;
    WriteText(dir / "in.json", bad.json);
    const Outcome run = Tool({"pack", (dir / "in.json").string(), "-o", (dir / "out.bytes").string()});
    EXPECT_EQ(run.code, 1);
    EXPECT_THAT(run.err, HasSubstr(bad.message));
    EXPECT_EQ(run.out, "");
    // Only the input is left: no output and no temporary beside it.
    EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"in.json"});
  }
}

TEST(DataToolTest, AFailedPackLeavesAnEarlierOutputAsItWas) {
  testing_support::TempDir dir;
  WriteText(dir / "in.json", R"({"$type": "Narrio.Player.Chapter", "nope": 1})");
  WriteText(dir / "out.bytes", "earlier");
  EXPECT_EQ(Tool({"pack", (dir / "in.json").string(), "-o", (dir / "out.bytes").string()}).code, 1);
  EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{"in.json", "out.bytes"}));
  const Bytes earlier = Read(dir / "out.bytes");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(earlier.data()), earlier.size()), "earlier");
}

// ---- check -----------------------------------------------------------------------------------

TEST(DataToolTest, CheckListsStatesClassesAndUnknownCommands) {
  const Outcome run = Tool({"check", FixtureBytes.string()});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("chapter \"fixture\": 3 states, 9 commands"));
  EXPECT_THAT(run.out, HasSubstr("state \"s2\": 5 commands"));
  EXPECT_THAT(run.out, HasSubstr("Narrio.Player.Commands.UI.Text: 4"));
  EXPECT_THAT(run.out, HasSubstr("Narrio.Player.Commands.Content: 1"));
  // The line break ties the entry to the heading: the command is listed right below the count.
  EXPECT_THAT(run.out, HasSubstr("unknown commands: 1\n  \"sparkle\" at 2 s in state \"s2\""));
  // Unknown commands are part of a normal report, not an error, so the exit code is 0 and stderr
  // stays empty.
  EXPECT_EQ(run.err, "");
}

TEST(DataToolTest, CheckNamesTypesTheBuildLacksAndNullEntries) {
  // A file from a newer tool: one command type and one other type this build does not have.
  engine::Chapter chapter = EveryCommandChapter();
  // Uncompressed, so that type names stand in the file as plain text and can be replaced.
  Bytes file = Serialized(chapter, storage::Compression::None);
  testing_support::TempDir dir;
  std::string text(reinterpret_cast<const char*>(file.data()), file.size());
  auto rename = [&](std::string from, std::string to) {
    // A name is stored behind a byte with its length, and that byte is searched for and rewritten
    // too. Banner goes from 32 to 33, or the reader would cut the longer name short; TextArrow+kv2
    // keeps the 39 of the old name. Matching the length also rules out a longer name that begins
    // the same way.
    const size_t at = text.find(static_cast<char>(from.size()) + from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size() + 1, static_cast<char>(to.size()) + to);
  };
  rename("Narrio.Player.Commands.UI.Banner", "Narrio.Player.Commands.UI.Banner2");
  rename("Narrio.Player.Commands.UI.TextArrow+kvp", "Narrio.Player.Commands.UI.TextArrow+kv2");
  WriteText(dir / "newer.bytes", text);
  const Outcome run = Tool({"check", (dir / "newer.bytes").string()});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("Narrio.Player.Commands.UI.Banner2 (read as Narrio.Player.Commands.UnknownCommand)"));
  EXPECT_THAT(run.out,
              HasSubstr("Narrio.Player.Commands.UI.TextArrow+kv2 (read as Narrio.Player.Commands.UnknownCommand)"));
  // From the null entries that EveryCommandChapter appends: one in the command list, and the
  // second state, index 1.
  EXPECT_THAT(run.out, HasSubstr("(1 null)"));
  EXPECT_THAT(run.out, HasSubstr("state 1: null (skipped)"));
}

TEST(DataToolTest, CheckCountsAbstractCommandBasesAsUnknown) {
  engine::Chapter chapter;
  chapter.id = "bases";
  auto state = std::make_unique<engine::CommandState>();
  state->id = "s";
  // C++ can construct these two bases, yet the tool does not know them as commands: reading gives
  // an UnknownCommand for each.
  auto base = std::make_shared<engine::BlockingCommand>();
  base->id = "waits";
  auto play = std::make_shared<engine::PlayCommand>();
  play->id = "plays";
  state->commands = {base, play};
  chapter.states.push_back(std::move(state));
  testing_support::TempDir dir;
  WriteBytes(dir / "bases.bytes", Serialized(chapter, storage::Compression::None));
  const Outcome run = Tool({"check", (dir / "bases.bytes").string()});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("unknown commands: 2\n"));
  EXPECT_THAT(run.out, HasSubstr("Narrio.Player.Commands.BlockingCommand (read as Narrio.Player.Commands.UnknownCommand)"));
  // A known class is listed as its name, a colon and a count; a base must not show up in that
  // form.
  EXPECT_THAT(run.out, ::testing::Not(HasSubstr("Narrio.Player.Commands.BlockingCommand: ")));
}

TEST(DataToolTest, CheckReadsSceneDataAsSceneData) {
  testing_support::TempDir dir;
  WriteBytes(dir / "scene.bytes", Serialized(SceneData(), storage::Compression::Zlib));
  const Outcome run = Tool({"check", (dir / "scene.bytes").string()});
  ASSERT_EQ(run.code, 0) << run.err;
  // The null layer is counted: SceneData has one real layer and one null.
  EXPECT_THAT(run.out, HasSubstr("scene data: 1920 x 1080, 2 layers"));
  EXPECT_THAT(run.out, HasSubstr("layer \"back\" (influence 0.5)"));
  EXPECT_THAT(run.out, HasSubstr("descriptions by class:\n"));
  // The count after the colon is left open, as it depends on whether SceneRecordTypes lists the
  // base class besides the one SceneData adds itself.
  EXPECT_THAT(run.out, HasSubstr("  " + std::string(storage::RecordInfo<engine::NodeDescription>::fullName) + ": "));
}

struct Damaged {
  std::string name;
  Bytes file;
  std::string message;
};

// Works on a copy, so one source can be cut at several places. keep must not exceed the size,
// since resize would then append zeros.
Bytes Cut(Bytes bytes, size_t keep) {
  bytes.resize(keep);
  return bytes;
}

TEST(DataToolTest, DamagedFilesGiveTheReadErrorAndAFailure) {
  const Bytes zlib = Read(FixtureBytes);
  const Bytes plain = Serialized(EveryCommandChapter(), storage::Compression::None);
  const std::string notData = "just some text, no data file";
  // Each cut reaches a different stage: 11 bytes end within the header, half of the zlib file
  // breaks decompression, and the uncompressed file lacks its last 7 bytes only once records are
  // being read.
  const std::vector<Damaged> cases = {
      {"cut in the header", Cut(zlib, 11), "read error: unexpected end of data"},
      {"cut in the compressed body", Cut(zlib, zlib.size() / 2), "unable to decompress data"},
      {"cut in the payload", Cut(plain, plain.size() - 7), "read error: unexpected end of data"},
      {"not a data file",
       Bytes(reinterpret_cast<const std::byte*>(notData.data()),
             reinterpret_cast<const std::byte*>(notData.data()) + notData.size()),
       "unsupported format"},
      {"a drama file", Serialized(Drama(), storage::Compression::Zlib),
       "cannot load as a chapter: Invalid cast: DramaData to Chapter"},
  };
  for (const Damaged& damaged : cases) {
    SCOPED_TRACE(damaged.name);
    testing_support::TempDir dir;
    WriteBytes(dir / "bad.bytes", damaged.file);
    const Outcome check = Tool({"check", (dir / "bad.bytes").string()});
    EXPECT_EQ(check.code, 1);
    EXPECT_THAT(check.err, HasSubstr(damaged.message));
    EXPECT_EQ(check.out, "");
    // The drama is a readable file of another type: check has no report for it, while dump prints
    // it.
    if (damaged.name != "a drama file") {
      const Outcome dump = Tool({"dump", (dir / "bad.bytes").string()});
      EXPECT_EQ(dump.code, 1);
      EXPECT_THAT(dump.err, HasSubstr(damaged.message));
    }
  }
}

TEST(DataToolTest, MissingFilesAndBadArguments) {
  EXPECT_EQ(Tool({"check", "/nonexistent/file.bytes"}).code, 1);
  EXPECT_THAT(Tool({"dump", "/nonexistent/file.bytes"}).err, HasSubstr("cannot read /nonexistent/file.bytes"));
  EXPECT_EQ(Tool({}).code, 2);
  EXPECT_EQ(Tool({"frobnicate"}).code, 2);
  EXPECT_EQ(Tool({"pack", FixtureJson.string()}).code, 2);  // no -o
  EXPECT_EQ(Tool({"pack", FixtureJson.string(), "-o", "x", "--compression", "lzma"}).code, 2);
  EXPECT_EQ(Tool({"dump"}).code, 2);
}

// Input files a user names: only regular files of at most the size setting, each refusal said in
// one line; nothing reads forever from a device or blocks on a FIFO.
TEST(DataToolTest, RefusesInputsThatAreNoRegularFileOrTooLarge) {
  testing_support::TempDir dir;
  // No one opens the other end, so a tool that opened it for reading before looking at its kind
  // would hang the test.
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path huge = dir / "huge.bytes";
  {
    std::ofstream(huge, std::ios::binary) << "x";
  }
  // One byte above the limit of 268435456 (256 MiB), which is the number the message gives.
  fs::resize_file(huge, platform::InputFileLimits::maxBytes + 1);  // sparse: no disk taken
  const std::pair<fs::path, std::string> cases[] = {
      {"/dev/zero", "not a regular file"},
      {fifo, "not a regular file"},
      {dir.Path(), "not a regular file"},
      {huge, "larger than 268435456 bytes"},
  };
  for (const auto& [path, problem] : cases) {
    for (const char* command : {"dump", "check"}) {
      SCOPED_TRACE(path.string() + " " + command);
      const Outcome run = Tool({command, path.string()});
      EXPECT_EQ(run.code, 1);
      // Compared whole, so a second line or extra text fails.
      EXPECT_EQ(run.err, "narrio-data: cannot read " + path.string() + ": " + problem + "\n");
    }
    const Outcome pack = Tool({"pack", path.string(), "-o", (dir / "out.bytes").string()});
    EXPECT_EQ(pack.code, 1);
    EXPECT_THAT(pack.err, HasSubstr(problem));
  }
  EXPECT_FALSE(fs::exists(dir / "out.bytes"));
}

// pack replaces only a regular file that is not its input: a device, FIFO, folder or symbolic
// link at the output path stays, and so does the input.
TEST(DataToolTest, PackWritesOnlyToARegularFileOrANewPath) {
  testing_support::TempDir dir;
  const fs::path json = dir / "chapter.json";
  // pack is pointed at its own input below, so it gets a copy and the committed fixture is out of
  // reach.
  fs::copy_file(FixtureJson, json);
  const Bytes source = Read(json);
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path target = dir / "target.bytes";
  WriteText(target, "keep me");
  const fs::path link = dir / "link.bytes";
  fs::create_symlink(target, link);
  const fs::path folder = dir / "folder";
  fs::create_directory(folder);
  // Writing to json would destroy the source, and renaming a finished temporary over the link or
  // the device would replace that entry itself instead of writing through it.
  const std::pair<fs::path, std::string> refused[] = {
      {json, "it is the input file"},
      {link, "it is a symbolic link"},
      {fifo, "it is not a regular file"},
      {folder, "it is not a regular file"},
      {"/dev/null", "it is not a regular file"},
  };
  for (const auto& [output, problem] : refused) {
    SCOPED_TRACE(output.string());
    const Outcome run = Tool({"pack", json.string(), "--allow-unknown-commands", "-o", output.string()});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "narrio-data: will not write " + output.string() + ": " + problem + "\n");
  }
  EXPECT_EQ(Read(json), source);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Read(target), Read(link));
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  // A new path and an existing regular file are written.
  EXPECT_EQ(Tool({"pack", json.string(), "--allow-unknown-commands", "-o", (dir / "new.bytes").string()}).code, 0);
  EXPECT_EQ(Tool({"pack", json.string(), "--allow-unknown-commands", "-o", target.string()}).code, 0);
  EXPECT_EQ(Read(target), Read(dir / "new.bytes"));
}

// The file pack writes first, beside its output, is one that did not exist: an input (or a link)
// named like a temporary of the output is read, never written through, moved or removed.
TEST(DataToolTest, PackNeverTakesAFileBesideTheOutputForItsTemporary) {
  testing_support::TempDir reference;
  ASSERT_EQ(Tool({"pack", FixtureJson.string(), "--allow-unknown-commands", "-o", (reference / "c.bytes").string()}).code, 0);
  const Bytes packed = Read(reference / "c.bytes");
  const Bytes source = Read(FixtureJson);
  // Each is a likely temporary name for the output src.bytes, so a writer using that fixed name
  // would overwrite its input.
  for (const std::string name : {"src.bytes.tmp", "src.bytes.part", "src.bytes~", ".src.bytes.tmp"}) {
    SCOPED_TRACE(name);
    testing_support::TempDir dir;
    const fs::path input = dir / name;
    WriteBytes(input, source);
    const Outcome run = Tool({"pack", input.string(), "--allow-unknown-commands", "-o", (dir / "src.bytes").string()});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(Read(input), source) << "the input stays";
    EXPECT_EQ(Read(dir / "src.bytes"), packed);
    std::vector<std::string> expected{name, "src.bytes"};
    // FilesIn returns sorted names, and the order varies: ".src.bytes.tmp" comes before
    // "src.bytes", the other three after it.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FilesIn(dir.Path()), expected) << "no temporary left behind";
  }
  // A link where the old fixed temporary name was: left alone, and so is what it points at.
  testing_support::TempDir dir;
  WriteText(dir / "victim", "keep me");
  // Opening this name for writing would follow the link and overwrite victim.
  fs::create_symlink(dir / "victim", dir / "out.bytes.tmp");
  EXPECT_EQ(Tool({"pack", FixtureJson.string(), "--allow-unknown-commands", "-o", (dir / "out.bytes").string()}).code, 0);
  EXPECT_EQ(Read(dir / "out.bytes"), packed);
  const Bytes victim = Read(dir / "victim");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(victim.data()), victim.size()), "keep me");
  EXPECT_TRUE(fs::is_symlink(dir / "out.bytes.tmp"));
}

}  // namespace

TEST(DataToolTest, SpineListsTheSkeletonAndRefusesABrokenOne) {
  const std::string folder = (fs::path(NARRIO_ENGINE_TEST_DATA_DIR).parent_path() / "spine").string() + "/";
  const Outcome listed = Tool({"spine", folder + "hero.json", folder + "hero.atlas"});
  EXPECT_EQ(listed.code, 0) << listed.err;
  EXPECT_NE(listed.out.find("bones 7"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("hand < arm (noRotationOrReflection)"), std::string::npos) << listed.out;
  // A part that is not supported is named in the listing and does not fail it.
  EXPECT_NE(listed.out.find("skipped top-level \"ik\""), std::string::npos) << listed.out;
  // A skeleton whose regions the atlas lacks.
  const Outcome broken = Tool({"spine", folder + "hero.json", FixtureJson.string()});
  EXPECT_EQ(broken.code, 1);
  EXPECT_NE(broken.err.find("narrio-data: "), std::string::npos);
  EXPECT_EQ(Tool({"spine", folder + "hero.json"}).code, 2);
}

TEST(DataToolTest, DragonbonesListsArmaturesAndAtlasesAndRefusesBrokenOnes) {
  const std::string folder = (fs::path(NARRIO_ENGINE_TEST_DATA_DIR).parent_path() / "dragonbones").string() + "/";
  // Only the skeleton is named; the region line checked below comes from an atlas the tool finds
  // by itself.
  const Outcome listed = Tool({"dragonbones", folder + "a_ske.json"});
  EXPECT_EQ(listed.code, 0) << listed.err;
  EXPECT_NE(listed.out.find("armature hero"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("arm[arm(weighted mesh)]"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("idle: 1 s, plays endlessly"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("arm 8x20 at 24,0, rotated"), std::string::npos) << listed.out;
  // Named atlases replace the derived one; a missing or non-atlas one fails the listing.
  const Outcome named = Tool({"dragonbones", folder + "a_ske.json", folder + "b_tex.json"});
  EXPECT_EQ(named.code, 0) << named.err;
  EXPECT_NE(named.out.find("1 sub-textures"), std::string::npos) << named.out;
  EXPECT_EQ(Tool({"dragonbones", folder + "a_ske.json", folder + "missing_tex.json"}).code, 1);
  // Readable JSON, but an atlas where the skeleton belongs: the missing "armature" list gives it
  // away.
  const Outcome notSkeleton = Tool({"dragonbones", folder + "a_tex.json"});
  EXPECT_EQ(notSkeleton.code, 1);
  EXPECT_NE(notSkeleton.err.find("no \"armature\" list"), std::string::npos) << notSkeleton.err;
  EXPECT_EQ(Tool({"dragonbones"}).code, 2);
}

namespace {

// Three folders up from the engine test data, then into the sample data; the ".." parts are left
// for the file system to resolve.
const fs::path SampleParticles = fs::path(NARRIO_ENGINE_TEST_DATA_DIR) / "../../../data/sample/particles";

TEST(DataToolParticlesTest, ListsTheSampleAndCountsItsParticlesEachSecond) {
  const Outcome run = Tool({"particles", (SampleParticles / "sparkle.json").string(),
                            (SampleParticles / "sparkle_atlas.json").string(), "--emitter", "sparkle", "--seconds", "3"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("2 emitters, 1 sequences; atlas: 5 frames, image \"sparkle.png\""));
  EXPECT_THAT(run.out, HasSubstr("emitter 2 \"burst\": ring, 0 s, 0 attached"));
  EXPECT_THAT(run.out, HasSubstr("sequence 10 \"bursts\": 3 steps"));
  // Three seconds give one line for each full second. Only the prefix is checked, leaving the
  // particle counts open.
  for (const char* second : {"t=1.00s particles ", "t=2.00s particles ", "t=3.00s particles "})
    EXPECT_THAT(run.out, HasSubstr(second));
  EXPECT_THAT(run.out, ::testing::Not(HasSubstr("warning")));
}

TEST(DataToolParticlesTest, PrintsEveryWarningAndRefusesWhatItCannotRun) {
  testing_support::TempDir dir;
  const fs::path bundle = dir / "b.json", atlas = dir / "a.json";
  // Valid JSON with a text where duration wants a number, and with no spawn frequency at all. Both
  // lead to warnings, and the run goes on with exit code 0.
  WriteText(bundle, R"({"emitters": [{"id": 1, "name": "x", "infinite": true, "duration": "long"}]})");
  WriteText(atlas, "{}");
  const Outcome run = Tool({"particles", bundle.string(), atlas.string(), "--emitter", "x", "--seconds", "1"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("warning: bundle: emitters[0].duration: expected a number"));
  EXPECT_THAT(run.out, HasSubstr("warning: an emitter's spawn frequency is 0 or below"));
  // The endless emitter still counts as one effect after a second, but without a spawn frequency
  // it has produced nothing.
  EXPECT_THAT(run.out, HasSubstr("t=1.00s particles 0 effects 1"));

  EXPECT_EQ(Tool({"particles", bundle.string(), atlas.string(), "--emitter", "y"}).code, 1);
  EXPECT_EQ(Tool({"particles", bundle.string()}).code, 2);
  // A negative time is an argument error, unlike the emitter name "y", which can only be refused
  // against the loaded bundle.
  EXPECT_EQ(Tool({"particles", bundle.string(), atlas.string(), "--seconds", "-1"}).code, 2);
  // An unclosed brace leaves no document to work with, so this fails where a wrong value only
  // warns.
  WriteText(bundle, "{");
  const Outcome broken = Tool({"particles", bundle.string(), atlas.string()});
  EXPECT_EQ(broken.code, 1);
  EXPECT_THAT(broken.err, HasSubstr("holds no readable document"));
}

}  // namespace
