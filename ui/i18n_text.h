#pragma once

// Texts in the user's language by key, and the labels bound to their keys so that a language
// change rewrites them all. Main thread only.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/game_object.h"
#include "platform/handle.h"
#include "platform/ui/label.h"

namespace ui {

class I18nText {
 public:
  // A value may be absent (the key then shows).
  using Table = std::vector<std::pair<std::string, std::optional<std::string>>>;

  explicit I18nText(std::string key) : _key(std::move(key)) {}
  const std::string& Key() const { return _key; }
  std::string Resolve() const { return Resolve(this); }
  operator std::string() const { return Resolve(); }  // NOLINT: converts wherever text is asked

  // The empty text for none; else the table's value, or the key when there is none.
  static std::string Resolve(const I18nText* text);
  static bool Has(const std::string& key);
  // The table's text; for a key it lacks, the built-in English of the app's layouts (a drama made
  // before the key existed), else the key.
  static std::string ResolveOrBuiltIn(const std::string& key);
  // True once a table was set.
  static bool HasTable() { return _texts.has_value(); }
  // Binds the label to its current text as the key and shows the text for it.
  static void Bind(platform::ui::Label* label);
  // Makes `table` the language ("\n" as typed becomes a line break), then rewrites every bound
  // label that still exists; bindings of labels gone meanwhile are dropped.
  static void SetI18N(const Table& table);
  // Removes the bindings of every label in the subtree.
  static void Unregister(platform::GameObject* root);
  static size_t BindingCount() { return _bindings.size(); }
  // Forgets the table and the bindings (tests, a new app session).
  static void Reset();

 private:
  struct Binding {
    platform::Handle<platform::ui::Label> label;
    std::string key;
  };
  std::string _key;
  static inline std::optional<std::map<std::string, std::optional<std::string>>> _texts;
  static inline std::vector<Binding> _bindings;
};

// The English texts of start-up and of the dialog buttons, for when no language table could be
// had (first start without network).
const I18nText::Table& BuiltInI18nTable();
// Those and the English texts of every key of the app's own layouts (menu, loading screen, story
// screen), for a layout shown alone, without a drama's table.
const I18nText::Table& BuiltInLayoutTable();

}  // namespace ui
