// Every kind of loader, loaded through a provider that answers a frame later: a whole load gives
// its value, and a set released or destroyed while the answers are still coming takes none of
// them (under the sanitizers, no loader is touched after it is freed).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "resources/audio_clip_loader.h"
#include "resources/memory_resource_provider.h"
#include "resources/resource_set.h"
#include "resources/texture_loader.h"
#include "scene/dragonbones_asset_loader.h"
#include "particles/particle_system.h"
#include "scene/particles_node.h"
#include "scene/spine_asset_loader.h"
#include "scene/video_node.h"
#include "tests/platform/render_fixture.h"

namespace {

using resources::ResourceSet;

resources::Bytes FixtureBytes(const std::string& folder, const std::string& name) {
  auto bytes = platform::ReadFile(std::filesystem::path(NARRIO_TEST_DATA_DIR).parent_path() / folder / name);
  EXPECT_TRUE(bytes.has_value()) << folder << "/" << name;
  return bytes.value_or(resources::Bytes{});
}

constexpr const char* RainBundle = R"({"emitters": [
  {"id": 1, "name": "rain", "infinite": true, "spawnFrequencyMin": 0.05, "spawnFrequencyMax": 0.05,
   "spawnCountMin": 2, "spawnCountMax": 2, "core": {"type": "circle", "params": {"radius": 5}},
   "particleSettings": {"componentType": 0, "componentID": "drop", "durationMin": 3, "durationMax": 3}}]})";
constexpr const char* RainAtlas = R"({"frames": {"drop": {"frame": {"x": 0, "y": 0, "w": 4, "h": 4},
  "spriteSourceSize": {"x": 0, "y": 0, "w": 4, "h": 4}, "pivot": {"x": 0.5, "y": 0.5}}},
  "meta": {"image": "rain.png"}})";

struct LoaderKind {
  const char* name;
  std::vector<std::string> paths;
  // Requests the loader; after a whole load, whether the set holds its value.
  std::function<void(ResourceSet&, const std::vector<std::string>&)> request;
  std::function<bool(ResourceSet&, const std::vector<std::string>&)> loaded;
};

template <class TLoader, class TValue>
LoaderKind Kind(const char* name, std::vector<std::string> paths, bool valueExpected = true) {
  return {name, std::move(paths),
          [](ResourceSet& set, const std::vector<std::string>& p) { set.Request<TLoader>(p); },
          [valueExpected](ResourceSet& set, const std::vector<std::string>& p) {
            return (set.Get<TValue>(p.front(), std::span<const std::string>(p).subspan(1)) != nullptr) == valueExpected;
          }};
}

class AssetLoadersTest : public testing_support::RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    if (IsSkipped()) return;
    provider = std::make_shared<resources::MemoryResourceProvider>();
    for (const char* name : {"hero.json", "hero.atlas", "hero.png", "hero2.png"}) {
      provider->Add(std::string("spine/") + name, FixtureBytes("spine", name));
    }
    for (const char* name : {"a_ske.json", "a_tex.json", "a_tex.png"}) {
      provider->Add(std::string("db/") + name, FixtureBytes("dragonbones", name));
    }
    provider->AddText("fx/rain.json", RainBundle);
    provider->AddText("fx/rain_atlas.json", RainAtlas);
    provider->Add("fx/rain.png", FixtureBytes("scene", "rain.png"));
    provider->Add("pictures/hero.png", FixtureBytes("spine", "hero.png"));
    provider->AddText("video/clip.mp4", "bytes of a clip");
    provider->SetDeferred(true);
    resources::ResourceProvider::SetProvider(provider);
    scene::DragonbonesAssetLoader::ClearCaches();
  }
  void TearDown() override { resources::ResourceProvider::SetProvider(nullptr); }

  // The frames stepped until `done`; none when it is still not done after a hundred (a load that
  // never reports: no shipped bound is checked here).
  std::optional<int> FramesUntil(const std::function<bool()>& done) {
    for (int frames = 0; frames < 100; ++frames) {
      if (done()) return frames;
      world.Step(1.0 / 30.0);
    }
    return done() ? std::optional<int>(100) : std::nullopt;
  }

  std::shared_ptr<resources::MemoryResourceProvider> provider;
};

TEST_F(AssetLoadersTest, EveryKindOfLoaderReleasedMidLoadTakesNoLateAnswer) {
  const LoaderKind kinds[] = {
      Kind<scene::SpineAssetLoader, spine::SkeletonData>("spine", {"spine/hero.json", "spine/hero.atlas"}),
      Kind<scene::DragonbonesAssetLoader, scene::DragonBonesData>("dragonbones", {"db/a_ske.json"}),
      Kind<scene::ParticlesAssetLoader, particles::ParticleBundleLibrary>("particles",
                                                                          {"fx/rain.json", "fx/rain_atlas.json"}),
      Kind<resources::TextureLoader, platform::Texture2D>("texture", {"pictures/hero.png"}),
      Kind<scene::VideoDataLoader, scene::VideoSource>("video data", {"video/clip.mp4"}),
      Kind<scene::VideoFileLoader, scene::VideoSource>("video file", {"video/clip.mp4"}),
      // Not a sound: it reports, with nothing.
      Kind<resources::AudioClipLoader, platform::AudioClip>("audio clip", {"video/clip.mp4"}, false),
  };
  for (const LoaderKind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    scene::DragonbonesAssetLoader::ClearCaches();
    int loadFrames = 0;  // what the whole load takes: a late answer comes within as many
    {
      // The whole load: it takes frames, and it gives the value.
      ResourceSet set;
      kind.request(set, kind.paths);
      bool complete = false;
      set.Load([&] { complete = true; });
      EXPECT_FALSE(complete) << "the provider answers in a later frame";
      const std::optional<int> frames = FramesUntil([&] { return complete; });
      ASSERT_TRUE(frames);
      loadFrames = *frames;
      EXPECT_TRUE(kind.loaded(set, kind.paths));
    }
    for (const bool destroy : {false, true}) {
      SCOPED_TRACE(destroy ? "set destroyed" : "set released");
      scene::DragonbonesAssetLoader::ClearCaches();
      auto set = std::make_unique<ResourceSet>();
      kind.request(*set, kind.paths);
      int completions = 0;
      int abandoned = 0;
      set->Load([&] { ++completions; }, [&] { ++abandoned; });
      if (destroy) {
        set.reset();
      } else {
        set->Release();
      }
      EXPECT_EQ(abandoned, 1);
      for (int i = 0; i < std::max(8, loadFrames + 1); ++i) world.Step(1.0 / 30.0);
      EXPECT_EQ(completions, 0);
      if (set) EXPECT_EQ(set->Count(), 0u);
    }
  }
}

}  // namespace
