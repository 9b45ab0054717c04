/*
 * Checks that user settings survive a write and a read, and that missing, damaged or foreign files
 * still give usable values. Read returns settings bound to a file name, and Write stores them
 * under that name. The damaged cases change encoded bytes before reading them again. A second
 * group checks how two saved games are compared, where letter case and variables do not count.
 */
#include "storage/local_user_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "storage/binary_serializer.h"
#include "storage/save_data.h"
#include "tests/common/log_capture.h"
#include "tests/storage/user_data_fixture.h"

namespace {

// Settings written under an older record name with fewer members.
struct OldSettings {
  std::optional<std::string> language;
  float mainVolume = 1.0f;
};

}  // namespace

// The specialization must stand outside the unnamed namespace and before the first use of the
// record by the serializer. Its member names equal those of the current settings, which lets the
// values be matched by name.
template <>
struct storage::RecordInfo<OldSettings> {
  static constexpr std::string_view fullName = "Narrio.Old.UserSettings";
  static constexpr auto members =
      std::tuple{Member<&OldSettings::language>("language"), Member<&OldSettings::mainVolume>("mainVolume")};
};

namespace {

using platform::Log;
using storage::BinarySerializer;
using storage::LocalUserSettings;
using storage::SaveData;
using storage::UserDataStore;

class LocalUserSettingsTest : public storage_test::UserDataTest {};

// Exact float comparison works here because the defaults are taken as they are, with no arithmetic
// in between.
void ExpectDefaults(const LocalUserSettings& settings) {
  EXPECT_EQ(settings.mainVolume, 1.0f);
  EXPECT_EQ(settings.textBackgroundAlpha, 0.6f);
  EXPECT_EQ(settings.autoModeSpeed, 0.5f);
  EXPECT_TRUE(settings.textAnimation);
  EXPECT_EQ(settings.language, std::nullopt);
  EXPECT_EQ(settings.lastAskedForReviewTime, 0);
  EXPECT_FALSE(settings.userReviewedAsPerfect);
}

TEST_F(LocalUserSettingsTest, MissingFileGivesDefaultsBoundToTheName) {
  testing_support::LogCapture log;
  const LocalUserSettings settings = LocalUserSettings::Read("cfg.dat");
  ExpectDefaults(settings);
  EXPECT_EQ(settings.FileName(), "cfg.dat");
  // A missing file is normal on a first run, so it must not be logged.
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(LocalUserSettingsTest, SurvivesARestart) {
  {
    LocalUserSettings settings = LocalUserSettings::Read("cfg.dat");
    // Each value set here differs from its default, so a field that was not saved would show up
    // after the restart.
    settings.mainVolume = 0.25f;
    settings.textBackgroundAlpha = 0.0f;
    settings.autoModeSpeed = 1.0f;
    settings.textAnimation = false;
    settings.language = "ja";
    settings.lastAskedForReviewTime = 1767000000;
    settings.userReviewedAsPerfect = true;
    ASSERT_TRUE(settings.Write());
  }
  platform::Application::Configure({_root / "data", {}});  // a new run finds the same folder
  const LocalUserSettings settings = LocalUserSettings::Read("cfg.dat");
  EXPECT_EQ(settings.mainVolume, 0.25f);
  EXPECT_EQ(settings.textBackgroundAlpha, 0.0f);
  EXPECT_EQ(settings.autoModeSpeed, 1.0f);
  EXPECT_FALSE(settings.textAnimation);
  EXPECT_EQ(settings.language, "ja");
  EXPECT_EQ(settings.lastAskedForReviewTime, 1767000000);
  EXPECT_TRUE(settings.userReviewedAsPerfect);

  // The file holds the settings and nothing else: not the name they were read under.
  std::optional<storage::Value> tree = BinarySerializer::Deserialize(*UserDataStore::Read("cfg.dat"));
  ASSERT_TRUE(tree);
  // The file is decoded as a plain tree here, which shows the names actually stored, including the
  // record's type.
  EXPECT_EQ(*tree->Find("$type")->AsString(), "Narrio.Player.LocalUserSettings");
  EXPECT_EQ(tree->Find("fileName"), nullptr);
  EXPECT_EQ(tree->Find("_fileName"), nullptr);
  EXPECT_NE(tree->Find("userReviewedAsPerfect"), nullptr);
}

TEST_F(LocalUserSettingsTest, UndecodableFileGivesDefaultsAndLogsOnce) {
  LocalUserSettings written = LocalUserSettings::Read("cfg.dat");
  written.language = "en";
  storage::SerializeOptions plain;
  // Leaves the bytes uncompressed, so that the cut damages the record and not a compressed stream.
  plain.compression = storage::Compression::None;
  std::vector<std::byte> bytes = *BinarySerializer::Serialize(written, &plain);
  bytes.resize(bytes.size() - 6);  // cut inside the record: structural damage
  ASSERT_TRUE(UserDataStore::Write("cfg.dat", bytes));

  testing_support::LogCapture log;
  ExpectDefaults(LocalUserSettings::Read("cfg.dat"));
  ExpectDefaults(LocalUserSettings::Read("cfg.dat"));
  // Two reads give one line, because the message is logged once. The fixture resets this memory
  // before each test, so the count does not depend on other tests.
  EXPECT_EQ(log.Count(Log::Level::Error), 1u);
  EXPECT_TRUE(log.Contains("Unable to load settings cfg.dat: unexpected end of data"));

  // This content is not the format at all, a different failure from a record cut short, and it
  // must end in the same defaults.
  ASSERT_TRUE(UserDataStore::Write("cfg.dat", storage_test::Bytes("not the binary object format")));
  ExpectDefaults(LocalUserSettings::Read("cfg.dat"));
}

TEST_F(LocalUserSettingsTest, DamagedFileReadsTheBackup) {
  LocalUserSettings settings = LocalUserSettings::Read("cfg.dat");
  settings.language = "fr";
  ASSERT_TRUE(settings.Write());
  settings.language = "de";
  // The second write makes the "fr" file the backup. The read after the cut returns that one and
  // not the defaults.
  ASSERT_TRUE(settings.Write());
  std::filesystem::resize_file(PathOf("cfg.dat"), 10);
  EXPECT_EQ(LocalUserSettings::Read("cfg.dat").language, "fr");
}

TEST_F(LocalUserSettingsTest, AnUnknownRecordNameStillGivesSettings) {
  OldSettings old;
  old.language = "ko";
  old.mainVolume = 0.5f;
  storage::RegisterRecords<OldSettings>();
  storage::SerializeOptions options;
  // The type name can be found as plain text only when the bytes are not compressed.
  options.compression = storage::Compression::None;
  std::vector<std::byte> bytes = *BinarySerializer::Serialize(old, &options);
  // Rename the type to one no build knows, as in a file of an older version.
  const std::string_view from = "Narrio.Old.UserSettings";
  // Finds the type name so that its last letter can be overwritten. Replacing one letter keeps the
  // length, so the rest of the file stays readable.
  auto at = std::search(bytes.begin(), bytes.end(), reinterpret_cast<const std::byte*>(from.data()),
                        reinterpret_cast<const std::byte*>(from.data() + from.size()));
  ASSERT_NE(at, bytes.end());
  *(at + static_cast<std::ptrdiff_t>(from.size()) - 1) = std::byte{'X'};
  ASSERT_TRUE(UserDataStore::Write("cfg.dat", bytes));

  testing_support::LogCapture log;
  const LocalUserSettings settings = LocalUserSettings::Read("cfg.dat");
  EXPECT_EQ(settings.language, "ko");
  EXPECT_EQ(settings.mainVolume, 0.5f);
  // The old record has no such member, so the value comes from the current defaults.
  EXPECT_EQ(settings.autoModeSpeed, 0.5f);
  EXPECT_EQ(log.Count(Log::Level::Error), 0u);
}

TEST_F(LocalUserSettingsTest, WriteFailsForARefusedName) {
  testing_support::LogCapture log;
  // Read with a refused name still returns a settings object, and the failure shows in the result
  // of Write.
  EXPECT_FALSE(LocalUserSettings::Read("../cfg.dat").Write());
  EXPECT_TRUE(FilesOnDisk().empty());
  EXPECT_TRUE(log.Contains("Refused user-data file name \"../cfg.dat\""));
}

TEST(SaveData, CompareIgnoresCaseAndVariables) {
  SaveData a;
  a.nickName = "Ann";
  a.episodeId = "ep-1";
  a.chapterId = "CH-2";
  // The two bytes are one letter in UTF-8, and its capital differs in the second byte, 89 instead
  // of a9. Comparing without case must therefore handle letters beyond ASCII.
  a.commandId = "cmd\xC3\xA9";  // é
  a.variables = storage::VariableMap{{"x", "1"}};
  struct Case {
    const char* what;
    std::function<void(SaveData&)> change;
    bool equal;
  };
  const std::vector<Case> cases = {
      {"identical", [](SaveData&) {}, true},
      {"case of every id and the name", [](SaveData& b) {
         b.nickName = "aNN";
         b.episodeId = "EP-1";
         b.chapterId = "ch-2";
         b.commandId = "CMD\xC3\x89";  // É
       }, true},
      {"only the variables", [](SaveData& b) {
         b.variables = storage::VariableMap{{"x", "2"}};
         b.variablesInit = storage::VariableMap{};
       }, true},
      {"another command", [](SaveData& b) { b.commandId = "cmd2"; }, false},
      {"absent command", [](SaveData& b) { b.commandId.reset(); }, false},
      {"empty command", [](SaveData& b) { b.commandId = ""; }, false},
      {"another chapter", [](SaveData& b) { b.chapterId = "CH-3"; }, false},
      {"another episode", [](SaveData& b) { b.episodeId = "ep-10"; }, false},
      {"another name", [](SaveData& b) { b.nickName = "Anna"; }, false},
  };
  for (const Case& c : cases) {
    // Starts from a fresh copy, so a change made by one case does not reach the next.
    SaveData b = a;
    c.change(b);
    EXPECT_EQ(a.Compare(&b), c.equal) << c.what;
    // Compares in the other direction too, since the result must not depend on which side is
    // asked.
    EXPECT_EQ(b.Compare(&a), c.equal) << c.what;
  }
  // No saved game to compare with counts as different, whether given as a null pointer or as an
  // empty optional.
  EXPECT_FALSE(a.Compare(nullptr));
  EXPECT_FALSE(a.Compare(std::optional<SaveData>{}));
  EXPECT_TRUE(SaveData{}.Compare(SaveData{})) << "absent equals absent";
}

}  // namespace
