/*
 * Turns a Video command into a timeline event that adds one scene object with a video node in it.
 * The source is fetched while the command is applied and captured by the event, so the node can be
 * created later without the caller's asset provider: HeldVideo stands in for it and answers for
 * this one path.
 */
#include "scene/video_command.h"

#include "engine/scene_commands.h"
#include "engine/timeline.h"
#include "platform/handle.h"
#include "resources/asset_provider.h"
#include "scene/layers.h"
#include "scene/scene_2d.h"
#include "scene/video_node.h"

namespace scene {

namespace {

// The video source resolved when the command was applied, offered to the node factory later.
class HeldVideo final : public resources::IAssetProvider {
 public:
  HeldVideo(std::string path, std::shared_ptr<VideoSource> source) : _key(resources::JoinKey(path, {})) {
    _loader.Hold(std::move(source));
  }
  resources::ResourceLoader* FindLoader(std::string_view key) override { return key == _key ? &_loader : nullptr; }

 private:
  struct Holder final : VideoDataLoader {
    // Fills the loader's result directly, so no load has to run.
    void Hold(std::shared_ptr<VideoSource> source) { asset = std::move(source); }
  };
  std::string _key;
  Holder _loader;
};

}  // namespace

bool VideoCommand::Apply(Scene2D& scene, engine::Timeline& timeline, const engine::CommandPtr& command,
                         resources::IAssetProvider& assets) {
  const auto* video = dynamic_cast<const engine::Video*>(command.get());
  if (!video) return false;
  auto source = assets.Get<VideoSource>(std::string_view(video->path));
  const std::string videoId = "video_" + engine::NewId();
  // The event captures a handle instead of a reference, so firing after the scene is gone ends at
  // the null check below.
  platform::Handle<Scene2D> owner(&scene);
  timeline.AddEvent(command->id, command->startTime,
                    [owner, source, videoId, command = *video](float) {
                      Scene2D* target = owner.Get();
                      // Once made, the object stays until the next timeline start: a jump back
                      // and forth shows nothing more.
                      if (!target || target->FindObject(videoId) || !target->_cameraNode) return;
                      if (!target->_objects) target->_objects.emplace();
                      auto made = std::make_unique<SceneObject>(videoId, *target->_cameraNode);
                      SceneObject* object = made.get();
                      target->_objects->emplace_back(videoId, std::move(made));
                      // The index keeps a raw pointer; _objects owns the object through the
                      // unique_ptr just moved in.
                      target->_objectIndex.emplace(videoId, object);
                      ++target->_objectsGeneration;
                      if (!object->root->GetOrAdd(command.layer)) return;
                      auto description = std::make_shared<VideoNode::Description>();
                      description->id = engine::NewId();
                      description->path = command.path;
                      description->layer = command.layer;
                      description->loop = false;
                      description->x = static_cast<float>(Canvas().width / 2);
                      description->y = 0.0f;
                      // Zero width makes the node derive it from the video's shape and centre it
                      // on x. On a 1920x1080 canvas, a 1000x500 video gets width 2160 and x = 960
                      // - 1080 = -120.
                      description->w = 0.0f;
                      description->h = static_cast<float>(Canvas().height);
                      if (!source) return;
                      HeldVideo held(command.path, source);
                      CreateNodes(held, description, *object->root, Variables{});
                      Scene2D::UpdateZORder(*object->root, target->_objectZSpacing);
                      // Counted after the append: with two objects already there, the new one gets
                      // 3.
                      object->drawOrder = static_cast<int32_t>(target->_objects->size());
                      target->UpdateDrawOrder();
                      for (const auto& sceneLayer : target->Layers()) target->ApplyLayerColor(*sceneLayer);
                    });
  return true;
}

}  // namespace scene
