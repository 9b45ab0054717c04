#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// The texts the app needs before the backend's language table is known (no cache yet, no network).
const std::map<std::string, std::string>& BuiltInLanguageTable();

// The end of a maintenance as the device's culture writes a short time ("14:05", "3:30 PM"), every
// U+0020 made U+00A0 so that it never breaks; ICU's U+202F before AM/PM stays. The locale is
// LC_ALL, else LC_TIME, else LANG; the zone is the local one. Both may be given (tests).
std::string FormatShortTime(int64_t unixSeconds, std::string_view locale = {}, std::string_view zone = {});
std::string DefaultTimeLocale();

// The maintenance screen's link: the Russian one only for "Русский" and when there is one.
const std::string& ChooseMaintenanceLink(std::string_view language, const std::string& linkEn,
                                         const std::string& linkRu);

// How the start settles the language from the stored title and the backend's list.
enum class LanguageChoice {
  Stored,    // the stored title is offered: keep it, nothing written
  Ask,       // several offered: the list, which cannot be left without a pick
  TakeOnly,  // exactly one offered: take it
  Empty,     // none offered: "Language list is empty"
};
LanguageChoice ChooseLanguage(const std::string& stored, const std::vector<std::string>& offered);

// The text of a language key, as the loaded table (or the built-in one) gives it.
std::string LocalizedText(const std::string& key);

// "{0}" replaced by `value` everywhere in `pattern`.
std::string FormatText(std::string_view pattern, std::string_view value);

// The store's page of a package: `address` + "?id=" + package; empty when there is no address.
std::string StorePageUrl(std::string_view address, std::string_view package);

}  // namespace app
