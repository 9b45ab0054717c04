#pragma once

// The drama description: the episodes of a story and, per chapter, the paths of its chapter file
// and of its modules' data (the key "Scene2D" gives the scene data file).

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/command.h"
#include "storage/record.h"

namespace engine {

struct DramaData {
  enum class Orientation : int32_t { Portrait = 0, Landscape = 1 };

  // A chapter entry of the description, not the chapter itself.
  struct Chapter {
    std::string id = NewId();
    std::string path;
    std::map<std::string, std::string> modules;  // module class name -> data path
    std::vector<std::string> assets;
  };

  struct Episode {
    std::string id = NewId();
    std::string name;
    std::string thumbnail;
    std::vector<std::unique_ptr<Chapter>> chapters;  // null where the data was damaged
  };

  std::string id = NewId();
  std::string package;
  std::string lang;
  std::string defaultPlayerName;  // "player" when no name is saved
  Orientation orientation = Orientation::Portrait;
  std::vector<std::unique_ptr<Episode>> episodes;
};

}  // namespace engine

template <>
struct storage::EnumInfo<engine::DramaData::Orientation> {
  using E = engine::DramaData::Orientation;
  static constexpr std::string_view fullName = "Narrio.Player.Drama.DramaData+Orientation";
  static constexpr bool flags = false;
  static constexpr std::array names = {EnumName<E>{"Portrait", E::Portrait}, EnumName<E>{"Landscape", E::Landscape}};
};
template <>
struct storage::RecordInfo<engine::DramaData::Chapter> {
  using R = engine::DramaData::Chapter;
  static constexpr std::string_view fullName = "Narrio.Player.Drama.DramaData+Chapter";
  static constexpr auto members = std::tuple{Member<&R::id>("id"), Member<&R::path>("path"),
                                             Member<&R::modules>("modules"), Member<&R::assets>("assets")};
};
template <>
struct storage::RecordInfo<engine::DramaData::Episode> {
  using R = engine::DramaData::Episode;
  static constexpr std::string_view fullName = "Narrio.Player.Drama.DramaData+Episode";
  static constexpr auto members = std::tuple{Member<&R::id>("id"), Member<&R::name>("name"),
                                             Member<&R::thumbnail>("thumbnail"), Member<&R::chapters>("chapters")};
};
template <>
struct storage::RecordInfo<engine::DramaData> {
  using R = engine::DramaData;
  static constexpr std::string_view fullName = "Narrio.Player.Drama.DramaData";
  static constexpr auto members =
      std::tuple{Member<&R::id>("id"),           Member<&R::package>("package"),
                 Member<&R::lang>("lang"),       Member<&R::defaultPlayerName>("defaultPlayerName"),
                 Member<&R::orientation>("orientation"), Member<&R::episodes>("episodes")};
};
