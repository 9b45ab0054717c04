/*
 * Turns keys into texts through one table shared by the whole program and keeps bound labels in
 * step with it. Bind remembers a label together with its key, and SetI18N replaces the table and
 * then sends each remembered key through Resolve again. A key without a text resolves to itself,
 * so a gap shows on screen as the key. The built-in English tables are constant and stand apart
 * from the shared one; ResolveOrBuiltIn is the lookup that joins the two.
 */
#include "ui/i18n_text.h"

namespace ui {

std::string I18nText::Resolve(const I18nText* text) {
  if (!text) return {};
  if (_texts) {
    auto it = _texts->find(text->_key);
    // An entry without a value falls through to the key, while an entry holding an empty text
    // counts as a value and is returned as it is.
    if (it != _texts->end() && it->second) return *it->second;
  }
  return text->_key;
}

bool I18nText::Has(const std::string& key) { return _texts && _texts->contains(key); }

std::string I18nText::ResolveOrBuiltIn(const std::string& key) {
  // Has is also true for a key listed without a value. Such a key shows as itself and does not
  // reach the built-in English.
  if (Has(key)) return I18nText(key).Resolve();
  for (const auto& [builtInKey, text] : BuiltInLayoutTable()) {
    if (builtInKey == key && text) return *text;
  }
  return key;
}

void I18nText::Bind(platform::ui::Label* label) {
  if (!label || label->IsDestroyPending()) return;
  // The key must be saved before SetText overwrites it. Bind a label once only: after "BUTTON_OK"
  // has become "OK", a second call would store "OK" as a key.
  _bindings.push_back({label, label->Text()});
  label->SetText(I18nText(_bindings.back().key).Resolve());
}

void I18nText::SetI18N(const Table& table) {
  // Filled completely before it replaces the old table, so lookups never meet a half-built one.
  std::map<std::string, std::optional<std::string>> texts;
  for (const auto& [key, value] : table) {
    if (texts.contains(key)) continue;  // the first entry of a key holds
    std::optional<std::string> converted;
    if (value) {
      converted.emplace();
      converted->reserve(value->size());
      for (size_t i = 0; i < value->size(); ++i) {
        // Turns a backslash followed by n into one line break: the four characters a, \, n, b
        // become three. The bounds check lets a backslash at the very end through unchanged, as
        // are backslashes before other letters.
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
  // Runs after the new table is in place; the labels that remain are then resolved against it.
  std::erase_if(_bindings, [](const Binding& binding) { return !binding.label.Get(); });
  for (const Binding& binding : _bindings) {
    if (platform::ui::Label* label = binding.label.Get()) label->SetText(I18nText(binding.key).Resolve());
  }
}

// Goes through the subtree depth first. All bindings of a label go at once, also when it was bound
// more than once; the text it shows is left alone.
void I18nText::Unregister(platform::GameObject* root) {
  if (!root) return;
  if (auto* label = root->GetComponent<platform::ui::Label>()) {
    const platform::Handle<platform::ui::Label> handle(label);
    std::erase_if(_bindings, [&](const Binding& binding) { return binding.label == handle; });
  }
  for (platform::GameObject* child : root->Children()) Unregister(child);
}

const I18nText::Table& BuiltInI18nTable() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. Resolving leaves "{0}" in the text; filling it in is up to the caller.
  static const I18nText::Table table = {
      {"NETWORK_DEFAULT_ERROR", "Something went wrong. Please try again later."},
      {"CHOOSE_LANGUAGE", "Choose your language."},
      {"MAINTENANCE_MESSAGE", "Sorry, We are under maintenance."},
      {"MAINTENANCE_MESSAGE2",
       "We\u2019re currently performing maintenance to improve the performance of our games! We\u2019ll be back "
       "online by {0}. We deeply apologize for the trouble and appreciate your patience."},
      {"MAINTENANCE_TITLE", "Maintenance Underway!"},
      {"FORCE_UPDATE_MESSAGE", "Seems like you are using an older app version. Update now for an improved new version!"},
      {"BUTTON_OK", "OK"},
      {"BUTTON_CANCEL", "Cancel"},
  };
  return table;
}

const I18nText::Table& BuiltInLayoutTable() {
  static const I18nText::Table table = [] {
    I18nText::Table texts = BuiltInI18nTable();
    // Appended after the start-up texts. ResolveOrBuiltIn and SetI18N both take the first entry of
    // a key, so a start-up text would win over a repeated key here.
    const I18nText::Table layouts = {
        {"BUTTON_CLOSE", "Close"},
        {"BUTTON_SHOP", "Shop"},
        {"BUTTON_SUBMIT", "Submit"},
        {"EPISODE_END_MESSAGE", "This episode is over. The story goes on in the next one."},
        {"EPISODE_END_SELECT", "Choose the next episode"},
        {"GAME_END_MESSAGE", "The end. Thank you for reading!"},
        {"INPUT_NAME_PLACEHOLDER", "Your name"},
        {"MENU_MINIGAME", "Minigame"},
        {"MENU_MORE_STORIES", "More stories"},
        {"MENU_PROFILE", "Profile"},
        {"MENU_RESTART", "Restart"},
        {"MENU_SEASONS", "Seasons"},
        {"MENU_SETTINGS", "Settings"},
        {"MENU_SHOP", "Shop"},
        {"REVIEW_MESSAGE", "Tap the stars to rate the story."},
        {"REVIEW_TITLE", "Enjoying the story?"},
        {"SEASON_SELECT_TITLE", "Choose an episode"},
        {"SETTINGS_AUTO_SPEED", "Auto speed"},
        {"SETTINGS_CHANGE_NAME", "Change name"},
        {"SETTINGS_GAME_TITLE", "Game settings"},
        {"SETTINGS_ID_COPIED", "Your ID was copied."},
        {"SETTINGS_LANGUAGE", "Language"},
        {"SETTINGS_MAIN_VOLUME", "Volume"},
        {"SETTINGS_TEXT_ANIMATION", "Text animation"},
        {"SETTINGS_TEXT_BACKGROUND", "Text background"},
        {"SETTINGS_TITLE", "Settings"},
        {"SETTINGS_USER_TITLE", "Profile"},
        {"SHOP_EARN_POINTS", "Earn points"},
        {"SHOP_HOT_DEAL", "Hot deal"},
        {"SHOP_POINTS", "Points"},
        {"SHOP_RUBY_AMOUNT", "{0} rubies"},
        {"SHOP_TAB_EXCHANGE", "Exchange"},
        {"SHOP_TAB_RUBIES", "Rubies"},
        {"SHOP_TAB_TICKETS", "Tickets"},
        {"SHOP_TICKET_AMOUNT", "{0} tickets"},
        {"SHOP_TITLE", "Shop"},
        {"VIDEO_WAIT", "Please wait"},
        {"VIDEO_WATCH", "Watch a video"},
    };
    texts.insert(texts.end(), layouts.begin(), layouts.end());
    return texts;
  }();
  return table;
}

// Labels keep the text they show, but a later SetI18N no longer reaches them unless they are bound
// again.
void I18nText::Reset() {
  _texts.reset();
  _bindings.clear();
}

}  // namespace ui
