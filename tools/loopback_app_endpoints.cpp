/*
 * Answers the app-level calls of the loopback backend: analytics, request logs, error reports,
 * package links and a few stubs. AddAppEndpoints fills the table by call code; a handler gets one
 * call's params and a context whose state outlives the request. Uploads are stored in that state
 * as text, where the backend's accessors read them back.
 */
#include "tools/loopback_endpoints_internal.h"

namespace tools::loopback {

// Absent and null both give an empty string; a string comes without its quotes, other values as
// JSON text, so 7 gives "7".
std::string TextOf(const Json& params, const char* key) {
  const auto it = params.find(key);
  if (it == params.end() || it->is_null()) return {};
  return it->is_string() ? it->get<std::string>() : it->dump();
}

namespace {

// The analytics upload: {"list":[entry, ...]}; every entry with an "id" is accepted.
std::optional<Json> AnalyticsUpload(const Json& params, CallContext& context) {
  const std::string text = TextOf(params, "json");
  // Kept before parsing, so text that is no JSON is recorded too; it then parses to a discarded
  // value and the answer is an empty array.
  context.state.analyticsUploads.push_back(text);
  Json accepted = Json::array();
  const Json upload = Json::parse(text, nullptr, false);
  if (upload.is_object() && upload.contains("list") && upload["list"].is_array()) {
    for (const Json& entry : upload["list"]) {
      if (!entry.is_object() || !entry.contains("id")) continue;
      const Json& id = entry["id"];
      accepted.push_back(id.is_string() ? id.get<std::string>() : id.dump());
    }
  }
  return accepted;
}

}  // namespace

void AddAppEndpoints(EndpointTable& table) {
  table["050001"] = [](const Json&, CallContext& context) -> std::optional<Json> { return context.user.status; };
  table["011002"] = AnalyticsUpload;
  table["011004"] = [](const Json& params, CallContext& context) -> std::optional<Json> {
    context.state.requestLogs.push_back(
        Json{{"request", TextOf(params, "request")}, {"response", TextOf(params, "response")}}.dump());
    return Json::object();
  };
  table["011005"] = [](const Json& params, CallContext& context) -> std::optional<Json> {
    context.state.errorReports.push_back(Json{{"condition", TextOf(params, "condition")},
                                              {"type", TextOf(params, "type")},
                                              {"trace", TextOf(params, "trace")}}
                                             .dump());
    return Json::object();
  };
  table["010003"] = [](const Json& params, CallContext&) -> std::optional<Json> {
    return Json{{"url", "http://127.0.0.1/packages/" + TextOf(params, "package_name")}};
  };
  table["012001"] = [](const Json&, CallContext&) -> std::optional<Json> { return Json::object(); };
  table["012002"] = [](const Json&, CallContext&) -> std::optional<Json> { return Json::object(); };
  table["012004"] = [](const Json&, CallContext& context) -> std::optional<Json> {
    // Takes a number from the shared counter and moves it on: 5 gives "answer-5" and leaves 6.
    return Json::array({"answer-" + std::to_string(context.state.nextId++)});
  };
}

}  // namespace tools::loopback
