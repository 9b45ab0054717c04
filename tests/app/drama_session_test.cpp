/*
 * Drives app::DramaSessionController from both sides: a test fires story events through the
 * handler that the controller installs on the fake screen, then plays the server by calling the
 * answer or failure callback kept by the fake backend. Purchases, resets and progress requests
 * therefore stay open until the test answers them, which lets it check the state in between. The
 * progress store, the settings and the text log are the real ones, working in a temporary folder.
 * Start has to run before Handler() is used, because the handler exists only after Init;
 * EndChapter does this itself and goes on to the open end menu.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/drama_session_controller.h"
#include "app/play_context.h"
#include "app/play_event_handler.h"
#include "backend/analytics_service.h"
#include "commands/text_log_module.h"
#include "engine/drama_data.h"
#include "platform/application.h"
#include "platform/stored_settings.h"
#include "storage/local_progress_store.h"
#include "storage/user_data_store.h"
#include "tests/app/play_fakes.h"
#include "tests/common/temp_dir.h"

namespace {

using backend::client::ChapterBonus;
using backend::client::UserStatusInfo;
using storage::SaveData;
using play_fakes::FakeBackend;
using play_fakes::FakeMenu;

// Holds what one ShowChapterEnd or ShowGameEnd call handed over. A chapter menu fills restart and
// next, a game menu fills restartChapter, restartEpisode and seasons, and both may fill dramaList.
// An empty function means that the controller did not offer that button. Tests press a button by
// calling its function.
struct EndMenu {
  std::string kind;  // "chapter" or "game"
  bool isFree = false;
  std::function<void()> restart, next, restartChapter, restartEpisode, seasons, dramaList;
};

// Records the controller's calls instead of drawing. It reacts by itself in two places only:
// hiding the backlog reports back to the handler, and closing a dialog uses up dialogOpen.
struct FakeScreen final : app::PlayScreen {
  bool japanese = false;
  int dialogsClosed = 0;
  int backlogHidden = 0;
  bool dialogOpen = false;
  int autoStopped = 0;
  // Stays empty until the first SetPaused call, so "never told" differs from "told to go on".
  std::optional<bool> paused;
  std::map<std::string, std::string> overlay;
  // Not owned. The controller sets it in Init and clears it again when it is destroyed.
  app::PlayEventHandler* handler = nullptr;
  std::vector<EndMenu> menus;

  void SetJapaneseMode(bool on) override { japanese = on; }
  bool IsJapaneseLayout() override { return japanese; }
  void CloseAllDialogs() override { ++dialogsClosed; }
  // Calls back into the controller while the controller's own call is still running, so the
  // handler must cope with OnBacklogVisible(false) arriving inside its back key handling.
  void HideBacklog() override {
    ++backlogHidden;
    if (handler) handler->OnBacklogVisible(false);
  }
  // Reads the flag before clearing it, so an open dialog is reported as closed exactly once and
  // the next call returns false.
  bool CloseTopmostDialog() override {
    const bool had = dialogOpen;
    dialogOpen = false;
    return had;
  }
  // Menus are appended and never replaced, so a test that ends several chapters finds them in
  // order, or clears the list in between.
  void ShowChapterEnd(bool isFree, std::function<void()> onRestart, std::function<void()> onContinue,
                      std::function<void()> onDramaList) override {
    EndMenu menu;
    menu.kind = "chapter";
    menu.isFree = isFree;
    menu.restart = std::move(onRestart);
    menu.next = std::move(onContinue);
    menu.dramaList = std::move(onDramaList);
    menus.push_back(std::move(menu));
  }
  void ShowGameEnd(std::function<void()> onRestartChapter, std::function<void()> onRestartEpisode,
                   std::function<void()> onSelectSeason, std::function<void()> onDramaList) override {
    EndMenu menu;
    menu.kind = "game";
    menu.restartChapter = std::move(onRestartChapter);
    menu.restartEpisode = std::move(onRestartEpisode);
    menu.seasons = std::move(onSelectSeason);
    menu.dramaList = std::move(onDramaList);
    menus.push_back(std::move(menu));
  }
  void SetOverlayVariable(const std::string& name, const std::string& value) override { overlay[name] = value; }
  void StopAutoAdvance() override { ++autoStopped; }
  void SetPaused(bool on) override { paused = on; }
  void SetHandler(app::PlayEventHandler* h) override { handler = h; }
};

// Writes the events of interest as plain texts in the order of the calls, so one vector comparison
// checks names, values, order and the absence of extra events. The calls with empty bodies leave
// no trace.
struct FakeAnalytics final : backend::IAnalyticsService {
  std::vector<std::string> events;
  bool HasPendingAnalytics() override { return false; }
  std::string GetAnalyticsPayload() override { return {}; }
  void AcknowledgeAnalytics(const std::optional<std::vector<std::string>>&) override {}
  void DisableAnalytics() override {}
  // Joins the values with semicolons: key k with the values a and b becomes "metric k a;b".
  void SendMetric(const std::string& key, const std::vector<std::string>& values) override {
    std::string joined;
    for (const std::string& value : values) joined += (joined.empty() ? "" : ";") + value;
    events.push_back("metric " + key + " " + joined);
  }
  void SendAssetDownload(int32_t, int32_t) override {}
  void SendReview(int32_t) override {}
  void SendLogin() override {}
  void SendChapterCompleted(const std::string& id) override { events.push_back("chapter " + id); }
  void SendEpisodeCompleted(const std::string& id) override { events.push_back("episode " + id); }
  void SendChapterMilestone(int32_t n) override { events.push_back("milestone " + std::to_string(n)); }
  std::optional<std::string> GetReferrer() override { return std::nullopt; }
  void SetChapterContext(int32_t, int32_t, std::optional<std::map<std::string, std::string>>) override {}
};

// Episodes "e1".."eN", each with chapters "eXcY".
std::shared_ptr<engine::DramaData> MakeDrama(std::vector<int> chapters) {
  // The list {2, 3, 0} gives e1 with two chapters, e2 with e2c1 to e2c3, and an e3 that has no
  // chapters at all.
  auto drama = std::make_shared<engine::DramaData>();
  for (size_t e = 0; e < chapters.size(); ++e) {
    auto episode = std::make_unique<engine::DramaData::Episode>();
    episode->id = "e" + std::to_string(e + 1);
    for (int c = 0; c < chapters[e]; ++c) {
      auto chapter = std::make_unique<engine::DramaData::Chapter>();
      chapter->id = episode->id + "c" + std::to_string(c + 1);
      episode->chapters.push_back(std::move(chapter));
    }
    // The episode is moved in after its chapters are complete, because the local pointer is empty
    // from here on.
    drama->episodes.push_back(std::move(episode));
  }
  return drama;
}

// Without a command the record stands at the start of its chapter. The variable love is set while
// the initial variables are empty, so a test can tell the two maps apart.
SaveData Record(const std::string& episode, const std::string& chapter, std::optional<std::string> command = {}) {
  SaveData save;
  save.nickName = "Ann";
  save.episodeId = episode;
  save.chapterId = chapter;
  save.commandId = std::move(command);
  save.variables = storage::VariableMap{{"love", "1"}};
  save.variablesInit = storage::VariableMap{};
  return save;
}

// Connects one controller to the fakes and to real files. SetUp creates the controller but does
// not call Init; that is left to Start, which a test may call several times on the same
// controller.
class Session : public testing::Test {
 protected:
  // Declared first and so destroyed last, after the store and the settings that keep their files
  // in it.
  testing_support::TempDir dir;
  FakeBackend backend;
  FakeMenu menu;
  FakeScreen screen;
  FakeAnalytics analytics;
  std::unique_ptr<platform::StoredSettings> settings;
  int writes = 0;  // progress file writes
  std::unique_ptr<storage::LocalProgressStore> store;
  commands::TextLogModule log;
  std::unique_ptr<app::DramaSessionController> controller;
  int uploads = 0;
  int plays = 0;
  std::vector<UserStatusInfo> statuses;
  std::vector<std::string> errors;
  // The repeat function that came with the latest error. It is overwritten each time, so it is
  // empty again when that error offers no repeat.
  std::function<void()> retry;
  // Two episodes of six chapters: e1c6 ends an episode that has a successor, e2c6 ends the whole
  // drama.
  std::shared_ptr<engine::DramaData> drama = MakeDrama({6, 6});

  // The folders are configured before the store and the log load, since those two get only names
  // here and no path.
  void SetUp() override {
    platform::Application::Configure({dir / "data", dir / "cache"});
    settings = std::make_unique<platform::StoredSettings>(dir / "settings.dat");
    // The store calls this when it writes, which makes it the place to count writes. The map it
    // returns is empty, unlike the variables in Record.
    store = std::make_unique<storage::LocalProgressStore>([this] {
      ++writes;
      return storage::VariableMap{};
    });
    store->Load("user", "en");
    ASSERT_TRUE(log.Load("en/backlog"));
    controller = std::make_unique<app::DramaSessionController>(&analytics, screen, *settings);
  }
  // The controller goes first, while the objects it was given by reference still exist, and only
  // then are the folders unset.
  void TearDown() override {
    controller.reset();
    platform::Application::Configure({});
  }

  // Puts the record into the store and starts a play on it. The write counter is cleared after the
  // record is saved, so it counts only what the controller causes. Uploads, plays, errors and
  // statuses are not cleared; a test that starts more than once has to compare differences or
  // clear them itself.
  void Start(const SaveData& record) {
    store->ReplaceAndSave(record);
    writes = 0;
    controller->Init(
        drama, [this] { ++uploads; }, [this] { ++plays; }, backend, menu, *store, log,
        [this](const UserStatusInfo& status) { statuses.push_back(status); },
        [this](const std::string& error, std::function<void()> again) {
          errors.push_back(error);
          retry = std::move(again);
        });
  }
  app::PlayEventHandler& Handler() { return *screen.handler; }
  bool LogWritten() { return storage::UserDataStore::ReadText("en/backlog").has_value(); }
  // Reads through a second store, so the answer comes from the file and not from the memory of the
  // store under test. A missing record and a record without a command both give nullopt.
  std::optional<std::string> StoredCommand() {
    storage::LocalProgressStore reread;
    reread.Load("user", "en");
    return reread.GetSaveData() ? reread.GetSaveData()->commandId : std::nullopt;
  }
  // Reaches the end of `chapter` and answers the end-chapter call with `bonus`.
  void EndChapter(const std::string& episode, const std::string& chapter, ChapterBonus bonus = {}) {
    // The record stands at c9 and the chapter ends at end1, so the end is a real change of
    // position and gets written.
    Start(Record(episode, chapter, "c9"));
    Handler().OnChapterEnd("end1");
    // A failed assertion leaves only this helper, not the test that called it.
    ASSERT_TRUE(backend.endDone);
    UserStatusInfo status;
    status.ticket = 4;
    backend.endDone(bonus, status);
    ASSERT_TRUE(menu.bonusDone);
    // The end menu appears only after this call, so on return the newest menu is the last entry of
    // screen.menus.
    menu.bonusDone();
  }
};

TEST_F(Session, InitUnpinsInstallsTheHandlerAndMarksOwnedProductsInTheOverlay) {
  // The numbers are the ruby price, the ticket price and whether the product is owned. The gown
  // costs 5 rubies and is owned, the ring costs 3 and is not, so only the gown may show up in the
  // overlay.
  backend.products = std::vector<app::PlayProduct>{{"gown", 5, 0, 1}, {"ring", 3, 0, 0}};
  // Pinned beforehand, so the checks below pass only if Init really unpins both.
  menu.rubiesPinned = menu.ticketsPinned = true;
  Start(Record("e1", "e1c2"));
  EXPECT_EQ(menu.rubiesPinned, false);
  EXPECT_EQ(menu.ticketsPinned, false);
  EXPECT_EQ(menu.buttonsVisible, false);
  EXPECT_TRUE(menu.restart);
  EXPECT_TRUE(menu.backKey);
  ASSERT_NE(screen.handler, nullptr);
  EXPECT_EQ(screen.overlay, (std::map<std::string, std::string>{{"gown", "1"}}));
  // Bought before: free now, and the choice passes.
  EXPECT_EQ(Handler().GetChoicePrice("gown"), 0);
  EXPECT_TRUE(Handler().OnChoice("q1", "n1", "gown"));
  // The overlay never reaches the saved record.
  storage::LocalProgressStore reread;
  reread.Load("user", "en");
  ASSERT_NE(reread.GetSaveData(), nullptr);
  // A record without a variable map passes as well; only a stored gown would fail.
  EXPECT_FALSE(reread.GetSaveData()->variables && reread.GetSaveData()->variables->contains("gown"));
}

TEST_F(Session, StepsAreWrittenOnTheSixthChangeOrTwoSecondsAfterTheLast) {
  Start(Record("e1", "e1c2"));
  // Five changes stay in memory. The sixth writes the progress and the text log together.
  for (int step = 1; step <= 5; ++step) Handler().OnInput("s" + std::to_string(step));
  EXPECT_EQ(writes, 0);
  EXPECT_FALSE(LogWritten());
  Handler().OnInput("s6");
  EXPECT_EQ(writes, 1);
  EXPECT_TRUE(LogWritten());
  EXPECT_EQ(StoredCommand(), "s6");

  // The count starts again after a write, so this single step has to wait for the timer. Two ticks
  // make 0.38 s, which is too early; the ten that follow pass the two seconds.
  Handler().OnInput("s7");
  store->Tick(0.19f);
  store->Tick(0.19f);
  EXPECT_EQ(writes, 1);
  for (int i = 0; i < 10; ++i) store->Tick(0.19f);  // 2.28 s in all
  EXPECT_EQ(writes, 2);
  EXPECT_EQ(StoredCommand(), "s7");
}

TEST_F(Session, AStepToTheStoredPositionDoesNothingNotEvenTheLogWrite) {
  Start(Record("e1", "e1c2", "s1"));
  // Seven calls would exceed the limit of six changes, and the ticks below add up to 4 s, twice
  // the delay. With neither causing a write, repeats are shown to count as no change and to start
  // no timer.
  for (int i = 0; i < 7; ++i) Handler().OnInput("s1");
  for (int i = 0; i < 20; ++i) store->Tick(0.2f);
  EXPECT_EQ(writes, 0);
  EXPECT_FALSE(LogWritten());
}

TEST_F(Session, AChoiceWritesAtOnceUploadsAndSendsTheChoiceMetric) {
  backend.products = std::vector<app::PlayProduct>{};
  Start(Record("e1", "e1c2", "s1"));
  // Set after Start, because Init unpins the rubies itself and would hide the effect of the
  // choice.
  menu.rubiesPinned = true;
  // The arguments are the question, the next position and the purchase id. The first goes into the
  // metric and the second becomes the stored command.
  EXPECT_TRUE(Handler().OnChoice("q7", "n7", "choice_e1c2_0_1"));
  EXPECT_EQ(writes, 1);
  EXPECT_TRUE(LogWritten());
  EXPECT_EQ(StoredCommand(), "n7");
  EXPECT_EQ(uploads, 1);
  EXPECT_EQ(menu.rubiesPinned, false);
  EXPECT_EQ(analytics.events, (std::vector<std::string>{"metric choice q7"}));
}

TEST_F(Session, PaidChoicesByTheProductList) {
  struct Case {
    const char* name;
    std::string purchaseId;
    bool accepted;
    int32_t price;
    bool rubiesPinned;
  };
  const std::vector<Case> cases = {
      {"no id", "", true, 0, false},
      {"engine's id of a free choice", "choice_e1c2_0_0", true, 0, false},
      {"unpaid ruby product", "ring", false, 3, true},
      {"product priced 0", "free", true, 0, false},
      {"owned product", "gown", true, 0, false},
  };
  // The free product costs no rubies but 2 tickets, and its choice still passes: only the ruby
  // price holds a choice back.
  backend.products = std::vector<app::PlayProduct>{{"gown", 5, 0, 1}, {"ring", 3, 0, 0}, {"free", 0, 2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(Record("e1", "e1c2", "s1"));
    // Emptied for each row, so a value left by the row before cannot count; no call at all is read
    // as unpinned below.
    menu.rubiesPinned.reset();
    menu.ticketsPinned = true;
    EXPECT_EQ(Handler().GetChoicePrice(c.purchaseId), c.price);
    EXPECT_EQ(menu.rubiesPinned.value_or(false), c.rubiesPinned);
    // A known unowned product unpins the tickets even when it costs no rubies.
    EXPECT_EQ(*menu.ticketsPinned, c.purchaseId != "ring" && c.purchaseId != "free");
    // Start clears the write counter but not the uploads, hence the difference for one and the
    // plain value for the other.
    const int before = uploads;
    EXPECT_EQ(Handler().OnChoice("q", "n", c.purchaseId), c.accepted);
    EXPECT_EQ(uploads - before, c.accepted ? 1 : 0);
    EXPECT_EQ(writes, c.accepted ? 1 : 0);
  }
}

TEST_F(Session, WithoutAProductListAProductChoiceIsRefusedAndTheListAskedAgain) {
  Start(Record("e1", "e1c2", "s1"));
  // No product list is set in the fake, so the request made by Init brings none.
  EXPECT_EQ(backend.productCalls, 1);
  // A price of 0 alone does not open the choice: while the list is missing, the price is unknown
  // and OnChoice still refuses.
  EXPECT_EQ(Handler().GetChoicePrice("ring"), 0);
  EXPECT_FALSE(Handler().OnChoice("q", "n", "ring"));
  EXPECT_EQ(errors, (std::vector<std::string>{"Unable to get local products"}));
  EXPECT_EQ(backend.productCalls, 2);
  EXPECT_EQ(writes, 0);
  EXPECT_EQ(uploads, 0);
  // Free choices go on; once the list arrives the product is sold as usual.
  EXPECT_TRUE(Handler().OnChoice("q", "n", "choice_e1c2_0_0"));
  backend.products = std::vector<app::PlayProduct>{{"ring", 3, 0, 1}};
  // Refused although the ring is already owned in the new list. The choice is judged by what was
  // known when the call began; the refusal triggers the third request, whose answer marks the
  // ring, and the same choice passes on the next try.
  EXPECT_FALSE(Handler().OnChoice("q", "n2", "ring"));
  EXPECT_EQ(backend.productCalls, 3);
  EXPECT_EQ(screen.overlay["ring"], "1");
  EXPECT_TRUE(Handler().OnChoice("q", "n2", "ring"));
}

TEST_F(Session, PurchaseChoiceChecksTheBalanceBuysAndMarksTheProduct) {
  backend.products = std::vector<app::PlayProduct>{{"ring", 3, 1, 0}};
  Start(Record("e1", "e1c2", "s1"));
  int succeeded = 0, failed = 0;
  // One press of the buy button. The counters show which of the two callbacks the controller ran.
  auto buy = [&] { Handler().PurchaseChoice("ring", [&] { ++succeeded; }, [&] { ++failed; }); };

  menu.enough = false;
  buy();
  // The check gets 3 rubies and 1 ticket, the prices from the product list, and the message key
  // for a balance that is too low. Since it says no, no purchase is sent and the screen is told at
  // once.
  EXPECT_EQ(menu.checks, (std::vector<std::string>{"3/1/0/NOT_ENOUGH_RUBY_TO_CHOICE"}));
  EXPECT_TRUE(backend.calls.empty());
  EXPECT_EQ(failed, 1);

  menu.enough = true;
  buy();
  EXPECT_TRUE(menu.busy);
  ASSERT_EQ(backend.calls, (std::vector<std::string>{"purchase ring 1"}));
  backend.failure("NETWORK_DEFAULT_ERROR");
  EXPECT_FALSE(menu.busy);
  EXPECT_EQ(errors, (std::vector<std::string>{"NETWORK_DEFAULT_ERROR"}));
  // A failed purchase offers no repeat. The screen hears of the failure and the player may press
  // again, as the next buy() does.
  EXPECT_FALSE(retry);
  EXPECT_EQ(failed, 2);
  EXPECT_EQ(succeeded, 0);

  buy();
  UserStatusInfo status;
  status.ruby = 7;
  // The answer carries the product list with the ring now owned. From it come the overlay mark,
  // the price of 0 and the accepted choice below.
  backend.purchaseDone({{"ring", 3, 1, 1}}, status);
  EXPECT_FALSE(menu.busy);
  EXPECT_EQ(succeeded, 1);
  ASSERT_EQ(statuses.size(), 1u);
  EXPECT_EQ(statuses[0].ruby, 7);
  EXPECT_EQ(screen.overlay["ring"], "1");
  EXPECT_EQ(Handler().GetChoicePrice("ring"), 0);
  EXPECT_TRUE(Handler().OnChoice("q", "n", "ring"));

  // Bought or unknown: nothing is sent, and the screen hears it failed.
  const size_t sent = backend.calls.size();
  Handler().PurchaseChoice("ring", [&] { ++succeeded; }, [&] { ++failed; });
  Handler().PurchaseChoice("unknown", [&] { ++succeeded; }, [&] { ++failed; });
  EXPECT_EQ(backend.calls.size(), sent);
  // Two failures from above plus one for each of these two calls.
  EXPECT_EQ(failed, 4);
}

TEST_F(Session, BackKeyOrder) {
  struct Case {
    const char* name;
    bool minigame, backlog, dialog;
    bool consumed;
    int exits, hidden, stopped;
  };
  // Each row switches off the highest remaining consumer. In the first row all three are open, yet
  // just the minigame reacts: one press closes one thing. The last row finds nothing to close,
  // stops the automatic advance and passes the key on.
  const std::vector<Case> cases = {
      {"minigame first", true, true, true, true, 1, 0, 0},
      {"then the backlog", false, true, true, true, 0, 1, 0},
      {"then a dialog", false, false, true, true, 0, 0, 0},
      {"else auto off, not consumed", false, false, false, false, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(Record("e1", "e1c2"));
    menu.minigame = c.minigame;
    // The fakes live through all rows, so their counters start from zero for each of them.
    menu.minigameExits = 0;
    screen.backlogHidden = screen.autoStopped = 0;
    // The controller learns about the backlog only through this event; the fake screen keeps no
    // such state that it could ask for.
    Handler().OnBacklogVisible(c.backlog);
    screen.dialogOpen = c.dialog;
    EXPECT_EQ(menu.backKey(), c.consumed);
    EXPECT_EQ(menu.minigameExits, c.exits);
    EXPECT_EQ(screen.backlogHidden, c.hidden);
    EXPECT_EQ(screen.autoStopped, c.stopped);
  }
}

TEST_F(Session, HomeButtonFollowsTheScreenAndTheBacklogPausesTheStory) {
  Start(Record("e1", "e1c2"));
  // The buttons show while the text box or the choices are visible and the backlog is closed.
  // Closing the backlog brings them back without a new text box event, so the earlier state must
  // be remembered.
  Handler().OnTextBoxVisible(true);
  EXPECT_EQ(menu.buttonsVisible, true);
  Handler().OnBacklogVisible(true);
  EXPECT_EQ(menu.buttonsVisible, false);
  EXPECT_EQ(screen.paused, true);
  Handler().OnBacklogVisible(false);
  EXPECT_EQ(menu.buttonsVisible, true);
  EXPECT_EQ(screen.paused, false);
  Handler().OnTextBoxVisible(false);
  Handler().OnChoicesVisible(true);
  EXPECT_EQ(menu.buttonsVisible, true);
  Handler().OnChoicesVisible(false);
  EXPECT_EQ(menu.buttonsVisible, false);
  // A pause hides the whole menu, which is a separate switch from the buttons.
  Handler().OnPaused(true);
  EXPECT_EQ(menu.visible, false);
  Handler().OnPaused(false);
  EXPECT_EQ(menu.visible, true);
  bool chatDone = false;
  // A chat request finishes at once, so the story is not left waiting for it.
  Handler().OnAIChat("a", "p", 1, 2, [&] { chatDone = true; });
  EXPECT_TRUE(chatDone);
}

TEST_F(Session, RestartFromTheMenuReplaysTheBackendsRecord) {
  Start(Record("e1", "e1c3", "s4"));
  menu.restart();
  EXPECT_TRUE(menu.busy);
  ASSERT_EQ(backend.calls, (std::vector<std::string>{"reset"}));
  // The record is sent as it stood when the button was pressed, at s4.
  EXPECT_EQ(backend.sent[0].commandId, "s4");
  backend.failure("boom");
  EXPECT_FALSE(menu.busy);
  EXPECT_EQ(errors, (std::vector<std::string>{"boom"}));
  EXPECT_FALSE(retry);
  EXPECT_EQ(plays, 0);

  menu.restart();
  backend.resetDone(Record("e1", "e1c1"));
  EXPECT_FALSE(menu.busy);
  EXPECT_EQ(store->GetSaveData()->chapterId, "e1c1");
  // The answered record has no command, so the old s4 must be gone from the file as well.
  EXPECT_EQ(StoredCommand(), std::nullopt);
  // An empty text, not a missing one: the log was emptied and written, so lines of the old play
  // cannot return.
  EXPECT_EQ(storage::UserDataStore::ReadText("en/backlog"), "");
  EXPECT_EQ(screen.dialogsClosed, 1);
  EXPECT_EQ(plays, 1);
  // The answer to a reset carries no status, so none is passed on.
  EXPECT_TRUE(statuses.empty());
}

TEST_F(Session, ALaterInitReplacesTheHandlerButAnswersInFlightActOnTheirOwnPlay) {
  Start(Record("e1", "e1c3"));
  menu.restart();
  app::PlayEventHandler* first = screen.handler;
  Start(Record("e2", "e2c1"));
  EXPECT_NE(screen.handler, first);
  // This answers the request of the first play, after the second has begun. It still starts
  // exactly one replay, so requests must not depend on the handler that is installed when they are
  // answered.
  backend.resetDone(Record("e1", "e1c1"));
  EXPECT_EQ(plays, 1);
}

TEST_F(Session, AnswersAfterTheControllerWentTouchNoScreen) {
  backend.products = std::vector<app::PlayProduct>{{"ring", 3, 0, 0}};
  EndChapter("e1", "e1c2");
  screen.menus[0].next();
  // Empty callbacks are allowed here; the late answer below must not call them.
  Handler().PurchaseChoice("ring", nullptr, nullptr);
  // Two requests are open at this point, the next chapter and the purchase. Destroying the
  // controller also removes its handler and leaves a back key function that consumes nothing.
  controller.reset();
  EXPECT_EQ(screen.handler, nullptr);
  EXPECT_FALSE(menu.backKey());
  backend.purchaseDone({{"ring", 3, 0, 1}}, std::nullopt);
  EXPECT_TRUE(screen.overlay.empty());
  backend.recordDone(Record("e1", "e1c3"), std::nullopt);
  EXPECT_EQ(screen.dialogsClosed, 0);
  // The progress from the backend is kept even though the screen is left alone, so the next start
  // continues from e1c3.
  EXPECT_EQ(store->GetSaveData()->chapterId, "e1c3");
}

TEST_F(Session, SetLanguagePicksTheJapaneseLayoutOnlyForJapanese) {
  controller->SetLanguage("日本語");
  // The comparison is made with the language's own name for itself, not with a code such as ja.
  EXPECT_TRUE(controller->IsJapaneseLayout());
  controller->SetLanguage("English");
  EXPECT_FALSE(controller->IsJapaneseLayout());
}

// --- chapter ends ---

TEST_F(Session, AChapterEndWritesThePlaceAndRetriesAFailedEndWithTheBusyIndicatorKept) {
  Start(Record("e1", "e1c2", "s1"));
  // Hides the buttons first, so that the check after the chapter end shows them being switched on.
  Handler().OnTextBoxVisible(false);
  Handler().OnChapterEnd("end1");
  EXPECT_EQ(menu.buttonsVisible, true);
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(StoredCommand(), "end1");
  EXPECT_TRUE(LogWritten());
  ASSERT_EQ(backend.calls, (std::vector<std::string>{"end"}));
  EXPECT_EQ(backend.sent[0].commandId, "end1");
  // Start stored love = 1, yet an empty map is sent, the same as the store's callback in SetUp
  // returns when the place is written.
  EXPECT_EQ(backend.sent[0].variables, (storage::VariableMap{}));

  backend.failure("NETWORK_DEFAULT_ERROR");
  // The busy indicator stays because the controller offers a repeat here. The chapter end has to
  // reach the backend before any menu can open.
  EXPECT_TRUE(menu.busy);
  ASSERT_TRUE(retry);
  retry();
  EXPECT_EQ(backend.calls.size(), 2u);
  UserStatusInfo status;
  status.ticket = 9;
  // The bonus is 0 tickets and 3 rubies. The rubies are pinned because some were won.
  backend.endDone({0, 3}, status);
  EXPECT_FALSE(menu.busy);
  EXPECT_EQ(menu.rubiesPinned, true);
  EXPECT_EQ(menu.ticketsPinned, true);
  ASSERT_EQ(statuses.size(), 1u);
  EXPECT_EQ(statuses[0].ticket, 9);
  EXPECT_EQ(menu.bonuses, (std::vector<std::string>{"0/3"}));
  EXPECT_TRUE(screen.menus.empty());  // only once the bonus dialog closes
  menu.bonusDone();
  EXPECT_EQ(screen.menus.size(), 1u);
}

TEST_F(Session, ATicketBonusAloneLeavesTheRubiesUnpinned) {
  // Two tickets and no rubies, the reverse of the test above.
  EndChapter("e1", "e1c2", {2, 0});
  EXPECT_EQ(menu.rubiesPinned, false);
  EXPECT_EQ(menu.bonuses, (std::vector<std::string>{"2/0"}));
}

TEST_F(Session, TheFirstChapterOfAnEpisodeRestartsFreeButConfirmed) {
  EndChapter("e2", "e2c1");
  ASSERT_EQ(screen.menus.size(), 1u);
  // The reference is valid only while no further menu is appended to the vector.
  EndMenu& end = screen.menus[0];
  EXPECT_EQ(end.kind, "chapter");
  EXPECT_TRUE(end.isFree);
  EXPECT_FALSE(end.dramaList);
  end.restart();
  // A free restart goes through the balance check too, with prices of 0, and is then confirmed
  // like a paid one.
  EXPECT_EQ(menu.checks, (std::vector<std::string>{"0/0/0/-"}));
  EXPECT_EQ(menu.confirms, (std::vector<std::string>{"<RESTART_EPISODE>|<RESTART_CONFIRM_MESSAGE>"}));
  EXPECT_EQ(backend.calls, (std::vector<std::string>{"end"}));
  menu.confirmAnswer(false);
  EXPECT_EQ(backend.calls, (std::vector<std::string>{"end"}));
  EXPECT_EQ(menu.buttonsVisible, true);  // the end menu stays
  // The fake keeps the answer function after the refusal, so the same dialog can be answered once
  // more. Only a yes sends the request and hides the buttons.
  menu.confirmAnswer(true);
  EXPECT_EQ(backend.calls, (std::vector<std::string>{"end", "restart"}));
  EXPECT_EQ(menu.buttonsVisible, false);
  EXPECT_TRUE(menu.busy);
}

TEST_F(Session, WithNoTicketsAMiddleChapterSendsNothing) {
  EndChapter("e1", "e1c3");
  ASSERT_EQ(screen.menus.size(), 1u);
  EXPECT_FALSE(screen.menus[0].isFree);
  // Both buttons cost one ticket. The check fails before the confirmation, so the player is not
  // asked about something that cannot be paid.
  menu.enough = false;
  screen.menus[0].next();
  screen.menus[0].restart();
  EXPECT_EQ(menu.checks, (std::vector<std::string>{"0/1/0/-", "0/1/0/-"}));
  EXPECT_TRUE(menu.confirms.empty());
  EXPECT_EQ(backend.calls, (std::vector<std::string>{"end"}));
}

TEST_F(Session, ContinueMovesOnWithoutConfirmationAndReplays) {
  EndChapter("e1", "e1c3");
  screen.menus[0].next();
  ASSERT_EQ(backend.calls, (std::vector<std::string>{"end", "next"}));
  EXPECT_TRUE(menu.confirms.empty());
  UserStatusInfo status;
  status.ticket = 3;
  backend.recordDone(Record("e1", "e1c4"), status);
  EXPECT_EQ(store->GetSaveData()->chapterId, "e1c4");
  EXPECT_EQ(plays, 1);
  EXPECT_EQ(screen.dialogsClosed, 1);
  // The first status came from the chapter end in EndChapter, so the one of this answer is the
  // last.
  EXPECT_EQ(statuses.back().ticket, 3);
}

TEST_F(Session, AFailedProgressRequestLeavesTheEndMenuOpen) {
  EndChapter("e1", "e1c3");
  screen.menus[0].next();
  backend.failure("NETWORK_DEFAULT_ERROR");
  // The failure ends the busy state without a repeat. Because the end menu is still open, its
  // button serves as the repeat.
  EXPECT_FALSE(menu.busy);
  EXPECT_EQ(errors.back(), "NETWORK_DEFAULT_ERROR");
  EXPECT_FALSE(retry);
  EXPECT_EQ(plays, 0);
  EXPECT_EQ(screen.dialogsClosed, 0);
}

TEST_F(Session, EpisodeAndGameEnds) {
  struct Case {
    const char* name;
    std::string episode, chapter;
    bool seasons;
  };
  // The season button is missing only at the end of the last episode. An episode that the drama
  // does not contain is treated as a game end with seasons, not as an error.
  const std::vector<Case> cases = {
      {"last chapter of another episode", "e1", "e1c6", true},
      {"last chapter of the last episode", "e2", "e2c6", false},
      {"an episode the drama lacks", "e9", "x", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fakes add to these across the rows, and the checks below expect exactly one menu and one
    // review request.
    screen.menus.clear();
    menu.seasons.clear();
    menu.reviews = 0;
    EndChapter(c.episode, c.chapter);
    ASSERT_EQ(screen.menus.size(), 1u);
    EXPECT_EQ(screen.menus[0].kind, "game");
    EXPECT_EQ(menu.reviews, 1);
    EXPECT_EQ(static_cast<bool>(screen.menus[0].seasons), c.seasons);
    if (c.seasons) {
      screen.menus[0].seasons();
      EXPECT_EQ(menu.seasons, (std::vector<bool>{true}));
    }
  }
}

TEST_F(Session, GameEndConfirmationsUseTheSwappedTitleKeys) {
  EndChapter("e1", "e1c6");
  EndMenu& end = screen.menus[0];
  end.restartChapter();
  end.restartEpisode();
  EXPECT_EQ(menu.checks, (std::vector<std::string>{"0/1/0/-", "0/1/0/-"}));
  // The first entry belongs to the chapter restart and the second to the episode restart. The
  // message tells what will happen, while the title names the other one.
  EXPECT_EQ(menu.confirms, (std::vector<std::string>{"<RESTART_EPISODE>|<RESTART_FINAL_CHAPTER>",
                                                     "<RESTART_CHAPTER>|<RESTART_FROM_FIRST>"}));
  // Answers the dialog that was opened last, the episode restart, which is sent as a reset.
  menu.confirmAnswer(true);
  ASSERT_EQ(backend.calls.back(), "reset");
  backend.resetDone(Record("e1", "e1c1"));
  EXPECT_EQ(store->GetSaveData()->chapterId, "e1c1");
  EXPECT_EQ(plays, 1);
}

TEST_F(Session, TheDramaListButtonShowsOnlyWithMoreStoriesAndSendsItsMetric) {
  // Set before the chapter ends, because the button is decided when the menu is built.
  menu.moreStories = true;
  EndChapter("e1", "e1c2");
  EndChapter("e2", "e2c6");
  ASSERT_EQ(screen.menus.size(), 2u);
  // Drops the completion events of the two chapters, so only the clicks are compared.
  analytics.events.clear();
  ASSERT_TRUE(screen.menus[0].dramaList);
  screen.menus[0].dramaList();
  screen.menus[1].dramaList();
  // Both menus open the same list but report different values, one for a chapter end and one for
  // the end of the drama.
  EXPECT_EQ(analytics.events, (std::vector<std::string>{"metric click ch_end_url", "metric click dr_end_url"}));
  EXPECT_EQ(menu.moreStoriesOpened, 2);
}

TEST_F(Session, MilestonesOnlyForChapterFiveOrTenOfTheFirstEpisode) {
  // With eleven chapters the tenth is not the last one. It must be replaced before Start hands the
  // drama to Init.
  drama = MakeDrama({11, 11});
  struct Case {
    std::string episode, chapter;
    std::vector<std::string> events;
  };
  const std::vector<Case> cases = {
      {"e1", "e1c5", {"chapter 5", "milestone 5"}},
      {"e1", "e1c10", {"chapter 10", "milestone 10"}},
      {"e2", "e2c5", {"chapter 5"}},
      {"e1", "e1c4", {"chapter 4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chapter);
    // The last number sent is kept in the settings. Without clearing it, the row e2c5 could be
    // silenced by an earlier chapter 5.
    settings->DeleteAll();
    analytics.events.clear();
    EndChapter(c.episode, c.chapter);
    EXPECT_EQ(analytics.events, c.events);
  }
}

TEST_F(Session, CompletionEventsAreSentOncePerStoredNumber) {
  EndChapter("e1", "e1c5");
  EXPECT_EQ(settings->GetInt("lrcid"), 5);
  analytics.events.clear();
  EndChapter("e1", "e1c5");  // the same chapter again, after a restart
  // Only the chapter's position in its episode is compared, so e2c5 counts as the same chapter 5
  // as e1c5.
  EndChapter("e2", "e2c5");  // the same number
  EXPECT_TRUE(analytics.events.empty());
  // Just the latest number is kept. Sending 4 replaces the stored 5, and therefore 5 is sent again
  // afterwards.
  EndChapter("e2", "e2c4");
  EndChapter("e2", "e2c5");
  EXPECT_EQ(analytics.events, (std::vector<std::string>{"chapter 4", "chapter 5"}));
  analytics.events.clear();
  // The last chapter of an episode reports the episode instead of a chapter 6. The repeat stays
  // silent, as it does for chapters.
  EndChapter("e1", "e1c6");
  EndChapter("e1", "e1c6");
  EXPECT_EQ(analytics.events, (std::vector<std::string>{"episode 1"}));
  // Both numbers survive a restart of the app.
  platform::StoredSettings reread(dir / "settings.dat");
  EXPECT_EQ(reread.GetInt("lreid"), 1);
  // Still 5 after the episode end, because episodes keep their number under a key of their own.
  EXPECT_EQ(reread.GetInt("lrcid"), 5);
}

TEST_F(Session, AJumpReplaysTheBackendsRecordOrStaysOnFailure) {
  Start(Record("e1", "e1c2", "s3"));
  Handler().OnJumpToChapter("j1", "e1c5");
  EXPECT_TRUE(menu.busy);
  ASSERT_EQ(backend.calls, (std::vector<std::string>{"jump e1c5"}));
  backend.failure("NETWORK_DEFAULT_ERROR");
  EXPECT_FALSE(menu.busy);
  EXPECT_FALSE(retry);
  EXPECT_EQ(plays, 0);
  // The same jump is accepted again, so the failure left no request marked as open.
  Handler().OnJumpToChapter("j1", "e1c5");
  backend.recordDone(Record("e1", "e1c5"), std::nullopt);
  EXPECT_EQ(store->GetSaveData()->chapterId, "e1c5");
  EXPECT_EQ(plays, 1);
}

TEST(LegacyNumbers, PositionsInTheDrama) {
  const auto drama = MakeDrama({2, 3, 0});
  struct Case {
    std::optional<std::string> chapter;
    int32_t episode, index;
  };
  // Positions count from zero: e2c3 is the third chapter of the second episode, hence 1 and 2. An
  // unknown or missing id gives -1 for both.
  for (const Case& c : std::vector<Case>{{"e1c1", 0, 0}, {"e2c3", 1, 2}, {"nope", -1, -1}, {std::nullopt, -1, -1}}) {
    const app::LegacyIndex index = app::GetLegacyEpisodeChapterIdx(*drama, c.chapter);
    EXPECT_EQ(index.episode, c.episode) << c.chapter.value_or("none");
    EXPECT_EQ(index.chapter, c.index) << c.chapter.value_or("none");
  }
  EXPECT_FALSE(app::IsLastChapter(*drama, Record("e2", "e2c2")));
  EXPECT_TRUE(app::IsLastChapter(*drama, Record("e2", "e2c3")));
  EXPECT_TRUE(app::IsLastChapter(*drama, Record("e3", "x")));  // a chapterless episode counts as its last
  EXPECT_TRUE(app::IsLastEpisode(*drama, Record("e3", "x")));
  // e3 follows e2 in the list, and an episode without chapters still counts as a successor.
  EXPECT_FALSE(app::IsLastEpisode(*drama, Record("e2", "e2c3")));
}

}  // namespace
