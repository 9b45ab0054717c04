/*
 * Describes calls that travel bundled with others in one envelope. Each array element is a params
 * record for a call of its own, and the answers come back together in one map, from which the
 * response records pick what they need by API code. The envelope's setters spare the caller from
 * knowing which element holds a value, and one of them writes to two. The RecordInfo blocks at the
 * end fix the indexes and keys, which differ between the envelopes.
 */
#pragma once

// A chapter's end (050017, uploading the progress with it), its restart (050009, with the
// progress and nickname lists) and the free ticket refill (050011).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/api_codes.h"
#include "backend/header_names.h"
#include "backend/records/common_records.h"
#include "backend/records/progress_records.h"
#include "storage/record.h"

namespace backend {

struct EndChapterEndpoint {
  static constexpr std::array<std::string_view, 2> OptionalHeaders = {HeaderNames::Adid, HeaderNames::Analytics};
};
struct RestartChapterEndpoint {
  static constexpr std::array<std::string_view, 2> OptionalHeaders = {HeaderNames::Adid, HeaderNames::Analytics};
};
struct TicketRefillEndpoint {
  static constexpr std::array<std::string_view, 2> OptionalHeaders = {HeaderNames::Adid, HeaderNames::Analytics};
};

struct EndChapterParams {
  std::string id = std::string(ApiCodes::EndChapter);
  // The ids are optional text, so null means not set, while an id of 0 would be "0".
  std::optional<std::string> drama_id;
  std::optional<std::string> episode_id;
  std::optional<std::string> chapter_id;
};

// The chapter id lives in two elements: SetChapterId(5) gives chapter 5 in params and point 4 in
// saveProgress. Code that writes params->chapter_id directly leaves the upload's point as it was.
struct EndChapterRequest {
  // All three elements start filled, so ending a chapter also uploads progress and asks for the
  // user status. Resetting one writes nil there and leaves the others at their indexes.
  std::optional<EndChapterParams> params = EndChapterParams{};
  std::optional<SaveProgressParams> saveProgress = SaveProgressParams{};
  std::optional<UserStatusParams> header = UserStatusParams{};

  void SetDramaId(int32_t dramaId);
  void SetEpisodeId(int32_t episodeId);
  // Also writes the upload's `point`, one less.
  void SetChapterId(int32_t chapterId);
  // EndChapterParams has no field for a story, command, slot or data, so this setter and the three
  // after it serve the upload in saveProgress.
  void SetStoryId(int32_t storyId);
  void SetCommandId(int32_t commandId);
  void SetSaveSlot(int32_t saveSlot);
  void SetData(std::string data);
};

// Both amounts start at 0, so a kind missing from the answer counts as no bonus of that kind.
struct BonusAmountRecord {
  int32_t ticket = 0;
  int32_t ruby = 0;
};
struct ChapterBonusRecord {
  // A second optional beneath EndChapterResponse::chapterBonus. Test both levels before reading
  // the amounts, since the outer record can be there without a bonus.
  std::optional<BonusAmountRecord> bonus;
};
struct EndChapterResponse {
  std::optional<UserStatus> userStatus;           // "050001"
  std::optional<ChapterBonusRecord> chapterBonus;  // "050017"
};

struct RestartChapterParams {
  std::string id = std::string(ApiCodes::RestartChapter);
  std::optional<std::string> drama_id;
  std::optional<std::string> episode_id;
  std::optional<std::string> chapter_id;
  std::optional<std::string> save_slot;
};
struct RestartChapterRequest {
  // One request carries four calls: the restart, the user status, the progress list and the
  // nickname list. All start filled, so a caller who sets nothing but the ids still gets the
  // progress back with the restart.
  std::optional<RestartChapterParams> params = RestartChapterParams{};
  std::optional<UserStatusParams> header = UserStatusParams{};
  std::optional<ProgressListParams> progressList = ProgressListParams{};
  std::optional<NicknameListParams> nicknameList = NicknameListParams{};

  void SetDramaId(int32_t dramaId);
  void SetEpisodeId(int32_t episodeId);
  void SetChapterId(int32_t chapterId);
  void SetSaveSlot(int32_t saveSlot);
};
// The nickname list's answer, if any, is skipped.
struct RestartChapterResponse {
  std::optional<UserStatus> userStatus;                      // "050001"
  std::optional<std::vector<ProgressRecord>> progressList;  // "050005"
};

struct TicketRefillParams {
  // The id is the whole call; there is nothing to set, which is why the request has no setters.
  std::string id = std::string(ApiCodes::TicketRefill);
};
struct TicketRefillRequest {
  std::optional<TicketRefillParams> params = TicketRefillParams{};
  std::optional<UserStatusParams> header = UserStatusParams{};
};
struct TicketRefillResponse {
  // Has three states. Testing the optional itself is true even when it holds false, so check that
  // a value is present and then read the value.
  std::optional<bool> refill;            // "050011"; none when the answer lacked it
  std::optional<UserStatus> userStatus;  // "050001"
};

// The progress list of one episode, as the jump carries it.
struct EpisodeProgressListParams {
  // Names the call just as the other params records do, but no envelope in this header holds this
  // record.
  std::string id = std::string(ApiCodes::ProgressList);
  std::optional<std::string> drama_id;
  std::optional<std::string> episode_id;
};

}  // namespace backend

template <>
struct storage::RecordInfo<backend::EndChapterParams> {
  using T = backend::EndChapterParams;
  static constexpr std::string_view fullName = "Narrio.Backend.EndChapterParams";
  static constexpr auto members = std::tuple{Member<&T::id>("id").ReadOnly(), Member<&T::drama_id>("drama_id"),
                                             Member<&T::episode_id>("episode_id"), Member<&T::chapter_id>("chapter_id")};
};
template <>
struct storage::RecordInfo<backend::EndChapterRequest> {
  using T = backend::EndChapterRequest;
  static constexpr std::string_view fullName = "Narrio.Backend.EndChapterRequest";
  static constexpr RecordShape shape = RecordShape::Array;
  // The header is at index 2 here but at 1 in the restart and refill envelopes, because the
  // progress upload comes before it. Do not carry indexes over from one request to another.
  static constexpr auto members = std::tuple{Member<&T::params>("params").Key(0),
                                             Member<&T::saveProgress>("saveProgress").Key(1),
                                             Member<&T::header>("header").Key(2)};
};
template <>
struct storage::RecordInfo<backend::BonusAmountRecord> {
  using T = backend::BonusAmountRecord;
  static constexpr std::string_view fullName = "Narrio.Backend.BonusAmountRecord";
  static constexpr auto members = std::tuple{Member<&T::ticket>("ticket"), Member<&T::ruby>("ruby")};
};
template <>
struct storage::RecordInfo<backend::ChapterBonusRecord> {
  static constexpr std::string_view fullName = "Narrio.Backend.ChapterBonusRecord";
  static constexpr auto members = std::tuple{Member<&backend::ChapterBonusRecord::bonus>("bonus")};
};
template <>
struct storage::RecordInfo<backend::EndChapterResponse> {
  using T = backend::EndChapterResponse;
  static constexpr std::string_view fullName = "Narrio.Backend.EndChapterResponse";
  // From {"050017": {"bonus": {"ticket": 1, "ruby": 5}}} chapterBonus->bonus gets ticket 1 and
  // ruby 5, while userStatus stays null because "050001" is absent.
  static constexpr auto members = std::tuple{Member<&T::userStatus>("050001"), Member<&T::chapterBonus>("050017")};
};
template <>
struct storage::RecordInfo<backend::RestartChapterParams> {
  using T = backend::RestartChapterParams;
  static constexpr std::string_view fullName = "Narrio.Backend.RestartChapterParams";
  static constexpr auto members =
      std::tuple{Member<&T::id>("id").ReadOnly(), Member<&T::drama_id>("drama_id"), Member<&T::episode_id>("episode_id"),
                 Member<&T::chapter_id>("chapter_id"), Member<&T::save_slot>("save_slot")};
};
template <>
struct storage::RecordInfo<backend::RestartChapterRequest> {
  using T = backend::RestartChapterRequest;
  static constexpr std::string_view fullName = "Narrio.Backend.RestartChapterRequest";
  static constexpr RecordShape shape = RecordShape::Array;
  // Request and response do not mirror each other: the elements at 0 and 3 have no member in
  // RestartChapterResponse, and the other two are found there by code, not by index.
  static constexpr auto members =
      std::tuple{Member<&T::params>("params").Key(0), Member<&T::header>("header").Key(1),
                 Member<&T::progressList>("progressList").Key(2), Member<&T::nicknameList>("nicknameList").Key(3)};
};
template <>
struct storage::RecordInfo<backend::RestartChapterResponse> {
  using T = backend::RestartChapterResponse;
  static constexpr std::string_view fullName = "Narrio.Backend.RestartChapterResponse";
  static constexpr auto members = std::tuple{Member<&T::userStatus>("050001"), Member<&T::progressList>("050005")};
};
template <>
struct storage::RecordInfo<backend::TicketRefillParams> {
  static constexpr std::string_view fullName = "Narrio.Backend.TicketRefillParams";
  static constexpr auto members = std::tuple{Member<&backend::TicketRefillParams::id>("id").ReadOnly()};
};
template <>
struct storage::RecordInfo<backend::TicketRefillRequest> {
  using T = backend::TicketRefillRequest;
  static constexpr std::string_view fullName = "Narrio.Backend.TicketRefillRequest";
  static constexpr RecordShape shape = RecordShape::Array;
  static constexpr auto members = std::tuple{Member<&T::params>("params").Key(0), Member<&T::header>("header").Key(1)};
};
template <>
struct storage::RecordInfo<backend::TicketRefillResponse> {
  using T = backend::TicketRefillResponse;
  static constexpr std::string_view fullName = "Narrio.Backend.TicketRefillResponse";
  // The bool is the direct value of its code, with no record around it, unlike the bonus under
  // "050017".
  static constexpr auto members = std::tuple{Member<&T::refill>("050011"), Member<&T::userStatus>("050001")};
};
template <>
struct storage::RecordInfo<backend::EpisodeProgressListParams> {
  using T = backend::EpisodeProgressListParams;
  static constexpr std::string_view fullName = "Narrio.Backend.EpisodeProgressListParams";
  // Drama and episode are its sole arguments, both matched by these strings; an envelope that
  // carries the record has to give it an index of its own.
  static constexpr auto members = std::tuple{Member<&T::id>("id").ReadOnly(), Member<&T::drama_id>("drama_id"),
                                             Member<&T::episode_id>("episode_id")};
};
