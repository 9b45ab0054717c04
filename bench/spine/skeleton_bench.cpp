// Skeletons at 1280x720: 50 skeletons of 30 bones with region attachments on two pages, two
// tracks playing with mixes, animated, meshed and drawn each frame, against the same quads with
// the same pages drawn by the renderer without animating. Also the animation alone and the load
// of one skeleton.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/common/quad_field.h"
#include "platform/camera.h"
#include "platform/graphics.h"
#include "platform/material.h"
#include "platform/shader.h"
#include "platform/texture.h"
#include "platform/world.h"
#include "spine/atlas.h"
#include "spine/skeleton_component.h"

namespace {

using namespace quad_field;

// AtlasText and SkeletonText generate matching inputs: the region names in one must be those in
// the other, and the page names must fit the names given to the textures. SkeletonRig reads them
// once, and its skeletons share the resulting data while each has its own animation state. The
// drawn benchmarks work through the world's render hook, with Mix called ahead of each Step where
// animation is wanted. The animation benchmark advances and meshes the components by hand, and the
// loading benchmark repeats just the parsing.
constexpr int SkeletonCount = 50;
constexpr int BoneCount = 30;

std::string AtlasText() {
  std::string text;
  for (int page = 0; page < 2; ++page) {
    // The blank line added after the regions ends the page. Page 0 holds r0 and r1, page 1 holds
    // r2 and r3, each pair side by side at x = 0 and x = 32.
    text += "p" + std::to_string(page) + ".png\nsize: 64, 64\n";
    for (int r = 0; r < 2; ++r) {
      text += "r" + std::to_string(page * 2 + r) + "\nbounds: " + std::to_string(r * 32) + ", 0, 32, 32\n";
    }
    text += "\n";
  }
  return text;
}

// A binary tree of bones, a slot with a region on each, half of them on each page; "a" turns
// every bone, "b" moves and scales them.
std::string SkeletonText() {
  std::string bones = R"({ "name": "b0" })";
  std::string slots;
  std::string attachments;
  std::string turns;
  std::string moves;
  for (int i = 0; i < BoneCount; ++i) {
    if (i > 0) {
      // Bone i hangs from bone (i - 1) / 2, so bones 1 and 2 hang from 0, and 29 hangs from 14. A
      // parent is thus written before its children, as the format needs.
      bones += R"(, { "name": "b)" + std::to_string(i) + R"(", "parent": "b)" + std::to_string((i - 1) / 2) +
               R"(", "x": 14, "rotation": )" + std::to_string(i * 12) + " }";
    }
    const std::string slot = "s" + std::to_string(i);
    // Slots 0 to 14 use r0 and r1, slots 15 to 29 use r2 and r3: slot 14 gets r0 and slot 15 gets
    // r3. In slot order the page changes just once per skeleton.
    const std::string region = "r" + std::to_string((i < BoneCount / 2 ? 0 : 2) + i % 2);
    slots += std::string(i ? ", " : "") + R"({ "name": ")" + slot + R"(", "bone": "b)" + std::to_string(i) +
             R"(", "attachment": ")" + region + R"(" })";
    attachments += std::string(i ? ", " : "") + "\"" + slot + R"(": { ")" + region + R"(": { "width": 24, "height": 24 } })";
    const std::string bone = "\"b" + std::to_string(i) + "\"";
    // The curve holds two control points, (0.3, 0) and (0.7, 30), for the first second; the way
    // back is linear. The turn ends at the value it began with, so the loop has no jump.
    turns += std::string(i ? ", " : "") + bone +
             R"(: { "rotate": [ { "value": 0, "curve": [ 0.3, 0, 0.7, 30 ] }, { "time": 1, "value": 30 }, { "time": 2, "value": 0 } ] })";
    moves += std::string(i ? ", " : "") + bone +
             R"(: { "translate": [ { "x": 0, "y": 0 }, { "time": 1.5, "x": 4, "y": -3 } ], "scale": [ { "x": 1, "y": 1 }, { "time": 1.5, "x": 1.2, "y": 0.9 } ] })";
  }
  return R"({ "skeleton": { "spine": "4.1.0" }, "bones": [ )" + bones + " ], \"slots\": [ " + slots +
         R"( ], "skins": [ { "name": "default", "attachments": { )" + attachments +
         R"( } } ], "animations": { "a": { "bones": { )" + turns + R"( } }, "b": { "bones": { )" + moves + " } } } }";
}

struct SkeletonRig {
  std::vector<std::unique_ptr<platform::Texture2D>> pages;
  std::shared_ptr<spine::SkeletonData> data;
  platform::World world;
  std::vector<spine::SkeletonComponent*> skeletons;
  int frame = 0;

  SkeletonRig() {
    std::vector<std::shared_ptr<platform::Texture>> textures;
    for (int i = 0; i < 2; ++i) {
      std::shared_ptr<platform::Texture2D> texture = SpotTexture();
      // Matches the atlas page "p0.png" or "p1.png" without its extension.
      texture->SetName("p" + std::to_string(i));
      textures.push_back(texture);
    }
    const platform::Material materialTemplate(platform::Shader::Find("Narrio/Unlit"));
    auto atlas = std::make_shared<spine::AtlasAsset>(AtlasText(), textures, materialTemplate);
    data = spine::ReadSkeletonJson(SkeletonText(), atlas);
    platform::GameObject* eye = world.CreateObject("camera");
    eye->Local().position = {Width / 2.0f, Height / 2.0f, -10};
    // One world unit is one pixel, with the origin in a corner of the view.
    eye->AddComponent<platform::Camera>()->SetOrthographicSize(Height / 2.0f);
    for (int i = 0; i < SkeletonCount; ++i) {
      spine::SkeletonComponent* skeleton = spine::SkeletonComponent::Create(world, data);
      // Ten columns and five rows: skeleton 49 stands at (1155, 600), inside the 1280x720 view.
      skeleton->Owner()->Local().position = {120.0f + static_cast<float>(i % 10) * 115.0f,
                                             120.0f + static_cast<float>(i / 10) * 120.0f, 0.0f};
      // Staggers the poses, so that the skeletons do not all show the same one: skeleton 49 starts
      // 1.47 seconds into the two-second turn.
      skeleton->State().SetAnimation(0, "a", true)->trackTime = 0.03f * static_cast<float>(i);
      skeleton->State().SetAnimation(1, "b", true);
      skeletons.push_back(skeleton);
    }
  }

  // Every 20 frames each skeleton's first track switches animation with a quarter-second mix.
  void Mix() {
    // The frame is counted even when nothing switches, so this must be called once per frame.
    // Frame 20 switches to "b", frame 40 back to "a". At 60 frames a second a mix lasts 15 frames
    // and is over before the next switch.
    if (++frame % 20 != 0) return;
    const char* next = (frame / 20) % 2 ? "b" : "a";
    for (spine::SkeletonComponent* skeleton : skeletons) skeleton->State().SetAnimation(0, next, true)->mixDuration = 0.25f;
  }
};

void BM_SkeletonsAnimatedAndDrawn(benchmark::State& state) {
  platform::Display* display = SharedDisplay();
  if (!display) return state.SkipWithError("no GL ES 3 context");
  SkeletonRig rig;
  rig.world.SetRenderHook([&] {
    platform::Graphics::RenderFrame(rig.world);
    display->Present();
  });
  for (auto _ : state) {
    rig.Mix();
    rig.world.Step(1.0 / 60.0);
  }
  SetFrameCounters(state);
}
BENCHMARK(BM_SkeletonsAnimatedAndDrawn)->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardstick: the same meshes, pages and materials, drawn by the renderer with the skeletons
// stopped, so nothing is animated or rebuilt.
void BM_SameQuadsDrawn(benchmark::State& state) {
  platform::Display* display = SharedDisplay();
  if (!display) return state.SkipWithError("no GL ES 3 context");
  SkeletonRig rig;
  rig.world.SetRenderHook([&] {
    platform::Graphics::RenderFrame(rig.world);
    display->Present();
  });
  // One step with the components still running builds the meshes that the loop then draws again
  // and again.
  rig.world.Step(1.0 / 60.0);
  for (spine::SkeletonComponent* skeleton : rig.skeletons) skeleton->SetEnabled(false);
  for (auto _ : state) rig.world.Step(1.0 / 60.0);
  SetFrameCounters(state);
}
BENCHMARK(BM_SameQuadsDrawn)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SkeletonsAnimatedOnly(benchmark::State& state) {
  SkeletonRig rig;
  for (auto _ : state) {
    rig.Mix();
    for (spine::SkeletonComponent* skeleton : rig.skeletons) {
      skeleton->Advance(1.0f / 60.0f);
      // The mesh is handed out as const, but rebuilding it in place uses the component's own
      // arrays again, as a frame would, instead of timing the allocation of a new mesh.
      spine::SkeletonMeshData& mesh = const_cast<spine::SkeletonMeshData&>(skeleton->MeshData());
      spine::BuildSkeletonMesh(skeleton->GetSkeleton(), mesh);
      benchmark::DoNotOptimize(mesh.positions.data());
    }
  }
}
BENCHMARK(BM_SkeletonsAnimatedOnly)->Unit(benchmark::kMicrosecond);

void BM_LoadOneSkeleton(benchmark::State& state) {
  // The texts, textures and material are made ahead of the loop, so the time covers parsing,
  // building and freeing the atlas and the skeleton data.
  const std::string atlasText = AtlasText();
  const std::string skeletonText = SkeletonText();
  std::vector<std::shared_ptr<platform::Texture>> textures;
  for (int i = 0; i < 2; ++i) {
    std::shared_ptr<platform::Texture> texture = platform::Texture2D::Create(64, 64, platform::TextureFormat::RGBA32);
    texture->SetName("p" + std::to_string(i));
    textures.push_back(texture);
  }
  const platform::Material materialTemplate(platform::Shader::Find("Narrio/Unlit"));
  for (auto _ : state) {
    auto atlas = std::make_shared<spine::AtlasAsset>(atlasText, textures, materialTemplate);
    auto data = spine::ReadSkeletonJson(skeletonText, atlas);
    benchmark::DoNotOptimize(data.get());
  }
}
BENCHMARK(BM_LoadOneSkeleton)->Unit(benchmark::kMicrosecond);

}  // namespace
