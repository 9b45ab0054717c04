// Frames of the 500-quad field with a scene transition running, against the same field without
// one: a Fade draws one more full-screen quad (budget 1.3x), a page curl renders the scene again
// into a texture every frame (budget 2.3x). Also the cost of one snapshot and of a two-layer
// imposter capture, and the pool's count over 100 frames of a running transition.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/common/process_cpu.h"
#include "bench/common/quad_field.h"
#include "engine/timeline.h"
#include "engine/transition_commands.h"
#include "platform/graphics.h"
#include "platform/render_texture.h"
#include "platform/world.h"
#include "resources/asset_provider.h"
#include "scene/layers.h"
#include "scene/scene_transitions.h"
#include "scene/transition_overlay.h"
#include "scene/transition_shaders.h"

namespace {

using namespace quad_field;

// TransitionRig separates the field from the transition overlays by culling masks: the overlay
// quads sit on this layer, and the overlay camera is the one that draws it. The frame benchmarks
// build a rig, start at most one transition and hand over to RunFrames, which warms up, times the
// frames and compares the count of pooled textures before and after. The snapshot and imposter
// benchmarks present no frames; they call WaitFor inside the timed loop so that the GPU's share is
// counted.
constexpr int OverlayLayer = 30;

class NoAssets : public resources::IAssetProvider {
 public:
  resources::ResourceLoader* FindLoader(std::string_view) override { return nullptr; }
};

// The quad field, its snapshot camera, and the transitions with their overlays.
struct TransitionRig {
  platform::World world;
  std::unique_ptr<platform::Texture2D> texture = SpotTexture();
  platform::Camera* snapshot = nullptr;
  scene::SceneTransitions* module = nullptr;
  engine::Timeline timeline;
  NoAssets assets;

  TransitionRig() {
    // Comes first because the overlays below are made from these shaders.
    scene::RegisterTransitionShaders();
    AddQuadObjects(world, texture.get());
    platform::GameObject* eye = world.CreateObject("snapshot camera");
    eye->Local().position = {Width / 2.0f, Height / 2.0f, -10};
    snapshot = eye->AddComponent<platform::Camera>();
    // Half of 720 around the centre (640, 360) shows y from 0 to 720, so one world unit is one
    // pixel of the field.
    snapshot->SetOrthographicSize(Height / 2.0f);
    // Every layer but the overlays': a snapshot taken while a transition runs must not contain the
    // transition's own quad.
    snapshot->SetCullingMask(~(1u << OverlayLayer));
    // A disabled camera takes no part in RenderFrame; it draws when the snapshot source below
    // calls Render.
    snapshot->SetEnabled(false);
    platform::GameObject* overlayEye = world.CreateObject("overlay camera");
    overlayEye->Local().position = {0, 0, -10};
    auto* overlayCamera = overlayEye->AddComponent<platform::Camera>();
    overlayCamera->SetOrthographicSize(1.0f);
    overlayCamera->SetDepth(1.0f);
    // Clearing nothing keeps the field's picture, over which the overlay is then drawn.
    overlayCamera->SetClearFlags(platform::CameraClearFlags::Nothing);
    overlayCamera->SetCullingMask(1u << OverlayLayer);
    platform::GameObject* holder = world.CreateObject("transitions");
    platform::GameObject* overlays = world.CreateObject("overlays", holder);
    // The component is added while the quad is still active, and the quad is switched off
    // afterwards, so a rig with no transition started shows no overlay.
    auto overlay = [&](const char* name, const platform::Shader* shader) {
      platform::GameObject* quad = world.CreateObject(name, overlays);
      quad->SetLayer(OverlayLayer);
      auto* made = quad->AddComponent<scene::SceneTransitionOverlay>(shader);
      quad->SetActive(false);
      return made;
    };
    auto* fade = overlay("fade", scene::FadeTransitionShader());
    auto* mask = overlay("mask", scene::MaskTransitionShader());
    auto* blend = overlay("blend", scene::BlendTransitionShader());
    auto* shader = overlay("shader", nullptr);
    module = holder->AddComponent<scene::SceneTransitions>();
    module->SetOverlays(overlays, fade, mask, blend, shader);
    // The camera holds the target for one render and then lets go of it, since the texture belongs
    // to the pool and may be handed out again. The lambda keeps the rig's address, so the rig must
    // stay where it was built.
    module->SetSnapshotSource([this](platform::RenderTexture* target) {
      snapshot->SetTargetTexture(target);
      snapshot->Render();
      snapshot->SetTargetTexture(nullptr);
    });
    // The main camera sees no overlay.
    for (platform::Camera* camera : platform::Camera::AllCameras())
      if (camera != overlayCamera) camera->SetCullingMask(~(1u << OverlayLayer));
  }

  template <class T>
  void Start() {
    auto command = std::make_shared<T>();
    command->id = "transition";
    // Long enough that the transition does not end while it is timed: at 1/30 a frame it would
    // take 3,000,000 frames.
    command->time = 1.0e5f;
    module->Apply(timeline, command, assets);
    // A tick of zero lets the timeline run without using up any of the transition's time.
    timeline.Tick(0.0f);
  }

  // The timeline moves before the drawing, so the frame shows the transition's new state. The
  // world itself is not stepped.
  void Frame(platform::Display& display) {
    timeline.Tick(1.0f / 30.0f);
    platform::Graphics::RenderFrame(world);
    display.Present();
  }
};

// Reads one pixel back, so the GPU's work on `texture` is done before the clock stops.
void WaitFor(platform::RenderTexture* texture) {
  // Made once, at the first call, and used again after that, so later waits pay for the read
  // alone. It needs the GL context, which the callers check before they build a rig.
  static std::unique_ptr<platform::Texture2D> pixel =
      platform::Texture2D::Create(1, 1, platform::TextureFormat::RGBA32, false, true);
  // ReadPixels reads from the active target, so that is switched to the texture and then put back
  // for whatever draws next.
  platform::RenderTexture* previous = platform::RenderTexture::Active();
  platform::RenderTexture::SetActive(texture);
  benchmark::DoNotOptimize(pixel->ReadPixels({0, 0, 1, 1}, 0, 0));
  platform::RenderTexture::SetActive(previous);
}

void RunFrames(benchmark::State& state, TransitionRig& rig, platform::Display& display) {
  // These frames take the first-use costs and the first textures out of the pool before the count
  // and the clock start.
  for (int i = 0; i < 3; ++i) rig.Frame(display);
  const size_t pooled = platform::RenderTexture::TemporaryCount();
  {
    // The inner scope ends the CPU measurement with the loop, before the counters are worked out.
    const bench_cpu::ProcessCpu processCpu(state);
    for (auto _ : state) rig.Frame(display);
  }
  SetFrameCounters(state);
  // Both counts become doubles before the subtraction: a pool that went from 5 to 4 gives -1,
  // where unsigned numbers would wrap round to a huge value.
  state.counters["pool_growth"] =
      static_cast<double>(platform::RenderTexture::TemporaryCount()) - static_cast<double>(pooled);
}

// Builds the full rig too, overlay camera included, so what separates it from the next two
// benchmarks is the transition alone.
void BM_FrameWithoutTransition(benchmark::State& state) {
  platform::Display* display = SharedDisplay();
  if (!display) return state.SkipWithError("no GL ES 3 context");
  TransitionRig rig;
  RunFrames(state, rig, *display);
}
BENCHMARK(BM_FrameWithoutTransition)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FrameDuringFade(benchmark::State& state) {
  platform::Display* display = SharedDisplay();
  if (!display) return state.SkipWithError("no GL ES 3 context");
  TransitionRig rig;
  rig.Start<engine::Fade>();
  RunFrames(state, rig, *display);
}
BENCHMARK(BM_FrameDuringFade)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FrameDuringPageCurl(benchmark::State& state) {
  platform::Display* display = SharedDisplay();
  if (!display) return state.SkipWithError("no GL ES 3 context");
  TransitionRig rig;
  rig.Start<engine::PageCurl>();
  RunFrames(state, rig, *display);
}
BENCHMARK(BM_FrameDuringPageCurl)->Unit(benchmark::kMillisecond)->UseRealTime();

// 100 frames of a page curl: the pool holds as many textures after as before.
void BM_PoolOver100Frames(benchmark::State& state) {
  platform::Display* display = SharedDisplay();
  if (!display) return state.SkipWithError("no GL ES 3 context");
  TransitionRig rig;
  rig.Start<engine::PageCurl>();
  // One frame ahead of the first count, so that textures the curl takes when it begins are not
  // reported as growth.
  rig.Frame(*display);
  double growth = 0;
  for (auto _ : state) {
    const size_t before = platform::RenderTexture::TemporaryCount();
    for (int i = 0; i < 100; ++i) rig.Frame(*display);
    growth += static_cast<double>(platform::RenderTexture::TemporaryCount()) - static_cast<double>(before);
  }
  state.counters["pool_growth"] = growth;
}
BENCHMARK(BM_PoolOver100Frames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// One snapshot of the field: acquire, render the scene into it, give it back.
void BM_Snapshot(benchmark::State& state) {
  platform::Display* display = SharedDisplay();
  if (!display) return state.SkipWithError("no GL ES 3 context");
  TransitionRig rig;
  for (auto _ : state) {
    platform::RenderTexture* texture = rig.module->RenderToTexture();
    benchmark::DoNotOptimize(texture);
    // The wait comes before the release, while the texture is still held; the release then lets
    // each pass use the pool again rather than enlarge it.
    WaitFor(texture);
    rig.module->ReleaseRT(texture);
  }
}
BENCHMARK(BM_Snapshot)->Unit(benchmark::kMillisecond)->UseRealTime();

// A quad drawn in one layer, as an image node would draw it.
class QuadNode : public scene::Node {
 public:
  QuadNode(std::string_view id, scene::TransformNodeRuntime& parent, const std::string& layer, platform::Texture2D* texture,
           glm::vec2 center, float size)
      : scene::Node(id), _layer(layer) {
    platform::GameObject* under = parent.GetOrAdd(layer);
    _object = under->GetWorld().CreateObject(std::string(id), under);
    // Takes the layer number of the parent's object for that scene layer, so cameras select the
    // quad together with the rest of the layer.
    _object->SetLayer(under->Layer());
    _object->Local().position = {center.x, center.y, 0};
    _object->Local().scale = {size, size, 1};
    _object->AddComponent<platform::MeshFilter>()->SetSharedMesh(UnitQuad());
    // Each node has its own material, so setting the texture here changes no other quad.
    auto material = std::make_shared<platform::Material>(platform::Shader::Find("Narrio/Unlit"));
    material->SetMainTexture(texture);
    _object->AddComponent<platform::MeshRenderer>()->SetSharedMaterial(std::move(material));
  }
  bool GetBounds(scene::Bounds& bounds) override {
    const platform::Bounds box = _object->GetComponent<platform::MeshRenderer>()->GetBounds();
    bounds.center = box.center;
    bounds.extents = box.extents;
    return true;
  }
  // The object's two nodes answer "front" and "back", which is what makes it an object of two
  // layers.
  std::optional<std::vector<std::string>> GetLayers() override { return std::vector<std::string>{_layer}; }

 private:
  std::string _layer;
  platform::GameObject* _object = nullptr;
};

// Capturing an object that draws in two layers: two renders into pooled textures, two quads.
void BM_TwoLayerImposter(benchmark::State& state) {
  platform::Display* display = SharedDisplay();
  if (!display) return state.SkipWithError("no GL ES 3 context");
  TransitionRig rig;
  platform::World& world = rig.world;
  platform::Camera* main = platform::Camera::AllCameras().front();
  platform::GameObject* layerRoot = world.CreateObject("layers");
  std::vector<std::unique_ptr<scene::SceneLayer>> layers;
  layers.push_back(std::make_unique<scene::SceneLayer>("back", main, layerRoot));
  layers.push_back(std::make_unique<scene::SceneLayer>("front", main, layerRoot));
  scene::CameraNode cameraNode(&layers, &world);
  scene::SceneObject object("hero", cameraNode);
  // The body covers y from 210 to 510 and the shadow y from 150 to 450, so the two overlap and
  // both lie wholly in the capture camera's view.
  scene::MakeChild<QuadNode>(*object.root, "body", *object.root, "front", rig.texture.get(), glm::vec2(640, 360), 300.0f);
  scene::MakeChild<QuadNode>(*object.root, "shadow", *object.root, "back", rig.texture.get(), glm::vec2(640, 300), 300.0f);
  platform::GameObject* eye = world.CreateObject("capture");
  eye->SetLayer(29);
  eye->Local().position = {Width / 2.0f, Height / 2.0f, -10};
  auto* capture = eye->AddComponent<platform::Camera>();
  capture->SetOrthographicSize(Height / 2.0f);
  // Draws layer 29 alone, the layer of the camera's own object, which keeps the overlays on layer
  // 30 out of the capture.
  capture->SetCullingMask(1u << 29);
  // Zero alpha leaves the texture transparent wherever the object draws nothing.
  capture->SetBackgroundColor({0, 0, 0, 0});
  capture->SetEnabled(false);
  platform::Material material(scene::ObjectFadeShader());
  size_t textures = 0;
  for (auto _ : state) {
    scene::ObjectImposter imposter("hero", object, &material, capture);
    textures = imposter.textures.size();
    for (platform::RenderTexture* texture : imposter.textures) WaitFor(texture);
    // Gives up the textures inside the pass, after their count was read and the GPU was waited
    // for.
    imposter.Dispose();
  }
  state.counters["textures"] = static_cast<double>(textures);
  // Taken down while the layers and the world, whose addresses it was given, still exist.
  cameraNode.Destroy();
}
BENCHMARK(BM_TwoLayerImposter)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
