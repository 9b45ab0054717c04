// The points minigame (013001) with its advert bonus (013002), and the chapter report (011003).

#include <ctime>

#include "tools/loopback_endpoints_internal.h"

namespace tools::loopback {
namespace {

// Points of each prize; prize 0 is a play without a symbol.
constexpr int32_t PrizePoints[] = {0, 5, 10, 20, 30, 50};

std::optional<Json> MinigameStart(const Json&, CallContext& context) {
  State& state = context.state;
  State::MinigamePlay& play = state.minigame[context.userName];
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  if (now < play.nextPlayAt) {
    context.refused = true;
    return std::nullopt;
  }
  const auto prize = static_cast<int32_t>(state.minigameRandom() % 6);
  const int32_t points = PrizePoints[prize];
  const int32_t ad = 1;  // the advert doubles the play's points
  ChangeBalance(context.user.status, "point", points);
  play.adBonus = points * ad;
  play.nextPlayAt = now + state.minigameCooldownSeconds;
  const bool available = state.minigameCooldownSeconds <= 0;
  return Json{{"point", points},
              {"prize", prize},
              {"ad", ad},
              {"adnetwork", "loopback"},
              {"is_available", available},
              {"available_at", available ? 0 : play.nextPlayAt}};
}

// One bonus per play.
std::optional<Json> MinigameAdBonus(const Json&, CallContext& context) {
  State::MinigamePlay& play = context.state.minigame[context.userName];
  if (play.adBonus <= 0) {
    context.refused = true;
    return std::nullopt;
  }
  const int32_t points = play.adBonus;
  play.adBonus = 0;
  ChangeBalance(context.user.status, "point", points);
  return Json{{"point", points}};
}

}  // namespace

void AddMinigameEndpoints(EndpointTable& table) {
  table["013001"] = MinigameStart;
  table["013002"] = MinigameAdBonus;
  table["011003"] = [](const Json&, CallContext&) -> std::optional<Json> { return Json::object(); };
}

}  // namespace tools::loopback
