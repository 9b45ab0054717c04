/*
 * Builds the story scene under one game object and can show a scene data file with it, either
 * played by a script engine or stepped frame by frame. Opening parses the files first, then
 * creates the scene, gives it the canvas size, layers and descriptions, and last starts the engine
 * or loads the assets. The scene receives addresses inside the loaded data, so the view owns that
 * data and destroys the objects before it. Only one scene may show at a time; a second one is torn
 * down again.
 */
#include "app/scene_view.h"

#include <optional>
#include <string>
#include <utility>

#include "resources/folder_resource_provider.h"
#include "engine/drama_script_loader.h"
#include "engine/engine.h"
#include "platform/file_io.h"
#include "engine/scene_commands.h"
#include "platform/camera.h"
#include "platform/component.h"
#include "platform/file_io.h"
#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/world.h"
#include "scene/anchor_node.h"
#include "scene/effect_nodes.h"
#include "scene/image_node.h"
#include "scene/particles_node.h"
#include "scene/video_node.h"
#include "scene/scene_2d.h"
#include "scene/spine_node.h"
#include "scene/text_node.h"
#include "scene/dragonbones_node.h"
#include "scene/scene_records.h"
#include "scene/scene_transitions.h"
#include "scene/transition_overlay.h"
#include "scene/transition_shaders.h"
#include "scene/sequence_node.h"
#include "scene/transform_node.h"
#include "scene/variants_node.h"

namespace app {

namespace {

// Steps the scene each frame as the engine would while no story plays.
class SceneStepper final : public platform::Component {
 public:
  // Plain pointers suffice: the scene sits on the same game object as this component, and the
  // timeline belongs to the SceneView, whose destructor destroys that object before its own
  // members go.
  SceneStepper(scene::Scene2D* scene, engine::Timeline* timeline) : _scene(scene), _timeline(timeline) {}
  void Update() override { _scene->UpdateModule(*_timeline, GetWorld().Clock().DeltaTime()); }

 private:
  scene::Scene2D* _scene;
  engine::Timeline* _timeline;
};

// Engine rendering layers of their own: the capture camera sees only what an imposter lends it,
// the overlay camera only the transition overlays.
constexpr int kImposterLayer = 29;
// Layers 29 and 30, with the hit test's 31, are the top three bits of the 32-bit culling mask.
// Ordinary scene objects must stay off them, because the main camera stops drawing these layers.
constexpr int kOverlayLayer = 30;

// Copies position, size and clip planes once, so later changes to `like` do not follow. Culling
// mask and background are left to the caller. The world position is stored as a local one, which
// fits as long as the parent is untransformed.
platform::Camera* AddHiddenCamera(platform::World& world, platform::GameObject& parent, const char* name,
                                  const platform::Camera& like) {
  platform::GameObject* eye = world.CreateObject(name, &parent);
  eye->Local().position = like.Owner()->WorldPosition();
  auto* camera = eye->AddComponent<platform::Camera>();
  camera->SetOrthographicSize(like.OrthographicSize());
  camera->SetClipPlanes(like.NearClipPlane(), like.FarClipPlane());
  // Renders only when asked, into a texture.
  camera->SetEnabled(false);
  return camera;
}

// The scene's snapshot and capture cameras, and the scene transitions with their overlays drawn
// by a camera of their own after the main one.
void SetUpCapture(platform::World& world, platform::GameObject& object, platform::Camera& camera,
                  scene::Scene2D& scene2d) {
  scene::RegisterTransitionShaders();
  // Without bits 29 and 30, neither the main camera nor the snapshot camera draws borrowed
  // imposters or overlays.
  const uint32_t sceneMask = camera.CullingMask() & ~((1u << kImposterLayer) | (1u << kOverlayLayer));
  camera.SetCullingMask(sceneMask);
  platform::Camera* sceneRender = AddHiddenCamera(world, object, "Scene Render Camera", camera);
  sceneRender->SetCullingMask(sceneMask);
  sceneRender->SetBackgroundColor(camera.BackgroundColor());
  platform::Camera* imposterRender = AddHiddenCamera(world, object, "Imposter Render Camera", camera);
  imposterRender->Owner()->SetLayer(kImposterLayer);
  imposterRender->SetCullingMask(1u << kImposterLayer);
  // Alpha 0 leaves a captured image transparent around the imposter, whereas a snapshot keeps the
  // main camera's background.
  imposterRender->SetBackgroundColor({0.0f, 0.0f, 0.0f, 0.0f});
  scene2d.SetCameras(&camera, imposterRender, sceneRender);
  scene2d.SetObjectFadeShader(scene::ObjectFadeShader());

  platform::GameObject* overlayEye = world.CreateObject("Overlay Camera", &object);
  overlayEye->Local().position = {0.0f, 0.0f, -10.0f};
  auto* overlayCamera = overlayEye->AddComponent<platform::Camera>();
  overlayCamera->SetOrthographicSize(1.0f);
  overlayCamera->SetDepth(camera.Depth() + 1.0f);
  // Clearing here would wipe the picture the main camera has just drawn, which the overlays are
  // meant to cover or blend with.
  overlayCamera->SetClearFlags(platform::CameraClearFlags::Nothing);
  overlayCamera->SetCullingMask(1u << kOverlayLayer);

  platform::GameObject* transitionsObject = world.CreateObject("Scene Transitions", &object);
  platform::GameObject* overlays = world.CreateObject("Overlays", transitionsObject);
  // Makes one quad on the overlay layer and leaves it inactive, so nothing covers the scene until
  // an overlay is switched on.
  auto overlay = [&](const char* name, const platform::Shader* shader) {
    platform::GameObject* quad = world.CreateObject(name, overlays);
    quad->SetLayer(kOverlayLayer);
    auto* made = quad->AddComponent<scene::SceneTransitionOverlay>(shader);
    quad->SetActive(false);
    return made;
  };
  scene::SceneTransitionOverlay* fade = overlay("Fade", scene::FadeTransitionShader());
  scene::SceneTransitionOverlay* mask = overlay("Mask", scene::MaskTransitionShader());
  scene::SceneTransitionOverlay* blend = overlay("Blend", scene::BlendTransitionShader());
  // Made without a shader, unlike the other three, which have a fixed one each.
  scene::SceneTransitionOverlay* shader = overlay("Shader", nullptr);
  auto* transitions = transitionsObject->AddComponent<scene::SceneTransitions>();
  transitions->SetScene(&scene2d);
  transitions->SetOverlays(overlays, fade, mask, blend, shader);
}

}  // namespace

// Node kinds and Scene2D share one object, with root, cameras and transitions beneath it, so
// destroying that object removes the whole scene. The caller keeps `camera`, but its culling mask
// loses layers 29 to 31.
StoryScene CreateStoryScene(platform::World& world, platform::Camera& camera, bool repeatable) {
  // The nodes' descriptions read only once their record kinds are known.
  scene::RegisterSceneRecords();
  platform::GameObject* object = world.CreateObject("Scene2D");
  // The node kinds serve their descriptions while they are enabled.
  object->AddComponent<scene::TransformNode>();
  object->AddComponent<scene::VariantsNode>();
  // Kept in a variable because the scroll node below is handed this node, which must therefore
  // exist first.
  auto* images = object->AddComponent<scene::ImageNode>();
  object->AddComponent<scene::AnchorNode>();
  object->AddComponent<scene::SpineNode>();
  object->AddComponent<scene::SpineSkinNode>();
  object->AddComponent<scene::AnimationNode>();
  object->AddComponent<scene::SequenceNode>();
  object->AddComponent<scene::TextNode>();
  object->AddComponent<scene::ParticlesNode>();
  object->AddComponent<scene::ImageScrollNode>()->SetImageNode(images);
  auto* breath = object->AddComponent<scene::BreathNode>();
  // A fixed seed makes the breathing repeat from run to run.
  if (repeatable) breath->SetSeed(1);
  object->AddComponent<scene::CameraAlphaNode>();
  object->AddComponent<scene::VideoNode>();
  object->AddComponent<scene::DragonbonesNode>();
  object->AddComponent<scene::DragonbonesAnchorNode>();
  object->AddComponent<scene::DragonbonesSkinNode>();
  object->AddComponent<scene::DragonbonesVariantsNode>();
  object->AddComponent<scene::DragonbonesTagsNode>();
  platform::GameObject* root = world.CreateObject("Scene Root", object);
  scene::Scene2D* scene2d = object->AddComponent<scene::Scene2D>();
  scene2d->SetRoot(root);
  SetUpCapture(world, *object, camera, *scene2d);
  {
    // Armatures hit-test to the pixel: a camera that renders only its own layer, clear to alpha 0,
    // and only when asked.
    constexpr int HitLayer = 31;
    platform::GameObject* hitObject = world.CreateObject("DragonBones Hit Camera", object);
    hitObject->SetLayer(HitLayer);
    auto* hit = hitObject->AddComponent<platform::Camera>();
    hit->SetCullingMask(1u << HitLayer);
    hitObject->Local().position = camera.Owner()->Local().position;
    hit->SetOrthographicSize(camera.OrthographicSize());
    hit->SetClipPlanes(camera.NearClipPlane(), camera.FarClipPlane());
    hit->SetBackgroundColor({0.0f, 0.0f, 0.0f, 0.0f});
    hit->SetEnabled(false);
    // The main camera gives up the hit layer too, or it would draw whatever is put there for a hit
    // test.
    camera.SetCullingMask(camera.CullingMask() & ~(1u << HitLayer));
    // Both cameras are set on the class, so all armatures share them.
    scene::DragonbonesNode::SetHitTestCamera(hit);
    scene::DragonbonesNode::SetPointerCamera(&camera);
  }
  // Can be tested only now that the new component exists: if Instance() names another scene, that
  // one was there first and this one is destroyed with everything under it.
  if (scene::Scene2D::Instance() != scene2d) {
    platform::Log::Error("app", "another scene is already showing");
    world.Destroy(object);
    return {};
  }
  return {object, scene2d};

}

// Both files are read and parsed before any object is made, so an unreadable file returns null
// without adding to the world. The current resource provider has been replaced by then.
std::unique_ptr<SceneView> SceneView::Open(platform::World& world, platform::Camera& camera,
                                           const std::filesystem::path& file, const std::filesystem::path& chapterFile,
                                           bool repeatable) {
  std::filesystem::path folder = file.parent_path();
  // A bare file name has an empty parent path, which here means the current directory.
  if (folder.empty()) folder = ".";
  resources::ResourceProvider::SetProvider(std::make_shared<resources::FolderResourceProvider>(folder));

  // CreateStoryScene registers these as well, but the data is parsed before that call and needs
  // the record kinds known.
  scene::RegisterSceneRecords();
  // Read here rather than through the provider, to tell the user why a scene cannot be shown.
  std::string why;
  std::unique_ptr<engine::Scene2DData> data;
  if (const std::optional<std::vector<std::byte>> bytes = platform::ReadInputFile(file, why)) {
    data = engine::DramaScriptLoader::LoadScene2DData(*bytes, why);
  }
  if (!data) {
    platform::Log::Error("app", "scene data load error: " + file.string() + ": " + why);
    return nullptr;
  }

  std::shared_ptr<engine::Chapter> chapter;
  // An empty path means no chapter is wanted. A path that fails to load ends the call instead of
  // falling back to the bare scene.
  if (!chapterFile.empty()) {
    if (const std::optional<std::vector<std::byte>> bytes = platform::ReadInputFile(chapterFile, why)) {
      chapter = engine::DramaScriptLoader::LoadChapter(*bytes, why);
    }
    if (!chapter) {
      platform::Log::Error("app", "chapter data load error: " + chapterFile.string() + ": " + why);
      return nullptr;
    }
  }

  // The constructor is private, so std::make_unique cannot reach it.
  std::unique_ptr<SceneView> view(new SceneView());
  view->_data = std::move(data);
  const StoryScene made = CreateStoryScene(world, camera, repeatable);
  // The view dropped here has no objects in its handles yet, so its destructor has nothing to
  // destroy.
  if (!made.scene) return nullptr;
  view->_object = made.object;
  view->_scene = made.scene;
  scene::Scene2D* scene2d = made.scene;

  const engine::Scene2DData& scene = *view->_data;
  scene::Scene2D::SetCanvasSize(scene.width, scene.height);
  // Layers and descriptions are passed by address out of the view's own data, so _data must not be
  // replaced while the scene shows.
  scene::Scene2D::SetLayers(&scene.layers);
  scene::Scene2D::SetDescriptions(&scene.descriptions);
  if (repeatable) scene2d->SetShakeSeed(1);

  if (chapter) {
    // The engine steps the scene as one of its modules and feeds it the taps.
    platform::GameObject* engineObject = world.CreateObject("Engine");
    view->_engineObject = engineObject;
    engineObject->AddComponent<engine::Engine>();
    // Loading waits for the callback because the state to start comes from the chapter.
    engine::Engine::SetChapter(chapter, [] { engine::Engine::Load("", nullptr); });
    return view;
  }

  engine::CommandList commands;
  for (const auto& description : scene.descriptions) {
    // A description that is null or has no id cannot be named by a command and is left out.
    if (!description || description->id.empty()) continue;
    auto add = std::make_shared<engine::AddObject>();
    add->objectID = description->id;
    add->descriptionID = description->id;
    commands.push_back(std::move(add));
  }
  scene2d->Preload(commands, view->_assets);
  // The raw pointer stays valid when the unique_ptr moves out to the caller, since the view itself
  // does not move. The callback copies `commands`, because the local list ends with this call.
  SceneView* raw = view.get();
  raw->_assets.Load([raw, commands] {
    // Begin ties the scene to the timeline the stepper advances, and comes before the objects are
    // added.
    raw->_scene->Begin(raw->_timeline, commands, raw->_assets);
    for (const auto& command : commands) {
      // The cast holds because the loop above puts nothing but AddObject into this list.
      const auto& add = static_cast<const engine::AddObject&>(*command);
      raw->_scene->AddObjectNow(add.objectID, add.descriptionID, raw->_assets);
    }
  });
  // Needed on this path alone: with a chapter the engine steps the scene, and a second stepper
  // would advance it twice a frame.
  made.object->AddComponent<SceneStepper>(scene2d, &raw->_timeline);
  return view;
}

// The engine goes first because it steps the scene, then the scene, and the assets are released
// after the objects that use them. A handle without an object is skipped.
SceneView::~SceneView() {
  if (platform::GameObject* object = _engineObject.Get()) object->GetWorld().Destroy(object);
  if (platform::GameObject* object = _object.Get()) object->GetWorld().Destroy(object);
  _assets.Release();
}

}  // namespace app
