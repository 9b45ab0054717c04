#pragma once

// An asset provider whose only asset, under the path "spot", is the quad field's spot texture:
// what the scene benchmarks build their image nodes from.

#include <functional>
#include <string_view>

#include "bench/common/quad_field.h"
#include "resources/asset_loader.h"
#include "resources/asset_provider.h"

namespace quad_field {

class SpotLoader : public resources::AssetLoader<platform::Texture2D> {
 public:
  SpotLoader() { asset = SpotTexture(); }
  void Load(const Paths&, std::function<void()> onComplete) override { onComplete(); }
  void Release() override {}
};

class SpotAssets : public resources::IAssetProvider {
 public:
  resources::ResourceLoader* FindLoader(std::string_view key) override { return key == "spot" ? &loader : nullptr; }
  SpotLoader loader;
};

}  // namespace quad_field
