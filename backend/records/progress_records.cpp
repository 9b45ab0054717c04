/*
 * Fills the params records of the progress, chapter, AI chat and asset grant requests from typed
 * values. Numbers become decimal text, except in the AI chat request, where they stay numbers. A
 * value that several parts of one request carry is converted once and copied into each, so the
 * parts name the same drama, episode or chapter. The setters may run in any order, and a repeated
 * call overwrites the earlier value. A part the caller dropped comes back with its defaults as
 * soon as a setter that fills it runs, so a part meant to stay out has to be dropped after the
 * setters.
 */
#include "backend/records/progress_records.h"

#include <limits>
#include <string>
#include <utility>

#include "backend/decimal_text.h"
#include "backend/records/ai_chat_records.h"
#include "backend/records/asset_grant_records.h"
#include "backend/records/chapter_records.h"
#include "backend/records/navigation_records.h"
#include "backend/records/records_internal.h"

namespace backend {

using detail::Element;

namespace {
// The point is the chapter before; the lowest chapter number has none below it and keeps its own.
std::string PointOf(int32_t chapterId) {
  // Chapter 5 gives "4" and chapter 1 gives "0". The lowest int32_t is tested first because
  // subtracting one from it would be signed overflow, which is undefined behaviour.
  return DecimalText(chapterId == std::numeric_limits<int32_t>::min() ? chapterId : chapterId - 1);
}
}  // namespace

void SaveProgressRequest::SetDramaId(int32_t dramaId) {
  const std::string text = DecimalText(dramaId);
  Element(params).drama_id = text;
  Element(nickname).drama_id = text;
  Element(volumeReport).drama_id = text;
}
// Fills two of the three parts; the nickname belongs to a drama and its params have no episode
// field.
void SaveProgressRequest::SetEpisodeId(int32_t episodeId) {
  const std::string text = DecimalText(episodeId);
  Element(params).episode_id = text;
  Element(volumeReport).episode_id = text;
}
void SaveProgressRequest::SetChapterId(int32_t chapterId) {
  const std::string text = DecimalText(chapterId);
  Element(params).chapter_id = text;
  // Written in the same call as chapter_id so the two cannot drift apart: chapter 3 stores "3"
  // here and "2" as the point. The volume report has no point field.
  Element(params).point = PointOf(chapterId);
  Element(volumeReport).chapter_id = text;
}
void SaveProgressRequest::SetStoryId(int32_t storyId) { Element(params).story_id = DecimalText(storyId); }
void SaveProgressRequest::SetCommandId(int32_t commandId) { Element(params).command_id = DecimalText(commandId); }
void SaveProgressRequest::SetSaveSlot(int32_t saveSlot) { Element(params).save_slot = DecimalText(saveSlot); }
void SaveProgressRequest::SetData(std::string data) { Element(params).data = std::move(data); }
// An empty optional clears only the nickname text; the nickname part itself stays in the request
// with its id and drama.
void SaveProgressRequest::SetNickname(std::optional<std::string> name) { Element(nickname).nickname = std::move(name); }
void SaveProgressRequest::SetSystemVolume(float volume) { Element(volumeReport).systemvol = DecimalText(volume); }
void SaveProgressRequest::SetAppVolume(float volume) { Element(volumeReport).appvol = DecimalText(volume); }

void LoadProgressRequest::SetDramaId(int32_t dramaId) {
  const std::string text = DecimalText(dramaId);
  Element(chapter).drama_id = text;
  Element(localProductList).drama_id = text;
  Element(progressList).drama_id = text;
  Element(nicknameList).drama_id = text;
}
void LoadProgressRequest::SetEpisodeId(int32_t episodeId) {
  // Only the opened chapter gets the real episode: for episode 12 it holds "12" while the local
  // product list holds "0".
  Element(chapter).episode_id = DecimalText(episodeId);
  Element(localProductList).episode_id = "0";
}
// No point is derived here, since the params of the opened chapter have no such field.
void LoadProgressRequest::SetChapterId(int32_t chapterId) { Element(chapter).chapter_id = DecimalText(chapterId); }
void LoadProgressRequest::SetSaveSlot(int32_t saveSlot) { Element(chapter).save_slot = DecimalText(saveSlot); }

// The call's own params and the progress saved along with it must name the same drama, so both are
// written here.
void EndChapterRequest::SetDramaId(int32_t dramaId) {
  const std::string text = DecimalText(dramaId);
  Element(params).drama_id = text;
  Element(saveProgress).drama_id = text;
}
void EndChapterRequest::SetEpisodeId(int32_t episodeId) {
  const std::string text = DecimalText(episodeId);
  Element(params).episode_id = text;
  Element(saveProgress).episode_id = text;
}
void EndChapterRequest::SetChapterId(int32_t chapterId) {
  const std::string text = DecimalText(chapterId);
  Element(params).chapter_id = text;
  Element(saveProgress).chapter_id = text;
  // The point goes only into the progress part, derived by the same helper as in
  // SaveProgressRequest, so both ways of saving agree on it.
  Element(saveProgress).point = PointOf(chapterId);
}
// From here on the position and save data go into the progress part alone; the call's own params
// are left as they were.
void EndChapterRequest::SetStoryId(int32_t storyId) { Element(saveProgress).story_id = DecimalText(storyId); }
void EndChapterRequest::SetCommandId(int32_t commandId) { Element(saveProgress).command_id = DecimalText(commandId); }
void EndChapterRequest::SetSaveSlot(int32_t saveSlot) { Element(saveProgress).save_slot = DecimalText(saveSlot); }
void EndChapterRequest::SetData(std::string data) { Element(saveProgress).data = std::move(data); }

// The progress and nickname lists are asked for by drama, so they follow the drama but none of the
// setters below.
void RestartChapterRequest::SetDramaId(int32_t dramaId) {
  const std::string text = DecimalText(dramaId);
  Element(params).drama_id = text;
  Element(progressList).drama_id = text;
  Element(nicknameList).drama_id = text;
}
void RestartChapterRequest::SetEpisodeId(int32_t episodeId) { Element(params).episode_id = DecimalText(episodeId); }
void RestartChapterRequest::SetChapterId(int32_t chapterId) { Element(params).chapter_id = DecimalText(chapterId); }
void RestartChapterRequest::SetSaveSlot(int32_t saveSlot) { Element(params).save_slot = DecimalText(saveSlot); }

void JumpToChapterRequest::SetDramaId(int32_t dramaId) {
  const std::string text = DecimalText(dramaId);
  Element(params).drama_id = text;
  Element(episodeProgressList).drama_id = text;
  Element(nicknameList).drama_id = text;
}
// The list here is one of episode progress, so unlike the lists of a restart it needs the episode
// as well as the drama.
void JumpToChapterRequest::SetEpisodeId(int32_t episodeId) {
  const std::string text = DecimalText(episodeId);
  Element(params).episode_id = text;
  Element(episodeProgressList).episode_id = text;
}
void JumpToChapterRequest::SetChapterId(int32_t chapterId) { Element(params).chapter_id = DecimalText(chapterId); }
void JumpToChapterRequest::SetSaveSlot(int32_t saveSlot) { Element(params).save_slot = DecimalText(saveSlot); }

void Endpoint050008Request::SetDramaId(int32_t dramaId) {
  const std::string text = DecimalText(dramaId);
  Element(params).drama_id = text;
  Element(progressList).drama_id = text;
  Element(nicknameList).drama_id = text;
}
// Episode, chapter and slot narrow the params only; the two lists cover the whole drama.
void Endpoint050008Request::SetEpisodeId(int32_t episodeId) { Element(params).episode_id = DecimalText(episodeId); }
void Endpoint050008Request::SetChapterId(int32_t chapterId) { Element(params).chapter_id = DecimalText(chapterId); }
void Endpoint050008Request::SetSaveSlot(int32_t saveSlot) { Element(params).save_slot = DecimalText(saveSlot); }

void ResetProgressRequest::SetDramaId(int32_t dramaId) { Element(params).drama_id = DecimalText(dramaId); }
void ResetProgressRequest::SetEpisodeId(int32_t episodeId) { Element(params).episode_id = DecimalText(episodeId); }
void ResetProgressRequest::SetSaveSlot(int32_t saveSlot) { Element(params).save_slot = DecimalText(saveSlot); }

// The number is stored as it is, without DecimalText; the same holds for the type and the
// affection below.
void AiChatRequest::SetDramaId(int32_t dramaId) { Element(params).drama_id = dramaId; }
void AiChatRequest::SetConversationId(std::string id) { Element(params).conversation_id = std::move(id); }
void AiChatRequest::SetCommandId(std::string id) { Element(params).command_id = std::move(id); }
void AiChatRequest::SetProfileId(std::string id) { Element(params).profile_id = std::move(id); }
void AiChatRequest::SetType(int32_t type) { Element(params).type = type; }
void AiChatRequest::SetAffection(int32_t affection) { Element(params).affection = affection; }
void AiChatRequest::SetMessage(std::string message) { Element(params).message = std::move(message); }

// Both the asset and its count travel as text, so 3 is stored as "3".
void AssetGrantRequest::SetAssetId(int32_t assetId) { Element(params).asset_id = DecimalText(assetId); }
void AssetGrantRequest::SetAssetNum(int32_t assetNum) { Element(params).asset_num = DecimalText(assetNum); }

}  // namespace backend
