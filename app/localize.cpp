/*
 * Supplies the language and locale rules the app's screens share: built-in texts, short times, the
 * choice of language and link, and filled-in patterns. LocalizedText gives a pattern and
 * FormatText puts a value into it. Apart from the built-in table, which is built on first use and
 * then kept, nothing here holds state.
 */
#include "app/localize.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cstdlib>
#include <memory>

#include "ui/i18n_text.h"

namespace app {

const std::map<std::string, std::string>& BuiltInLanguageTable() {
  static const std::map<std::string, std::string> table = [] {
    std::map<std::string, std::string> texts;
    // A key without a value becomes an empty text, so the key is still found.
    for (const auto& [key, value] : ui::BuiltInI18nTable()) texts.emplace(key, value.value_or(""));
    return texts;
  }();
  return table;
}

std::string DefaultTimeLocale() {
  for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
    // A variable set to an empty string counts as unset and the next one is tried.
    if (const char* value = std::getenv(name); value && *value) return value;
  }
  return "C";
}

std::string FormatShortTime(int64_t unixSeconds, std::string_view locale, std::string_view zone) {
  std::string name(locale.empty() ? DefaultTimeLocale() : std::string(locale));
  // "de_DE.UTF-8@euro" -> "de_DE"; "C" and "POSIX" are ICU's "en_US_POSIX".
  name = name.substr(0, name.find_first_of(".@"));
  if (name.empty() || name == "C" || name == "POSIX") name = "en_US_POSIX";
  std::unique_ptr<icu::DateFormat> format(
      icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, icu::Locale::createCanonical(name.c_str())));
  // The root locale is the second try; if that fails too, the result is an empty string.
  if (!format) format.reset(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, icu::Locale::getRoot()));
  if (!format) return {};
  if (!zone.empty()) {
    // The format takes ownership of the zone, so it is not deleted here.
    format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(
        icu::StringPiece(zone.data(), static_cast<int32_t>(zone.size())))));
  }
  icu::UnicodeString text;
  // ICU dates count milliseconds: 60 seconds become 60000.0.
  format->format(static_cast<UDate>(unixSeconds) * 1000.0, text);
  text.findAndReplace(icu::UnicodeString(static_cast<UChar>(0x20)), icu::UnicodeString(static_cast<UChar>(0xA0)));
  std::string out;
  text.toUTF8String(out);
  return out;
}

const std::string& ChooseMaintenanceLink(std::string_view language, const std::string& linkEn,
                                         const std::string& linkRu) {
  if (language == "Русский" && !linkRu.empty()) return linkRu;
  return linkEn;
}

LanguageChoice ChooseLanguage(const std::string& stored, const std::vector<std::string>& offered) {
  if (!stored.empty()) {
    for (const std::string& title : offered) {
      if (title == stored) return LanguageChoice::Stored;
    }
  }
  // A stored title that is no longer offered is treated like none: the number of offers decides.
  if (offered.size() > 1) return LanguageChoice::Ask;
  if (offered.size() == 1) return LanguageChoice::TakeOnly;
  return LanguageChoice::Empty;
}

std::string LocalizedText(const std::string& key) { return ui::I18nText(key).Resolve(); }

std::string FormatText(std::string_view pattern, std::string_view value) {
  std::string out;
  size_t at = 0;
  while (true) {
    // For "+{0}!" and "5", the mark is found at 1, "+" and "5" are appended, and the search goes
    // on at 4. It never looks inside the inserted value, so a "{0}" there stays as it is.
    size_t found = pattern.find("{0}", at);
    out.append(pattern.substr(at, found == std::string_view::npos ? std::string_view::npos : found - at));
    if (found == std::string_view::npos) return out;
    out.append(value);
    at = found + 3;
  }
}

std::string StorePageUrl(std::string_view address, std::string_view package) {
  if (address.empty()) return {};
  std::string url(address);
  url += "?id=";
  url += package;
  return url;
}

}  // namespace app
