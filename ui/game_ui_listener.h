#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace ui {

// What the story screen asks of and tells the session that shows it.
class GameUIListener {
 public:
  virtual ~GameUIListener() = default;
  // The price of a priced choice; 0 or less when it costs nothing now (no id, unknown, bought).
  virtual int32_t GetChoicePrice(const std::string& purchaseId) = 0;
  // Runs `onSuccess` only after the product was bought, else `onFailure` once it failed or was
  // cancelled: until one of them runs, further picks are ignored.
  virtual void PurchaseChoice(const std::string& purchaseId, std::function<void()> onSuccess,
                              std::function<void()> onFailure) = 0;
  virtual std::string GetBacklogText() = 0;
  virtual void OnTextBoxVisible(bool visible) = 0;
  virtual void OnChoicesVisible(bool visible) = 0;
  virtual void OnBacklogVisible(bool visible) = 0;
};

}  // namespace ui
