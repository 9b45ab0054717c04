#pragma once

// Jumping to a chapter (050019), the chapter call of its own (050008, which the app never sends
// alone), resetting an episode's progress (050006) and claiming the video bonus (050018).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/api_codes.h"
#include "backend/header_names.h"
#include "backend/records/chapter_records.h"
#include "backend/records/common_records.h"
#include "backend/records/progress_records.h"
#include "storage/record.h"

namespace backend {

struct JumpToChapterEndpoint {
  static constexpr std::array<std::string_view, 5> OptionalHeaders = {
      HeaderNames::Adid, HeaderNames::Analytics, HeaderNames::AppVersion, HeaderNames::OsType,
      HeaderNames::VersionCheck};
};
struct Endpoint050008 {
  static constexpr std::array<std::string_view, 5> OptionalHeaders = {
      HeaderNames::AppVersion, HeaderNames::OsType, HeaderNames::VersionCheck, HeaderNames::Adid,
      HeaderNames::Analytics};
};
struct ResetProgressEndpoint {
  static constexpr std::array<std::string_view, 2> OptionalHeaders = {HeaderNames::Adid, HeaderNames::Analytics};
};
struct VideoBonusEndpoint {
  static constexpr std::array<std::string_view, 2> OptionalHeaders = {HeaderNames::Adid, HeaderNames::Analytics};
};

struct JumpToChapterParams {
  std::string id = std::string(ApiCodes::JumpToChapter);
  std::optional<std::string> drama_id;
  std::optional<std::string> episode_id;
  std::optional<std::string> chapter_id;
  std::optional<std::string> save_slot;
};
struct JumpToChapterRequest {
  std::optional<JumpToChapterParams> params = JumpToChapterParams{};
  std::optional<UserStatusParams> header = UserStatusParams{};
  std::optional<EpisodeProgressListParams> episodeProgressList = EpisodeProgressListParams{};
  std::optional<NicknameListParams> nicknameList = NicknameListParams{};

  void SetDramaId(int32_t dramaId);
  // Also names the episode of the progress list.
  void SetEpisodeId(int32_t episodeId);
  void SetChapterId(int32_t chapterId);
  void SetSaveSlot(int32_t saveSlot);
};
struct JumpToChapterResponse {
  std::optional<UserStatus> userStatus;                      // "050001"
  std::optional<std::vector<ProgressRecord>> progressList;  // "050005"
};

struct Endpoint050008Request {
  std::optional<Endpoint050008Params> params = Endpoint050008Params{};
  std::optional<UserStatusParams> header = UserStatusParams{};
  std::optional<ProgressListParams> progressList = ProgressListParams{};
  std::optional<NicknameListParams> nicknameList = NicknameListParams{};

  void SetDramaId(int32_t dramaId);
  void SetEpisodeId(int32_t episodeId);
  void SetChapterId(int32_t chapterId);
  void SetSaveSlot(int32_t saveSlot);
};
struct Endpoint050008Response {
  std::optional<UserStatus> userStatus;                      // "050001"
  std::optional<std::vector<ProgressRecord>> progressList;  // "050005"
};

struct ResetProgressParams {
  std::string id = std::string(ApiCodes::ResetProgress);
  std::optional<std::string> drama_id;
  std::optional<std::string> episode_id;
  std::optional<std::string> save_slot;
};
struct ResetProgressRequest {
  std::optional<ResetProgressParams> params = ResetProgressParams{};

  void SetDramaId(int32_t dramaId);
  void SetEpisodeId(int32_t episodeId);
  void SetSaveSlot(int32_t saveSlot);
};
// Any map reads as one; written as an empty map.
struct ResetProgressResponse {};

struct VideoBonusParams {
  std::string id = std::string(ApiCodes::VideoBonus);
};
struct VideoBonusRequest {
  std::optional<VideoBonusParams> params = VideoBonusParams{};
  std::optional<UserStatusParams> header = UserStatusParams{};
};
struct VideoBonusResponse {
  std::optional<bool> hasBonus;          // "050018"; none when the answer lacked it
  std::optional<UserStatus> userStatus;  // "050001"
};

}  // namespace backend

template <>
struct storage::RecordInfo<backend::JumpToChapterParams> {
  using T = backend::JumpToChapterParams;
  static constexpr std::string_view fullName = "Narrio.Backend.JumpToChapterParams";
  static constexpr auto members =
      std::tuple{Member<&T::id>("id").ReadOnly(), Member<&T::drama_id>("drama_id"), Member<&T::episode_id>("episode_id"),
                 Member<&T::chapter_id>("chapter_id"), Member<&T::save_slot>("save_slot")};
};

template <>
struct storage::RecordInfo<backend::JumpToChapterRequest> {
  using T = backend::JumpToChapterRequest;
  static constexpr std::string_view fullName = "Narrio.Backend.JumpToChapterRequest";
  static constexpr RecordShape shape = RecordShape::Array;
  static constexpr auto members =
      std::tuple{Member<&T::params>("params").Key(0), Member<&T::header>("header").Key(1),
                 Member<&T::episodeProgressList>("episodeProgressList").Key(2),
                 Member<&T::nicknameList>("nicknameList").Key(3)};
};
template <>
struct storage::RecordInfo<backend::JumpToChapterResponse> {
  using T = backend::JumpToChapterResponse;
  static constexpr std::string_view fullName = "Narrio.Backend.JumpToChapterResponse";
  static constexpr auto members = std::tuple{Member<&T::userStatus>("050001"), Member<&T::progressList>("050005")};
};
template <>
struct storage::RecordInfo<backend::Endpoint050008Request> {
  using T = backend::Endpoint050008Request;
  static constexpr std::string_view fullName = "Narrio.Backend.Endpoint050008Request";
  static constexpr RecordShape shape = RecordShape::Array;
  static constexpr auto members =
      std::tuple{Member<&T::params>("params").Key(0), Member<&T::header>("header").Key(1),
                 Member<&T::progressList>("progressList").Key(2), Member<&T::nicknameList>("nicknameList").Key(3)};
};
template <>
struct storage::RecordInfo<backend::Endpoint050008Response> {
  using T = backend::Endpoint050008Response;
  static constexpr std::string_view fullName = "Narrio.Backend.Endpoint050008Response";
  static constexpr auto members = std::tuple{Member<&T::userStatus>("050001"), Member<&T::progressList>("050005")};
};
template <>
struct storage::RecordInfo<backend::ResetProgressParams> {
  using T = backend::ResetProgressParams;
  static constexpr std::string_view fullName = "Narrio.Backend.ResetProgressParams";
  static constexpr auto members = std::tuple{Member<&T::id>("id").ReadOnly(), Member<&T::drama_id>("drama_id"),
                                             Member<&T::episode_id>("episode_id"), Member<&T::save_slot>("save_slot")};
};
template <>
struct storage::RecordInfo<backend::ResetProgressRequest> {
  static constexpr std::string_view fullName = "Narrio.Backend.ResetProgressRequest";
  static constexpr RecordShape shape = RecordShape::Array;
  static constexpr auto members = std::tuple{Member<&backend::ResetProgressRequest::params>("params").Key(0)};
};
template <>
struct storage::RecordInfo<backend::ResetProgressResponse> {
  static constexpr std::string_view fullName = "Narrio.Backend.ResetProgressResponse";
  static constexpr auto members = std::tuple{};
};
template <>
struct storage::RecordInfo<backend::VideoBonusParams> {
  static constexpr std::string_view fullName = "Narrio.Backend.VideoBonusParams";
  static constexpr auto members = std::tuple{Member<&backend::VideoBonusParams::id>("id").ReadOnly()};
};
template <>
struct storage::RecordInfo<backend::VideoBonusRequest> {
  using T = backend::VideoBonusRequest;
  static constexpr std::string_view fullName = "Narrio.Backend.VideoBonusRequest";
  static constexpr RecordShape shape = RecordShape::Array;
  static constexpr auto members = std::tuple{Member<&T::params>("params").Key(0), Member<&T::header>("header").Key(1)};
};
template <>
struct storage::RecordInfo<backend::VideoBonusResponse> {
  using T = backend::VideoBonusResponse;
  static constexpr std::string_view fullName = "Narrio.Backend.VideoBonusResponse";
  static constexpr auto members = std::tuple{Member<&T::hasBonus>("050018"), Member<&T::userStatus>("050001")};
};
