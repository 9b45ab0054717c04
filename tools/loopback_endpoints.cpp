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
  return table;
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
      if (status.contains(key) && value.is_number_integer()) status[key] = value;
    }
  }
  return status;
}

}  // namespace tools::loopback
