#include <ctime>

#include "tools/loopback_endpoints_internal.h"

namespace tools::loopback {
namespace {

// What a chapter's first end pays when the drama's configuration names no "chapter_bonus".
const Json DefaultChapterBonus = Json{{"ticket", 1}, {"ruby", 2}};

std::string TimeText(int64_t seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  gmtime_r(&time, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

int32_t UserLanguage(const User& user) { return user.status.value("lang", 0); }

// The upload of a 050004 record: its data kept byte for byte, one record per key.
void StoreProgress(const Json& params, CallContext& context) {
  const int32_t drama = IntOf(params, "drama_id");
  const int32_t episode = IntOf(params, "episode_id");
  const int32_t slot = IntOf(params, "save_slot");
  const int32_t language = UserLanguage(context.user);
  const auto data = params.find("data");
  Json record{{"drama_id", drama},
              {"episode_id", episode},
              {"story_id", IntOf(params, "story_id")},
              {"language_id", language},
              {"chapter_id", IntOf(params, "chapter_id")},
              {"command_id", IntOf(params, "command_id")},
              {"save_slot", slot},
              {"point", IntOf(params, "point")},
              {"last_played_at", TimeText(Now(context.state))},
              {"serial", static_cast<int64_t>(context.state.nextId++)},
              {"version", "1"},
              {"data", data != params.end() && data->is_string() ? *data : Json("")}};
  context.user.progress[ProgressKey{drama, episode, slot, language}] = std::move(record);
}

// The drama's records, of one episode when the params name one.
Json ProgressList(const Json& params, const User& user) {
  const int32_t drama = IntOf(params, "drama_id");
  const bool oneEpisode = params.contains("episode_id") && !params["episode_id"].is_null();
  const int32_t episode = IntOf(params, "episode_id");
  Json list = Json::array();
  for (const auto& [key, record] : user.progress) {
    if (std::get<0>(key) != drama || (oneEpisode && std::get<1>(key) != episode)) continue;
    list.push_back(record);
  }
  return list;
}

// The served drama's local products for the load: [id, key, 0, drama, episode, chapter, ruby,
// tickets, bought]; their episode and chapter are where the paid choice stands, 0 when unknown.
Json LocalProducts(const State& state, int32_t dramaId) {
  Json list = Json::array();
  if (!state.drama) return list;
  const auto products = state.drama->config.find("local_products");
  if (products == state.drama->config.end() || !products->is_array()) return list;
  int32_t number = 0;
  for (const Json& product : *products) {
    if (!product.is_object()) continue;
    list.push_back(Json::array({++number, product.value("id", ""), 0, dramaId, product.value("episode_id", 0),
                                product.value("chapter_id", 0), product.value("ruby_price", 0),
                                product.value("ticket_price", 0), product.value("purchase_count", 0)}));
  }
  return list;
}

}  // namespace

void AddProgressEndpoints(EndpointTable& table) {
  table["050004"] = [](const Json& params, CallContext& context) -> std::optional<Json> {
    StoreProgress(params, context);
    return std::nullopt;
  };
  table["050015"] = [](const Json& params, CallContext& context) -> std::optional<Json> {
    const auto nickname = params.find("nickname");
    if (nickname != params.end() && nickname->is_string())
      context.user.nicknames[IntOf(params, "drama_id")] = nickname->get<std::string>();
    return std::nullopt;
  };
  // The volumes are only reported.
  table["011006"] = [](const Json&, CallContext&) -> std::optional<Json> { return std::nullopt; };
  table["050005"] = [](const Json& params, CallContext& context) -> std::optional<Json> {
    return ProgressList(params, context.user);
  };
  table["050014"] = [](const Json&, CallContext& context) -> std::optional<Json> {
    Json list = Json::array();
    for (const auto& [drama, nickname] : context.user.nicknames)
      list.push_back(Json{{"drama_id", drama}, {"nickname", nickname}, {"version", "1"}});
    return list;
  };
  // The load asks for the local products. A shop's own list call, where one is registered, wins.
  table.emplace("080001", [](const Json& params, CallContext& context) -> std::optional<Json> {
    return LocalProducts(context.state, IntOf(params, "drama_id"));
  });
  // The chapter the app opens: only the load sends it, and that answer carries the daily bonus
  // state as well.
  table["050008"] = [](const Json&, CallContext& context) -> std::optional<Json> {
    if (context.answer) {
      (*context.answer)["040002"] =
          Json{{"available", false}, {"ruby", 0}, {"day", 1}, {"next_ts", Now(context.state) + 86400}};
    }
    return std::nullopt;
  };
  table["050019"] = [](const Json&, CallContext&) -> std::optional<Json> { return std::nullopt; };
  table["050009"] = [](const Json&, CallContext&) -> std::optional<Json> { return std::nullopt; };
  // One bonus per chapter; a later end of the same chapter pays nothing.
  table["050017"] = [](const Json& params, CallContext& context) -> std::optional<Json> {
    const std::tuple<int32_t, int32_t, int32_t> chapter{IntOf(params, "drama_id"), IntOf(params, "episode_id"),
                                                        IntOf(params, "chapter_id")};
    Json bonus{{"ticket", 0}, {"ruby", 0}};
    if (context.user.bonusChapters.insert(chapter).second) {
      bonus = DefaultChapterBonus;
      if (context.state.drama) {
        const auto configured = context.state.drama->config.find("chapter_bonus");
        if (configured != context.state.drama->config.end() && configured->is_object()) bonus = *configured;
      }
      for (const char* key : {"ticket", "ruby"}) {
        const int64_t total = static_cast<int64_t>(context.user.status.value(key, 0)) + bonus.value(key, 0);
        context.user.status[key] = static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
      }
    }
    return Json{{"bonus", bonus}};
  };
  table["050006"] = [](const Json& params, CallContext& context) -> std::optional<Json> {
    const int32_t drama = IntOf(params, "drama_id");
    const int32_t episode = IntOf(params, "episode_id");
    const int32_t slot = IntOf(params, "save_slot");
    std::erase_if(context.user.progress, [&](const auto& entry) {
      return std::get<0>(entry.first) == drama && std::get<1>(entry.first) == episode &&
             std::get<2>(entry.first) == slot;
    });
    return std::nullopt;
  };
}

}  // namespace tools::loopback
