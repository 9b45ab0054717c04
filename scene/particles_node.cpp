/*
 * Loads particle bundles, and builds and runs the scene nodes that play them. A load passes one
 * shared LoadState from callback to callback, through bundle text, atlas text and picture, until
 * Report hands out the library or null. ParticlesNode registers itself as a factory when enabled;
 * its Preload requests the library that Create later takes from the asset provider. The node that
 * Create makes forwards calls to its particle instance until Destroy disposes it.
 */
#include "scene/particles_node.h"

#include "particles/bundle_data.h"
#include "resources/asset_provider.h"
#include "resources/preload_queue.h"
#include "resources/texture_loader.h"
#include "scene/scene_2d.h"

namespace scene {

using particles::ParticleBundleLibrary;
using resources::ResourceProvider;

namespace {

using resources::ResourceLoader;

// Kept alive by the callbacks that capture it. The names are a copy, because the caller's list may
// be gone by the time the atlas path is needed.
struct LoadState {
  ResourceLoader::Paths names;
  ParticlesAssetLoader::LoadedCallback onLoaded;
  std::shared_ptr<ResourceProvider> provider;
  std::shared_ptr<const particles::BundleData> bundle;
  std::shared_ptr<const particles::AtlasData> atlas;

  void Report(ParticlesAssetLoader::Library library) {
    // Emptying the field before the call makes a second Report do nothing, even one made from
    // inside the callback.
    auto callback = std::move(onLoaded);
    onLoaded = nullptr;
    if (callback) callback(std::move(library));
  }
};

void LoadPicture(const std::shared_ptr<LoadState>& state) {
  const particles::AtlasData* atlas = state->atlas.get();
  // An atlas that could not be loaded or read arrives here as null and becomes an empty image
  // name, so it shares the failure exit of an atlas that names no picture.
  const std::string image = atlas && atlas->meta ? atlas->meta->image : std::string();
  if (image.empty()) return state->Report(nullptr);
  std::optional<std::string> path = ParticlesAssetLoader::ImagePath(state->names[1], image);
  if (!path) return state->Report(nullptr);
  resources::TextureLoader::Load(
      *path,
      [state](resources::TextureLoader::Texture texture) {
        if (!texture) return state->Report(nullptr);
        state->Report(std::make_shared<ParticleBundleLibrary>(state->bundle, state->atlas, std::move(texture)));
      },
      state->provider);
}

}  // namespace

std::optional<std::string> ParticlesAssetLoader::ImagePath(std::string_view atlasPath, std::string_view image) {
  std::string path;
  // With the atlas at fx/smoke.atlas, smoke.png becomes fx/smoke.png, while img/smoke.png stays as
  // it is.
  if (image.find('/') == std::string_view::npos) {
    const size_t slash = atlasPath.rfind('/');
    path = slash == std::string_view::npos ? std::string(image)
                                           : std::string(atlasPath.substr(0, slash)) + "/" + std::string(image);
  } else {
    path = std::string(image);
  }
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos) return std::nullopt;
  size_t start = 0;
  // Compares whole parts, so a..b passes and a/../b does not. The part after the last slash is
  // checked too: a bare .. beside fx/smoke.atlas has become fx/.. and is refused here.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (std::string_view(path).substr(start, end - start) == "..") return std::nullopt;
    start = end + 1;
  }
  return path;
}

void ParticlesAssetLoader::Load(const Paths& names, LoadedCallback onLoaded,
                                std::shared_ptr<ResourceProvider> provider) {
  auto state = std::make_shared<LoadState>();
  state->names = names;
  state->onLoaded = std::move(onLoaded);
  state->provider = provider ? std::move(provider) : ResourceProvider::Provider();
  // Comes after the state is filled, since Report needs the stored callback to announce the
  // failure.
  if (names.size() < 2 || names[0].empty() || names[1].empty()) return state->Report(nullptr);
  ResourceProvider::LoadText(state->provider, names[0], [state](std::optional<std::string> text) {
    if (!text) return state->Report(nullptr);
    auto bundle = particles::ReadBundleData(*text);
    if (!bundle) return state->Report(nullptr);
    state->bundle = std::make_shared<const particles::BundleData>(std::move(*bundle));
    ResourceProvider::LoadText(state->provider, state->names[1], [state](std::optional<std::string> atlasText) {
      if (atlasText) {
        if (auto atlas = particles::ReadAtlasData(*atlasText))
          state->atlas = std::make_shared<const particles::AtlasData>(std::move(*atlas));
      }
      LoadPicture(state);
    });
  });
}

// onComplete also runs after a failed load, with asset then null, so completion alone does not
// mean there is a library.
void ParticlesAssetLoader::Load(const Paths& paths, std::function<void()> onComplete) {
  LoadedCallback onLoaded = WeakCallback<ParticlesAssetLoader>([onComplete](ParticlesAssetLoader& self, Library library) {
    self.asset = std::move(library);
    onComplete();
  });
  Load(paths, std::move(onLoaded), nullptr);
}

void ParticlesAssetLoader::Release() {
  if (asset) asset->Dispose();
}

// The instance must not be null: the methods below use it without a test, and Create returns early
// when Spawn gives none.
ParticlesNodeRuntime::ParticlesNodeRuntime(std::string_view id,
                                           std::unique_ptr<particles::ParticleSystemInstance> instance,
                                           std::string layer)
    : Node(id), _instance(std::move(instance)), _layer(std::move(layer)) {}

void ParticlesNodeRuntime::SetZ(float z) {
  if (!_destroyed) _instance->SetZ(z);
}

// CreateNodes switches existing nodes off and on through this, so a node that drops out of the
// description is told to stop playing and one that returns is told to play again.
void ParticlesNodeRuntime::SetActive(bool active) {
  if (!_destroyed) _instance->SetPlaying(active);
}

void ParticlesNodeRuntime::SetLayerColor(std::string_view layer, glm::vec4 tint, float saturation) {
  if (_destroyed || layer != _layer) return;
  _instance->SetTint(tint, saturation);
}

void ParticlesNodeRuntime::Tick(float dt) {
  if (!_destroyed) _instance->Advance(dt);
}

void ParticlesNodeRuntime::Destroy() {
  if (_destroyed) return;
  // The instance is disposed but still owned, so Instance() keeps referring to an object; the flag
  // stops the overrides from using it afterwards.
  _destroyed = true;
  _instance->Dispose();
}

void ParticlesNode::OnEnable() {
  RegisterNodeFactory<Description>(this);
  Scene2D::SetParticlesLoader(&resources::IPreloadQueue::MakeLoader<ParticlesAssetLoader>);
}

void ParticlesNode::OnDisable() {
  UnregisterNodeFactory<Description>(this);
  Scene2D::SetParticlesLoader(nullptr);
}

void ParticlesNode::Preload(resources::IPreloadQueue& queue, const NodeDescription& description) {
  const auto* particles = dynamic_cast<const Description*>(&description);
  if (!particles || particles->path.empty()) return;
  // The bundle path and atlas path have to be passed as in Create, which asks the provider for the
  // same pair.
  const std::string extra[] = {particles->atlasPath};
  queue.Request<ParticlesAssetLoader>(std::string_view(particles->path), extra);
}

Node* ParticlesNode::Create(resources::IAssetProvider& assets, const NodeDescription& description,
                            TransformNodeRuntime& parent) {
  const auto* particles = dynamic_cast<const Description*>(&description);
  if (!particles) return nullptr;
  platform::GameObject* layerObject = parent.GetOrAdd(particles->layer);
  if (!layerObject) return nullptr;
  const std::string extra[] = {particles->atlasPath};
  auto library = assets.Get<ParticleBundleLibrary>(std::string_view(particles->path), extra);
  if (!library) return nullptr;
  auto instance = library->Spawn(particles->emitter, layerObject);
  if (!instance) return nullptr;
  instance->SetName(particles->id);
  instance->SetX(particles->x);
  instance->SetY(particles->y);
  instance->SetScale(particles->scale);
  // Already in radians here, unlike the rotation of the Particles command.
  instance->SetRotation(particles->rotation);
  return MakeChild<ParticlesNodeRuntime>(parent, particles->id, std::move(instance), particles->layer);
}

}  // namespace scene
