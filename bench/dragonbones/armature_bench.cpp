// Armatures at 1280x720: 50 armatures of 30 bones with an image on every bone, one looping
// animation turning, moving and scaling every bone, advanced, meshed and drawn each frame,
// against the same quads drawn by the renderer without animating. Also a pixel hit test of one
// armature node, and a first and a cached load of a data set.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/common/quad_field.h"
#include "dragonbones/armature_component.h"
#include "dragonbones/factory.h"
#include "platform/camera.h"
#include "platform/graphics.h"
#include "platform/material.h"
#include "platform/png_writer.h"
#include "platform/shader.h"
#include "platform/texture.h"
#include "platform/world.h"
#include "resources/memory_resource_provider.h"
#include "scene/dragonbones_asset_loader.h"
#include "scene/dragonbones_node.h"

namespace {

using namespace quad_field;

// Measures skeletal animation on data made up in code. Two functions write the atlas and skeleton
// as JSON; ArmatureRig parses them and fills a world with armatures that share one material. The
// drawing benchmarks install a render hook that draws and presents, then step the world, and are
// skipped when there is no display. The load benchmarks serve the same texts from a memory
// provider, which they set before their loop and remove after it.
constexpr int ArmatureCount = 50;
// One image per bone makes 50 * 30 = 1500 quads a frame.
constexpr int BoneCount = 30;

// The page size matches the 64-pixel spot texture, and the two regions are the halves of its top
// row. `imagePath` has to match the picture's file name in BenchProvider.
std::string AtlasText() {
  return R"({"imagePath": "p.png", "width": 64, "height": 64, "SubTexture": [
    {"name": "r0", "x": 0, "y": 0, "width": 32, "height": 32},
    {"name": "r1", "x": 32, "y": 0, "width": 32, "height": 32}]})";
}

// A binary tree of bones with an image slot on each; "a" turns, moves and scales every bone.
std::string SkeletonText() {
  std::string bones = R"({"name": "b0"})";
  std::string slots, displays, timelines;
  for (int i = 0; i < BoneCount; ++i) {
    const std::string name = "b" + std::to_string(i);
    if (i > 0) {
      // Bone i hangs from (i - 1) / 2: b1 and b2 from b0, b3 and b4 from b1, b29 from b14. A
      // parent is thus listed before its children. Equal skews turn a bone without shearing it, b5
      // by 60 degrees.
      bones += R"(, {"name": ")" + name + R"(", "parent": "b)" + std::to_string((i - 1) / 2) +
               R"(", "transform": {"x": 14, "skX": )" + std::to_string(i * 12) + ", \"skY\": " + std::to_string(i * 12) + "}}";
    }
    const std::string sep = i ? ", " : "";
    slots += sep + R"({"name": "s)" + std::to_string(i) + R"(", "parent": ")" + name + R"("})";
    // Images alternate between the two regions, and the scale makes each 32 * 0.75 = 24 pixels
    // wide before the bones' own scaling.
    displays += sep + R"({"name": "s)" + std::to_string(i) + R"(", "display": [{"name": "r)" + std::to_string(i % 2) +
                R"(", "transform": {"scX": 0.75, "scY": 0.75}}]})";
    // The durations of each timeline add up to 48 frames (24 + 24, 36 + 12), the length of the
    // animation. The closing frame of length 0 returns to the starting value, so the loop has no
    // jump. Change one duration and the others must follow.
    timelines += sep + R"({"name": ")" + name + R"(",
      "rotateFrame": [{"duration": 24, "curve": [0.3, 0, 0.7, 1], "rotate": 0}, {"duration": 24, "tweenEasing": 0, "rotate": 30}, {"duration": 0, "rotate": 0}],
      "translateFrame": [{"duration": 36, "tweenEasing": 0, "x": 0, "y": 0}, {"duration": 12, "tweenEasing": 0, "x": 4, "y": -3}, {"duration": 0}],
      "scaleFrame": [{"duration": 36, "tweenEasing": 0, "x": 1, "y": 1}, {"duration": 12, "tweenEasing": 0, "x": 1.2, "y": 0.9}, {"duration": 0}]})";
  }
  // At 24 frames a second, 48 frames make a loop of two seconds.
  return R"({"frameRate": 24, "version": "5.5", "armature": [{"name": "bench", "bone": [)" + bones + R"(], "slot": [)" +
         slots + R"(], "skin": [{"slot": [)" + displays + R"(]}], "animation": [{"name": "a", "duration": 48, "playTimes": 0, "bone": [)" +
         timelines + "]}]}]}";
}

// Member order matters: destruction runs backwards, so the world and its armatures go before the
// factory, the material and the texture that the material points to.
struct ArmatureRig {
  std::shared_ptr<platform::Texture2D> page = SpotTexture();
  std::shared_ptr<platform::Material> material = std::make_shared<platform::Material>(platform::Shader::Find("Narrio/Unlit"));
  dragonbones::Factory factory;
  platform::World world;
  std::vector<dragonbones::ArmatureComponent*> armatures;

  ArmatureRig() {
    material->SetMainTexture(page.get());
    // Both parts are stored under the same name, by which BuildArmature finds them. The material
    // is set on the atlas before any armature is built from it.
    factory.ParseSkeletonData(dragonbones::Json::parse(SkeletonText()), "bench");
    factory.ParseTextureAtlasData(dragonbones::Json::parse(AtlasText()), "bench")->material = material;
    platform::GameObject* eye = world.CreateObject("camera");
    eye->Local().position = {Width / 2.0f, Height / 2.0f, -10};
    eye->AddComponent<platform::Camera>()->SetOrthographicSize(Height / 2.0f);
    for (int i = 0; i < ArmatureCount; ++i) {
      auto* armature = dragonbones::ArmatureComponent::Create(world, factory.BuildArmature("bench", "bench"));
      // Ten columns and five rows: armature 37 is in column 7, row 3, at (925, 480). The last
      // column is at x = 1155 and the last row at y = 600, inside the screen.
      armature->Owner()->Local().position = {120.0f + static_cast<float>(i % 10) * 115.0f,
                                             120.0f + static_cast<float>(i / 10) * 120.0f, 0.0f};
      armature->GetArmature().GetAnimation().Play("a");
      // Staggers the poses: the last armature starts 49 * 0.03 = 1.47 s in, still within the first
      // loop, so no two share a phase.
      armature->GetArmature().AdvanceTime(0.03f * static_cast<float>(i));
      armatures.push_back(armature);
    }
  }
  // What the node does each frame: advance the endless animation; the component meshes it.
  void Advance() {
    for (auto* armature : armatures) armature->GetArmature().AdvanceTime(1.0f / 60.0f);
  }
};

void BM_ArmaturesAnimatedAndDrawn(benchmark::State& state) {
  platform::Display* display = SharedDisplay();
  if (!display) return state.SkipWithError("no GL ES 3 context");
  ArmatureRig rig;
  rig.world.SetRenderHook([&] {
    platform::Graphics::RenderFrame(rig.world);
    display->Present();
  });
  for (auto _ : state) {
    // Has to come before the step, so that the frame shows the new pose.
    rig.Advance();
    rig.world.Step(1.0 / 60.0);
  }
  SetFrameCounters(state);
}
// Wall time is used because waiting and work on the driver's threads do not show in this thread's
// CPU time.
BENCHMARK(BM_ArmaturesAnimatedAndDrawn)->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardstick: the same meshes and material drawn by the renderer, nothing advanced or rebuilt.
void BM_SameQuadsDrawn(benchmark::State& state) {
  platform::Display* display = SharedDisplay();
  if (!display) return state.SkipWithError("no GL ES 3 context");
  ArmatureRig rig;
  rig.world.SetRenderHook([&] {
    platform::Graphics::RenderFrame(rig.world);
    display->Present();
  });
  rig.world.Step(1.0 / 60.0);
  // The step above has built the meshes once. Switching the components off stops the rebuilding,
  // while the mesh renderers keep drawing what is there.
  for (auto* armature : rig.armatures) armature->SetEnabled(false);
  for (auto _ : state) rig.world.Step(1.0 / 60.0);
  SetFrameCounters(state);
}
BENCHMARK(BM_SameQuadsDrawn)->Unit(benchmark::kMillisecond)->UseRealTime();

// Builds the draw items directly, without a world step, so neither mesh upload nor drawing is in
// the time.
void BM_ArmaturesAnimatedOnly(benchmark::State& state) {
  ArmatureRig rig;
  for (auto _ : state) {
    rig.Advance();
    for (auto* armature : rig.armatures) {
      const auto items = armature->GetArmature().BuildDrawItems();
      benchmark::DoNotOptimize(items.data());
    }
  }
}
BENCHMARK(BM_ArmaturesAnimatedOnly)->Unit(benchmark::kMicrosecond);

// All three files share a folder and the two JSON names share the stem "x", because LoadOnce names
// only the skeleton.
std::shared_ptr<resources::MemoryResourceProvider> BenchProvider() {
  auto provider = std::make_shared<resources::MemoryResourceProvider>();
  provider->AddText("bench/x_ske.json", SkeletonText());
  std::string atlas = AtlasText();
  provider->AddText("bench/x_tex.json", atlas);
  const std::vector<uint8_t> pixels = SpotPixels();
  provider->Add("bench/p.png", platform::EncodePng(TextureSize, TextureSize, pixels));
  return provider;
}

// The callback writes to a local variable by reference, so it must have run by the time Load
// returns.
void LoadOnce() {
  std::shared_ptr<scene::DragonBonesData> data;
  scene::DragonbonesAssetLoader::Load({"bench/x_ske.json"}, [&](std::shared_ptr<scene::DragonBonesData> d) { data = std::move(d); });
  benchmark::DoNotOptimize(data.get());
}

// Reads and parses both JSON texts and decodes the picture.
void BM_FirstLoad(benchmark::State& state) {
  resources::ResourceProvider::SetProvider(BenchProvider());
  for (auto _ : state) {
    // Clearing is inside the loop, since the load after it fills the caches again; its small cost
    // is part of the result.
    scene::DragonbonesAssetLoader::ClearCaches();
    LoadOnce();
  }
  resources::ResourceProvider::SetProvider(nullptr);
}
BENCHMARK(BM_FirstLoad)->Unit(benchmark::kMicrosecond);

// The JSON comes from the caches; only the picture is decoded again.
void BM_CachedLoad(benchmark::State& state) {
  resources::ResourceProvider::SetProvider(BenchProvider());
  // Starts from a known state whatever ran before, then one untimed load fills the caches.
  scene::DragonbonesAssetLoader::ClearCaches();
  LoadOnce();
  for (auto _ : state) LoadOnce();
  resources::ResourceProvider::SetProvider(nullptr);
}
BENCHMARK(BM_CachedLoad)->Unit(benchmark::kMicrosecond);

// One pixel hit test of an armature node over an opaque texel: the bounds, the zero step and the
// 1x1 render with its read-back.
void BM_HitTest(benchmark::State& state) {
  platform::Display* display = SharedDisplay();
  if (!display) return state.SkipWithError("no GL ES 3 context");
  ArmatureRig rig;
  platform::GameObject* hitObject = rig.world.CreateObject("hit camera");
  hitObject->Local().position = {Width / 2.0f, Height / 2.0f, -10};
  hitObject->SetLayer(31);
  auto* hit = hitObject->AddComponent<platform::Camera>();
  hit->SetOrthographicSize(Height / 2.0f);
  // The mask has just the bit of layer 31, so this camera sees nothing on other layers.
  hit->SetCullingMask(1u << 31);
  hit->SetBackgroundColor({0, 0, 0, 0});
  hit->SetEnabled(false);
  scene::DragonbonesNode::SetHitTestCamera(hit);
  scene::DragonbonesNode::Description description;
  description.id = "bench";
  scene::DragonbonesNodeRuntime node(rig.armatures.front(), {rig.material}, {}, description);
  const glm::vec3 at = rig.armatures.front()->Owner()->Local().position;
  int hits = 0;
  for (auto _ : state) hits += node.HitTest({at.x, at.y});
  // The share of tests that hit. It should read 1; a lower value would mean that misses, which may
  // end early, are mixed into the time.
  state.counters["hits"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_HitTest)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
