/*
 * Looks up chapters in a drama by exact id, with looser retries for a saved place, and checks
 * folder names against a fixed character set. The returned pointer is borrowed from the drama and
 * lives no longer than the chapter there.
 */
#include "app/find_chapter.h"

namespace app {

const engine::DramaData::Chapter* FindChapter(const engine::DramaData* drama, std::string_view episodeId,
                                              std::string_view chapterId) {
  if (!drama) return nullptr;
  for (const auto& episode : drama->episodes) {
    if (!episode) continue;
    // An episode without a matching chapter does not end the search; a later episode with the same
    // id is tried too.
    if (!episodeId.empty() && episode->id != episodeId) continue;
    for (const auto& chapter : episode->chapters) {
      if (!chapter) continue;
      if (chapterId.empty() || chapter->id == chapterId) return chapter.get();
    }
  }
  return nullptr;
}

bool IsPackageFolderName(std::string_view package) {
  if (package.empty() || package == "." || package == "..") return false;
  for (unsigned char c : package) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '-';
    if (!ok) return false;
  }
  return true;
}

const engine::DramaData::Chapter* FindPlayableChapter(const engine::DramaData* drama, std::string_view episodeId,
                                                      std::string_view chapterId) {
  // From exact to loose: with saved "e2"/"c9" and no "c9" left, "e2"/"" gives the first chapter of
  // "e2".
  if (const auto* chapter = FindChapter(drama, episodeId, chapterId)) return chapter;
  if (const auto* chapter = FindChapter(drama, episodeId, "")) return chapter;
  return FindChapter(drama, "", "");
}

}  // namespace app
