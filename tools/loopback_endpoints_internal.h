#pragma once

// The API calls the loopback backend answers, each by its six-digit code. An area of the API
// gets a file of its own that adds its calls to the table (loopback_endpoints.cpp lists them).

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace tools::loopback {

using Json = nlohmann::json;

struct User {
  std::string password;
  Json status;  // the user status record, member by member
};

// Everything the backend remembers. Guarded by the server's lock while a call runs.
struct State {
  std::map<std::string, User> users;           // by user name
  std::map<std::string, std::string> tokens;   // access token -> user name
  std::vector<std::string> requestLogs;
  std::vector<std::string> analyticsUploads;
  std::vector<std::string> errorReports;
  uint64_t nextId = 1;
};

struct CallContext {
  State& state;
  User& user;
};

// Answers one params record of an envelope; none leaves its code out of the answer map.
using Endpoint = std::function<std::optional<Json>(const Json& params, CallContext& context)>;
using EndpointTable = std::map<std::string, Endpoint>;

// The user status, analytics upload, request log, error report, package link and account calls.
void AddAppEndpoints(EndpointTable& table);

// Every call the backend knows.
EndpointTable AllEndpoints();

// A new user's status.
Json NewUserStatus(const std::string& name);

}  // namespace tools::loopback
