#pragma once

// Loads a skeleton for a preload set: its text, its atlas text and the atlas's page pictures,
// made into skeleton data with one material per page.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "resources/asset_loader.h"
#include "spine/skeleton_data.h"

namespace platform {
class Shader;
}

namespace scene {

class SpineAssetLoader final : public resources::AssetLoader<spine::SkeletonData> {
 public:
  using LoadedCallback = std::function<void(std::shared_ptr<spine::SkeletonData>)>;

  // The page materials' shader, set by the node kind before it asks for a loader.
  static inline const platform::Shader* shader = nullptr;

  // paths[0] the skeleton, paths[1] the atlas.
  void Load(const Paths& paths, std::function<void()> onComplete) override;
  // Drops this loader's share: pages and materials go with the last node drawing them.
  void Release() override { asset.reset(); }

  // The whole load; `onLoaded` runs once, maybe inside the call.
  static void Load(const Paths& paths, LoadedCallback onLoaded);
  // The page picture paths of an atlas text: lines ending in ".png", joined to the atlas folder.
  static std::vector<std::string> PagePaths(const std::string& atlasPath, const std::string& atlasText);
};

}  // namespace scene
