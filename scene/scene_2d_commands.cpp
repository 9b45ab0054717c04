// The scene commands: what Apply schedules for each, and the actions that run when the timeline
// reaches them. Apply changes nothing in the scene; every action looks its object up again when
// it runs, and reaches the scene through a handle, so a timeline that outlives it does nothing.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/timeline.h"
#include "platform/log.h"
#include "scene/scene_2d.h"
#include "scene/particles_command.h"
#include "scene/transition_shaders.h"
#include "scene/video_command.h"
#include "scene/video_command.h"

namespace scene {

// Non-finite values of one command become 0, with one warning for the command.
class FiniteCheck {
 public:
  // Holds a reference, not a copy, so the command has to outlive the check. For that reason the
  // scheduled actions capture numbers that were already filtered and not the check itself.
  explicit FiniteCheck(const engine::Command& command) : _command(command) {}
  // Reports when Apply returns, after both the object and the camera branch had their turn. A bad
  // startTime on a camera command is read by both of them and still gives one message.
  ~FiniteCheck() {
    if (_warned)
      platform::Log::Warning("scene", "command " + _command.id + ": a non-finite number is taken as 0");
  }
  // A copy would run a second destructor and could log the same command twice.
  FiniteCheck(const FiniteCheck&) = delete;
  FiniteCheck& operator=(const FiniteCheck&) = delete;

  // NaN and both infinities are replaced; every finite value passes unchanged, negative ones
  // included. A NaN duration therefore turns into 0 and takes the instant branch of a move.
  float operator()(float value) {
    if (std::isfinite(value)) return value;
    _warned = true;
    return 0.0f;
  }

 private:
  const engine::Command& _command;
  bool _warned = false;
};

namespace {

using engine::Timeline;

// Moves, colors and animations with a duration up to this value, zero and negative ones included,
// are scheduled as one event instead of an interpolation.
constexpr float kInstant = 0.001f;

// The recorded start of the next move, not the current position of the root. An object without a
// record starts from a default Placement.
Placement RestingPlacement(const SceneObject& object) {
  if (!object.placement) return {};
  return {object.placement->x, object.placement->y, object.placement->scale};
}

// Writes the record only and leaves the root alone. The record is created on first use.
void KeepPlacement(SceneObject& object, Placement placement) {
  if (!object.placement) object.placement.emplace();
  SetPlacement(*object.placement, placement);
}

// Puts the object's root there and makes it the start of the next move.
void PlaceAt(SceneObject& object, Placement placement) {
  object.root->SetPosition(placement.x, placement.y);
  object.root->SetScale(placement.scale);
  // Without the record, the next timed move would start from the older placement and the object
  // would jump back to it.
  KeepPlacement(object, placement);
}

// Works on all four components and does not limit p, so callers clamp it first. From 0.2 to 1.0 at
// p = 0.25 gives 0.4.
glm::vec4 Lerp(glm::vec4 from, glm::vec4 to, float p) { return from + (to - from) * p; }

// These kinds shift or squeeze the live root through MoveForTransition. The other kinds hide the
// root and draw an imposter with a material.
bool IsMovementKind(engine::ObjectTransition::Type type) {
  using Type = engine::ObjectTransition::Type;
  return type == Type::Flip || type == Type::PopBottom || type == Type::PopLeft || type == Type::PopRight;
}

// Where a move goes, resolved again at every step: a fixed point, or a node of another object.
struct MoveTarget {
  // Selects which fields count: when false only `fixed` is read, when true only `target` and
  // `anchor`.
  bool onObject = false;
  Placement fixed;
  ObjectLookup target;
  std::string anchor;

  // Asking again at each step lets a move track a target that is itself moving. Neither method is
  // const, so a lambda that holds a MoveTarget has to be mutable.
  Placement ForObject(Scene2D& scene) { return onObject ? scene.PlacementOn(scene.FindObject(target), anchor) : fixed; }
  Placement ForView(Scene2D& scene) { return onObject ? scene.ViewOn(scene.FindObject(target), anchor) : fixed; }
};

// Shared by object and camera moves, which differ only in their two concrete command types. A move
// that is neither type keeps the default target, a fixed default Placement.
template <class XY, class ByID, class Move>
MoveTarget TargetOf(const Move& move, FiniteCheck& finite) {
  MoveTarget target;
  if (const auto* xy = dynamic_cast<const XY*>(&move)) {
    // The numbers are filtered here, while the command is scheduled, so the actions can use
    // `fixed` without further checks.
    target.fixed = {finite(xy->x), finite(xy->y), finite(xy->scale)};
  } else if (const auto* byId = dynamic_cast<const ByID*>(&move)) {
    target.onObject = true;
    target.target = ObjectLookup(byId->targetID);
    target.anchor = byId->anchor;
  }
  return target;
}

// Used by both follow commands, which have no fixed-point form.
MoveTarget Following(const std::string& targetId, const std::string& anchor) {
  MoveTarget target;
  target.onObject = true;
  target.target = ObjectLookup(targetId);
  target.anchor = anchor;
  return target;
}

// The layers of `scene` named in `names`, in the scene's order.
std::vector<SceneLayer*> NamedLayers(const std::vector<std::unique_ptr<SceneLayer>>& layers,
                                     const std::vector<std::string>& names) {
  // A name listed twice still yields its layer once, and a name without a layer is ignored. The
  // pointers are borrowed from the scene, so the actions build this list anew on each run instead
  // of capturing it.
  std::vector<SceneLayer*> named;
  for (const auto& layer : layers)
    if (std::find(names.begin(), names.end(), layer->Name) != names.end()) named.push_back(layer.get());
  return named;
}

}  // namespace

// An action bound to the scene through a handle: nothing happens once the scene is gone.
template <class F>
static engine::TimelineAction Bind(Scene2D* scene, F body) {
  // The handle is tested on every call, so the scene may go away between two steps of one
  // interpolation. The wrapper is mutable because many bodies change their captured lookup. For
  // interpolations `value` is the progress.
  return [scene = platform::Handle<Scene2D>(scene), body = std::move(body)](float value) mutable {
    if (Scene2D* live = scene.Get()) body(*live, value);
  };
}

// Returns true when some handler recognised the command and scheduled it. Particles and video are
// asked first, then objects, then the camera, and the first one to accept ends the search.
bool Scene2D::Apply(engine::Timeline& timeline, const engine::CommandPtr& command, resources::IAssetProvider& assets) {
  _assets = &assets;
  // The asset provider is stored before this test, so it is updated even when the scene has no
  // descriptions yet and the command is refused.
  if (!_layerDescriptions || !_descriptions || !command) return false;
  if (ParticlesCommand::Apply(*this, timeline, command, assets)) return true;
  if (VideoCommand::Apply(*this, timeline, command, assets)) return true;
  FiniteCheck finite(*command);
  return ApplyObjectCommand(timeline, command, assets, finite) || ApplyCameraCommand(timeline, command, finite);
}

bool Scene2D::ApplyObjectCommand(Timeline& timeline, const engine::CommandPtr& command,
                                 resources::IAssetProvider& assets, FiniteCheck& finite) {
  // Borrowed for the type tests only. Since this pointer keeps nothing alive, the branches copy
  // the fields they need into their actions.
  engine::Command* raw = command.get();
  const std::string& id = raw->id;
  const float t0 = finite(raw->startTime);
  // The set lives as long as the timeline that holds these actions (the engine keeps both).
  resources::IAssetProvider* provider = &assets;

  if (auto* add = dynamic_cast<engine::AddObject*>(raw)) {
    timeline.AddEvent(id, add->condition, t0,
                      Bind(this, [objectId = add->objectID, descriptionId = add->descriptionID, provider](
                                     Scene2D& scene, float) { scene.AddObjectNow(objectId, descriptionId, *provider); }));
    return true;
  }
  // Cast as a shared pointer because the action captures the whole command, which keeps its
  // variable map alive until the event runs.
  if (auto vars = std::dynamic_pointer_cast<engine::SetObjectVars>(command)) {
    timeline.AddEvent(id, t0, Bind(this, [vars, provider](Scene2D& scene, float) {
                        SceneObject* object = scene.FindObject(vars->objectID);
                        if (!object) return;
                        // Merges into the existing variables: a key in the command overwrites, a
                        // key it does not mention stays. With a=1, b=2 and a command that sets
                        // b=3, the object ends with a=1, b=3.
                        for (const auto& [key, value] : vars->variables) object->variables[key] = value;
                        object->root->SetVariables(object->variables);
                        CreateNodes(*provider, object->description, *object->root, object->variables);
                        // Depth and layer color come after CreateNodes, so that they also reach
                        // the nodes it has just made for the new variables.
                        UpdateZORder(*object->root, scene._objectZSpacing);
                        scene.ApplyLayerColor(*object);
                      }));
    return true;
  }
  if (auto* remove = dynamic_cast<engine::RemoveObject*>(raw)) {
    timeline.AddEvent(id, t0, Bind(this, [objectId = remove->objectID](Scene2D& scene, float) {
                        // Removal only deactivates the root. The object stays in the scene with
                        // its variables and placement, and later commands can still find it.
                        if (SceneObject* object = scene.FindObject(objectId)) object->root->SetActive(false);
                      }));
    return true;
  }
  if (auto* move = dynamic_cast<engine::MoveObject*>(raw)) {
    MoveTarget target = TargetOf<engine::MoveObjectXY, engine::MoveObjectID>(*move, finite);
    const float time = finite(move->time);
    ObjectLookup mover(move->objectID);
    // The instant form sets the root and the record in one event; the timed form below splits the
    // two.
    if (time <= kInstant) {
      timeline.AddEvent(id, t0, Bind(this, [mover, target](Scene2D& scene, float) mutable {
                          if (SceneObject* object = scene.FindObject(mover)) PlaceAt(*object, target.ForObject(scene));
                        }));
    } else {
      timeline.AddLerp(id, t0, time, static_cast<int32_t>(move->easing),
                       Bind(this, [mover, target](Scene2D& scene, float p) mutable {
                         SceneObject* object = scene.FindObject(mover);
                         if (!object) return;
                         // Read from the record, which stays the same during the move, and not
                         // from the root, which the previous step has shifted. From x = 100 to
                         // 300, p = 0.5 gives 200 and an overshooting p = 1.1 gives 320.
                         const Placement from = RestingPlacement(*object);
                         const Placement to = target.ForObject(scene);
                         // Not clamped: an overshooting curve overshoots the target.
                         object->root->SetPosition(from.x + (to.x - from.x) * p, from.y + (to.y - from.y) * p);
                         object->root->SetScale(from.scale + (to.scale - from.scale) * p);
                       }));
      // Recording the end point in a separate event keeps the start fixed while the steps run. The
      // target is resolved once more here, so a move onto a moving object records where that
      // object is at the end.
      timeline.AddEvent("", t0 + time, Bind(this, [mover, target](Scene2D& scene, float) mutable {
                          if (SceneObject* object = scene.FindObject(mover)) KeepPlacement(*object, target.ForObject(scene));
                        }));
    }
    return true;
  }
  if (auto* follow = dynamic_cast<engine::FollowObject*>(raw)) {
    // Each step places the object and records the placement, so a later move starts from the last
    // followed point. The final argument 1 is lower than the 16 used by a camera on an object, so
    // the follower is in place before such a camera reads it.
    timeline.AddLerp(id, t0, finite(follow->time),
                     Bind(this, [follower = ObjectLookup(follow->objectID),
                                 target = Following(follow->targetID, follow->anchor)](Scene2D& scene, float) mutable {
                       if (SceneObject* object = scene.FindObject(follower)) PlaceAt(*object, target.ForObject(scene));
                     }),
                     1);
    return true;
  }
  if (auto* flip = dynamic_cast<engine::FlipObject*>(raw)) {
    // Toggles whatever state the root has when the event runs, so two flips cancel each other out.
    timeline.AddEvent(id, t0, Bind(this, [objectId = flip->objectID](Scene2D& scene, float) {
                        if (SceneObject* object = scene.FindObject(objectId))
                          object->root->SetFlip(!object->root->IsFlipped());
                      }));
    return true;
  }
  if (auto* front = dynamic_cast<engine::PushObjectFront*>(raw)) {
    timeline.AddEvent(id, t0, Bind(this, [objectId = front->objectID](Scene2D& scene, float) {
                        SceneObject* object = scene.FindObject(objectId);
                        if (!object) return;
                        // The object count serves as an order above the existing ones. With three
                        // objects ordered 0, 1 and 2, the chosen one gets 3. Dragging tests higher
                        // orders first.
                        object->drawOrder = static_cast<int32_t>(scene._objects->size());
                        scene.UpdateDrawOrder();
                      }));
    return true;
  }
  if (auto* color = dynamic_cast<engine::SetObjectColor*>(raw)) {
    // Alpha is fixed at 1; this command changes color and saturation but not opacity.
    const glm::vec4 tint{finite(color->r), finite(color->g), finite(color->b), 1.0f};
    const float saturation = finite(color->saturation);
    const float time = finite(color->time);
    const std::string objectId = color->objectID;
    if (time <= kInstant) {
      timeline.AddEvent(id, t0, Bind(this, [objectId, tint, saturation](Scene2D& scene, float) {
                          SceneObject* object = scene.FindObject(objectId);
                          if (!object) return;
                          // Current and base values are set together, because a later fade starts
                          // from the base values.
                          object->color = object->baseColor = tint;
                          object->saturation = object->baseSaturation = saturation;
                          scene.ApplyLayerColor(*object);
                        }));
    } else {
      timeline.AddLerp(id, t0, time, Bind(this, [lookup = ObjectLookup(objectId), tint, saturation](
                                                Scene2D& scene, float progress) mutable {
                         SceneObject* object = scene.FindObject(lookup);
                         if (!object) return;
                         // Colors are held within the range from base to tint, unlike moves, which
                         // may overshoot.
                         const float p = std::clamp(progress, 0.0f, 1.0f);
                         // Mixes from the base color, which does not change during the fade, so
                         // steps do not build on each other. A channel going from 1.0 to 0.5 is
                         // 0.75 at p = 0.5.
                         object->color = Lerp(object->baseColor, tint, p);
                         object->saturation = object->baseSaturation + (saturation - object->baseSaturation) * p;
                         scene.ApplyLayerColor(*object);
                       }));
      // The base moves to the tint only once the fade is over. Doing it earlier would shift the
      // starting color of the steps that remain.
      timeline.AddEvent("", t0 + time, Bind(this, [objectId, tint, saturation](Scene2D& scene, float) {
                          SceneObject* object = scene.FindObject(objectId);
                          if (!object) return;
                          object->baseColor = tint;
                          object->baseSaturation = saturation;
                        }));
    }
    return true;
  }
  if (auto* transition = dynamic_cast<engine::ObjectTransition*>(raw)) {
    using Type = engine::ObjectTransition::Type;
    const float time = finite(transition->time);
    const bool out = transition->outTransition;
    const std::string objectId = transition->objectID;
    if (time < kInstant) {
      // Too short to show anything, so only the end state is applied: hidden for an out
      // transition, visible otherwise.
      timeline.AddEvent(id, t0, Bind(this, [objectId, out](Scene2D& scene, float) {
                          if (SceneObject* object = scene.FindObject(objectId)) object->root->SetActive(!out);
                        }));
      return true;
    }
    const Type type = transition->type;
    if (IsMovementKind(type)) {
      // The root has to be active before the first step, or an object that was hidden would move
      // unseen.
      timeline.AddEvent(id, t0, Bind(this, [objectId](Scene2D& scene, float) {
                          if (SceneObject* object = scene.FindObject(objectId)) object->root->SetActive(true);
                        }));
      timeline.AddLerp(id, t0, time, Bind(this, [objectId, out, type](Scene2D& scene, float progress) {
                         SceneObject* object = scene.FindObject(objectId);
                         if (!object) return;
                         // An out transition plays the same motion backwards: progress 0.25 is
                         // passed on as 0.75, so it begins at rest and ends away.
                         scene.MoveForTransition(*object, type, out ? 1.0f - progress : progress);
                       }));
      // Only an out transition needs a closing event. An in transition leaves the root active, as
      // the first event made it.
      if (out) {
        timeline.AddEvent(id, t0 + time, Bind(this, [objectId](Scene2D& scene, float) {
                            if (SceneObject* object = scene.FindObject(objectId)) object->root->SetActive(false);
                          }));
      }
      return true;
    }
    // Material kinds: the material is chosen once and shared by the command's events.
    std::shared_ptr<platform::Material> material;
    float margin = 0.0f;  // room around the object for what the material draws beyond it
    if (type == Type::Blur) {
      material = CreateMaterial("ObjectTransition/Blur");
      // The margin is set only if the blur material exists, so the fade used in its place gets no
      // extra room.
      if (material) margin = ObjectBlurReachPixels;
    } else if (type == Type::WipeBottom || type == Type::WipeLeft || type == Type::WipeRight) {
      material = CreateMaterial("ObjectTransition/Wipe");
      const glm::vec4 direction = type == Type::WipeBottom ? glm::vec4(0, 1, 0, 0)
                                  : type == Type::WipeLeft ? glm::vec4(1, 0, 0, 0)
                                                           : glm::vec4(-1, 0, 0, 0);
      // The wipe kinds share one shader and differ only in this vector: +y for bottom, +x for
      // left, -x for right.
      if (material) material->SetVector("_direction", direction);
    }
    // Covers the kinds without a material of their own and also a blur or wipe whose shader was
    // not found. If the fade shader is absent too, the imposter is built with a null material.
    if (!material && _objectFadeShader) {
      material = std::make_shared<platform::Material>(_objectFadeShader);
      material->SetName(_objectFadeShader->Name());
    }
    // The object is replaced by its imposter for the span of the transition.
    timeline.AddEvent(id, t0, Bind(this, [objectId, material, margin](Scene2D& scene, float) {
                        SceneObject* object = scene.FindObject(objectId);
                        if (!object) return;
                        // The order matters. An imposter left by an earlier transition goes first,
                        // the root is active while the new imposter is built from it, and only
                        // then is the root hidden, so that the object is not drawn twice.
                        object->DisposeImposter();
                        object->root->SetActive(true);
                        object->imposter = std::make_unique<ObjectImposter>(objectId, *object, material.get(),
                                                                            scene.ImposterCamera(), margin);
                        object->root->SetActive(false);
                      }));
    timeline.AddLerp(id, t0, time, Bind(this, [lookup = ObjectLookup(objectId), out](Scene2D& scene, float progress) mutable {
                       SceneObject* object = scene.FindObject(lookup);
                       // The imposter is tested as well as the object, because another transition
                       // on the same object may have disposed of it already.
                       if (object && object->imposter) object->imposter->SetProgress(out ? 1.0f - progress : progress);
                     }));
    timeline.AddEvent(id, t0 + time, Bind(this, [objectId, out](Scene2D& scene, float) {
                        SceneObject* object = scene.FindObject(objectId);
                        if (!object) return;
                        object->DisposeImposter();
                        // The first event hid the root, so an in transition has to show it again
                        // once the imposter is gone. An out transition leaves it hidden.
                        if (!out) object->root->SetActive(true);
                      }));
    return true;
  }
  if (auto* animate = dynamic_cast<engine::AnimateObject*>(raw)) {
    const float time = finite(animate->time);
    const std::string objectId = animate->objectID;
    const std::string animation = animate->animation;
    if (time <= kInstant) {
      timeline.AddEvent(id, t0, Bind(this, [objectId, animation](Scene2D& scene, float) {
                          // The fixed -1 takes the place of the progress that the timed form
                          // passes.
                          if (SceneObject* object = scene.FindObject(objectId)) object->root->Animate(animation, -1.0f);
                        }));
    } else {
      timeline.AddLerp(id, t0, time, Bind(this, [objectId, animation](Scene2D& scene, float progress) {
                         if (SceneObject* object = scene.FindObject(objectId))
                           object->root->Animate(animation, progress);
                       }));
    }
    return true;
  }
  if (auto* clickable = dynamic_cast<engine::SetObjectClickable*>(raw)) {
    // The target serves for one click: OnInput clears it when the object is hit, so the command
    // has to run again to make the object clickable once more.
    timeline.AddEvent(id, t0, Bind(this, [objectId = clickable->objectID, next = clickable->nextID](Scene2D& scene, float) {
                        SceneObject* object = scene.FindObject(objectId);
                        if (!object) return;
                        // An absent target reads as empty: the object is not clickable then.
                        if (next.empty()) {
                          object->clickTarget.reset();
                        } else {
                          object->clickTarget = next;
                        }
                      }));
    return true;
  }
  // No object command matched, and nothing was scheduled; Apply goes on to the camera commands.
  return false;
}

// Here p = 1 is the resting state and p = 0 is fully away. The result goes into the extra scale or
// extra offset, so the object's own position and scale are not changed.
void Scene2D::MoveForTransition(SceneObject& object, engine::ObjectTransition::Type type, float p) {
  using Type = engine::ObjectTransition::Type;
  ObjectRootNode& root = *object.root;
  if (type == Type::Flip) {
    // Follows a quarter sine wave and keeps the vertical scale: the width factor is 0 at p = 0,
    // about 0.71 at p = 0.5 and 1 at p = 1.
    root.SetExtraScale(std::sin(std::abs(p) * std::numbers::pi_v<float> * 0.5f), root.ExtraScale().y);
    return;
  }
  Bounds bounds;
  if (!root.GetBounds(bounds)) bounds = Bounds{};
  // Extents are half sizes, hence the doubling.
  const float w = 2.0f * bounds.extents.x;
  const float h = 2.0f * bounds.extents.y;
  const float size = _mainCamera ? _mainCamera->OrthographicSize() : 0.0f;
  // Canvas pixels per world unit, as the orthographic size is half the visible height. A canvas
  // 1080 high with size 5 gives 108. Without a camera or with size 0 the factor is 0, which avoids
  // a division by zero.
  const float k = size > 0.0f ? static_cast<float>(Canvas().height) / (2.0f * size) : 0.0f;
  auto pop = [&](float dirX, float dirY, float offX, float offY) {
    // The travel is a canvas distance plus the object's own size converted to canvas pixels.
    root.SetExtraOffset(dirX * (offX + k * w), dirY * (offY + k * h));
  };
  const float x = root.GetPosition().x;
  if (type == Type::PopBottom) {
    // Travels down by the object's own height only: at p = 0 the offset is -k * h, at p = 1 it is
    // 0.
    pop(0.0f, p - 1.0f, 0.0f, 0.0f);
  } else if (type == Type::PopLeft) {
    // The distance to the left edge plus the object's width. With x = 400, w = 2 and k = 108, the
    // offset at p = 0 is -616.
    pop(p - 1.0f, 0.0f, x, 0.0f);
  } else if (type == Type::PopRight) {
    // Mirrors the left case from the other edge. On a canvas 1920 wide with x = 1500, w = 2 and k
    // = 108, the offset at p = 0 is 420 + 216 = 636.
    pop(1.0f - p, 0.0f, static_cast<float>(Canvas().width) - x, 0.0f);
  }
}

bool Scene2D::ApplyCameraCommand(Timeline& timeline, const engine::CommandPtr& command, FiniteCheck& finite) {
  engine::Command* raw = command.get();
  const std::string& id = raw->id;
  const float t0 = finite(raw->startTime);

  if (auto* move = dynamic_cast<engine::MoveCamera*>(raw)) {
    MoveTarget target = TargetOf<engine::MoveCameraXY, engine::MoveCameraID>(*move, finite);
    const float time = finite(move->time);
    if (time <= kInstant) {
      timeline.AddEvent(id, t0, Bind(this, [target](Scene2D& scene, float) mutable {
                          const Placement to = target.ForView(scene);
                          // The view is set and then recorded, because the next timed move starts
                          // from the record.
                          scene.SetCamera({to.x, to.y}, to.scale);
                          SetPlacement(scene._cameraPlacement, to);
                        }));
    } else {
      // A camera on an object waits for the object's own moves of the same step.
      const int32_t order = target.onObject ? 16 : 0;
      timeline.AddLerp(id, t0, time, static_cast<int32_t>(move->easing), Bind(this, [target](Scene2D& scene, float p) mutable {
                         const Placement to = target.ForView(scene);
                         // The recorded placement stays unchanged until the closing event, so each
                         // step interpolates from the same start while the end may move with its
                         // object.
                         const engine::MoveCameraXY& from = scene._cameraPlacement;
                         scene.InterpolateCamera({from.x, from.y}, from.scale, {to.x, to.y}, to.scale, p);
                       }),
                       order);
      // Makes the end of this move the start of the next one, using where the target stands at
      // that time.
      timeline.AddEvent("", t0 + time, Bind(this, [target](Scene2D& scene, float) mutable {
                          SetPlacement(scene._cameraPlacement, target.ForView(scene));
                        }));
    }
    return true;
  }
  if (auto* follow = dynamic_cast<engine::CameraFollow*>(raw)) {
    // There is no easing from the old view: the first step already jumps to the target. Recording
    // each step lets a later camera move continue from there.
    timeline.AddLerp(id, t0, finite(follow->time),
                     Bind(this, [target = Following(follow->targetID, follow->anchor)](Scene2D& scene, float) mutable {
                       const Placement to = target.ForView(scene);
                       scene.SetCamera({to.x, to.y}, to.scale);
                       SetPlacement(scene._cameraPlacement, to);
                     }),
                     16);
    return true;
  }
  if (auto* shake = dynamic_cast<engine::ShakeCamera*>(raw)) {
    const float ax = finite(shake->amountX);
    const float ay = finite(shake->amountY);
    timeline.AddLerp(id, t0, finite(shake->time), Bind(this, [layers = shake->layers, ax, ay](Scene2D& scene, float p) {
                       const float rx = scene.ShakeOffset(ax);
                       const float ry = scene.ShakeOffset(ay);
                       // Each step draws new offsets and fades them linearly to nothing. With an
                       // amount of 20, p = 0.75 leaves at most 5 either way. The order 17 puts the
                       // shake after a camera move or follow of order 16.
                       if (scene._cameraNode) scene._cameraNode->ShakeLayers(layers, (1.0f - p) * rx, (1.0f - p) * ry);
                     }),
                     17);
    return true;
  }
  if (auto* color = dynamic_cast<engine::CameraColor*>(raw)) {
    const glm::vec4 tint{finite(color->r), finite(color->g), finite(color->b), 1.0f};
    const float saturation = finite(color->saturation);
    const float time = finite(color->time);
    const std::vector<std::string> names = color->layers;
    if (time <= kInstant) {
      timeline.AddEvent(id, t0, Bind(this, [names, tint, saturation](Scene2D& scene, float) {
                          // Layers are looked up by name when the event runs, so the scene's
                          // layers at that moment count.
                          for (SceneLayer* layer : NamedLayers(scene._layers, names)) {
                            // As with objects, the base values are set too, so that the next fade
                            // starts from this color.
                            layer->color = layer->baseColor = tint;
                            layer->saturation = layer->baseSaturation = saturation;
                            scene.ApplyLayerColor(*layer);
                          }
                        }));
    } else {
      timeline.AddLerp(id, t0, time, Bind(this, [names, tint, saturation](Scene2D& scene, float progress) {
                         const float p = std::clamp(progress, 0.0f, 1.0f);
                         for (SceneLayer* layer : NamedLayers(scene._layers, names)) {
                           // The base color holds still during the fade, so the result depends on
                           // p alone and not on how many steps ran.
                           layer->color = Lerp(layer->baseColor, tint, p);
                           layer->saturation = layer->baseSaturation + (saturation - layer->baseSaturation) * p;
                           scene.ApplyLayerColor(*layer);
                         }
                       }));
      // Only the base values change here, and only after the last step, because the steps above
      // read them as their start.
      timeline.AddEvent("", t0 + time, Bind(this, [names, tint, saturation](Scene2D& scene, float) {
                          for (SceneLayer* layer : NamedLayers(scene._layers, names)) {
                            layer->baseColor = tint;
                            layer->baseSaturation = saturation;
                          }
                        }));
    }
    return true;
  }
  return false;
}

}  // namespace scene
