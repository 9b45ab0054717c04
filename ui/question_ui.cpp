/*
 * Builds the list of answers at a choice, one item object per answer. QuestionUI gets each object
 * from its factory, adds a QuestionChoiceUI, binds it and keeps a handle; a click runs the item's
 * `onClick`. Bind must come first, as AddChoice does nothing without content and factory. Adding
 * does not make the list itself visible, but Clear hides it.
 */
#include "ui/question_ui.h"

#include "commands/markup_text.h"
#include "commands/text_formatter.h"
#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "ui/text_util.h"
#include "ui/view_fields.h"

namespace ui {

bool QuestionChoiceUI::Bind(std::string& error) {
  platform::GameObject& root = (*Owner());
  _choiceText = Field<platform::ui::Label>(root, "Text", "label", error);
  if (platform::GameObject* price = platform::ui::FindByPath(&root, "Price")) {
    _priceText = price->GetComponent<platform::ui::Label>();
  }
  auto* button = root.GetComponent<platform::ui::Button>();
  // An earlier error is kept, as it names the first thing that went wrong.
  if (!button && error.empty()) error = root.Name() + ": not a button";
  if (!error.empty()) return false;
  platform::Handle<QuestionChoiceUI> self(this);
  button->onClick.AddListener([self] {
    if (QuestionChoiceUI* item = self.Get()) item->OnClick();
  });
  return true;
}

void QuestionChoiceUI::SetText(const std::string& text) {
  if (platform::ui::Label* label = _choiceText.Get()) label->SetText(text);
  Owner()->SetActive(true);
}

void QuestionChoiceUI::SetPrice(const std::string& price) {
  if (platform::ui::Label* label = _priceText.Get()) label->SetText(price);
}

void QuestionChoiceUI::OnClick() {
  if (!onClick) return;
  // The action may clear the list, and with it this item.
  std::function<void()> action = onClick;
  action();
}

bool QuestionUI::Bind(platform::GameObject& root, ItemFactory factory, std::string& error) {
  _content = FieldObject(root, "Content", error);
  _factory = std::move(factory);
  return error.empty();
}

void QuestionUI::SetVisible(bool visible) { Owner()->SetActive(visible); }

void QuestionUI::AddChoice(const std::string& source, int32_t price, std::function<void()> onClick) {
  platform::GameObject* content = _content.Get();
  if (!content || !_factory) return;
  std::string text = source;
  // Lines are counted on the plain text, so markup is lost on this path; other texts pass
  // unchanged.
  if (_japanese && jpCharsPerLine > 0) {
    commands::MarkupText markup(source);
    text = TextUtil::NoBreakSpaces(commands::TextFormatter::BreakLines(markup.GetPlainText(), jpCharsPerLine));
  }
  std::string error;
  platform::GameObject* object = _factory(price >= 1, *content, error);
  QuestionChoiceUI* item = object ? object->AddComponent<QuestionChoiceUI>() : nullptr;
  if (!item || !item->Bind(error)) {
    platform::Log::Error("ui", "choice item: " + error);
    // The factory may have made the object already, so a failed item is removed, not left empty in
    // the list.
    if (object) object->Destroy();
    return;
  }
  item->SetText(text);
  item->onClick = std::move(onClick);
  _choices.push_back(item);
  // A free answer gets "0" too, which goes nowhere if its item has no price label.
  item->SetPrice(std::to_string(price));
}

void QuestionUI::Clear() {
  for (const auto& handle : _choices) {
    if (QuestionChoiceUI* item = handle.Get()) {
      // Emptied and switched off before Destroy, so an item that lingers can be neither clicked
      // nor seen.
      item->onClick = nullptr;
      item->Owner()->SetActive(false);
      item->Owner()->Destroy();
    }
  }
  _choices.clear();
  SetVisible(false);
}

}  // namespace ui
