/*
 * Builds the table of calls from the Add function of each area and holds helpers the calls share:
 * the clock, the reading of integer params and the first status of a user.
 */
#include <charconv>
#include <chrono>

#include "tools/loopback_endpoints_internal.h"

namespace tools::loopback {

EndpointTable AllEndpoints() {
  EndpointTable table;
  AddAppEndpoints(table);
  AddCatalogueEndpoints(table);
  AddLoginEndpoints(table);
  AddLanguageEndpoints(table);
  AddShopEndpoints(table);
  AddPurchaseEndpoints(table);
  AddMinigameEndpoints(table);
  AddProgressEndpoints(table);
  AddBonusEndpoints(table);
  AddChatEndpoints(table);
  return table;
}

int64_t Now(const State& state) {
  if (state.now != 0) return state.now;
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

int32_t IntOf(const Json& params, const char* key) {
  const auto found = params.find(key);
  if (found == params.end()) return 0;
  if (found->is_number_integer()) return found->get<int32_t>();
  if (!found->is_string()) return 0;
  const std::string& text = found->get_ref<const std::string&>();
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a number that fits: "12" gives 12, while "12a", "+5", "" and
  // "3000000000" give 0.
  return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

Json NewUserStatus(const std::string& name, const State* state) {
  Json status{{"point", 0},
              {"ticket", 5},
              {"ruby", 20},
              {"lang", 1},
              {"free_ticket_time_stamp", 0},
              {"video_bonus_time_stamp", 0},
              {"email", nullptr},
              {"identifier", name}};
  if (state && state->drama && state->drama->config.contains("new_user") && state->drama->config["new_user"].is_object()) {
    for (const auto& [key, value] : state->drama->config["new_user"].items()) {
      // Replaces only members the status already has, and only with integers: {"ruby": 100,
      // "ticket": "9", "gems": 5} sets ruby to 100, leaves ticket at 5 and adds nothing.
      if (status.contains(key) && value.is_number_integer()) status[key] = value;
    }
  }
  return status;
}

}  // namespace tools::loopback
