#pragma once

#include <string_view>

#include "engine/drama_data.h"

namespace app {

// The chapter to play: the first of the drama whose episode and chapter ids match, an empty id
// matching any (an empty chapter id takes an episode's first chapter). Damaged (null) entries are
// passed over. Null when nothing matches.
const engine::DramaData::Chapter* FindChapter(const engine::DramaData* drama, std::string_view episodeId,
                                              std::string_view chapterId);

// The chapter play starts from for a saved place: its chapter, else (the drama no longer has
// it) its episode's first, else the drama's first. Null for a drama without chapters.
const engine::DramaData::Chapter* FindPlayableChapter(const engine::DramaData* drama, std::string_view episodeId,
                                                      std::string_view chapterId);

// The drama's `package` names its cache folder, which is pruned and whose former copy is deleted
// recursively: one segment of [A-Za-z0-9._-], not "." or "..".
bool IsPackageFolderName(std::string_view package);

}  // namespace app
