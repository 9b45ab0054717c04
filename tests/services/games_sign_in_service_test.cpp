/*
 * Builds GamesSignInService against a scripted games kit and checks what it leaves in the
 * settings, the backup file, the crash-report metadata and the log. The first tests cover the
 * identifiers: the constructor creates them or restores them from the backup, so each step builds
 * a new service over the same settings and user-data folder. The later tests cover SignIn, which
 * answers through a callback, during the call or once the kit delivers its result. The switch in
 * the constants has to be set before the service is built, because the constructor already
 * activates the kit.
 */
#include "services/games_sign_in_service.h"

#include <gtest/gtest.h>

#include "backend/records/saved_records.h"
#include "storage/binary_serializer.h"
#include "tests/services/service_fakes.h"
#include "tests/services/services_fixture.h"

namespace {

using platform::CrashReportMetadata;
using services::GamesSignInService;
using services_test::FakeGamesService;

class GamesSignInServiceTest : public services_test::ServicesTest {
 protected:
  // Gives none when the store has nothing readable under the backup's name, which the tests keep
  // apart from a record with wrong members.
  std::optional<backend::data::UG> Backup() {
    const auto bytes = storage::UserDataStore::Read(GamesSignInService::BackupFileName);
    if (!bytes) return std::nullopt;
    return storage::BinarySerializer::Deserialize<backend::data::UG>(*bytes);
  }
  // Settings as the next start of the app reads them.
  platform::StoredSettings Reread() { return platform::StoredSettings(settings->File()); }

  // One kit serves each service built within a test, so its counters and its parked callback carry
  // over from one service or sign-in to the next.
  FakeGamesService games;
};

TEST_F(GamesSignInServiceTest, AFreshInstallMakesBothIdentifiersAndTheirOwnerOnlyBackup) {
  GamesSignInService service(constants, &games, *settings);
  EXPECT_EQ(service.Uuid().size(), 32u);
  EXPECT_EQ(service.Guid().size(), 32u);
  EXPECT_NE(service.Uuid(), service.Guid());
  EXPECT_EQ(Reread().GetString("uuid"), service.Uuid());
  const auto backup = Backup();
  ASSERT_TRUE(backup);
  EXPECT_EQ(backup->u, service.Uuid());
  EXPECT_EQ(backup->g, service.Guid());
  // Masks out the owner's bits: 0600 leaves 0 and passes, while 0640 would leave 040 and fail.
  const auto mode = std::filesystem::status(storage::UserDataStore::FolderPath() / "ug").permissions();
  EXPECT_EQ(mode & (std::filesystem::perms::group_all | std::filesystem::perms::others_all), std::filesystem::perms::none);
  // The guid must not reach the log, not even in part of a longer line, hence a search in each
  // line's text.
  for (const auto& line : log.Lines()) EXPECT_EQ(line.text.find(service.Guid()), std::string::npos) << line.text;
}

TEST_F(GamesSignInServiceTest, LostSettingsComeBackFromTheBackup) {
  // Declared outside the block so the values outlive the first service, which is gone before
  // another one reads the settings.
  std::string uuid, guid;
  {
    GamesSignInService first(constants, &games, *settings);
    uuid = first.Uuid();
    guid = first.Guid();
  }
  struct Case {
    const char* name;
    bool dropUuid;
    bool dropGuid;
  };
  // The second case runs on what the first one restored. There the guid is missing and the uuid is
  // a foreign one, so a service that filled in only the missing guid would end up with a
  // mismatched pair.
  for (const Case& c : {Case{"both lost", true, true}, Case{"only guid lost", false, true}}) {
    SCOPED_TRACE(c.name);
    if (c.dropUuid) settings->DeleteKey("uuid");
    if (c.dropGuid) settings->DeleteKey("guid");
    // A uuid that survived but differs is overwritten with the backup's as well.
    if (!c.dropUuid) settings->SetString("uuid", "0000000000000000000000000000000f");
    ASSERT_TRUE(settings->Save());
    GamesSignInService again(constants, &games, *settings);
    EXPECT_EQ(again.Uuid(), uuid);
    EXPECT_EQ(again.Guid(), guid);
    EXPECT_EQ(Reread().GetString("guid"), guid) << "restored values are saved";
  }
}

TEST_F(GamesSignInServiceTest, AReadableBackupIsNeverRewrittenAndADamagedOneIsIgnored) {
  // Readable by the store, but no backup record inside.
  ASSERT_TRUE(storage::UserDataStore::WriteText(GamesSignInService::BackupFileName, "not a record"));
  // With neither settings nor a usable record the service makes new identifiers, yet leaves the
  // file's text as it was.
  GamesSignInService service(constants, &games, *settings);
  EXPECT_EQ(service.Uuid().size(), 32u) << "new identifiers";
  EXPECT_EQ(storage::UserDataStore::ReadText(GamesSignInService::BackupFileName), "not a record");

  // A backup with one empty member restores nothing.
  settings->DeleteAll();
  ASSERT_TRUE(settings->Save());
  std::filesystem::remove(storage::UserDataStore::FolderPath() / "ug");
  backend::data::UG half;
  // A full 32 characters, so the empty g is what makes the service turn the pair down.
  half.u = "0123456789abcdef0123456789abcdef";
  half.g = "";
  storage::SerializeOptions options;
  options.compression = storage::Compression::Deflate;
  ASSERT_TRUE(storage::UserDataStore::Write(GamesSignInService::BackupFileName,
                                            *storage::BinarySerializer::Serialize(half, &options)));
  GamesSignInService fresh(constants, &games, *settings);
  EXPECT_NE(fresh.Uuid(), *half.u);
}

TEST_F(GamesSignInServiceTest, SignInOffAnswersNoneDuringTheCallWithoutBreadcrumbs) {
  GamesSignInService service(constants, &games, *settings);
  EXPECT_EQ(games.activations, 0);
  int calls = 0;
  service.SignIn([&](std::optional<std::string> id) {
    ++calls;
    EXPECT_FALSE(id);
  });
  // Checked straight after SignIn returns, so it proves the answer came during the call; without
  // the counter, a callback that was not run at all would pass too.
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(CrashReportMetadata::Get("gpg"));
}

TEST_F(GamesSignInServiceTest, SignInReportsThePlayerAndItsSteps) {
  constants.Kits().gamesServiceSwitch = "on";
  GamesSignInService service(constants, &games, *settings);
  EXPECT_EQ(games.activations, 1);
  EXPECT_EQ(CrashReportMetadata::Get("gpg"), "pr");

  std::vector<std::optional<std::string>> answers;
  // Collects the answers of the whole test in order, so the indexes at the end match the sign-ins
  // above.
  auto record = [&](std::optional<std::string> id) { answers.push_back(std::move(id)); };

  games.hasLocalPlayer = false;
  service.SignIn(record);
  EXPECT_EQ(CrashReportMetadata::Get("gpg"), "ln");

  games.hasLocalPlayer = true;
  // An already authenticated player is answered at once, without going through Authenticate.
  games.authenticated = true;
  games.playerId = "abc";
  service.SignIn(record);
  EXPECT_EQ(CrashReportMetadata::Get("gpg"), "abc") << "three characters are kept whole";

  // Now the kit has to authenticate: SignIn returns with "au" as the last step and the answer
  // waits for the parked callback.
  games.authenticated = false;
  service.SignIn(record);
  EXPECT_EQ(CrashReportMetadata::Get("gpg"), "au");
  ASSERT_TRUE(games.pendingAuthentication);
  // Changed after SignIn but before the result arrives. The answer holds this id and not "abc", so
  // the service reads the id when the result comes in.
  games.playerId = "g123456789";
  games.pendingAuthentication(true);
  EXPECT_EQ(CrashReportMetadata::Get("gpg"), "g123") << "ten characters give their first four";
  // The kit delivers the same result twice; the second must not produce another answer.
  games.pendingAuthentication(true);

  service.SignIn(record);
  games.pendingAuthentication(false);
  EXPECT_EQ(CrashReportMetadata::Get("gpg"), "an");

  // The kit throws instead of calling back, so the service has to catch it and give the answer
  // itself.
  games.failAuthenticate = true;
  service.SignIn(record);
  EXPECT_EQ(CrashReportMetadata::Get("gpg"), "ex");

  // No player, "abc", the ten-character id, a refusal and a throw make five; the repeated result
  // adds none.
  ASSERT_EQ(answers.size(), 5u) << "exactly one answer per sign-in";
  EXPECT_EQ(answers[0], std::nullopt);
  EXPECT_EQ(answers[1], "abc");
  EXPECT_EQ(answers[2], "g123456789");
  EXPECT_EQ(answers[3], std::nullopt);
  EXPECT_EQ(answers[4], std::nullopt);
}

TEST(GamesSignInClamp, KeepsWholePairsAndNone) {
  EXPECT_EQ(GamesSignInService::ClampStr(std::nullopt, 4), std::nullopt);
  EXPECT_EQ(GamesSignInService::ClampStr("", 4), "");
  EXPECT_EQ(GamesSignInService::ClampStr("abcd", 4), "abcd");
  // The last character takes four bytes in UTF-8 and two units in UTF-16. After "abc" it would end
  // past 4 by either count, so it is dropped whole instead of being cut.
  EXPECT_EQ(GamesSignInService::ClampStr("abc\xF0\x9F\x98\x80", 4), "abc") << "the pair does not fit";
}

}  // namespace
