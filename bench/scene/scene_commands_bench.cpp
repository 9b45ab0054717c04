// One frame of scene commands: 200 objects each with a move, a colour change and a follow, plus
// a camera move and a shake, played by Timeline::Tick through the scene's actions, against the
// same transform and colour calls made directly in a loop (the actions should stay within 1.5x).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/common/quad_field.h"
#include "bench/common/spot_assets.h"
#include "engine/timeline.h"
#include "platform/camera.h"
#include "platform/texture.h"
#include "platform/world.h"
#include "resources/asset_provider.h"
#include "scene/image_node.h"
#include "scene/scene_2d.h"

namespace {

using namespace quad_field;

constexpr int ObjectCount = 200;
// Long enough that no lerp ends while the benchmark runs.
constexpr float Forever = 1.0e5f;

std::string ObjectId(int i) { return "object" + std::to_string(i); }

// 200 objects of one image each, in two layers, all added and shown.
struct CommandRig {
  platform::World world;
  scene::Scene2D* scene2d = nullptr;
  SpotAssets assets;
  std::vector<scene::DescriptionPtr> descriptions;
  engine::CommandList adds;

  CommandRig() {
    world.CreateObject("factories")->AddComponent<scene::TransformNode>();
    world.CreateObject("image factory")->AddComponent<scene::ImageNode>();
    platform::GameObject* eye = world.CreateObject("camera");
    eye->Local().position = {0, 0, -1000};
    auto* camera = eye->AddComponent<platform::Camera>();
    camera->SetOrthographicSize(Height / 2.0f);
    platform::GameObject* root = world.CreateObject("scene root");
    scene2d = world.CreateObject("scene")->AddComponent<scene::Scene2D>();
    scene2d->SetRoot(root);
    scene2d->SetCameras(camera, nullptr, nullptr);
    scene2d->SetShakeSeed(3);
    scene::Canvas() = {Width, Height};
    const std::vector<scene::LayerDescription> layers = {{"back", 0.5f}, {"front", 1.0f}};
    scene2d->BuildLayers(&layers);
    for (int i = 0; i < ObjectCount; ++i) {
      auto group = std::make_shared<scene::TransformNode::Description>();
      group->id = ObjectId(i);
      auto image = std::make_shared<scene::ImageNode::Description>();
      image->id = group->id + "/image";
      image->path = "spot";
      image->layer = i % 2 ? "front" : "back";
      image->x = static_cast<float>(i * 6 % Width);
      image->y = static_cast<float>(i * 3 % Height);
      image->w = image->h = 24;
      group->children.push_back(image);
      descriptions.push_back(group);
      auto add = std::make_shared<engine::AddObject>();
      add->objectID = add->descriptionID = group->id;
      adds.push_back(add);
    }
    scene2d->ReplaceDescriptions(&descriptions);
  }
  void Show(engine::Timeline& timeline) {
    scene2d->Begin(timeline, adds, assets);
    for (int i = 0; i < ObjectCount; ++i) scene2d->AddObjectNow(ObjectId(i), ObjectId(i), assets);
  }
  ~CommandRig() { scene::Canvas() = {}; }
};

void BM_SceneCommandsFrame(benchmark::State& state) {
  if (!SharedDisplay()) return state.SkipWithError("no GL ES 3 context");
  CommandRig rig;
  engine::Timeline timeline;
  rig.Show(timeline);
  engine::CommandList commands;
  for (int i = 0; i < ObjectCount; ++i) {
    auto move = std::make_shared<engine::MoveObjectXY>();
    move->objectID = ObjectId(i);
    move->x = 100;
    move->y = 50;
    move->scale = 1.5f;
    move->time = Forever;
    move->easing = engine::Easing::InOutQuad;
    auto color = std::make_shared<engine::SetObjectColor>();
    color->objectID = ObjectId(i);
    color->r = 0.5f;
    color->saturation = 0.5f;
    color->time = Forever;
    auto follow = std::make_shared<engine::FollowObject>();
    follow->objectID = ObjectId(i);
    follow->targetID = ObjectId((i + 1) % ObjectCount);
    follow->time = Forever;
    commands.insert(commands.end(), {move, color, follow});
  }
  auto camera = std::make_shared<engine::MoveCameraXY>();
  camera->x = 200;
  camera->scale = 1.2f;
  camera->time = Forever;
  auto shake = std::make_shared<engine::ShakeCamera>();
  shake->layers = {"back", "front"};
  shake->amountX = 5;
  shake->amountY = 5;
  shake->time = Forever;
  commands.insert(commands.end(), {camera, shake});
  for (const auto& command : commands) rig.scene2d->Apply(timeline, command, rig.assets);
  timeline.Tick(0.0f);
  for (auto _ : state) timeline.Tick(1.0f / 30.0f);
}
BENCHMARK(BM_SceneCommandsFrame)->Unit(benchmark::kMicrosecond);

// The same calls without the timeline: each object is moved, tinted and put on its target.
void BM_DirectObjectCalls(benchmark::State& state) {
  if (!SharedDisplay()) return state.SkipWithError("no GL ES 3 context");
  CommandRig rig;
  engine::Timeline timeline;
  rig.Show(timeline);
  std::vector<scene::SceneObject*> objects;
  for (int i = 0; i < ObjectCount; ++i) objects.push_back(rig.scene2d->FindObject(ObjectId(i)));
  scene::CameraNode* cameraNode = rig.scene2d->GetCameraNode();
  const std::vector<std::string> layers = {"back", "front"};
  float t = 0.0f;
  for (auto _ : state) {
    t += 0.033f / Forever;
    const float p = t < 0.5f ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
    for (scene::SceneObject* object : objects) {
      object->root->SetPosition(100 * p, 50 * p);
      object->root->SetScale(1 + 0.5f * p);
      object->color = object->baseColor + (glm::vec4(0.5f, 1, 1, 1) - object->baseColor) * t;
      object->saturation = 1 - 0.5f * t;
      rig.scene2d->ApplyLayerColor(*object);
    }
    // A follower is placed twice a frame: in the step, and again after every other item of
    // the step so that it sees its target's final place (the timeline's ordered pass).
    for (int pass = 0; pass < 2; ++pass) {
      for (int i = 0; i < ObjectCount; ++i) {
        const scene::SceneObject* target = objects[static_cast<size_t>((i + 1) % ObjectCount)];
        const glm::vec2 at = target->root->GetPosition();
        objects[static_cast<size_t>(i)]->root->SetPosition(at.x, at.y);
        objects[static_cast<size_t>(i)]->root->SetScale(target->root->GetScale());
      }
    }
    rig.scene2d->InterpolateCamera({0, 0}, 1, {200, 0}, 1.2f, t);
    cameraNode->ShakeLayers(layers, (1 - t) * 2.5f, (1 - t) * -2.5f);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DirectObjectCalls)->Unit(benchmark::kMicrosecond);

}  // namespace
