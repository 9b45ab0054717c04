#pragma once

// The list of answers at a choice: an ordinary item per free answer, a priced item per paid one.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/handle.h"
#include "platform/game_object.h"
#include "platform/ui/label.h"


namespace ui {

class QuestionChoiceUI final : public platform::Component {
 public:
  // "Text" (a label) is needed, "Price" (a label) is optional; a button on the item clicks it.
  bool Bind(std::string& error);
  void SetText(const std::string& text);
  void SetPrice(const std::string& price);
  void OnClick();
  platform::ui::Label* PriceLabel() const { return _priceText.Get(); }
  platform::ui::Label* ChoiceLabel() const { return _choiceText.Get(); }

  std::function<void()> onClick;

 private:
  platform::Handle<platform::ui::Label> _priceText;
  platform::Handle<platform::ui::Label> _choiceText;
};

class QuestionUI final : public platform::Component {
 public:
  // Builds an item from its template under `parent`; none, with `error`, when it cannot.
  using ItemFactory = std::function<platform::GameObject*(bool premium, platform::GameObject& parent, std::string& error)>;

  // "Content" holds the items.
  bool Bind(platform::GameObject& root, ItemFactory factory, std::string& error);
  void SetVisible(bool visible);
  void AddChoice(const std::string& text, int32_t price, std::function<void()> onClick);
  void Clear();
  void SetJapanese(bool japanese) { _japanese = japanese; }
  const std::vector<platform::Handle<QuestionChoiceUI>>& Choices() const { return _choices; }

  int32_t jpCharsPerLine = 18;

 private:
  platform::Handle<platform::GameObject> _content;
  ItemFactory _factory;
  std::vector<platform::Handle<QuestionChoiceUI>> _choices;
  bool _japanese = false;
};

}  // namespace ui
