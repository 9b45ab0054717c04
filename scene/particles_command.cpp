/*
 * Turns a Particles command into a timeline event that adds a scene object with one emitter. Apply
 * fetches the library and fixes the object's id up front; the event then creates the object,
 * enters it in the scene's list and index, spawns the emitter and attaches it as a child node.
 * Draw order and layer colours are refreshed last, once the new node exists.
 */
#include "scene/particles_command.h"

#include "engine/scene_commands.h"
#include "engine/timeline.h"
#include "platform/handle.h"
#include "resources/asset_provider.h"
#include "scene/particles_node.h"
#include "scene/scene_2d.h"

namespace scene {

namespace {
constexpr float RadiansPerDegree = 3.1415927f / 180.0f;
}

bool ParticlesCommand::Apply(Scene2D& scene, engine::Timeline& timeline, const engine::CommandPtr& command,
                             resources::IAssetProvider& assets) {
  const auto* particles = dynamic_cast<const engine::Particles*>(command.get());
  if (!particles) return false;
  const std::string extra[] = {particles->atlasPath};
  auto library = assets.Get<particles::ParticleBundleLibrary>(std::string_view(particles->path), extra);
  // Made once per Apply call and captured, so an event that fires again looks for the same id.
  const std::string particleId = "particle_" + engine::NewId();
  platform::Handle<Scene2D> owner(&scene);
  timeline.AddEvent(command->id, command->startTime,
                    [owner, library, particleId, command = *particles](float) {
                      Scene2D* target = owner.Get();
                      // Once made, the object stays until the next timeline start: a jump back
                      // and forth spawns nothing more.
                      if (!target || target->FindObject(particleId) || !library) return;
                      if (!target->_cameraNode) return;
                      if (!target->_objects) target->_objects.emplace();
                      auto made = std::make_unique<SceneObject>(particleId, *target->_cameraNode);
                      // Taken before the move: ownership passes on while the object's address
                      // stays the same.
                      SceneObject* object = made.get();
                      target->_objects->emplace_back(particleId, std::move(made));
                      target->_objectIndex.emplace(particleId, object);
                      ++target->_objectsGeneration;
                      platform::GameObject* layer = object->root->GetOrAdd(command.layer);
                      if (!layer) return;
                      auto instance = library->Spawn(command.emitter, layer);
                      if (!instance) return;
                      instance->SetX(command.x);
                      instance->SetY(command.y);
                      instance->SetScale(command.scale);
                      // The command gives degrees: 90 becomes about 1.5708 radians.
                      instance->SetRotation(command.rotation * RadiansPerDegree);
                      MakeChild<ParticlesNodeRuntime>(*object->root, particleId, std::move(instance), command.layer);
                      // The list already includes the new object, so with two others this gives 3.
                      object->drawOrder = static_cast<int32_t>(target->_objects->size());
                      target->UpdateDrawOrder();
                      for (const auto& sceneLayer : target->Layers()) target->ApplyLayerColor(*sceneLayer);
                    });
  return true;
}

}  // namespace scene
