/*
 * Adapts the main menu controller to the menu interface that a play talks to. Simple requests pass
 * straight through to the controller, with callbacks moved along, so the adapter keeps no state
 * beyond its reference. Asset checks, the busy display, the review, the minigame calls and text
 * lookup are declared here and defined elsewhere.
 */
#pragma once

#include "app/drama_session_controller.h"
#include "app/main_menu_controller.h"

namespace app {

// The main menu controller, its loading screen and the minigames as a play's menu.
class MenuPlayMenu final : public PlayMenu {
 public:
  // The controller is referenced, not owned, so it must outlive this adapter.
  explicit MenuPlayMenu(MainMenuController& menu) : _menu(menu) {}
  void SetRubiesPinned(bool pinned) override { _menu.SetRubiesPinned(pinned); }
  void SetTicketsPinned(bool pinned) override { _menu.SetTicketsPinned(pinned); }
  void SetButtonsVisible(bool visible) override { _menu.SetButtonsVisible(visible); }
  void SetVisible(bool visible) override { _menu.SetVisible(visible); }
  bool CheckRequiredAssets(int32_t rubies, int32_t tickets, int64_t points,
                           const std::optional<std::string>& messageKey) override;
  // Assigned rather than added: a later action replaces the earlier one, and an empty function
  // clears it.
  void SetRestartAction(std::function<void()> action) override { _menu.onRestart = std::move(action); }
  void SetBackKeyHandler(std::function<bool()> handler) override { _menu.SetBackKeyHandler(std::move(handler)); }
  void SetBusy(bool shown) override;
  void ShowEpisodeBonus(int32_t tickets, int32_t rubies, std::function<void()> onDone) override {
    _menu.ShowEpisodeBonus(tickets, rubies, std::move(onDone));
  }
  void ShowReview(std::function<void(int32_t stars)> onDone) override;
  void ShowConfirm(const std::string& title, const std::string& text, std::function<void(bool)> onAnswer) override {
    _menu.ShowConfirm(title, text, std::move(onAnswer));
  }
  void ShowSeasons(bool closable) override { _menu.ShowSeasons(closable); }
  bool HasMoreStories() override { return _menu.HasMoreStories(); }
  void OpenMoreStories() override { _menu.OpenMoreStories(); }
  bool IsMinigamePlaying() override;
  void ExitMinigame() override;
  std::string Localize(const std::string& key) override;

 private:
  MainMenuController& _menu;
};

}  // namespace app
