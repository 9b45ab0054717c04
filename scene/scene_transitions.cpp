/*
 * Turns transition commands into timed steps on the engine's timeline. Each command it accepts
 * adds a begin event that takes a snapshot and shows an overlay, a lerp that moves the overlay's
 * progress, and an end event that hides the overlay and gives the snapshot back. The steps of one
 * command share a Slots object, while _renderTextures lists the snapshots still held, so Begin and
 * the destructor can return what is left. Begin also raises _epoch, by which later steps learn
 * that their slots are stale. Where a mask texture or a usable shader is lacking, the blend
 * overlay plays instead.
 */
#include "scene/scene_transitions.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/timeline.h"
#include "platform/graphics.h"
#include "platform/texture.h"
#include "resources/asset_provider.h"
#include "resources/texture_loader.h"
#include "scene/render_texture_pool.h"
#include "scene/scene_2d.h"

namespace scene {

namespace {

// An action bound to the module through a handle: nothing happens once it is gone.
template <class F>
engine::TimelineAction Bind(SceneTransitions* module, F body) {
  // The handle is resolved at every call, not once at binding, since the module may go away
  // between two steps of one transition. The body gets the live module as a parameter and so has
  // no need to capture this.
  return [module = platform::Handle<SceneTransitions>(module), body = std::move(body)](float value) mutable {
    if (SceneTransitions* live = module.Get()) body(*live, value);
  };
}

// NaN and both infinities become 0: a command with such a start time begins at 0, and one with
// such a length lasts no time.
float Finite(float value) { return std::isfinite(value) ? value : 0.0f; }

}  // namespace

SceneTransitions::SceneTransitions() = default;

SceneTransitions::~SceneTransitions() {
  // A transition cut short never reaches its end event, so its snapshots are still listed here.
  for (platform::RenderTexture* texture : _renderTextures) RenderTexturePool::Release(texture);
}

void SceneTransitions::SetScene(Scene2D* scene) {
  // Holds a handle, not the pointer, because the scene may go first. A snapshot asked for after
  // that still yields a texture, with nothing drawn into it.
  _render = [scene = platform::Handle<Scene2D>(scene)](platform::RenderTexture* texture) {
    if (Scene2D* live = scene.Get()) live->RenderTo(texture);
  };
}

void SceneTransitions::SetOverlays(platform::GameObject* root, SceneTransitionOverlay* fade,
                                   SceneTransitionOverlay* mask, SceneTransitionOverlay* blend,
                                   SceneTransitionOverlay* shader) {
  _root = root;
  _fadeTransition = fade;
  _maskTransition = mask;
  _blendTransition = blend;
  _shaderTransition = shader;
}

void SceneTransitions::OnEnable() { engine::Engine::RegisterModule<SceneTransitions>(this, false, 0); }
void SceneTransitions::OnDisable() { engine::Engine::UnregisterModule(this); }

void SceneTransitions::SetActive(bool active) { Owner()->SetActive(active); }

// Of the transitions handled here only a mask names a texture. It is requested ahead because the
// begin event takes it from the provider on the spot and falls back to Blend if it is not there.
void SceneTransitions::Preload(const engine::CommandList& commands, resources::IPreloadQueue& queue) {
  for (const auto& command : commands) {
    if (const auto* mask = dynamic_cast<const engine::Mask*>(command.get())) {
      queue.Request<resources::TextureLoader>(std::string_view(mask->maskTexture));
    }
  }
}

// The overlays are hidden before the textures go back, so none stays visible with a snapshot the
// pool may hand out again.
void SceneTransitions::Begin(engine::Timeline&, const engine::CommandList&, resources::IAssetProvider&) {
  if (platform::GameObject* root = _root.Get()) {
    for (platform::GameObject* child : root->Children()) child->SetActive(false);
  }
  for (platform::RenderTexture* texture : _renderTextures) RenderTexturePool::Release(texture);
  _renderTextures.clear();
  // Marks the pointers in existing Slots as stale. A slot filled at epoch 3 is cleared by the
  // first Sync at epoch 4, and the ReleaseRT after it then has nothing to do.
  ++_epoch;
}

// Gives null when the pool has no texture to offer. Callers store that null like any other result,
// and ReleaseRT passes over it.
platform::RenderTexture* SceneTransitions::RenderToTexture() {
  platform::RenderTexture* texture =
      RenderTexturePool::Acquire(platform::Screen::Width(), platform::Screen::Height(), true, false, false);
  if (!texture) return nullptr;
  // Listed before it is drawn, so the texture is still given back if the drawing throws.
  _renderTextures.push_back(texture);
  if (_render) _render(texture);
  return texture;
}

// The slot ends up null in every case, so a second call on it does nothing. The list check alone
// does not cover a Begin: the pool may hand the same pointer out for a newer snapshot, which would
// then be found and released too early. That is why the steps call Sync first.
void SceneTransitions::ReleaseRT(platform::RenderTexture*& slot) {
  if (!slot) return;
  // A Begin may have given it back already: only a texture still held goes back to the pool.
  auto found = std::find(_renderTextures.begin(), _renderTextures.end(), slot);
  if (found != _renderTextures.end()) {
    _renderTextures.erase(found);
    RenderTexturePool::Release(slot);
  }
  slot = nullptr;
}

// The first answer for a name is final, null included: a shader registered after a miss stays
// unknown to this module.
const platform::Shader* SceneTransitions::FindShader(std::string_view name) {
  auto found = _shaderCache.find(std::string(name));
  if (found != _shaderCache.end()) return found->second;
  // Only registered shaders made for transitions qualify; chapter data never brings shader text.
  const platform::Shader* shader = platform::Shader::Find(name);
  // The overlay is told to drive a property of this name, so a shader without it counts as not
  // found.
  if (shader && !shader->FindProperty(platform::ShaderPropertyId("progress"))) shader = nullptr;
  _shaderCache.emplace(std::string(name), shader);
  return shader;
}

void SceneTransitions::BeginBlend(Slots& slots) {
  // Must come before the snapshot is stored, as it also stamps the slots with the current epoch.
  // Slots start at epoch 0; if _epoch were 4 and this were left out, the end event's Sync would
  // see 0 against 4 and forget the new texture.
  Sync(slots);
  slots.prev = RenderToTexture();
  if (SceneTransitionOverlay* overlay = BlendOverlay()) {
    overlay->SetMainTexture(slots.prev);
    overlay->SetVisible(true);
  }
}

// Only schedules: no picture is taken here, since the one wanted is the scene as it stands when
// the begin event runs. The steps copy what they need from the command. False means the command is
// of no kind known here and nothing was added.
bool SceneTransitions::Apply(engine::Timeline& timeline, const engine::CommandPtr& command,
                             resources::IAssetProvider& assets) {
  const auto* transition = dynamic_cast<const engine::TransitionCommand*>(command.get());
  if (!transition) return false;
  const std::string& id = transition->id;
  // A start of 2 and a time of 1.5 put the begin event at 2, the progress between 2 and 3.5, and
  // the end event at 3.5.
  const float t0 = Finite(transition->startTime);
  const float time = Finite(transition->time);
  const int32_t easing = static_cast<int32_t>(transition->easing);

  if (const auto* fade = dynamic_cast<const engine::Fade*>(transition)) {
    // Shared, because the begin and end steps are separate closures and the end must release the
    // texture the begin took.
    auto slots = std::make_shared<Slots>();
    const float r = Finite(fade->r), g = Finite(fade->g), b = Finite(fade->b);
    timeline.AddEvent("", t0, Bind(this, [slots, r, g, b](SceneTransitions& self, float) {
                        self.Sync(*slots);
                        slots->prev = self.RenderToTexture();
                        if (SceneTransitionOverlay* overlay = self.Fade()) {
                          overlay->SetMainTexture(slots->prev);
                          overlay->SetColorProperty("Color", r, g, b, 1.0f);
                          overlay->SetVisible(true);
                        }
                      }));
    // Touches no slot, so it needs no Sync.
    timeline.AddLerp(id, t0, time, easing, Bind(this, [](SceneTransitions& self, float p) {
                       if (SceneTransitionOverlay* overlay = self.Fade()) overlay->SetProgress(p);
                     }));
    timeline.AddEvent("", t0 + time, Bind(this, [slots](SceneTransitions& self, float) {
                        self.Sync(*slots);
                        if (SceneTransitionOverlay* overlay = self.Fade()) {
                          overlay->SetVisible(false);
                          // Detached before the release below, so the hidden overlay keeps no
                          // pointer to a texture that may be handed out again.
                          overlay->SetMainTexture(nullptr);
                        }
                        // Outside the overlay check: the snapshot goes back even when the overlay
                        // is gone.
                        self.ReleaseRT(slots->prev);
                      }));
    return true;
  }
  if (const auto* mask = dynamic_cast<const engine::Mask*>(transition)) {
    auto slots = std::make_shared<Slots>();
    const std::string path = mask->maskTexture;
    // A non-finite softness is none at all.
    const float soft = Finite(mask->soft);
    // A plain pointer that is used when the event runs, not now, so the provider must live until
    // then.
    resources::IAssetProvider* provider = &assets;
    timeline.AddEvent("", t0, Bind(this, [slots, path, soft, provider](SceneTransitions& self, float) {
                        self.Sync(*slots);
                        std::shared_ptr<platform::Texture2D> maskTexture;
                        if (!path.empty()) maskTexture = provider->Get<platform::Texture2D>(std::string_view(path));
                        // Decided when the begin runs and read by both later steps. Sync leaves it
                        // alone, so the overlay that was shown is also the one hidden, even after
                        // a Begin.
                        slots->blendInstead = !maskTexture;
                        if (!maskTexture) {
                          self.BeginBlend(*slots);
                          return;
                        }
                        slots->prev = self.RenderToTexture();
                        if (SceneTransitionOverlay* overlay = self.MaskOverlay()) {
                          overlay->SetMainTexture(slots->prev);
                          overlay->SetTextureProperty("Mask", maskTexture.get());
                          overlay->SetFloatProperty("Soft", soft);
                          overlay->SetVisible(true);
                        }
                      }));
    timeline.AddLerp(id, t0, time, easing, Bind(this, [slots](SceneTransitions& self, float p) {
                       self.Sync(*slots);
                       SceneTransitionOverlay* overlay = slots->blendInstead ? self.BlendOverlay() : self.MaskOverlay();
                       if (overlay) overlay->SetProgress(p);
                     }));
    timeline.AddEvent("", t0 + time, Bind(this, [slots](SceneTransitions& self, float) {
                        self.Sync(*slots);
                        SceneTransitionOverlay* overlay = slots->blendInstead ? self.BlendOverlay() : self.MaskOverlay();
                        if (overlay) {
                          overlay->SetVisible(false);
                          overlay->SetMainTexture(nullptr);
                          // The mask belongs to the chapter's set, which may be released before the overlay is used again.
                          if (!slots->blendInstead) overlay->SetTextureProperty("Mask", nullptr);
                        }
                        self.ReleaseRT(slots->prev);
                      }));
    return true;
  }
  if (dynamic_cast<const engine::Blend*>(transition)) {
    SetBlendTransition(timeline, *transition);
    return true;
  }
  // The name comes from the command; the kinds below take the same path with a fixed name.
  if (const auto* shader = dynamic_cast<const engine::Shader*>(transition)) {
    SetTransitionLibraryTransition(timeline, *transition, shader->name);
    return true;
  }
  if (dynamic_cast<const engine::PageCurl*>(transition)) {
    SetTransitionLibraryTransition(timeline, *transition, "GL-Transitions/InvertedPageCurl");
    return true;
  }
  if (dynamic_cast<const engine::WaterDrop*>(transition)) {
    SetTransitionLibraryTransition(timeline, *transition, "GL-Transitions/WaterDrop");
    return true;
  }
  if (dynamic_cast<const engine::Zoom*>(transition)) {
    SetTransitionLibraryTransition(timeline, *transition, "GL-Transitions/SimpleZoom");
    return true;
  }
  return false;
}

// Takes the base command and reads only its id, times and easing, so it can also stand in for a
// shader transition of any kind.
void SceneTransitions::SetBlendTransition(engine::Timeline& timeline, const engine::TransitionCommand& command) {
  auto slots = std::make_shared<Slots>();
  const float t0 = Finite(command.startTime);
  const float time = Finite(command.time);
  timeline.AddEvent("", t0, Bind(this, [slots](SceneTransitions& self, float) { self.BeginBlend(*slots); }));
  timeline.AddLerp(command.id, t0, time, static_cast<int32_t>(command.easing),
                   Bind(this, [](SceneTransitions& self, float p) {
                     if (SceneTransitionOverlay* overlay = self.BlendOverlay()) overlay->SetProgress(p);
                   }));
  timeline.AddEvent("", t0 + time, Bind(this, [slots](SceneTransitions& self, float) {
                        self.Sync(*slots);
                      if (SceneTransitionOverlay* overlay = self.BlendOverlay()) {
                        overlay->SetVisible(false);
                        overlay->SetMainTexture(nullptr);
                      }
                      self.ReleaseRT(slots->prev);
                    }));
}

void SceneTransitions::SetTransitionLibraryTransition(engine::Timeline& timeline,
                                                      const engine::TransitionCommand& command,
                                                      std::string_view shaderName) {
  // Looked up once, while the steps are being added. The fallback keeps the command's id and
  // timing, so the timeline is equally long either way.
  const platform::Shader* shader = FindShader(shaderName);
  if (!shader) {
    SetBlendTransition(timeline, command);
    return;
  }
  auto slots = std::make_shared<Slots>();
  const float t0 = Finite(command.startTime);
  const float time = Finite(command.time);
  timeline.AddEvent("", t0, Bind(this, [slots, shader](SceneTransitions& self, float) {
                        self.Sync(*slots);
                      SceneTransitionOverlay* overlay = self.ShaderOverlay();
                      if (!overlay) return;
                      overlay->SetShader(shader, "progress");
                      // A replay of the begin (a jump back) must not inherit a texture a Begin gave back.
                      slots->next = nullptr;
                      // When the begin is replayed with no Begin in between, the slot still holds
                      // the earlier snapshot, which goes back before a new one is taken.
                      self.ReleaseRT(slots->prev);
                      slots->prev = self.RenderToTexture();
                      overlay->SetMainTexture(slots->prev);
                      overlay->SetVisible(true);
                    }));
  timeline.AddLerp(command.id, t0, time, static_cast<int32_t>(command.easing),
                   Bind(this, [slots](SceneTransitions& self, float p) {
                     self.Sync(*slots);
                     SceneTransitionOverlay* overlay = self.ShaderOverlay();
                     if (!overlay) return;
                     // An overlay with a second picture gets a new snapshot at every step, so the
                     // picture it dissolves into follows a scene that is still moving. The
                     // previous one is released first.
                     if (overlay->HasToTexture()) {
                       self.ReleaseRT(slots->next);
                       slots->next = self.RenderToTexture();
                       overlay->SetToTexture(slots->next);
                     }
                     overlay->SetProgress(p);
                   }));
  timeline.AddEvent("", t0 + time, Bind(this, [slots](SceneTransitions& self, float) {
                        self.Sync(*slots);
                      if (SceneTransitionOverlay* overlay = self.ShaderOverlay()) {
                        overlay->SetVisible(false);
                        overlay->SetMainTexture(nullptr);
                        overlay->SetToTexture(nullptr);
                      }
                      // If no second picture was taken, next is null and its release does nothing.
                      self.ReleaseRT(slots->prev);
                      self.ReleaseRT(slots->next);
                    }));
}

}  // namespace scene
