#pragma once

namespace ui::menu {

// The menu's layout kinds: "menuUI", "mainMenuUI", "shopUI" (its tile templates, icons and header), "shopHeaderUI",
// "shopItemUI", "shopHotDealUI", "shopEarnPointsUI", "gameSettingsUI",
// "userSettingsUI", "generalSettingsUI", "seasonSelectionUI" (its "item" is the tile template),
// "seasonItemUI", "countdownLabelUI", "videoAdsBtnUI", "loadingUI", "loadingScreenUI",
// and the dialog stacks "menuModalUI" and "loadingModalUI".
void RegisterLayoutKinds();

}  // namespace ui::menu
