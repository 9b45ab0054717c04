#include "tools/loopback_endpoints_internal.h"

namespace tools::loopback {

EndpointTable AllEndpoints() {
  EndpointTable table;
  AddAppEndpoints(table);
  return table;
}

Json NewUserStatus(const std::string& name) {
  return Json{{"point", 0},
              {"ticket", 5},
              {"ruby", 20},
              {"lang", 1},
              {"free_ticket_time_stamp", 0},
              {"video_bonus_time_stamp", 0},
              {"email", nullptr},
              {"identifier", name}};
}

}  // namespace tools::loopback
