/*
 * Stands in for the backend and the menu that a play talks to, so that a test can drive the play
 * by hand and look at what it asked for. A backend request is noted in `calls` and its callbacks
 * are parked in fields; the test answers by calling the parked success or `failure`. The product
 * list is the exception and is answered inside the call. The menu keeps the latest settings and
 * the handlers it is given, so the test can press back, answer a question or finish a bonus.
 */
#pragma once

// A backend and a menu for a play, recording what they are asked; backend answers are held
// until the test gives them.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/drama_session_controller.h"

namespace play_fakes {

using backend::client::ChapterBonus;
using backend::client::UserStatusInfo;
using storage::SaveData;

// Answers are held until the test gives them.
struct FakeBackend final : app::PlayBackend {
  std::optional<std::vector<app::PlayProduct>> products;  // none: the facade holds no list
  // Counted apart because asking for the products adds no entry to `calls`.
  int productCalls = 0;
  std::vector<std::string> calls;
  // Grows with the requests that carry a save. A purchase carries none, so after "purchase tea 2"
  // and then "end" there are two calls but one save, and the two lists cannot be matched by index.
  std::vector<SaveData> sent;
  std::function<void(const std::vector<app::PlayProduct>&, const Status&)> purchaseDone;
  std::function<void(const ChapterBonus&, const Status&)> endDone;
  // Shared by next, restart and jump: the latest of them replaces the callback of the one before.
  RecordDone recordDone;
  std::function<void(const SaveData&)> resetDone;
  // Shared by all the held requests, so it refuses the latest one only. An earlier request that is
  // still open can then no longer be failed by the test.
  Failure failure;

  void GetLocalProducts(std::function<void(const std::vector<app::PlayProduct>&)> onDone, Failure onFailure) override {
    ++productCalls;
    // Either answer runs before this method returns, so a caller has to be ready for its callback
    // during the call.
    if (products) {
      onDone(*products);
    } else {
      onFailure("Unable to get local products");
    }
  }
  void RequestLocalPurchase(const std::string& id, int32_t count,
                            std::function<void(const std::vector<app::PlayProduct>&, const Status&)> onDone,
                            Failure onFailure) override {
    // Buying 2 of "tea" is noted as "purchase tea 2".
    calls.push_back("purchase " + id + " " + std::to_string(count));
    purchaseDone = std::move(onDone);
    failure = std::move(onFailure);
  }
  void ResetGameProgress(const SaveData& save, std::function<void(const SaveData&)> onDone, Failure onFailure) override {
    calls.push_back("reset");
    sent.push_back(save);
    resetDone = std::move(onDone);
    failure = std::move(onFailure);
  }
  void EndChapter(const SaveData& save, std::function<void(const ChapterBonus&, const Status&)> onDone,
                  Failure onFailure) override {
    calls.push_back("end");
    sent.push_back(save);
    endDone = std::move(onDone);
    failure = std::move(onFailure);
  }
  void NextChapter(const SaveData& save, RecordDone onDone, Failure onFailure) override {
    calls.push_back("next");
    sent.push_back(save);
    recordDone = std::move(onDone);
    failure = std::move(onFailure);
  }
  void RestartChapter(const SaveData& save, RecordDone onDone, Failure onFailure) override {
    calls.push_back("restart");
    sent.push_back(save);
    recordDone = std::move(onDone);
    failure = std::move(onFailure);
  }
  void JumpToChapter(const std::string& chapterId, const SaveData& save, RecordDone onDone,
                     Failure onFailure) override {
    calls.push_back("jump " + chapterId);
    sent.push_back(save);
    recordDone = std::move(onDone);
    failure = std::move(onFailure);
  }
};

struct FakeMenu final : app::PlayMenu {
  // Empty means the play never set it, which differs from setting it to false.
  std::optional<bool> rubiesPinned, ticketsPinned, buttonsVisible, visible;
  bool busy = false;
  // The answer the test wants from CheckRequiredAssets; the amounts asked for do not influence it.
  bool enough = true;
  bool minigame = false;
  bool moreStories = false;
  int moreStoriesOpened = 0;
  std::vector<std::string> checks;
  std::function<void()> restart;
  std::function<bool()> backKey;
  std::vector<std::string> bonuses;
  std::function<void()> bonusDone;
  int reviews = 0;
  std::vector<std::string> confirms;
  std::function<void(bool)> confirmAnswer;
  std::vector<bool> seasons;
  int minigameExits = 0;

  void SetRubiesPinned(bool pinned) override { rubiesPinned = pinned; }
  void SetTicketsPinned(bool pinned) override { ticketsPinned = pinned; }
  void SetButtonsVisible(bool shown) override { buttonsVisible = shown; }
  void SetVisible(bool shown) override { visible = shown; }
  bool CheckRequiredAssets(int32_t rubies, int32_t tickets, int64_t points,
                           const std::optional<std::string>& key) override {
    // Rubies come first here: 5 rubies, no tickets, 100 points and no key are noted as
    // "5/0/100/-".
    checks.push_back(std::to_string(rubies) + "/" + std::to_string(tickets) + "/" + std::to_string(points) + "/" +
                     key.value_or("-"));
    return enough;
  }
  void SetRestartAction(std::function<void()> action) override { restart = std::move(action); }
  void SetBackKeyHandler(std::function<bool()> handler) override { backKey = std::move(handler); }
  void SetBusy(bool shown) override { busy = shown; }
  void ShowEpisodeBonus(int32_t tickets, int32_t rubies, std::function<void()> onDone) override {
    // Tickets come first here, the other way round from `checks`: 3 tickets and 1 ruby are noted
    // as "3/1".
    bonuses.push_back(std::to_string(tickets) + "/" + std::to_string(rubies));
    bonusDone = std::move(onDone);
  }
  // Only the showing is counted. The callback is dropped, so the play never gets a rating.
  void ShowReview(std::function<void(int32_t)>) override { ++reviews; }
  void ShowConfirm(const std::string& title, const std::string& text, std::function<void(bool)> onAnswer) override {
    confirms.push_back(title + "|" + text);
    confirmAnswer = std::move(onAnswer);
  }
  void ShowSeasons(bool closable) override { seasons.push_back(closable); }
  bool HasMoreStories() override { return moreStories; }
  void OpenMoreStories() override { ++moreStoriesOpened; }
  bool IsMinigamePlaying() override { return minigame; }
  void ExitMinigame() override {
    ++minigameExits;
    // From here on IsMinigamePlaying answers false, so a play that asks again after leaving does
    // not leave twice.
    minigame = false;
  }
  // Needs no language table: the key "OK" comes back as "<OK>", so a test can see that a text was
  // looked up and by which key.
  std::string Localize(const std::string& key) override { return "<" + key + ">"; }
};

}  // namespace play_fakes
