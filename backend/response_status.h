#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace backend {

// The outcome of one backend request: the backend's own verdict from "X-Status", or what the
// transport and the client found.
enum class ResponseStatus : int32_t {
  Ok = 1,
  ServerError = 2,
  UpdateRequired = 3,
  Unauthorized = 4,
  Maintenance = 100,
  NetworkError = 126,
  BadResponse = 127,
};

// "Ok", "ServerError", ...
std::string_view ResponseStatusName(ResponseStatus status);
// The member of that value, or none.
std::optional<ResponseStatus> ResponseStatusFromValue(int32_t value);

// What an "X-Status" value says.
struct StatusVerdict {
  ResponseStatus status = ResponseStatus::Ok;
  std::string error;  // empty for Ok
};
// Absent or empty means Ok. A member's value gives that member and "X_RESPONSE_STATUS: " + its
// name; anything else, a number that is no member or no number at all, gives BadResponse and
// "Incorrect X_RESPONSE_STATUS: " + the value as received.
StatusVerdict ReadStatusHeader(const std::string* value);

// A decimal int32 with an optional leading minus and nothing else; none otherwise.
std::optional<int32_t> ParseDecimalInt32(std::string_view text);

}  // namespace backend
