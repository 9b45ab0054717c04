/*
 * Answers the language calls from the "languages" list of the drama's configuration: the list
 * itself, the texts of one language, and the user's choice. The handlers are entered in the table
 * by code. Without a drama, or when "languages" is not an array, the first two answer with empty
 * lists, while the choice is stored all the same.
 */
#include <cstdlib>

#include "tools/loopback_endpoints_internal.h"

namespace tools::loopback {
namespace {

// The served drama's languages: {"id", "title", "version", "iso", "texts": {key: text}}.
const Json* Languages(const State& state) {
  if (!state.drama) return nullptr;
  const auto languages = state.drama->config.find("languages");
  // The pointer leads into the drama's own configuration, so it may be used only while that stays
  // in place and unchanged.
  return languages != state.drama->config.end() && languages->is_array() ? &*languages : nullptr;
}

int LanguageIdOf(const Json& params) {
  const std::string text = TextOf(params, "language_id");
  // Text that is no number also gives 0, by way of atoi.
  return text.empty() ? 0 : std::atoi(text.c_str());
}

}  // namespace

void AddLanguageEndpoints(EndpointTable& table) {
  table["070001"] = [](const Json&, CallContext& context) -> std::optional<Json> {
    Json list = Json::array();
    if (const Json* languages = Languages(context.state)) {
      for (const Json& language : *languages) {
        if (!language.is_object()) {
          list.push_back(nullptr);  // served as it stands: a null entry stays null
          continue;
        }
        list.push_back(Json{{"id", language.value("id", 0)},
                            {"title", language.value("title", "")},
                            {"version", language.value("version", "")},
                            {"iso", language.value("iso", "")}});
      }
    }
    return list;
  };
  table["070002"] = [](const Json& params, CallContext& context) -> std::optional<Json> {
    const int id = LanguageIdOf(params);
    Json entries = Json::array();
    std::string version;
    if (const Json* languages = Languages(context.state)) {
      for (const Json& language : *languages) {
        // The first entry with the id wins. An unknown id is no error: the answer repeats it with
        // an empty version and no texts.
        if (!language.is_object() || language.value("id", 0) != id) continue;
        version = language.value("version", "");
        if (language.contains("texts") && language["texts"].is_object()) {
          for (const auto& [key, text] : language["texts"].items()) entries.push_back(Json::array({key, text}));
        }
        break;
      }
    }
    return Json{{"language_id", id}, {"version", version}, {"i18n", entries}};
  };
  // The choice lands in the user status, which the batched 050001 brings back.
  table["050007"] = [](const Json& params, CallContext& context) -> std::optional<Json> {
    context.user.status["lang"] = LanguageIdOf(params);
    return std::nullopt;
  };
}

}  // namespace tools::loopback
