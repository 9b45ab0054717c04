#include "backend/records/minigame_records.h"

#include <utility>

#include "backend/decimal_text.h"

namespace backend {

storage::OrderedMap<std::string>& ChapterReportRequest::Params() {
  if (!params) params = Fresh();
  return *params;
}

void ChapterReportRequest::SetDramaId(int32_t dramaId) { Params().Set("drama_id", DecimalText(dramaId)); }
void ChapterReportRequest::SetEpisodeId(int32_t episodeId) { Params().Set("episode_id", DecimalText(episodeId)); }
void ChapterReportRequest::SetChapterId(int32_t chapterId) { Params().Set("chapter_id", DecimalText(chapterId)); }
void ChapterReportRequest::SetDesc(std::string desc) { Params().Set("desc", std::move(desc)); }

void ChapterReportRequest::MergeCounts(const std::map<std::string, int32_t>* counts) {
  if (!counts) return;
  storage::OrderedMap<std::string>& map = Params();
  for (const auto& [name, value] : *counts) map.TryAdd(name, DecimalText(value));
}

}  // namespace backend
