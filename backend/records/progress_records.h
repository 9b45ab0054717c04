/*
 * Declares the records of the save and load calls and tells the record codec how each is laid out.
 * A request is built with its parts already present; setters then spread typed values over the
 * parts, mostly as text. On the wire a request is an array whose slots are fixed by the Key
 * numbers, while the load answer is looked up by endpoint code. The RecordInfo specialisations at
 * the end carry these rules, so a field added to a record also needs its entry there.
 */
#pragma once

// Saving (050004, with the nickname 050015 and the volume report 011006) and loading (050005
// and the nicknames 050014, with the opened chapter 050008 and the local products 080001) the
// player's progress. The progress record and the list params are shared with the chapter and
// navigation calls.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/api_codes.h"
#include "backend/header_names.h"
#include "backend/records/common_records.h"
#include "backend/records/local_product_records.h"
#include "storage/record.h"

namespace backend {

// The headers this call may carry besides those not listed here. The array size is part of the
// type, so it has to grow with the list.
struct SaveProgressEndpoint {
  static constexpr std::array<std::string_view, 3> OptionalHeaders = {HeaderNames::IgnoreError, HeaderNames::Adid,
                                                                      HeaderNames::Analytics};
};
// Shares Adid and Analytics with the save call, but lists the app version, OS type, referrer and
// version check instead of IgnoreError.
struct LoadProgressEndpoint {
  static constexpr std::array<std::string_view, 6> OptionalHeaders = {
      HeaderNames::AppVersion, HeaderNames::OsType, HeaderNames::Referrer,
      HeaderNames::VersionCheck, HeaderNames::Adid, HeaderNames::Analytics};
};

// The `id` of these three is an ordinary member: a decoded record holds what the wire held.
struct SaveProgressParams {
  // Optional as well as writable, so a record can also hold no id at all. A newly built one starts
  // with the save code.
  std::optional<std::string> id = std::string(ApiCodes::SaveProgress);
  std::optional<std::string> drama_id;
  std::optional<std::string> episode_id;  // as the drama detail gives it
  std::optional<std::string> story_id;    // 1-based episode position
  std::optional<std::string> chapter_id;  // 1-based chapter position in the episode
  std::optional<std::string> command_id;  // the upload sequence number
  std::optional<std::string> point;       // chapter position - 1
  // Kept as text like the other numbers of this record; slot 2 is held as "2".
  std::optional<std::string> save_slot;
  std::optional<std::string> data;  // the SaveData as JSON text
};
// Keyed by drama alone, with no episode, chapter or slot: one nickname is sent for the whole
// drama.
struct SaveNicknameParams {
  std::optional<std::string> id = std::string(ApiCodes::SaveNickname);
  std::optional<std::string> drama_id;
  std::optional<std::string> nickname;
};
struct VolumeReportParams {
  std::optional<std::string> id = std::string(ApiCodes::VolumeReport);
  std::optional<std::string> drama_id;
  std::optional<std::string> episode_id;
  std::optional<std::string> chapter_id;
  // Both volumes are floats in the setters and are held here as their decimal text.
  std::optional<std::string> systemvol;
  std::optional<std::string> appvol;
};

// The three parts exist from construction with their ids set, so each goes along even if no setter
// touched it. To leave one out, reset it after the last setter, because SetDramaId writes to all
// three and would create it again.
struct SaveProgressRequest {
  std::optional<SaveProgressParams> params = SaveProgressParams{};
  std::optional<SaveNicknameParams> nickname = SaveNicknameParams{};
  std::optional<VolumeReportParams> volumeReport = VolumeReportParams{};

  void SetDramaId(int32_t dramaId);
  void SetEpisodeId(int32_t episodeId);
  // Also writes `point`, one less.
  void SetChapterId(int32_t chapterId);
  void SetStoryId(int32_t storyId);
  // Takes the upload sequence number, which comes back as command_id in the ProgressRecord.
  void SetCommandId(int32_t commandId);
  void SetSaveSlot(int32_t saveSlot);
  void SetData(std::string data);
  void SetNickname(std::optional<std::string> nickname);  // none: nil, the user named no one
  void SetSystemVolume(float volume);
  void SetAppVolume(float volume);
};

// Any map reads as one; written as an empty map.
struct SaveProgressResponse {};

// The stored counterpart of SaveProgressParams. Ids are numbers here and text there, so episode
// "12" in a save is 12 in this record. The numeric fields default to 0, which therefore does not
// tell an unset value from a real zero, whereas the optional texts can be absent.
struct ProgressRecord {
  int32_t drama_id = 0;
  int32_t episode_id = 0;
  int32_t story_id = 0;
  int32_t language_id = 0;
  int32_t chapter_id = 0;
  // The last upload sequence number; in records of older clients the old command position.
  int32_t command_id = 0;
  int32_t save_slot = 0;
  int32_t point = 0;
  std::optional<std::string> last_played_at;
  int32_t serial = 0;
  std::optional<std::string> version;
  // May be absent, so test it before reading the save text.
  std::optional<std::string> data;
};

// The chapter the app opens; also the params of 050008 on its own.
struct Endpoint050008Params {
  // A plain string, unlike the optional id of the save params, and marked ReadOnly in the
  // RecordInfo below.
  std::string id = std::string(ApiCodes::Endpoint050008);
  std::optional<std::string> drama_id;
  std::optional<std::string> episode_id;
  std::optional<std::string> chapter_id;
  std::optional<std::string> save_slot;
};
// Has no slot, episode or chapter to filter by, so a query is for the drama as a whole.
struct ProgressListParams {
  std::string id = std::string(ApiCodes::ProgressList);
  std::optional<std::string> drama_id;
};
struct NicknameListParams {
  std::string id = std::string(ApiCodes::NicknameList);
  std::optional<std::string> drama_id;
};

// Asks for everything needed to open a chapter in one request. The opened chapter takes all four
// setter values, the product list the drama and a fixed episode, and the last two lists the drama
// alone.
struct LoadProgressRequest {
  std::optional<Endpoint050008Params> chapter = Endpoint050008Params{};
  // No setter of this request touches this part; it keeps its defaults unless the caller changes
  // it directly.
  std::optional<UserStatusParams> header = UserStatusParams{};
  std::optional<LocalProductListParams> localProductList = LocalProductListParams{};
  std::optional<ProgressListParams> progressList = ProgressListParams{};
  std::optional<NicknameListParams> nicknameList = NicknameListParams{};

  void SetDramaId(int32_t dramaId);
  // The local product list always asks for the episode "0".
  void SetEpisodeId(int32_t episodeId);
  void SetChapterId(int32_t chapterId);
  void SetSaveSlot(int32_t saveSlot);
};

// Gives the name as an optional, matching SetNickname, where no value means that the user named no
// one.
struct NicknameRecord {
  int32_t drama_id = 0;
  std::optional<std::string> nickname;
  std::optional<std::string> version;
};
// Starts as not available with zero amounts, so a default record reads as no bonus.
struct DailyBonusRecord {
  bool available = false;
  int32_t ruby = 0;
  int32_t day = 0;
  int32_t next_ts = 0;
};

// Each part is optional on its own, so check it before use. For the lists, an absent vector and an
// empty one are different states: no list was given, or a list with nothing in it.
struct LoadProgressResponse {
  std::optional<UserStatus> userStatus;                              // "050001"
  std::optional<std::vector<ProgressRecord>> progressList;          // "050005"
  std::optional<std::vector<NicknameRecord>> nicknameList;          // "050014"
  std::optional<std::vector<LocalProductRecord>> localProductList;  // "080001"
  std::optional<DailyBonusRecord> dailyBonus;                       // "040002"
};

}  // namespace backend

// The specialisations stand outside the backend namespace because they belong to storage. Each
// must be seen before the first use of its record with the codec, which keeping them beside the
// types ensures. The full name is separate text, so renaming the C++ type does not change it.
template <>
struct storage::RecordInfo<backend::SaveProgressParams> {
  using T = backend::SaveProgressParams;
  static constexpr std::string_view fullName = "Narrio.Backend.SaveProgressParams";
  // Each entry ties a field to its quoted name. The id has no ReadOnly mark here, so it is treated
  // like the other fields.
  static constexpr auto members = std::tuple{
      Member<&T::id>("id"),           Member<&T::drama_id>("drama_id"),     Member<&T::episode_id>("episode_id"),
      Member<&T::story_id>("story_id"), Member<&T::chapter_id>("chapter_id"), Member<&T::command_id>("command_id"),
      Member<&T::point>("point"),     Member<&T::save_slot>("save_slot"),   Member<&T::data>("data")};
};
template <>
struct storage::RecordInfo<backend::SaveNicknameParams> {
  using T = backend::SaveNicknameParams;
  static constexpr std::string_view fullName = "Narrio.Backend.SaveNicknameParams";
  // The id is an ordinary entry here too, as in the other two records of the save call.
  static constexpr auto members =
      std::tuple{Member<&T::id>("id"), Member<&T::drama_id>("drama_id"), Member<&T::nickname>("nickname")};
};
template <>
struct storage::RecordInfo<backend::VolumeReportParams> {
  using T = backend::VolumeReportParams;
  static constexpr std::string_view fullName = "Narrio.Backend.VolumeReportParams";
  static constexpr auto members =
      std::tuple{Member<&T::id>("id"),           Member<&T::drama_id>("drama_id"),   Member<&T::episode_id>("episode_id"),
                 Member<&T::chapter_id>("chapter_id"), Member<&T::systemvol>("systemvol"), Member<&T::appvol>("appvol")};
};
// The request is an array, so a part is known by its slot: progress 0, nickname 1, volume report
// 2. Renumbering the keys would put a part where another is expected.
template <>
struct storage::RecordInfo<backend::SaveProgressRequest> {
  using T = backend::SaveProgressRequest;
  static constexpr std::string_view fullName = "Narrio.Backend.SaveProgressRequest";
  static constexpr RecordShape shape = RecordShape::Array;
  static constexpr auto members = std::tuple{Member<&T::params>("params").Key(0), Member<&T::nickname>("nickname").Key(1),
                                             Member<&T::volumeReport>("volumeReport").Key(2)};
};
template <>
struct storage::RecordInfo<backend::SaveProgressResponse> {
  static constexpr std::string_view fullName = "Narrio.Backend.SaveProgressResponse";
  // With no members listed, nothing from the answer is kept.
  static constexpr auto members = std::tuple{};
};
// Listed by name with no array shape or slot numbers, in contrast to the requests.
template <>
struct storage::RecordInfo<backend::ProgressRecord> {
  using T = backend::ProgressRecord;
  static constexpr std::string_view fullName = "Narrio.Backend.ProgressRecord";
  static constexpr auto members = std::tuple{
      Member<&T::drama_id>("drama_id"),       Member<&T::episode_id>("episode_id"),
      Member<&T::story_id>("story_id"),       Member<&T::language_id>("language_id"),
      Member<&T::chapter_id>("chapter_id"),   Member<&T::command_id>("command_id"),
      Member<&T::save_slot>("save_slot"),     Member<&T::point>("point"),
      Member<&T::last_played_at>("last_played_at"), Member<&T::serial>("serial"),
      Member<&T::version>("version"),         Member<&T::data>("data")};
};
template <>
struct storage::RecordInfo<backend::Endpoint050008Params> {
  using T = backend::Endpoint050008Params;
  static constexpr std::string_view fullName = "Narrio.Backend.Endpoint050008Params";
  // The id alone is ReadOnly; the other four entries are plain fields that the setters fill.
  static constexpr auto members =
      std::tuple{Member<&T::id>("id").ReadOnly(), Member<&T::drama_id>("drama_id"), Member<&T::episode_id>("episode_id"),
                 Member<&T::chapter_id>("chapter_id"), Member<&T::save_slot>("save_slot")};
};
template <>
struct storage::RecordInfo<backend::ProgressListParams> {
  using T = backend::ProgressListParams;
  static constexpr std::string_view fullName = "Narrio.Backend.ProgressListParams";
  static constexpr auto members = std::tuple{Member<&T::id>("id").ReadOnly(), Member<&T::drama_id>("drama_id")};
};
template <>
struct storage::RecordInfo<backend::NicknameListParams> {
  using T = backend::NicknameListParams;
  static constexpr std::string_view fullName = "Narrio.Backend.NicknameListParams";
  static constexpr auto members = std::tuple{Member<&T::id>("id").ReadOnly(), Member<&T::drama_id>("drama_id")};
};
// The slot order matches the order of declaration, but the Key numbers are what fix it: the opened
// chapter is 0 and the nickname list 4. Moving a declaration is harmless as long as its number
// stays with it.
template <>
struct storage::RecordInfo<backend::LoadProgressRequest> {
  using T = backend::LoadProgressRequest;
  static constexpr std::string_view fullName = "Narrio.Backend.LoadProgressRequest";
  static constexpr RecordShape shape = RecordShape::Array;
  static constexpr auto members =
      std::tuple{Member<&T::chapter>("chapter").Key(0), Member<&T::header>("header").Key(1),
                 Member<&T::localProductList>("localProductList").Key(2),
                 Member<&T::progressList>("progressList").Key(3), Member<&T::nicknameList>("nicknameList").Key(4)};
};
template <>
struct storage::RecordInfo<backend::NicknameRecord> {
  using T = backend::NicknameRecord;
  static constexpr std::string_view fullName = "Narrio.Backend.NicknameRecord";
  static constexpr auto members =
      std::tuple{Member<&T::drama_id>("drama_id"), Member<&T::nickname>("nickname"), Member<&T::version>("version")};
};
template <>
struct storage::RecordInfo<backend::DailyBonusRecord> {
  using T = backend::DailyBonusRecord;
  static constexpr std::string_view fullName = "Narrio.Backend.DailyBonusRecord";
  static constexpr auto members = std::tuple{Member<&T::available>("available"), Member<&T::ruby>("ruby"),
                                             Member<&T::day>("day"), Member<&T::next_ts>("next_ts")};
};
// The quoted names are endpoint codes and not the C++ names, so the progress list is found under
// "050005". There is no entry for the opened chapter's code 050008, and a bonus under "040002" has
// its own member.
template <>
struct storage::RecordInfo<backend::LoadProgressResponse> {
  using T = backend::LoadProgressResponse;
  static constexpr std::string_view fullName = "Narrio.Backend.LoadProgressResponse";
  static constexpr auto members =
      std::tuple{Member<&T::userStatus>("050001"), Member<&T::progressList>("050005"),
                 Member<&T::nicknameList>("050014"), Member<&T::localProductList>("080001"),
                 Member<&T::dailyBonus>("040002")};
};
