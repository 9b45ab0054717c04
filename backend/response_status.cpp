/*
 * Turns the status header's text into a verdict. ReadStatusHeader parses the number, checks that
 * it is a member and builds the message from its name: "100" gives Maintenance and
 * "X_RESPONSE_STATUS: Maintenance".
 */
#include "backend/response_status.h"

#include <charconv>

namespace backend {

std::string_view ResponseStatusName(ResponseStatus status) {
  switch (status) {
    case ResponseStatus::Ok: return "Ok";
    case ResponseStatus::ServerError: return "ServerError";
    case ResponseStatus::UpdateRequired: return "UpdateRequired";
    case ResponseStatus::Unauthorized: return "Unauthorized";
    case ResponseStatus::Maintenance: return "Maintenance";
    case ResponseStatus::NetworkError: return "NetworkError";
    case ResponseStatus::BadResponse: return "BadResponse";
  }
  // Reached only by a value cast to the enum that is none of its members.
  return "Unknown";
}

std::optional<ResponseStatus> ResponseStatusFromValue(int32_t value) {
  switch (value) {
    // The cast follows the check, so a number such as 5 never becomes a status. A new member must
    // be added here too.
    case 1: case 2: case 3: case 4: case 100: case 126: case 127: return static_cast<ResponseStatus>(value);
    default: return std::nullopt;
  }
}

std::optional<int32_t> ParseDecimalInt32(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (text.front() == '+') return std::nullopt;
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first foreign character without an error, so "4x" is caught only by
  // the end check; "2147483648" fails as out of range.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

StatusVerdict ReadStatusHeader(const std::string* value) {
  if (!value || value->empty()) return {};
  // A text that is no number is reported like a number that is no member, so that the caller
  // always gets its one callback.
  const std::optional<int32_t> number = ParseDecimalInt32(*value);
  const std::optional<ResponseStatus> status = number ? ResponseStatusFromValue(*number) : std::nullopt;
  if (!status) return {ResponseStatus::BadResponse, "Incorrect X_RESPONSE_STATUS: " + *value};
  if (*status == ResponseStatus::Ok) return {};
  return {*status, "X_RESPONSE_STATUS: " + std::string(ResponseStatusName(*status))};
}

}  // namespace backend
