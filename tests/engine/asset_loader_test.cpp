/*
 * Checks how loaders that each hold one asset behave inside a resources::ResourceSet. Requests
 * only name a loader type and its paths; Load then runs the loaders, Get looks an asset up by path
 * and type, and Release lets it go. The loaders here complete at once, so results can be read
 * straight after Load. A lookup gives null when the asset type differs or the load failed.
 */
#include "engine/asset_loader.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeindex>

#include "resources/resource_set.h"

namespace {

struct SkeletonData {
  std::string name;
};
struct AtlasData {
  std::string name;
};
struct SpecialSkeletonData : SkeletonData {};

// Loads skeleton data from its paths at once; the path "broken" fails.
class SkeletonLoader : public engine::AssetLoader<SkeletonData> {
 public:
  // One counter for all instances, CachedSkeletonLoader's included, so a test that reads it sets
  // it to zero first.
  static inline int released = 0;
  void Load(const Paths& paths, std::function<void()> onComplete) override {
    // The name joins the first and last path, as in "hero.skel+hero.atlas", which shows that both
    // reached the loader. On "broken" the asset stays null, yet onComplete still runs.
    if (paths.front() != "broken") asset = std::make_shared<SkeletonData>(SkeletonData{paths.front() + "+" + paths.back()});
    onComplete();
  }
  void Release() override {
    asset.reset();
    ++released;
  }
};
class CachedSkeletonLoader final : public SkeletonLoader {};

class SpecialSkeletonLoader final : public engine::AssetLoader<SpecialSkeletonData> {
 public:
  void Load(const Paths&, std::function<void()> onComplete) override {
    asset = std::make_shared<SpecialSkeletonData>();
    onComplete();
  }
  void Release() override { asset.reset(); }
};

TEST(AssetLoader, NamesItsAssetTypeAndStartsEmpty) {
  SkeletonLoader loader;
  const engine::ResourceLoader& base = loader;
  EXPECT_EQ(base.ValueType(), std::type_index(typeid(SkeletonData)));
  EXPECT_EQ(loader.Asset(), nullptr);
}

TEST(AssetLoader, SetHandsOutTheAssetOnlyForItsExactType) {
  SkeletonLoader::released = 0;
  resources::ResourceSet set;
  const std::vector<std::string> atlas{"hero.atlas"};
  set.Request<SkeletonLoader>("hero.skel", atlas);
  set.Request<CachedSkeletonLoader>("cached.skel");
  set.Request<SpecialSkeletonLoader>("special.skel");
  set.Request<SkeletonLoader>("broken");
  set.Load({});

  const std::shared_ptr<SkeletonData> hero = set.Get<SkeletonData>("hero.skel", atlas);
  ASSERT_NE(hero, nullptr);
  EXPECT_EQ(hero->name, "hero.skel+hero.atlas");
  EXPECT_EQ(set.Get<AtlasData>("hero.skel", atlas), nullptr);
  EXPECT_NE(set.Get<SkeletonData>("cached.skel"), nullptr) << "a subclass of the loader gives its asset";
  EXPECT_EQ(set.Get<SkeletonData>("special.skel"), nullptr) << "a loader of a derived asset type is another type";
  EXPECT_NE(set.Get<SpecialSkeletonData>("special.skel"), nullptr);
  EXPECT_EQ(set.Get<SkeletonData>("broken"), nullptr) << "a failed load gives nothing";

  set.Release();
  // The hero, cached and broken loaders count, so a failed load is released too;
  // SpecialSkeletonLoader has its own Release and adds nothing.
  EXPECT_EQ(SkeletonLoader::released, 3);
  EXPECT_EQ(set.Get<SkeletonData>("hero.skel", atlas), nullptr);
}

}  // namespace
