/*
 * Answers the login, banner, message, constants, bonus and shop calls, each from a handler entered
 * in the table by its code. Handlers that draw on the drama's configuration fall back to an empty
 * list, a zero, a built-in record or no answer when the entry is absent. The login handler also
 * changes the user: it marks the login and pays the ruby bonus into the status.
 */
#include "tools/loopback_endpoints_internal.h"

namespace tools::loopback {
namespace {

// A list of the served drama's configuration, or an empty one.
Json ConfigList(const State& state, const char* key) {
  if (!state.drama) return Json::array();
  const auto list = state.drama->config.find(key);
  // Returns a copy, so the answer built from it never touches the configuration.
  return list != state.drama->config.end() && list->is_array() ? *list : Json::array();
}

}  // namespace

void AddLoginEndpoints(EndpointTable& table) {
  table["010001"] = [](const Json&, CallContext& context) -> std::optional<Json> {
    // Read before the flag is set, or nobody would count as new.
    const bool isNew = !context.user.loggedIn;
    context.user.loggedIn = true;
    int ruby = 0;
    if (context.state.drama) ruby = context.state.drama->config.value("login_bonus_ruby", 0);
    // Paid on each call: with a bonus of 10 and 5 held, the status goes to 15, then 25. A zero or
    // negative bonus leaves it untouched.
    if (ruby > 0) context.user.status["ruby"] = context.user.status.value("ruby", 0) + ruby;
    return Json{{"bonus", {{"ticket", 0}, {"ruby", ruby}}}, {"isNewUser", isNew}};
  };
  table["010004"] = [](const Json&, CallContext& context) -> std::optional<Json> {
    return Json{{"dramas", ConfigList(context.state, "banners")}};
  };
  table["010005"] = [](const Json&, CallContext&) -> std::optional<Json> {
    return Json{{"title", ""}, {"message", ""}, {"action_text", ""}, {"deeplink", ""}, {"referrer", Json::object()}};
  };
  // The table, unless the client already holds its version.
  table["010006"] = [](const Json& params, CallContext& context) -> std::optional<Json> {
    if (!context.state.drama || !context.state.drama->config.contains("constants")) return std::nullopt;
    const Json& constants = context.state.drama->config["constants"];
    const std::string held = TextOf(params, "version");
    // Only a text version can match what the client holds; with a missing or numeric one the table
    // is sent every time.
    if (constants.is_object() && constants.contains("constants_version") &&
        constants["constants_version"].is_string() && constants["constants_version"].get<std::string>() == held)
      return std::nullopt;
    return constants;
  };
  // The drama's "minigame" record when it has one (the game the app opens, its badge).
  table["013003"] = [](const Json&, CallContext& context) -> std::optional<Json> {
    Json game{{"game", "slots"}, {"badge", false}, {"is_available", true}, {"available_at", 0}};
    if (context.state.drama) {
      const auto configured = context.state.drama->config.find("minigame");
      if (configured != context.state.drama->config.end() && configured->is_object()) {
        // Configured fields replace the defaults by key and extra ones are added, so a record with
        // only "badge" keeps "slots" as its game.
        for (const auto& [key, value] : configured->items()) game[key] = value;
      }
    }
    return game;
  };
  table["010007"] = [](const Json&, CallContext& context) -> std::optional<Json> {
    int bonus = 0;
    if (context.state.drama) bonus = context.state.drama->config.value("ad_bonus", 0);
    return Json{{"bonus", bonus}};
  };
  table["060001"] = [](const Json&, CallContext& context) -> std::optional<Json> {
    return ConfigList(context.state, "shop_products");
  };
  table["060002"] = [](const Json&, CallContext& context) -> std::optional<Json> {
    return ConfigList(context.state, "exchange_offers");
  };
}

}  // namespace tools::loopback
