#pragma once

// Loads one DragonBones data set for a preload set: the skeleton JSON, each atlas JSON and each
// atlas's picture. Parsed JSON stays in two small process-wide caches by path while the resource
// provider stays the same.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dragonbones/data.h"
#include "resources/asset_loader.h"

namespace platform {
class Texture2D;
}

namespace scene {

// A loaded data set: the parsed skeleton, and (parsed atlas, texture) pairs in arrival order.
struct DragonBonesData {
  using JsonPtr = std::shared_ptr<const dragonbones::Json>;
  JsonPtr armature;
  std::vector<std::pair<JsonPtr, std::shared_ptr<platform::Texture2D>>> atlases;
};

class DragonbonesAssetLoader final : public resources::AssetLoader<DragonBonesData> {
 public:
  using LoadedCallback = std::function<void(std::shared_ptr<DragonBonesData>)>;
  static constexpr int32_t SkeletonCacheCapacity = 8;
  static constexpr int32_t AtlasCacheCapacity = 32;

  // paths[0] the skeleton ("…_ske.json"); the rest its atlases, or "…_tex.json" beside it when
  // the first of them is absent or empty.
  void Load(const Paths& paths, std::function<void()> onComplete) override;
  // Lets go of this loader's share of the textures; the record stays.
  void Release() override;

  // The whole load; `onLoaded` runs exactly once, maybe inside the call.
  static void Load(const Paths& paths, LoadedCallback onLoaded);
  // The picture of an atlas at `atlasPath` named `image`, before ".png" goes on: beside the atlas,
  // with a whole "Resources/" folder prefix dropped and the last name's extension cut.
  static std::string ImagePathNextTo(const std::string& atlasPath, const std::string& image);
  // Empties both caches (tests; a provider change does it by itself).
  static void ClearCaches();
  static size_t CachedSkeletons();
  static size_t CachedAtlases();
};

}  // namespace scene
