#include "ui/i18n_text.h"

namespace ui {

std::string I18nText::Resolve(const I18nText* text) {
  if (!text) return {};
  if (_texts) {
    auto it = _texts->find(text->_key);
    if (it != _texts->end() && it->second) return *it->second;
  }
  return text->_key;
}

bool I18nText::Has(const std::string& key) { return _texts && _texts->contains(key); }

void I18nText::Bind(platform::ui::Label* label) {
  if (!label || label->IsDestroyPending()) return;
  _bindings.push_back({label, label->Text()});
  label->SetText(I18nText(_bindings.back().key).Resolve());
}

void I18nText::SetI18N(const Table& table) {
  std::map<std::string, std::optional<std::string>> texts;
  for (const auto& [key, value] : table) {
    if (texts.contains(key)) continue;  // the first entry of a key holds
    std::optional<std::string> converted;
    if (value) {
      converted.emplace();
      converted->reserve(value->size());
      for (size_t i = 0; i < value->size(); ++i) {
        if ((*value)[i] == '\\' && i + 1 < value->size() && (*value)[i + 1] == 'n') {
          converted->push_back('\n');
          ++i;
        } else {
          converted->push_back((*value)[i]);
        }
      }
    }
    texts.emplace(key, std::move(converted));
  }
  _texts = std::move(texts);
  std::erase_if(_bindings, [](const Binding& binding) { return !binding.label.Get(); });
  for (const Binding& binding : _bindings) {
    if (platform::ui::Label* label = binding.label.Get()) label->SetText(I18nText(binding.key).Resolve());
  }
}

void I18nText::Unregister(platform::GameObject* root) {
  if (!root) return;
  if (auto* label = root->GetComponent<platform::ui::Label>()) {
    const platform::Handle<platform::ui::Label> handle(label);
    std::erase_if(_bindings, [&](const Binding& binding) { return binding.label == handle; });
  }
  for (platform::GameObject* child : root->Children()) Unregister(child);
}

void I18nText::Reset() {
  _texts.reset();
  _bindings.clear();
}

}  // namespace ui
