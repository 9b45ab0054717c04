#pragma once

// The cached drama of this app ("drama.dat"): the drama script model with its asset table and
// choice metrics, and the hash of the manifest it was built from.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/drama_data.h"
#include "storage/ordered_map.h"
#include "storage/record.h"

namespace backend::data {

struct DramaData {
  std::optional<std::string> hash;  // of the drama's first manifest
  std::shared_ptr<engine::DramaData> drama;
  // Resource path -> content hash, in manifest order (the resource list asks in that order).
  std::optional<storage::OrderedMap<std::string>> assets;
  // Chapter id -> choice key -> metric text; none when metrics are off for the package.
  std::optional<std::map<std::string, std::map<std::string, std::string>>> choiceMetrics;
};

}  // namespace backend::data

template <>
struct storage::RecordInfo<backend::data::DramaData> {
  using T = backend::data::DramaData;
  static constexpr std::string_view fullName = "Narrio.Backend.Data.DramaData";
  static constexpr auto members = std::tuple{Member<&T::hash>("hash"), Member<&T::drama>("drama"),
                                             Member<&T::assets>("assets"), Member<&T::choiceMetrics>("choiceMetrics")};
};
