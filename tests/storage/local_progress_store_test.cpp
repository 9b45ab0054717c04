/*
 * Drives the progress store through loading, immediate and deferred saves and frame ticks, and
 * checks much of the result by decoding the file on disk. Load chooses the file by language and
 * must come before a save can be written. ReplaceAndSave hands over a whole record, while
 * SetCommand reports progress and takes the live variables, either at once or after a delay that
 * Tick counts down. The fixture supplies those variables and counts how often they are taken,
 * which shows when a write happened.
 */
#include "storage/local_progress_store.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include <cmath>
#include <limits>

#include "storage/binary_serializer.h"
#include "tests/common/log_capture.h"
#include "tests/storage/user_data_fixture.h"

namespace {

using platform::Log;
using storage::LocalProgressStore;
using storage::LocalSaveData;
using storage::SaveData;
using storage::UserDataStore;
using storage::VariableMap;

// Variables start present but empty, so a test can tell the record's own map from the engine's.
// The initial variables include "player" to show that the store drops it when saving.
SaveData Game(const char* chapter, const char* command = "c0") {
  SaveData save;
  save.nickName = "Ann";
  save.episodeId = "e1";
  save.chapterId = chapter;
  save.commandId = command;
  save.variables = VariableMap{};
  save.variablesInit = VariableMap{{"player", "Ann"}, {"gold", "0"}};
  return save;
}

std::vector<std::byte> Encode(const LocalSaveData& record) {
  storage::SerializeOptions options;
  options.compression = storage::Compression::Deflate;
  // Dereferences the result without a check, so it suits only records that are known to encode.
  return *storage::BinarySerializer::Serialize(record, &options);
}

class LocalProgressStoreTest : public storage_test::UserDataTest {
 protected:
  // The engine's live variables, and how often the store took them (once per write).
  VariableMap engine{{"player", "Ann"}, {"gold", "12"}, {"met_bob", "true"}};
  // Saves through ReplaceAndSave do not count, because a handed record keeps its own variables.
  // Tests set this back to 0 before the part they measure.
  int writes = 0;

  // The lambda keeps a pointer to the fixture, so stores made in one test share the engine map and
  // the counter.
  LocalProgressStore Store() {
    return LocalProgressStore([this] {
      ++writes;
      return engine;
    });
  }

  // What a fresh store would find in a file.
  std::optional<LocalSaveData> OnDisk(std::string_view name) const {
    std::optional<std::vector<std::byte>> bytes = UserDataStore::Read(name);
    if (!bytes) return std::nullopt;
    return storage::BinarySerializer::Deserialize<LocalSaveData>(*bytes);
  }
  // Returns nothing for a missing or undecodable file, for a record without data and for a record
  // without a command. A test that expects one of these in particular has to check it separately.
  std::optional<std::string> CommandOnDisk(std::string_view name = "en/save.data") const {
    std::optional<LocalSaveData> record = OnDisk(name);
    if (!record || !record->data) return std::nullopt;
    return record->data->commandId;
  }
};

TEST_F(LocalProgressStoreTest, ProgressSurvivesARestart) {
  {
    LocalProgressStore store = Store();
    store.Load("user-1", "en");
    EXPECT_EQ(store.GetSaveData(), nullptr);
    store.ReplaceAndSave(Game("ch1"));
    bool ran = false;
    store.SetCommand("c7", false, [&] { ran = true; });
    EXPECT_TRUE(ran);
  }
  // The store removes "player" from its own copy, not from the map the engine goes on using.
  EXPECT_EQ(engine.count("player"), 1u) << "the engine keeps its own map";

  // Configuring the same folder again stands in for a new run of the program, so what follows can
  // come only from disk.
  platform::Application::Configure({_root / "data", {}});
  LocalProgressStore store = Store();
  store.Load("user-1", "en");
  const SaveData* save = store.GetSaveData();
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(store.Record().userId, "user-1");
  EXPECT_EQ(save->chapterId, "ch1");
  EXPECT_EQ(save->commandId, "c7");
  // "player" is missing from both maps: it was in the live variables and in the initial ones
  // handed over by Game.
  EXPECT_EQ(save->variables, (VariableMap{{"gold", "12"}, {"met_bob", "true"}}));
  EXPECT_EQ(save->variablesInit, (VariableMap{{"gold", "0"}}));
  EXPECT_TRUE(store.HasNickname());
  EXPECT_EQ(store.FileName(), "en/save.data");
}

// A record handed over whole (a restart, the next chapter) is the truth until play reports again;
// with no story running the record keeps what it had.
TEST_F(LocalProgressStoreTest, ReportedProgressTakesTheLiveVariablesAHandedRecordKeepsItsOwn) {
  LocalProgressStore store = Store();
  store.Load("u", "en");
  SaveData restarted = Game("ch1");
  restarted.variables = VariableMap{{"gold", "0"}};
  store.ReplaceAndSave(restarted);
  // The variables were not taken from the engine, so the handed gold of 0 reaches the disk instead
  // of the live 12.
  EXPECT_EQ(writes, 0);
  EXPECT_EQ(OnDisk("en/save.data")->data->variables, (VariableMap{{"gold", "0"}}));

  store.SetCommand("c1", false, nullptr);
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(OnDisk("en/save.data")->data->variables, (VariableMap{{"gold", "12"}, {"met_bob", "true"}}));

  // An empty optional means that no story is running. The save then changes the command and leaves
  // the variables that were loaded from disk.
  LocalProgressStore idle([] { return std::optional<VariableMap>(); });
  idle.Load("u", "en");
  idle.SetCommand("c2", false, nullptr);
  EXPECT_EQ(OnDisk("en/save.data")->data->variables, (VariableMap{{"gold", "12"}, {"met_bob", "true"}}));
  EXPECT_EQ(OnDisk("en/save.data")->data->commandId, "c2");
}

TEST_F(LocalProgressStoreTest, FlushWritesAWaitingSaveWithItsCallbackOnce) {
  LocalProgressStore store = Store();
  store.Load("u", "en");
  store.ReplaceAndSave(Game("ch1"));
  int ran = 0;
  store.Flush();
  // The second argument defers the write, so the file still holds c0 until Flush.
  store.SetCommand("c5", true, [&] { ++ran; });
  EXPECT_EQ(CommandOnDisk(), "c0");
  store.Flush();
  EXPECT_EQ(CommandOnDisk(), "c5");
  EXPECT_EQ(ran, 1);
  EXPECT_FALSE(store.HasPendingSave());
  // A flush with nothing waiting, and a later tick, must not run the finished callback again.
  store.Flush();
  store.Tick(5.0f);
  EXPECT_EQ(ran, 1);
}

TEST_F(LocalProgressStoreTest, FiveDeferredRequestsWaitTheSixthWritesAtOnce) {
  LocalProgressStore store = Store();
  store.Load("u", "en");
  store.ReplaceAndSave(Game("ch1"));
  writes = 0;
  std::vector<int> ran;
  for (int i = 1; i <= 5; ++i) {
    store.SetCommand("c" + std::to_string(i), true, [&ran, i] { ran.push_back(i); });
    // 0.125 is exact in binary, so sixteen ticks add up to exactly 2 seconds without rounding. The
    // single tick between requests also shows that a new request restarts the wait.
    store.Tick(0.125f);
  }
  // The fifth request restarted the 2 seconds; one tick of it has passed.
  for (int i = 0; i < 14; ++i) store.Tick(0.125f);
  // One tick in the loop above and fourteen more make 1.875 seconds, just short of the delay.
  EXPECT_EQ(writes, 0);
  EXPECT_EQ(CommandOnDisk(), "c0");
  EXPECT_TRUE(store.HasPendingSave());
  store.Tick(0.125f);
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(CommandOnDisk(), "c5");
  EXPECT_EQ(ran, std::vector<int>{5}) << "replaced callbacks never run";
  EXPECT_FALSE(store.HasPendingSave());

  ran.clear();
  // The earlier write cleared the count, so d1 to d5 wait again and d6 is the sixth request, which
  // writes without a tick.
  for (int i = 1; i <= 6; ++i) store.SetCommand("d" + std::to_string(i), true, [&ran, i] { ran.push_back(i); });
  EXPECT_EQ(writes, 2);
  EXPECT_EQ(CommandOnDisk(), "d6");
  EXPECT_EQ(ran, std::vector<int>{6});
  // These ticks count for 4 seconds after clamping, twice the delay, so a leftover timer would
  // show up as a third write.
  for (int i = 0; i < 20; ++i) store.Tick(0.25f);
  EXPECT_EQ(ran, std::vector<int>{6}) << "the callbacks the immediate write overtook never run";
  EXPECT_EQ(writes, 2);
}

TEST_F(LocalProgressStoreTest, FrameTimeIsClampedToAFifthOfASecond) {
  LocalProgressStore store = Store();
  store.Load("u", "en");
  store.ReplaceAndSave(Game("ch1"));
  writes = 0;
  store.SetCommand("c1", true, nullptr);
  // Negative and NaN frames must add nothing. If either changed the timer, the write would not
  // fall on the tenth frame below.
  store.Tick(-5.0f);
  store.Tick(std::numeric_limits<float>::quiet_NaN());
  // Nine frames clamped to 0.2 seconds make 1.8 of the 2 seconds needed.
  for (int i = 0; i < 9; ++i) store.Tick(1.0f);
  EXPECT_EQ(writes, 0);
  store.Tick(1.0f);
  EXPECT_EQ(writes, 1) << "the tenth one-second frame counts the last 0.2 s";
}

TEST_F(LocalProgressStoreTest, SameCommandDeferredIsANoOp) {
  LocalProgressStore store = Store();
  store.Load("u", "en");
  store.ReplaceAndSave(Game("ch1", "c3"));
  writes = 0;
  bool ran = false;
  // Ten repeats are more than the six that would force a write, so this also shows that they are
  // not counted as requests.
  for (int i = 0; i < 10; ++i) store.SetCommand("c3", true, [&] { ran = true; });
  for (int i = 0; i < 20; ++i) store.Tick(0.2f);
  EXPECT_EQ(writes, 0);
  EXPECT_FALSE(ran);
  EXPECT_FALSE(store.HasPendingSave()) << "no count and no delay";

  // The shortcut for an unchanged command applies to deferred requests only. An immediate one
  // writes and runs its callback.
  store.SetCommand("c3", false, [&] { ran = true; });
  EXPECT_EQ(writes, 1) << "at once still writes";
  EXPECT_TRUE(ran);

  // An absent command is a real value: it is written and clears the c3 on disk.
  store.SetCommand(std::nullopt, false, nullptr);
  EXPECT_EQ(writes, 2);
  EXPECT_EQ(OnDisk("en/save.data")->data->commandId, std::nullopt);
}

TEST_F(LocalProgressStoreTest, LoadWritesAPendingSaveUnderTheOldName) {
  LocalProgressStore store = Store();
  store.Load("u", "en");
  store.ReplaceAndSave(Game("ch1"));
  store.SetCommand("pending", true, nullptr);
  ASSERT_TRUE(store.HasPendingSave());

  // The waiting save has to go out before the file name changes, or English progress would end up
  // in the French file.
  store.Load("u", "fr");
  EXPECT_EQ(CommandOnDisk("en/save.data"), "pending");
  EXPECT_FALSE(store.HasPendingSave());
  EXPECT_EQ(store.GetSaveData(), nullptr);
  // Loading a language without a file creates none. The first save does that.
  EXPECT_FALSE(UserDataStore::Read("fr/save.data"));
  EXPECT_EQ(store.FileName(), "fr/save.data");
}

TEST_F(LocalProgressStoreTest, LegacyFileIsReadAndTheNextWriteGoesToTheLanguage) {
  LocalSaveData legacy;
  // The user passed to Load replaces the one stored in the file, as the check on the record below
  // shows.
  legacy.userId = "someone else";
  legacy.data = Game("legacy-chapter");
  // A name without a language folder is the legacy place, read when the language has no file of
  // its own.
  ASSERT_TRUE(UserDataStore::Write("save.data", Encode(legacy)));

  LocalProgressStore store = Store();
  store.Load("u", "en");
  ASSERT_NE(store.GetSaveData(), nullptr);
  EXPECT_EQ(store.GetSaveData()->chapterId, "legacy-chapter");
  EXPECT_EQ(store.Record().userId, "u");

  store.SetCommand("c9", false, nullptr);
  EXPECT_EQ(CommandOnDisk("en/save.data"), "c9");
  EXPECT_EQ(CommandOnDisk("save.data"), "c0") << "the legacy file stays as it was";

  // Once the language has a file, the legacy one is no longer read.
  LocalProgressStore again = Store();
  again.Load("u", "en");
  EXPECT_EQ(again.GetSaveData()->commandId, "c9");
}

TEST_F(LocalProgressStoreTest, DamagedFileReadsTheBackup) {
  LocalProgressStore store = Store();
  store.Load("u", "en");
  store.ReplaceAndSave(Game("ch1", "first"));
  // Two saves are needed, because the second one turns the file of the first into the backup.
  store.SetCommand("second", false, nullptr);
  // Cutting the file to 20 bytes damages the current copy only, so the fresh store falls back to
  // "first".
  std::filesystem::resize_file(PathOf("en/save.data"), 20);

  LocalProgressStore fresh = Store();
  fresh.Load("u", "en");
  ASSERT_NE(fresh.GetSaveData(), nullptr);
  EXPECT_EQ(fresh.GetSaveData()->commandId, "first");
}

TEST_F(LocalProgressStoreTest, UndecodableFileIsLoggedAndGivesAnEmptyRecord) {
  storage::SerializeOptions plain;
  // Without compression the cut below falls into the record itself, which gives the decoder's own
  // message instead of a decompression error.
  plain.compression = storage::Compression::None;
  std::vector<std::byte> bytes = *storage::BinarySerializer::Serialize(LocalSaveData{"x", Game("ch1")}, &plain);
  bytes.resize(bytes.size() - 3);
  ASSERT_TRUE(UserDataStore::Write("en/save.data", bytes));

  testing_support::LogCapture log;
  LocalProgressStore store = Store();
  store.Load("user-2", "en");
  // This is the first write of the file, so there is no backup to read instead.
  EXPECT_EQ(store.GetSaveData(), nullptr);
  EXPECT_EQ(store.Record().userId, "user-2");
  EXPECT_TRUE(log.Contains("Unable to load save data unexpected end of data"));
}

// A save the disk refuses keeps the previous file and says so in one error line.
TEST_F(LocalProgressStoreTest, AFailedSaveIsLoggedOnce) {
  LocalProgressStore store = Store();
  store.Load("u", "en");
  store.ReplaceAndSave(Game("ch1"));
  const auto before = UserDataStore::Read("en/save.data");
  ASSERT_TRUE(before);

  UserDataStore::Options full;
  // Replaces the step that writes the temporary file. The errno set here becomes the reason in the
  // logged line, so the full text can be compared.
  full.writeTemporary = [](const std::filesystem::path&, std::span<const std::byte>, bool) {
    errno = ENOSPC;
    return false;
  };
  UserDataStore::Configure(full);
  {
    testing_support::LogCapture log;
    store.ReplaceAndSave(Game("ch2"));
    ASSERT_EQ(log.Count(Log::Level::Error), 1u);
    EXPECT_EQ(log.Lines().back().text, "Unable to write save data en/save.data: No space left on device");
  }
  // Brings back the default options, so the next failure comes from the real file system.
  UserDataStore::Configure({});
  EXPECT_EQ(UserDataStore::Read("en/save.data"), before);

  // A folder where the file's folder should be, as a read-only data folder would refuse it too.
  std::filesystem::remove_all(PathOf("en"));
  { std::ofstream(PathOf("en")) << "in the way"; }
  testing_support::LogCapture log;
  store.ReplaceAndSave(Game("ch3"));
  ASSERT_EQ(log.Count(Log::Level::Error), 1u);
  // Only the start of the message is compared, because the reason after the colon comes from the
  // system.
  EXPECT_NE(log.Lines().back().text.find("Unable to write save data en/save.data: "), std::string::npos);
}

TEST_F(LocalProgressStoreTest, NothingIsWrittenWithoutARecord) {
  testing_support::LogCapture log;
  LocalProgressStore store = Store();
  store.Save();  // before Load: no file name
  store.Load("u", "en");
  store.Save();
  // A deferred request without a record must not write either, even after the 4 seconds of ticks
  // below.
  store.RequestSave(nullptr);
  for (int i = 0; i < 20; ++i) store.Tick(0.2f);
  EXPECT_FALSE(std::filesystem::exists(PathOf("en/save.data")));
  EXPECT_TRUE(log.Contains("Not writing en/save.data: no saved game yet"));

  // An encoder that gave nothing writes nothing: the good file and its backup stay.
  ASSERT_TRUE(UserDataStore::Write("cfg.dat", storage_test::Bytes("good")));
  // The second write moves "good" into cfg.dat.backup, so both files have known contents before
  // the refused write.
  ASSERT_TRUE(UserDataStore::Write("cfg.dat", storage_test::Bytes("better")));
  EXPECT_FALSE(storage::WriteEncoded("cfg.dat", std::nullopt, "settings"));
  EXPECT_TRUE(log.Contains("Not writing cfg.dat: the settings could not be encoded"));
  EXPECT_EQ(UserDataStore::Read("cfg.dat"), storage_test::Bytes("better"));
  EXPECT_EQ(UserDataStore::ReadFile("cfg.dat.backup", false), storage_test::Bytes("good"));
}

TEST_F(LocalProgressStoreTest, ReplaceIfChapterChangedKeepsTheSameChapter) {
  LocalProgressStore store = Store();
  store.Load("u", "en");
  store.ReplaceIfChapterChanged(Game("ch1", "local"));
  EXPECT_EQ(CommandOnDisk(), "local") << "no current record: taken";

  // The chapter is the same, so the whole server record is ignored, including its different
  // command.
  store.ReplaceIfChapterChanged(Game("ch1", "server"));
  EXPECT_EQ(store.GetSaveData()->commandId, "local");

  store.ReplaceIfChapterChanged(Game("CH1", "server"));
  EXPECT_EQ(store.GetSaveData()->commandId, "server") << "ordinal: case counts";
  EXPECT_EQ(CommandOnDisk(), "server");

  SaveData noChapter = Game("ch1", "absent");
  // An absent chapter counts as different from "CH1", so the record is taken.
  noChapter.chapterId.reset();
  store.ReplaceIfChapterChanged(noChapter);
  EXPECT_EQ(store.GetSaveData()->commandId, "absent");
}

TEST_F(LocalProgressStoreTest, EmptyNicknameCountsAsPresent) {
  LocalProgressStore store = Store();
  store.Load("u", "en");
  EXPECT_FALSE(store.HasNickname());
  SaveData save = Game("ch1");
  // Presence decides, not content: an empty name counts, and only an absent one does not.
  save.nickName = "";
  store.ReplaceAndSave(save);
  EXPECT_TRUE(store.HasNickname());
  save.nickName.reset();
  store.ReplaceAndSave(save);
  EXPECT_FALSE(store.HasNickname());
}

TEST_F(LocalProgressStoreTest, TraversalLanguageCodeIsRefused) {
  testing_support::LogCapture log;
  for (const char* language : {"../..", "../../escape", "/tmp", "en/../..", "en\\..", ""}) {
    SCOPED_TRACE(language);
    LocalProgressStore store = Store();
    store.Load("u", language);
    // Load alone writes nothing, so both ways of saving are tried with each refused name.
    store.ReplaceAndSave(Game("ch1"));
    store.SetCommand("c1", false, nullptr);
  }
  // The search covers the whole temporary folder, so a file that landed beside the data folder
  // would be found too.
  EXPECT_TRUE(FilesOnDisk().empty());
  EXPECT_TRUE(log.Contains("Refused user-data file name \"../../escape/save.data\""));
}

}  // namespace
