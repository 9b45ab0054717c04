#pragma once

// The records the backend facade hands to the app shell, made from the backend's own.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

namespace backend::client {

// The user's balances and timers as the app sees them; times are Unix seconds (UTC).
struct UserStatusInfo {
  std::optional<std::string> identifier;
  std::optional<std::string> languageTitle;  // none when the language list does not have it
  int32_t point = 0;
  int32_t ticket = 0;
  int32_t ruby = 0;
  int32_t freeTicketTimeStamp = 0;
  int32_t videoBonusTimeStamp = 0;
};

// The extras of a login.
struct LoginData {
  int32_t loginBonusTicket = 0;
  int32_t loginBonusRuby = 0;
  int32_t adBonus = 0;
  std::optional<std::string> adBonusLink;
  std::optional<std::string> minigameName;
  int32_t minigameBadge = 0;  // 1: show the minigame's badge
  bool minigameAvailable = false;
  int32_t minigameAvailableAt = 0;  // Unix seconds; 0: unknown
  bool isNewUser = false;
};

// A typed view of the backend's constants table.
struct AppConstants {
  float appOpenTimeout = 1.0f;
  int32_t maxNameSize = 10;
  int32_t downloadLimit = 0;
  int32_t requiredFreeBuffer = 1;
  int32_t requiredFreeSpace = 1;

  // Each member's value from the table under its key when the text parses as the member's kind
  // (an integer in decimal; a finite number, with a point, for a float); otherwise the default.
  static AppConstants From(const std::map<std::string, std::string>* table);
};

// Each member with its key in the constants table, declared once: a new constant is a member
// here and an entry below.
template <auto Pointer>
struct ConstantKey {
  std::string_view key;
};
inline constexpr auto AppConstantKeys =
    std::tuple{ConstantKey<&AppConstants::appOpenTimeout>{"app_open_timeout"},
               ConstantKey<&AppConstants::maxNameSize>{"max_name_size"},
               ConstantKey<&AppConstants::downloadLimit>{"download_limit"},
               ConstantKey<&AppConstants::requiredFreeBuffer>{"required_free_buffer"},
               ConstantKey<&AppConstants::requiredFreeSpace>{"required_free_space"}};

// One downloadable resource of the drama, as the resource list gives it.
struct ResourceListItem {
  std::optional<std::string> name;  // the resource's path
  std::optional<std::string> hash;
  std::optional<std::string> url;
  std::optional<std::string> key;  // empty or none: stored in the clear
  int32_t sizeKb = 0;
};

// A link address with query parameters: the base (with its own "?" where it needs one), then
// "&key=value" per Add, the value percent-escaped (all but A-Z a-z 0-9 - _ . ~).
class QueryStringBuilder {
 public:
  explicit QueryStringBuilder(std::string base) : _text(std::move(base)) {}
  // Does nothing when the key or the value is none.
  QueryStringBuilder& Add(const std::optional<std::string>& key, const std::optional<std::string>& value);
  const std::string& ToString() const { return _text; }

  static std::string Escape(std::string_view text);

 private:
  std::string _text;
};

}  // namespace backend::client
