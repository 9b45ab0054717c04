#pragma once

#include "resources/asset_loader.h"
#include "resources/resource_loader.h"

namespace engine {

// The typed layer of the loaders, for the engine's own asset kinds (skeleton and atlas data,
// particle bundles, video sources). It is defined with the resource set, which hands the loaded
// asset to callers by type, and which the texture and audio loaders below the engine derive from.
template <class T>
using AssetLoader = resources::AssetLoader<T>;

using resources::ResourceLoader;

}  // namespace engine
