// The menu controller's shop list and Minigame button.

#include <utility>

#include "app/main_menu_controller.h"

namespace app {

void MainMenuController::SetShopProducts(std::optional<std::vector<ui::menu::ShopProduct>> items,
                                         std::function<void(std::function<void()>)> retry) {
  // Kept even when there is no menu to fill; an empty function replaces an earlier retry.
  _shopRetry = std::move(retry);
  if (ui::menu::MenuUI* menu = _menu.Get()) {
    // Absent items still reach the menu, as an empty list.
    menu->SetShopProducts(items ? *items : std::vector<ui::menu::ShopProduct>{}, onEarnPoints);
  }
}

void MainMenuController::SetMinigames(int32_t badge, std::function<void()> onMinigames) {
  _minigameBadge = badge;
  std::weak_ptr<MainMenuController*> weak = _self;
  _onMinigame = [weak, onMinigames = std::move(onMinigames)] {
    auto self = weak.lock();
    if (!self) return;
    MainMenuController& c = **self;
    // The badge goes with the first tap.
    if (c._minigameBadge > 0) {
      // Zeroed before the refresh. With a badge of 3, the first tap sets 0 and refreshes the menu,
      // the second does neither, and both run onMinigames.
      c._minigameBadge = 0;
      c.UpdateMainMenu();
    }
    if (onMinigames) onMinigames();
  };
  UpdateMainMenu();
}

}  // namespace app
