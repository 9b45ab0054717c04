/*
 * Adds the calls that credit a user's balances to the endpoint table. Two of them are timed: each
 * compares the backend's clock with a stamp in the user's status, answers false before that time,
 * and otherwise credits tickets and moves the stamp on. The third credits an amount taken from the
 * request.
 */
#include <algorithm>

#include "tools/loopback_endpoints_internal.h"

namespace tools::loopback {
namespace {

constexpr int32_t RefillTickets = 5;
constexpr int64_t RefillSeconds = 4 * 3600;
constexpr int32_t VideoBonusTickets = 1;
constexpr int64_t VideoBonusSeconds = 3600;

// Keeps a stamp within int32, because the timed calls read it back as an int.
int32_t Saturated(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, 0, INT32_MAX)); }

}  // namespace

void AddBonusEndpoints(EndpointTable& table) {
  // Tickets up to the refill amount once the refill time has come.
  table["050011"] = [](const Json&, CallContext& context) -> std::optional<Json> {
    Json& status = context.user.status;
    const int64_t now = Now(context.state);
    if (now < status.value("free_ticket_time_stamp", 0)) return false;
    const Json& tickets = status["ticket"];
    const int64_t held = tickets.is_number_integer() ? tickets.get<int64_t>() : 0;
    // Tops up to 5 instead of adding 5: 2 held tickets gain 3, while 8 stay 8. The wait restarts
    // in either case.
    if (held < RefillTickets) ChangeBalance(status, "ticket", RefillTickets - held);
    status["free_ticket_time_stamp"] = Saturated(now + RefillSeconds);
    return true;
  };
  table["050018"] = [](const Json&, CallContext& context) -> std::optional<Json> {
    Json& status = context.user.status;
    const int64_t now = Now(context.state);
    if (now < status.value("video_bonus_time_stamp", 0)) return false;
    ChangeBalance(status, "ticket", VideoBonusTickets);
    status["video_bonus_time_stamp"] = Saturated(now + VideoBonusSeconds);
    return true;
  };
  // Rubies 2, tickets 3, points 4; a number below 0 or another asset changes nothing.
  table["012003"] = [](const Json& params, CallContext& context) -> std::optional<Json> {
    static const std::map<int32_t, const char*> Balances = {{2, "ruby"}, {3, "ticket"}, {4, "point"}};
    const auto balance = Balances.find(IntOf(params, "asset_id"));
    const int32_t number = IntOf(params, "asset_num");
    if (balance == Balances.end() || number < 0) return std::nullopt;
    ChangeBalance(context.user.status, balance->second, number);
    // No path returns an answer, so the code stays out of the answer map even after a credit.
    return std::nullopt;
  };
}

}  // namespace tools::loopback
