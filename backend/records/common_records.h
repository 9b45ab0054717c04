#pragma once

// The records every endpoint shares: the analytics upload that rides along with some requests,
// the common header record (the user status call that rides along with most of them) and the
// user status endpoint itself.
//
// Conventions of all endpoint records: a request envelope is array-shaped, its params records
// at fixed indexes, an element not set written as nil; a params record is map-shaped with the
// read-only `id` (its API code) first; a response is a map keyed by API code, a key the backend
// left out leaving its member null.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/api_codes.h"
#include "backend/header_names.h"
#include "storage/record.h"

namespace backend {

// An envelope that can carry the pending analytics entries.
class IAnalyticsCarrier {
 public:
  virtual ~IAnalyticsCarrier() = default;
  // Stores a new AnalyticsUploadParams holding `json` as the envelope's analytics element,
  // replacing any earlier one.
  virtual void AttachAnalytics(std::string json) = 0;
};

// A response that acknowledges analytics entries.
class IAnalyticsAck {
 public:
  virtual ~IAnalyticsAck() = default;
  // The ids of the accepted entries; none when the response had no "011002".
  virtual const std::optional<std::vector<std::string>>& GetAcceptedAnalyticsIds() const = 0;
};

struct AnalyticsUploadParams {
  std::string id = std::string(ApiCodes::AnalyticsUpload);
  std::optional<std::string> json;  // the pending entries as one JSON text
};

struct AnalyticsUploadResponse : IAnalyticsAck {
  std::optional<std::vector<std::string>> acceptedAnalyticsIds;  // "011002"

  const std::optional<std::vector<std::string>>& GetAcceptedAnalyticsIds() const override {
    return acceptedAnalyticsIds;
  }
};

// The common header record: envelopes that carry it get the user status back under "050001".
struct UserStatusParams : AnalyticsUploadResponse {
  std::string id = std::string(ApiCodes::UserStatus);
};

struct UserStatusEndpoint {
  static constexpr std::array<std::string_view, 2> OptionalHeaders = {HeaderNames::Adid, HeaderNames::Analytics};
};

struct UserStatusRequest : IAnalyticsCarrier {
  std::optional<UserStatusParams> userStatus = UserStatusParams{};
  std::optional<AnalyticsUploadParams> analytics;

  void AttachAnalytics(std::string json) override;
};

// The user's balances and timers; times are Unix seconds (UTC).
struct UserStatus {
  int32_t point = 0;
  int32_t ticket = 0;
  int32_t ruby = 0;
  int32_t lang = 0;  // the numeric id of an entry of the language list
  int32_t free_ticket_time_stamp = 0;  // a ticket refill is due once the current time reaches it
  int32_t video_bonus_time_stamp = 0;
  std::optional<std::string> email;
  std::optional<std::string> identifier;  // the user's id
};

// Does not acknowledge analytics: entries attached to a user status request stay queued.
struct UserStatusResponse {
  std::optional<UserStatus> userStatus;  // "050001"
};

}  // namespace backend

template <>
struct storage::RecordInfo<backend::AnalyticsUploadParams> {
  using T = backend::AnalyticsUploadParams;
  static constexpr std::string_view fullName = "Narrio.Backend.AnalyticsUploadParams";
  static constexpr auto members = std::tuple{Member<&T::id>("id").ReadOnly(), Member<&T::json>("json")};
};
template <>
struct storage::RecordInfo<backend::AnalyticsUploadResponse> {
  using T = backend::AnalyticsUploadResponse;
  static constexpr std::string_view fullName = "Narrio.Backend.AnalyticsUploadResponse";
  static constexpr auto members = std::tuple{Member<&T::acceptedAnalyticsIds>("011002")};
};
template <>
struct storage::RecordInfo<backend::UserStatusParams> {
  using T = backend::UserStatusParams;
  static constexpr std::string_view fullName = "Narrio.Backend.UserStatusParams";
  using Base = backend::AnalyticsUploadResponse;
  static constexpr auto members = std::tuple{Member<&T::id>("id").ReadOnly()};
};
template <>
struct storage::RecordInfo<backend::UserStatusRequest> {
  using T = backend::UserStatusRequest;
  static constexpr std::string_view fullName = "Narrio.Backend.UserStatusRequest";
  static constexpr RecordShape shape = RecordShape::Array;
  static constexpr auto members =
      std::tuple{Member<&T::userStatus>("userStatus").Key(0), Member<&T::analytics>("analytics").Key(1)};
};
template <>
struct storage::RecordInfo<backend::UserStatus> {
  using T = backend::UserStatus;
  static constexpr std::string_view fullName = "Narrio.Backend.UserStatus";
  static constexpr auto members = std::tuple{
      Member<&T::point>("point"),
      Member<&T::ticket>("ticket"),
      Member<&T::ruby>("ruby"),
      Member<&T::lang>("lang"),
      Member<&T::free_ticket_time_stamp>("free_ticket_time_stamp"),
      Member<&T::video_bonus_time_stamp>("video_bonus_time_stamp"),
      Member<&T::email>("email"),
      Member<&T::identifier>("identifier")};
};
template <>
struct storage::RecordInfo<backend::UserStatusResponse> {
  using T = backend::UserStatusResponse;
  static constexpr std::string_view fullName = "Narrio.Backend.UserStatusResponse";
  static constexpr auto members = std::tuple{Member<&T::userStatus>("050001")};
};
