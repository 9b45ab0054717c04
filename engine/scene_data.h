#pragma once

// The scene data file: the scene's design size, its layers and its node descriptions. The node
// kinds (scene/) derive their descriptions from NodeDescription and register their records
// alongside these; a file naming a kind this build lacks reads with null in its place.

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/command.h"
#include "storage/record.h"

namespace engine {

// The base of every node description; a new one gets a fresh GUID text as its id.
struct NodeDescription {
  virtual ~NodeDescription() = default;
  std::string id = NewId();
};

struct LayerDescription {
  std::string name;
  float influence = 1.0f;  // how strongly camera moves act on the layer
};

struct Scene2DData {
  int32_t width = 0;   // design size in pixels
  int32_t height = 0;
  std::vector<std::shared_ptr<LayerDescription>> layers;
  std::vector<std::shared_ptr<NodeDescription>> descriptions;
};

}  // namespace engine

template <>
struct storage::RecordInfo<engine::NodeDescription> {
  static constexpr std::string_view fullName = "Narrio.Player.Scene2D+NodeDescription";
  static constexpr auto members = std::tuple{Member<&engine::NodeDescription::id>("id")};
};
template <>
struct storage::RecordInfo<engine::LayerDescription> {
  static constexpr std::string_view fullName = "Narrio.Player.Scene2D+LayerDescription";
  static constexpr auto members = std::tuple{Member<&engine::LayerDescription::name>("name"),
                                             Member<&engine::LayerDescription::influence>("influence")};
};
template <>
struct storage::RecordInfo<engine::Scene2DData> {
  using R = engine::Scene2DData;
  static constexpr std::string_view fullName = "Narrio.Player.Drama.Scene2DData";
  static constexpr auto members = std::tuple{Member<&R::width>("width"), Member<&R::height>("height"),
                                             Member<&R::layers>("layers"), Member<&R::descriptions>("descriptions")};
};
