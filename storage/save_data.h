#pragma once

#include <map>
#include <optional>
#include <string>

#include "storage/record.h"

namespace storage {

using VariableMap = std::map<std::string, std::string>;

// The saved game: the player's name, the place in the drama and the script variables. Kept on the
// device by LocalProgressStore and carried to and from the backend. Every field starts absent.
struct SaveData {
  std::optional<std::string> nickName;
  std::optional<std::string> episodeId;
  std::optional<std::string> chapterId;
  std::optional<std::string> commandId;      // absent at a chapter's start
  std::optional<VariableMap> variables;      // at the last save, without "player"
  std::optional<VariableMap> variablesInit;  // as the current chapter began

  // True when `other` is present and the command, chapter, episode and nickname match, each
  // ignoring case (absent equals only absent). The variables are not compared.
  bool Compare(const SaveData* other) const;
  bool Compare(const std::optional<SaveData>& other) const { return Compare(other ? &*other : nullptr); }
};

// The local save file's record: the user it belongs to and the saved game.
struct LocalSaveData {
  std::optional<std::string> userId;
  std::optional<SaveData> data;
};

// Ordinal comparison ignoring case, code point by code point (simple upper-case mapping).
bool EqualsOrdinalIgnoreCase(std::string_view a, std::string_view b);

}  // namespace storage

template <>
struct storage::RecordInfo<storage::SaveData> {
  static constexpr std::string_view fullName = "Narrio.Player.SaveData";
  static constexpr auto members =
      std::tuple{Member<&SaveData::nickName>("nickName"),   Member<&SaveData::episodeId>("episodeId"),
                 Member<&SaveData::chapterId>("chapterId"), Member<&SaveData::commandId>("commandId"),
                 Member<&SaveData::variables>("variables"), Member<&SaveData::variablesInit>("variablesInit")};
};

template <>
struct storage::RecordInfo<storage::LocalSaveData> {
  static constexpr std::string_view fullName = "Narrio.Player.LocalSaveData";
  static constexpr auto members =
      std::tuple{Member<&LocalSaveData::userId>("userId"), Member<&LocalSaveData::data>("data")};
};
