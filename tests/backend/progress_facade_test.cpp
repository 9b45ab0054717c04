// The facade's progress operations against the loopback backend serving the test drama: two
// episodes ("ep1", "ep2", backend ids 101 and 102) of two chapters each.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <fstream>
#include <openssl/evp.h>
#include <thread>

#include "backend/client/backend_service.h"
#include "platform/application.h"
#include "platform/web_request.h"
#include "platform/world.h"
#include "storage/binary_serializer.h"
#include "tests/common/log_capture.h"
#include "tests/common/loopback_service.h"
#include "tests/common/pump_world.h"
#include "tools/loopback_backend.h"

namespace {

using testing_support::FixedDevice;
using testing_support::LoopbackConstants;

using backend::client::BackendService;
using backend::client::ChapterBonus;
using backend::client::UserStatusInfo;
using Json = nlohmann::json;
using storage::SaveData;

constexpr const char* UserName = "progress-user-1";
// TearDown searches each captured log line for this text, so it has to be a string that no log
// line holds by chance.
constexpr const char* Password = "progress-pass-secret";

// An analytics service with nothing pending. The one call it records is SetChapterContext, which
// lets a test read which episode and chapter the facade announced last.
class RecordingAnalytics : public backend::IAnalyticsService {
 public:
  bool HasPendingAnalytics() override { return false; }
  std::string GetAnalyticsPayload() override { return {}; }
  void AcknowledgeAnalytics(const std::optional<std::vector<std::string>>&) override {}
  void DisableAnalytics() override {}
  void SendMetric(const std::string&, const std::vector<std::string>&) override {}
  void SendAssetDownload(int32_t, int32_t) override {}
  void SendReview(int32_t) override {}
  void SendLogin() override {}
  void SendChapterCompleted(const std::string&) override {}
  void SendEpisodeCompleted(const std::string&) override {}
  void SendChapterMilestone(int32_t) override {}
  std::optional<std::string> GetReferrer() override { return std::nullopt; }
  void SetChapterContext(int32_t episode, int32_t chapter,
                         std::optional<std::map<std::string, std::string>> metrics) override {
    context = {episode, chapter};
    choiceMetrics = std::move(metrics);
  }
  // No test expects -1, so a context that was never set cannot pass for a real one.
  std::pair<int32_t, int32_t> context{-1, -1};
  std::optional<std::map<std::string, std::string>> choiceMetrics;
};

tools::LoopbackBackend::Options DramaOptions(std::string folder) {
  tools::LoopbackBackend::Options options;
  options.dramaDir = std::move(folder);
  return options;
}

class ProgressTest : public ::testing::Test {
 protected:
  explicit ProgressTest(std::string folder = std::string(NARRIO_TEST_DATA_DIR) + "/drama")
      : server(DramaOptions(std::move(folder))), constants(server) {}

  // Brings up a logged-in facade: storage folder, world and server come first, as LogIn steps the
  // world and talks to the server. A fatal failure in here keeps the test body from running, while
  // TearDown still runs.
  void SetUp() override {
    // Process id and test name keep the folders of tests running at the same time apart; leftovers
    // of an earlier run under the same name are removed.
    _root = std::filesystem::temp_directory_path() /
            ("narrio-progress-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(_root);
    platform::Application::Configure({_root / "data", {}});
    world = std::make_unique<platform::World>();
    ASSERT_NE(server.Start(), 0) << server.LastError();
    service = MakeService();
    LogIn(*service);
  }
  // The facade goes before the world that steps it, and idle connections are closed before the
  // server stops. The log is searched after that, so lines written during shutdown are checked
  // too.
  void TearDown() override {
    service.reset();
    world.reset();
    platform::WebRequest::CloseIdleConnections();
    server.Stop();
    for (const auto& line : log.Lines()) EXPECT_EQ(line.text.find(Password), std::string::npos) << line.text;
    platform::Application::Configure({});
    std::filesystem::remove_all(_root);
  }

  // A second call gives a facade with the same user, device and server, which is how a test plays
  // a restarted app. The new facade must go through LogIn before it can load progress.
  std::unique_ptr<BackendService> MakeService() {
    backend::client::BackendServiceSettings settings;
    settings.web.connectTimeoutSeconds = 5.0;
    settings.web.transferTimeoutSeconds = 5.0;
    return std::make_unique<BackendService>("com.narrio.test", UserName, Password, &analytics, constants, device,
                                            nullptr, settings);
  }

  bool Pump(const std::function<bool()>& done) { return testing_support::PumpWorld(*world, done); }

  // Runs three steps, each started from the success callback of the one before: language list,
  // SetLanguage, Login. An error in any step records its text and sets done, so the wait ends at
  // once instead of running into the time limit.
  void LogIn(BackendService& facade) {
    bool done = false;
    std::string error;
    facade.DownloadLanguageList(
        [&](const std::vector<std::string>&) {
          facade.SetLanguage(
              "English",
              [&] {
                facade.Login(
                    std::nullopt, "com.narrio.test", std::nullopt,
                    [&](auto, const auto&, const auto&, const auto&) { done = true; },
                    [&](const std::string& text) {
                      error = text;
                      done = true;
                    });
              },
              [&](const std::string& text) {
                error = text;
                done = true;
              });
        },
        [&](const std::string& text) {
          error = text;
          done = true;
        });
    ASSERT_TRUE(Pump([&] { return done; }));
    ASSERT_EQ(error, "");
  }

  // Each call's outcome: the SaveData, the status, or the error text.
  struct Outcome {
    bool done = false;
    std::optional<SaveData> save;
    std::optional<UserStatusInfo> status;
    ChapterBonus bonus;
    std::optional<std::string> error;
  };
  // The returned callback holds a reference to out, so out has to live until the operation
  // answers. Load, Save and Run pump for that before they return.
  auto SaveCallback(Outcome& out) {
    return [&out](const SaveData& save) {
      out.save = save;
      out.done = true;
    };
  }
  auto StatusCallback(Outcome& out) {
    return [&out](const SaveData& save, const std::optional<UserStatusInfo>& status) {
      out.save = save;
      out.status = status;
      out.done = true;
    };
  }
  auto ErrorCallback(Outcome& out) {
    return [&out](const std::string& error) {
      out.error = error;
      out.done = true;
    };
  }
  Outcome Load(BackendService& facade, const std::string& episode) {
    Outcome out;
    facade.LoadGameProgress(episode, SaveCallback(out), ErrorCallback(out));
    EXPECT_TRUE(Pump([&] { return out.done; }));
    return out;
  }
  Outcome Save(const SaveData& save) {
    Outcome out;
    service->SaveGameProgress(save, SaveCallback(out), ErrorCallback(out));
    EXPECT_TRUE(Pump([&] { return out.done; }));
    return out;
  }
  // For operations whose callbacks differ from those of Load and Save: call gets the Outcome to
  // fill and must start an operation that sets done on success and on error.
  template <class Call>
  Outcome Run(Call call) {
    Outcome out;
    call(out);
    EXPECT_TRUE(Pump([&] { return out.done; }));
    return out;
  }

  // The upload sequence numbers and chapters of the save requests, in order.
  std::vector<Json> Uploads() const {
    std::vector<Json> uploads;
    for (const auto& request : server.ApiRequests()) {
      // With exceptions turned off, unreadable text gives a discarded value, which is no array and
      // is passed over.
      const Json body = Json::parse(request.json, nullptr, false);
      if (!body.is_array()) continue;
      for (const Json& params : body) {
        // The type is tested first because value() raises on anything but an object. Only entries
        // with the id 050004, the save uploads, are kept.
        if (params.is_object() && params.value("id", "") == "050004") uploads.push_back(params);
      }
    }
    return uploads;
  }

  // Declared before constants, which is built from it; members are initialized in this order.
  tools::LoopbackBackend server;
  LoopbackConstants constants;
  FixedDevice device;
  RecordingAnalytics analytics;
  std::unique_ptr<platform::World> world;
  std::unique_ptr<BackendService> service;
  testing_support::LogCapture log;

 private:
  std::filesystem::path _root;
};

// Builds a save for Ann. Passing {} for a table gives an empty table, not a null one; a test that
// needs null resets the member afterwards.
SaveData At(const std::string& episode, const std::string& chapter, std::optional<std::string> command,
            storage::VariableMap variables, storage::VariableMap initial) {
  SaveData save;
  save.nickName = "Ann";
  save.episodeId = episode;
  save.chapterId = chapter;
  save.commandId = std::move(command);
  save.variables = std::move(variables);
  save.variablesInit = std::move(initial);
  return save;
}

// One long run whose steps build on each other: the expected upload numbers and the stored record
// depend on the order of the calls before them.
TEST_F(ProgressTest, PlaysThroughSavesAndResumesOnAFreshFacade) {
  // No stored progress: the episode's first chapter, sequence 0.
  Outcome first = Load(*service, "ep1");
  ASSERT_TRUE(first.save) << first.error.value_or("");
  EXPECT_EQ(first.save->chapterId, "ep1-ch1");
  EXPECT_EQ(first.save->episodeId, "ep1");
  EXPECT_FALSE(first.save->commandId);
  EXPECT_FALSE(first.save->variables);
  // No record is stored yet, so counting starts at 0 and the first save is sent as 1.
  EXPECT_EQ(service->SaveSequence(), 0);
  // Episode and chapter are counted from 1 here.
  EXPECT_EQ(analytics.context, (std::pair<int32_t, int32_t>{1, 1}));
  ASSERT_TRUE(analytics.choiceMetrics);
  EXPECT_EQ(analytics.choiceMetrics->at("stay"), "ep1_stayed");
  ASSERT_TRUE(service->LocalProducts());
  const auto requests = server.ApiRequests();
  EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [](const auto& request) {
    return request.json.find("\"080001\"") != std::string::npos;
  }));
  ASSERT_FALSE(service->LocalProducts()->empty());
  EXPECT_EQ(service->LocalProducts()->front().key->Value(), "ep2-unlock");
  EXPECT_EQ(service->LocalProducts()->front().rubyPrice->Value(), 12);

  const SaveData atOne = At("ep1", "ep1-ch1", "c3", {{"score", "1"}}, {});
  EXPECT_TRUE(Save(atOne).save);
  const SaveData atTwo = At("ep1", "ep1-ch1", "c5", {{"score", "2"}}, {});
  const Outcome saved = Save(atTwo);
  ASSERT_TRUE(saved.save);
  EXPECT_EQ(BackendService::SaveDataToJson(*saved.save), BackendService::SaveDataToJson(atTwo));

  // EndChapter answers with a bonus instead of a save, so it needs its own callback; end.save
  // stays empty.
  Outcome end = Run([&](Outcome& out) {
    service->EndChapter(
        atTwo,
        [&out](const ChapterBonus& bonus, const std::optional<UserStatusInfo>& status) {
          out.bonus = bonus;
          out.status = status;
          out.done = true;
        },
        ErrorCallback(out));
  });
  ASSERT_FALSE(end.error) << *end.error;
  EXPECT_EQ(end.bonus.ticket, 1);
  EXPECT_EQ(end.bonus.ruby, 2);
  ASSERT_TRUE(end.status);
  EXPECT_EQ(end.status->ruby, 22);

  Outcome next = Run([&](Outcome& out) { service->NextChapter(atTwo, StatusCallback(out), ErrorCallback(out)); });
  ASSERT_TRUE(next.save) << next.error.value_or("");
  EXPECT_EQ(next.save->chapterId, "ep1-ch2");
  EXPECT_FALSE(next.save->commandId);
  // The score of 2 at the end of chapter one becomes both the current and the initial table of
  // chapter two, although atTwo itself had an empty initial table.
  EXPECT_EQ(next.save->variables, atTwo.variables);
  EXPECT_EQ(next.save->variablesInit, atTwo.variables);
  EXPECT_TRUE(next.status);
  EXPECT_EQ(analytics.context, (std::pair<int32_t, int32_t>{1, 2}));

  // Two saves, the chapter's end and the step to the next chapter each sent one upload, numbered
  // without a gap.
  std::vector<std::string> sequence;
  for (const Json& upload : Uploads()) sequence.push_back(upload.value("command_id", ""));
  EXPECT_EQ(sequence, (std::vector<std::string>{"1", "2", "3", "4"}));
  // Chapter two goes out as chapter_id 2 and point 1, so point is the chapter's index from 0.
  // episode_id is the backend's id, 101, and story_id the episode's place in the drama, 1.
  const Json last = Uploads().back();
  EXPECT_EQ(last.value("chapter_id", ""), "2");
  EXPECT_EQ(last.value("point", ""), "1");
  EXPECT_EQ(last.value("episode_id", ""), "101");
  EXPECT_EQ(last.value("story_id", ""), "1");

  // A fresh facade (a new process) loads what was stored, byte for byte, and counts on from 4.
  service.reset();
  service = MakeService();
  LogIn(*service);
  Outcome resumed = Load(*service, "ep1");
  ASSERT_TRUE(resumed.save);
  EXPECT_EQ(BackendService::SaveDataToJson(*resumed.save), BackendService::SaveDataToJson(*next.save));
  // The number comes from the stored record, the last of the four uploads, so the next save goes
  // out as 5.
  EXPECT_EQ(service->SaveSequence(), 4);
  EXPECT_TRUE(Save(*resumed.save).save);
  EXPECT_EQ(Uploads().back().value("command_id", ""), "5");
  EXPECT_EQ(server.StoredProgress(UserName).size(), 1u) << "one record per drama, episode, slot and language";

  // Jump: variables as the chapter began; no "050005" is read.
  const SaveData midway = At("ep1", "ep1-ch2", "c9", {{"score", "9"}}, {{"score", "4"}});
  Outcome jump = Run([&](Outcome& out) {
    service->JumpToChapter("ep2-ch2", midway, StatusCallback(out), ErrorCallback(out));
  });
  ASSERT_TRUE(jump.save) << jump.error.value_or("");
  EXPECT_EQ(jump.save->chapterId, "ep2-ch2");
  EXPECT_EQ(jump.save->variables, midway.variablesInit);
  EXPECT_EQ(jump.save->variablesInit, midway.variablesInit);
  EXPECT_EQ(Uploads().back().value("episode_id", ""), "102");
  EXPECT_EQ(Uploads().back().value("story_id", ""), "2");

  // A restart stays in the chapter, drops the command and turns the score from 9 back to 4.
  Outcome restart = Run([&](Outcome& out) { service->RestartChapter(midway, StatusCallback(out), ErrorCallback(out)); });
  ASSERT_TRUE(restart.save) << restart.error.value_or("");
  EXPECT_EQ(restart.save->chapterId, "ep1-ch2");
  EXPECT_FALSE(restart.save->commandId);
  EXPECT_EQ(restart.save->variables, midway.variablesInit);
  EXPECT_TRUE(restart.status);

  const size_t uploadsBefore = Uploads().size();
  Outcome episode = Run([&](Outcome& out) { service->RestartEpisode(midway, StatusCallback(out), ErrorCallback(out)); });
  ASSERT_TRUE(episode.save) << episode.error.value_or("");
  EXPECT_EQ(episode.save->episodeId, "ep1");
  EXPECT_EQ(episode.save->chapterId, "ep1-ch1");
  EXPECT_FALSE(episode.save->variables);
  EXPECT_EQ(Uploads().size(), uploadsBefore) << "the episode restart saves nothing";

  Outcome reset = Run([&](Outcome& out) { service->ResetGameProgress(midway, SaveCallback(out), ErrorCallback(out)); });
  ASSERT_TRUE(reset.save) << reset.error.value_or("");
  EXPECT_EQ(reset.save->chapterId, "ep1-ch1");
  EXPECT_FALSE(reset.save->variables);
  EXPECT_FALSE(reset.save->variablesInit);
  // Loading again shows that the reset reached the backend: the first chapter comes back and the
  // sequence is 0.
  Outcome afterReset = Load(*service, "ep1");
  ASSERT_TRUE(afterReset.save);
  EXPECT_EQ(afterReset.save->chapterId, "ep1-ch1");
  EXPECT_EQ(service->SaveSequence(), 0);
}

// The nickname travels as the save holds it: a null one goes out as nil and comes back null, not
// as an empty name; a named one comes back with any episode loaded after.
TEST_F(ProgressTest, ANullNicknameStaysNull) {
  ASSERT_TRUE(Load(*service, "ep1").save);
  SaveData unnamed = At("ep1", "ep1-ch1", "c1", {}, {});
  unnamed.nickName.reset();
  ASSERT_TRUE(Save(unnamed).save);
  const Json sent = Json::parse(server.ApiRequests().back().json);
  // On a const value, operator[] needs the key to exist; the check also tells a nil from a
  // nickname that was left out.
  ASSERT_TRUE(sent[1].contains("nickname"));
  EXPECT_TRUE(sent[1]["nickname"].is_null()) << sent[1].dump();
  for (const char* episode : {"ep1", "ep2"}) {
    const Outcome loaded = Load(*service, episode);
    ASSERT_TRUE(loaded.save) << episode;
    EXPECT_FALSE(loaded.save->nickName) << episode << ": " << loaded.save->nickName.value_or("");
  }

  ASSERT_TRUE(Save(At("ep1", "ep1-ch1", "c2", {}, {})).save);
  // ep2 has no save of its own in this test, so the name cannot come from a record of this
  // episode.
  const Outcome named = Load(*service, "ep2");
  ASSERT_TRUE(named.save);
  EXPECT_EQ(named.save->nickName, "Ann");
}

// An id the drama does not know is no error; loading falls back to the first chapter of the first
// episode.
TEST_F(ProgressTest, AnUnknownEpisodeLoadsTheFirst) {
  Outcome out = Load(*service, "no-such-episode");
  ASSERT_TRUE(out.save);
  EXPECT_EQ(out.save->episodeId, "ep1");
  EXPECT_EQ(out.save->chapterId, "ep1-ch1");
}

// Records of another slot, episode or language are not this episode's progress.
TEST_F(ProgressTest, RecordsOfAnotherSlotOrLanguageAreNotLoaded) {
  const std::string data = BackendService::SaveDataToJson(At("ep1", "ep1-ch2", "c1", {}, {}));
  // Each pair differs from slot 1 and language 1 in one number. A record taken by mistake would
  // show up as ep1-ch2 and a sequence of 30.
  for (const auto& [slot, language] : {std::pair{2, 1}, std::pair{1, 2}, std::pair{1, 99}}) {
    ASSERT_TRUE(server.SeedProgress(UserName, Json{{"drama_id", 42}, {"episode_id", 101}, {"story_id", 1},
                                                   {"language_id", language}, {"chapter_id", 2},
                                                   {"command_id", 30}, {"save_slot", slot}, {"data", data}}
                                                  .dump()));
  }
  Outcome out = Load(*service, "ep1");
  ASSERT_TRUE(out.save);
  EXPECT_EQ(out.save->chapterId, "ep1-ch1");
  EXPECT_EQ(service->SaveSequence(), 0);
}

// The stored command number sets the sequence, so the save after the load adds one to 9. As text,
// 10 would sort before 9.
TEST_F(ProgressTest, AStoredCommandNineMakesTheNextUploadTen) {
  const std::string data = BackendService::SaveDataToJson(At("ep2", "ep2-ch1", "c1", {}, {}));
  ASSERT_TRUE(server.SeedProgress(UserName, Json{{"drama_id", 42}, {"episode_id", 102}, {"story_id", 2},
                                                 {"language_id", 1}, {"chapter_id", 1}, {"command_id", 9},
                                                 {"save_slot", 1}, {"data", data}}
                                                .dump()));
  Outcome out = Load(*service, "ep2");
  ASSERT_TRUE(out.save);
  EXPECT_EQ(out.save->commandId, "c1");
  EXPECT_TRUE(Save(*out.save).save);
  EXPECT_EQ(Uploads().back().value("command_id", ""), "10");
}

// Saving does not fail for a chapter the drama lacks: the ids go out as 0, and point, one less
// than the chapter, as -1.
TEST_F(ProgressTest, AnUnknownChapterIsSavedAtZero) {
  EXPECT_TRUE(Save(At("ep1", "nowhere", std::nullopt, {}, {})).save);
  const Json upload = Uploads().back();
  EXPECT_EQ(upload.value("episode_id", ""), "0");
  EXPECT_EQ(upload.value("story_id", ""), "0");
  EXPECT_EQ(upload.value("chapter_id", ""), "0");
  EXPECT_EQ(upload.value("point", ""), "-1");
}

TEST_F(ProgressTest, ASecondEndOfAChapterPaysNoBonusAndAMissingBonusIsZero) {
  const SaveData save = At("ep1", "ep1-ch1", std::nullopt, {}, {});
  // Round 0 pays the bonus, round 1 ends the same chapter again for nothing, and round 2 gets an
  // answer without the 050017 part. That last one must still succeed, with the bonus left at zero.
  for (int round = 0; round < 3; ++round) {
    if (round == 2) server.SetOmit("050017");
    Outcome end = Run([&](Outcome& out) {
      service->EndChapter(
          save,
          [&out](const ChapterBonus& bonus, const std::optional<UserStatusInfo>&) {
            out.bonus = bonus;
            out.done = true;
          },
          ErrorCallback(out));
    });
    ASSERT_FALSE(end.error);
    EXPECT_EQ(end.bonus.ruby, round == 0 ? 2 : 0);
    EXPECT_EQ(end.bonus.ticket, round == 0 ? 1 : 0);
  }
}

TEST_F(ProgressTest, NextFromTheLastOrAnUnknownChapterFails) {
  // The last chapter of ep1 does not lead on to ep2; it fails with the same text as a chapter that
  // does not exist.
  for (const char* chapter : {"ep1-ch2", "nowhere"}) {
    const size_t before = server.ApiRequestCount();
    Outcome out = Run([&](Outcome& o) {
      service->NextChapter(At("ep1", chapter, std::nullopt, {}, {}), StatusCallback(o), ErrorCallback(o));
    });
    EXPECT_EQ(out.error, std::string("Chapter ") + chapter + " not found");
    EXPECT_EQ(server.ApiRequestCount(), before) << "nothing is sent";
  }
}

TEST_F(ProgressTest, NextCopiesNullVariablesAsNull) {
  SaveData save = At("ep2", "ep2-ch1", std::nullopt, {}, {});
  // At gives an empty table, so null is set here. The initial table of the save stays empty, yet
  // the answer's must be null, as it is copied from variables.
  save.variables.reset();
  Outcome out = Run([&](Outcome& o) { service->NextChapter(save, StatusCallback(o), ErrorCallback(o)); });
  ASSERT_TRUE(out.save) << out.error.value_or("");
  EXPECT_EQ(out.save->chapterId, "ep2-ch2");
  EXPECT_FALSE(out.save->variables);
  EXPECT_FALSE(out.save->variablesInit);
}

TEST_F(ProgressTest, JumpToAnUnknownChapterSendsNothing) {
  // The count shows that the target is looked up before anything is sent.
  const size_t before = server.ApiRequestCount();
  Outcome out = Run([&](Outcome& o) {
    service->JumpToChapter("ep9-ch9", At("ep1", "ep1-ch1", std::nullopt, {}, {}), StatusCallback(o), ErrorCallback(o));
  });
  EXPECT_EQ(out.error, "Chapter ep9-ch9 not found");
  EXPECT_EQ(server.ApiRequestCount(), before);
}

// Restarting the very first chapter of the drama goes on without the backend: after a server error
// it begins again with null variables and no status. In ep2 the same error is passed to the
// caller.
TEST_F(ProgressTest, ARefusedRestartOfTheFirstChapterResetsOthersFail) {
  server.SetFault(tools::LoopbackBackend::Fault::ServerError);
  Outcome first = Run([&](Outcome& o) {
    service->RestartChapter(At("ep1", "ep1-ch1", "c4", {{"a", "1"}}, {{"a", "0"}}), StatusCallback(o),
                            ErrorCallback(o));
  });
  ASSERT_TRUE(first.save) << first.error.value_or("");
  EXPECT_EQ(first.save->chapterId, "ep1-ch1");
  EXPECT_FALSE(first.save->variables);
  EXPECT_FALSE(first.status);

  // Set again so that the second restart meets a fault whether or not the first request used it
  // up.
  server.SetFault(tools::LoopbackBackend::Fault::ServerError);
  Outcome other = Run([&](Outcome& o) {
    service->RestartChapter(At("ep2", "ep2-ch1", "c4", {}, {}), StatusCallback(o), ErrorCallback(o));
  });
  EXPECT_FALSE(other.save);
  EXPECT_TRUE(other.error);
}

TEST_F(ProgressTest, AnAnswerWithoutStatusStillSucceeds) {
  // The status part 050001 is left out of the answer; the jump must still give its save, with no
  // status.
  server.SetOmit("050001");
  Outcome out = Run([&](Outcome& o) {
    service->JumpToChapter("ep1-ch2", At("ep1", "ep1-ch1", std::nullopt, {}, {}), StatusCallback(o), ErrorCallback(o));
  });
  ASSERT_TRUE(out.save) << out.error.value_or("");
  EXPECT_FALSE(out.status);
}

// A refused save is logged with at most 2 KB of its request; the backend's request log gets it whole.
TEST_F(ProgressTest, AServerErrorLogsACutRequest) {
  server.SetFault(tools::LoopbackBackend::Fault::ServerError);
  backend::ProgressUpload upload;
  // About ten times the size the log may show, so an uncut request would be noticed.
  upload.data = std::string(20000, 'd');
  bool failed = false;
  service->Client().PostSaveProgress(
      upload, "Ann", 1.0f, 1.0f, [](backend::SaveProgressResponse) {}, [&](const std::string&) { failed = true; });
  ASSERT_TRUE(Pump([&] { return failed && !server.RequestLogs().empty(); }));
  bool found = false;
  for (const auto& line : log.Lines()) {
    if (line.text.find("Request error") == std::string::npos) continue;
    found = true;
    // Room for 2 KB of request, 2048 characters, and some 350 for the text around it.
    EXPECT_LT(line.text.size(), 2400u);
  }
  // Without this, a log with no matching line would pass the loop.
  EXPECT_TRUE(found);
  EXPECT_NE(server.RequestLogs().front().find(std::string(20000, 'd')), std::string::npos);
}

TEST_F(ProgressTest, SaveGuards) {
  Outcome none = Run([&](Outcome& o) { service->SaveGameProgress(std::nullopt, SaveCallback(o), ErrorCallback(o)); });
  EXPECT_EQ(none.error, "data is null");
}

// ConvertSaveData over the test drama: each record and what it converts to (none: nothing).
struct ConversionCase {
  const char* name;
  int32_t story;
  int32_t chapter;
  int32_t command;
  std::string data;
  std::optional<std::string> expected;  // the SaveData's JSON
};

TEST_F(ProgressTest, ConvertsCurrentAndLegacyRecords) {
  // Names ep2-ch1 in its text. The first case gives the matching numbers, 2 and 1, and gets the
  // text back unchanged; the second gives chapter 2, so the chapter changes and the command is
  // dropped, while both tables stay.
  const std::string atEp2Ch1 = BackendService::SaveDataToJson(At("ep2", "ep2-ch1", "c4", {{"v", "1"}}, {{"v", "0"}}));
  std::string deep(40, '[');
  deep += std::string(40, ']');
  // Data that cannot be used falls back to the chapter named by the numbers, the nickname passed
  // to the call and empty tables. Data that can be read but names an unknown chapter keeps its own
  // nickname, X, and null tables. Numbers outside the drama, such as story 0 or chapter 3 of an
  // episode with two, convert to nothing.
  const std::vector<ConversionCase> cases = {
      {"equal positions keep the record whole", 2, 1, 5, atEp2Ch1, atEp2Ch1},
      {"the record's numbers win", 2, 2, 5, atEp2Ch1,
       R"({"nickName":"Ann","episodeId":"ep2","chapterId":"ep2-ch2","commandId":null,"variables":{"v":"1"},"variablesInit":{"v":"0"}})"},
      {"legacy variables fill both tables", 1, 2, 1, R"({"svar":{"name":"Ann"},"fvar":{"score":2.5}})",
       R"({"nickName":"Nick","episodeId":"ep1","chapterId":"ep1-ch2","commandId":null,"variables":{"name":"Ann","score":"2.5"},"variablesInit":{"name":"Ann","score":"2.5"}})"},
      {"an unknown chapter takes the record's numbers", 1, 1, 0, R"({"nickName":"X","episodeId":"e","chapterId":"gone"})",
       R"({"nickName":"X","episodeId":"ep1","chapterId":"ep1-ch1","commandId":null,"variables":null,"variablesInit":null})"},
      {"bad JSON falls back", 1, 1, 0, "{not json",
       R"({"nickName":"Nick","episodeId":"ep1","chapterId":"ep1-ch1","commandId":null,"variables":{},"variablesInit":{}})"},
      {"an array falls back", 1, 1, 0, "[1,2]",
       R"({"nickName":"Nick","episodeId":"ep1","chapterId":"ep1-ch1","commandId":null,"variables":{},"variablesInit":{}})"},
      {"deep nesting falls back", 1, 1, 0, deep,
       R"({"nickName":"Nick","episodeId":"ep1","chapterId":"ep1-ch1","commandId":null,"variables":{},"variablesInit":{}})"},
      {"wrong member types fall back", 1, 1, 0, R"({"nickName":5,"episodeId":"ep1","chapterId":"ep1-ch1"})",
       R"({"nickName":"Nick","episodeId":"ep1","chapterId":"ep1-ch1","commandId":null,"variables":{},"variablesInit":{}})"},
      {"story 0 is nothing", 0, 1, 0, "", std::nullopt},
      {"a chapter beyond the episode is nothing", 1, 3, 0, "", std::nullopt},
      {"an episode beyond the drama is nothing", 3, 1, 0, atEp2Ch1.substr(0, 10), std::nullopt},
  };
  for (const ConversionCase& c : cases) {
    backend::ProgressRecord record;
    record.story_id = c.story;
    record.chapter_id = c.chapter;
    record.command_id = c.command;
    record.data = c.data;
    bool called = false;
    std::optional<SaveData> result;
    service->ConvertSaveData(record, std::string("Nick"), [&](std::optional<SaveData> save) {
      called = true;
      result = std::move(save);
    });
    // No Pump before this check: this drama has no remap tables, so the callback must run inside
    // the call.
    ASSERT_TRUE(called) << c.name << ": answers at once without a download";
    if (!c.expected) {
      EXPECT_FALSE(result) << c.name;
      continue;
    }
    ASSERT_TRUE(result) << c.name;
    EXPECT_EQ(BackendService::SaveDataToJson(*result), *c.expected) << c.name;
  }
  bool none = false;
  // none turns true only if the callback runs and gets nothing; a call that never answered would
  // leave it false.
  service->ConvertSaveData(std::nullopt, std::nullopt, [&](std::optional<SaveData> save) { none = !save; });
  EXPECT_TRUE(none);
}

TEST_F(ProgressTest, HugeLegacyTextsConvertWithoutTrouble) {
  backend::ProgressRecord record;
  record.story_id = 1;
  record.chapter_id = 1;
  record.data = R"({"svar":{"big":")" + std::string(10 * 1024 * 1024, 'x') + R"("}})";
  std::optional<SaveData> result;
  service->ConvertSaveData(record, std::nullopt, [&](std::optional<SaveData> save) { result = std::move(save); });
  ASSERT_TRUE(result);
  EXPECT_EQ(result->variables->at("big").size(), 10u * 1024 * 1024);
}

// The test drama with command remap tables beside two chapters: ep1-ch2 maps 3, 8 and 12, ep2-ch1
// maps only 3.
std::string Md5(const std::vector<std::byte>& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // Writes the raw digest, 16 bytes for MD5, and sets size. Each byte then gives two lower-case
  // digits, high half first: 0x3c becomes 3c.
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr);
  static constexpr char Digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < size; ++i) {
    text.push_back(Digits[digest[i] >> 4]);
    text.push_back(Digits[digest[i] & 0x0F]);
  }
  return text;
}

// Copies the test drama to a temporary folder, adds two remap files and lists them in the copied
// manifest. It returns the folder's path; RemapTest removes it.
std::string MakeRemapDrama() {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("narrio-remap-drama-" + std::to_string(::getpid()));
  // copy without an overwrite option fails on files that already exist, so a leftover folder has
  // to go first.
  std::filesystem::remove_all(folder);
  std::filesystem::copy(std::string(NARRIO_TEST_DATA_DIR) + "/drama", folder, std::filesystem::copy_options::recursive);
  std::ifstream in(folder / "manifest.xml");
  // The extra parentheses around the first argument keep this from being read as a function
  // declaration.
  std::string manifest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Writes one table beside its chapter file and adds its manifest entry right after anchor. The
  // anchor must match the manifest's text exactly: when find comes back with npos, replace throws.
  const auto addTable = [&](const std::string& chapterPath, const std::map<int32_t, std::string>& table,
                            const std::string& anchor) {
    storage::SerializeOptions options;
    options.compression = storage::Compression::Deflate;
    const auto bytes = storage::BinarySerializer::Serialize(table, &options);
    std::ofstream out(folder / (chapterPath + ".remap"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    // The hash is taken over the same compressed bytes that were written to the file.
    const std::string asset = "<Asset hash=\"" + Md5(*bytes) + "\" path=\"" + chapterPath + ".remap\"/>";
    manifest.replace(manifest.find(anchor), anchor.size(), anchor + asset);
  };
  addTable("ep1/ch2.bytes", {{3, "c3"}, {8, "c8"}, {12, "c12"}},
           R"(<Asset hash="312c63db68a07a7f012dfc38ebfdac71" path="sounds/gulls.ogg"/>)");
  addTable("ep2/ch1.bytes", {{3, "c3"}}, R"(<Asset hash="fb93af7b60d5abd8f16c717410f69e53" path="images/storm.png"/>)");
  // The temporary stream is flushed and closed at the end of this statement, before the path is
  // returned and the server is given the folder.
  std::ofstream(folder / "manifest.xml") << manifest;
  return folder.string();
}

// Runs on the drama with remap tables. The folder is made before the base class builds the server
// from it, and removed after TearDown has stopped the server.
class RemapTest : public ProgressTest {
 protected:
  RemapTest() : ProgressTest(MakeRemapDrama()) {}
  ~RemapTest() override {
    std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                ("narrio-remap-drama-" + std::to_string(::getpid())));
  }
};

TEST_F(RemapTest, ALegacyCommandTakesTheFirstMappedCommandAtOrAfterIt) {
  struct Case {
    int32_t story, chapter, command;
    std::optional<std::string> expected;
  };
  // In ep1-ch2 with keys 3, 8 and 12, command 7 moves up to 8, 8 is found as it is, and 13 lies
  // past the last key, so there is no command. In ep2-ch1 with the one key 3, 2 moves up to c3 and
  // 7 finds nothing. ep2-ch2 has no table at all.
  for (const Case& c : {Case{1, 2, 7, "c8"}, Case{1, 2, 8, "c8"}, Case{1, 2, 13, std::nullopt}, Case{2, 1, 7, std::nullopt},
                        Case{2, 1, 2, "c3"}, Case{2, 2, 7, std::nullopt}}) {
    backend::ProgressRecord record;
    record.story_id = c.story;
    record.chapter_id = c.chapter;
    record.command_id = c.command;
    record.data = R"({"svar":{"name":"Ann"}})";
    bool called = false;
    std::optional<SaveData> result;
    service->ConvertSaveData(record, std::nullopt, [&](std::optional<SaveData> save) {
      called = true;
      result = std::move(save);
    });
    // Frames are stepped here because the table may have to be fetched first.
    ASSERT_TRUE(Pump([&] { return called; })) << c.command;
    ASSERT_TRUE(result) << c.command;
    EXPECT_EQ(result->commandId, c.expected) << c.story << "/" << c.chapter << " command " << c.command;
    EXPECT_EQ(result->variables->at("name"), "Ann");
  }
}

TEST(SaveDataJson, WritesEveryMemberInOrderWithNulls) {
  SaveData save;
  save.chapterId = "c";
  // b is put in before a, but the expected text has a first: the table is written in key order.
  save.variables = storage::VariableMap{{"b", "2"}, {"a", "1"}};
  EXPECT_EQ(BackendService::SaveDataToJson(save),
            R"({"nickName":null,"episodeId":null,"chapterId":"c","commandId":null,"variables":{"a":"1","b":"2"},"variablesInit":null})");
  const auto back = BackendService::SaveDataFromJson(BackendService::SaveDataToJson(save));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->chapterId, "c");
  EXPECT_EQ(back->variables, save.variables);
  EXPECT_FALSE(back->variablesInit);
}

// The facade is never logged in and no world exists to step, so the errors must arrive during the
// calls themselves.
TEST(ProgressGuards, NothingLoadedFailsWithTheDramaTexts) {
  tools::LoopbackBackend server;
  ASSERT_NE(server.Start(), 0);
  LoopbackConstants constants(server);
  FixedDevice device;
  BackendService facade("com.narrio.test", UserName, Password, nullptr, constants, device, nullptr);
  std::vector<std::string> errors;
  const auto record = [&](const std::string& error) { errors.push_back(error); };
  const SaveData save = At("ep1", "ep1-ch1", std::nullopt, {}, {});
  facade.LoadGameProgress("ep1", [](const SaveData&) { FAIL(); }, record);
  facade.SaveGameProgress(save, [](const SaveData&) { FAIL(); }, record);
  facade.ResetGameProgress(save, [](const SaveData&) { FAIL(); }, record);
  facade.RestartEpisode(save, [](const SaveData&, const auto&) { FAIL(); }, record);
  // NextChapter differs: without a drama it fails as for an unknown chapter, not with a text about
  // missing drama data.
  facade.NextChapter(save, [](const SaveData&, const auto&) { FAIL(); }, record);
  EXPECT_EQ(errors, (std::vector<std::string>{"Unable to load game progress: drama data is not loaded",
                                              "Unable to save game progress: drama data is not loaded",
                                              "Unable to reset game progress: drama data is not loaded",
                                              "Unable to restart episode: drama data is not loaded",
                                              "Chapter ep1-ch1 not found"}));
  server.Stop();
}

}  // namespace
