#pragma once

// The points minigame (013001), its advert bonus (013002) and the chapter report (011003).

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "backend/api_codes.h"
#include "backend/header_names.h"
#include "backend/records/common_records.h"
#include "storage/ordered_map.h"
#include "storage/record.h"

namespace backend {

struct MinigameStartEndpoint {
  static constexpr std::array<std::string_view, 2> OptionalHeaders = {HeaderNames::Adid, HeaderNames::Analytics};
};
struct MinigameAdBonusEndpoint {
  static constexpr std::array<std::string_view, 2> OptionalHeaders = {HeaderNames::Adid, HeaderNames::Analytics};
};
struct ChapterReportEndpoint {
  static constexpr std::array<std::string_view, 2> OptionalHeaders = {HeaderNames::Adid, HeaderNames::Analytics};
};

struct MinigameStartParams {
  std::string id = std::string(ApiCodes::MinigameStart);
};
struct MinigameStartRequest {
  std::optional<MinigameStartParams> start = MinigameStartParams{};
  std::optional<UserStatusParams> header = UserStatusParams{};
};

// One play's outcome; moments are Unix seconds.
struct MinigameResultRecord {
  int32_t point = 0;
  int32_t prize = 0;  // 1 to 5 name a reel symbol
  int32_t ad = 0;     // the advert bonus multiplies the points by ad + 1
  std::optional<std::string> adnetwork;
  bool is_available = false;
  int32_t available_at = 0;
};
struct MinigameStartResponse {
  std::optional<MinigameResultRecord> result;  // "013001"
  std::optional<UserStatus> userStatus;        // "050001"
};

struct MinigameAdBonusParams {
  std::string id = std::string(ApiCodes::MinigameAdBonus);
};
struct MinigameAdBonusRequest {
  std::optional<MinigameAdBonusParams> bonus = MinigameAdBonusParams{};
  std::optional<UserStatusParams> header = UserStatusParams{};
};
struct AdBonusRecord {
  int32_t point = 0;
};
struct MinigameAdBonusResponse {
  std::optional<AdBonusRecord> bonus;    // "013002"
  std::optional<UserStatus> userStatus;  // "050001"
};

// The params are a dictionary in insertion order; no common header record.
struct ChapterReportRequest {
  std::optional<storage::OrderedMap<std::string>> params = Fresh();

  void SetDramaId(int32_t dramaId);
  void SetEpisodeId(int32_t episodeId);
  void SetChapterId(int32_t chapterId);
  void SetDesc(std::string desc);
  // Adds each count whose name is not a key yet, in the dictionary's order; replaces nothing.
  void MergeCounts(const std::map<std::string, int32_t>* counts);

 private:
  static storage::OrderedMap<std::string> Fresh() {
    storage::OrderedMap<std::string> map;
    map.Set("id", std::string(ApiCodes::ChapterReport));
    return map;
  }
  storage::OrderedMap<std::string>& Params();
};
struct ChapterReportResponse {};

}  // namespace backend

template <>
struct storage::RecordInfo<backend::MinigameStartParams> {
  static constexpr std::string_view fullName = "Narrio.Backend.MinigameStartParams";
  static constexpr auto members = std::tuple{Member<&backend::MinigameStartParams::id>("id").ReadOnly()};
};
template <>
struct storage::RecordInfo<backend::MinigameStartRequest> {
  using T = backend::MinigameStartRequest;
  static constexpr std::string_view fullName = "Narrio.Backend.MinigameStartRequest";
  static constexpr RecordShape shape = RecordShape::Array;
  static constexpr auto members = std::tuple{Member<&T::start>("start").Key(0), Member<&T::header>("header").Key(1)};
};
template <>
struct storage::RecordInfo<backend::MinigameResultRecord> {
  using T = backend::MinigameResultRecord;
  static constexpr std::string_view fullName = "Narrio.Backend.MinigameResultRecord";
  static constexpr auto members =
      std::tuple{Member<&T::point>("point"),         Member<&T::prize>("prize"),
                 Member<&T::ad>("ad"),               Member<&T::adnetwork>("adnetwork"),
                 Member<&T::is_available>("is_available"), Member<&T::available_at>("available_at")};
};
template <>
struct storage::RecordInfo<backend::MinigameStartResponse> {
  using T = backend::MinigameStartResponse;
  static constexpr std::string_view fullName = "Narrio.Backend.MinigameStartResponse";
  static constexpr auto members = std::tuple{Member<&T::result>("013001"), Member<&T::userStatus>("050001")};
};
template <>
struct storage::RecordInfo<backend::MinigameAdBonusParams> {
  static constexpr std::string_view fullName = "Narrio.Backend.MinigameAdBonusParams";
  static constexpr auto members = std::tuple{Member<&backend::MinigameAdBonusParams::id>("id").ReadOnly()};
};
template <>
struct storage::RecordInfo<backend::MinigameAdBonusRequest> {
  using T = backend::MinigameAdBonusRequest;
  static constexpr std::string_view fullName = "Narrio.Backend.MinigameAdBonusRequest";
  static constexpr RecordShape shape = RecordShape::Array;
  static constexpr auto members = std::tuple{Member<&T::bonus>("bonus").Key(0), Member<&T::header>("header").Key(1)};
};
template <>
struct storage::RecordInfo<backend::AdBonusRecord> {
  static constexpr std::string_view fullName = "Narrio.Backend.AdBonusRecord";
  static constexpr auto members = std::tuple{Member<&backend::AdBonusRecord::point>("point")};
};
template <>
struct storage::RecordInfo<backend::MinigameAdBonusResponse> {
  using T = backend::MinigameAdBonusResponse;
  static constexpr std::string_view fullName = "Narrio.Backend.MinigameAdBonusResponse";
  static constexpr auto members = std::tuple{Member<&T::bonus>("013002"), Member<&T::userStatus>("050001")};
};
template <>
struct storage::RecordInfo<backend::ChapterReportRequest> {
  using T = backend::ChapterReportRequest;
  static constexpr std::string_view fullName = "Narrio.Backend.ChapterReportRequest";
  static constexpr RecordShape shape = RecordShape::Array;
  static constexpr auto members = std::tuple{Member<&T::params>("params").Key(0)};
};
template <>
struct storage::RecordInfo<backend::ChapterReportResponse> {
  static constexpr std::string_view fullName = "Narrio.Backend.ChapterReportResponse";
  static constexpr auto members = std::tuple{};
};
