/*
 * Turns paths into one record of parsed skeleton, atlases and textures, through callbacks that may
 * run at once or later. Load works out the atlas paths and gets the skeleton from cache or
 * provider; LoadAtlases then starts the atlases side by side, and LoadAtlas fetches the picture
 * for one of them. A shared LoadState ties these steps together and counts down to the single call
 * of onLoaded. A missing skeleton ends the load with null, while a bad atlas is left out and an
 * unreadable picture is replaced by a placeholder.
 */
#include "scene/dragonbones_asset_loader.h"

#include "dragonbones/json_text.h"
#include "engine/recently_used_cache.h"
#include "platform/log.h"
#include "platform/texture.h"
#include "resources/resource_provider.h"
#include "resources/texture_loader.h"

namespace scene {
namespace {

using JsonPtr = DragonBonesData::JsonPtr;

// The provider is held weakly, so the caches do not keep it alive.
struct Caches {
  engine::RecentlyUsedCache<JsonPtr> skeletons{DragonbonesAssetLoader::SkeletonCacheCapacity};
  engine::RecentlyUsedCache<JsonPtr> atlases{DragonbonesAssetLoader::AtlasCacheCapacity};
  std::weak_ptr<resources::ResourceProvider> provider;
  bool hasProvider = false;
};

Caches& SharedCaches() {
  static Caches caches;
  return caches;
}

// Equal paths may name other data under another provider.
void CheckProvider() {
  Caches& caches = SharedCaches();
  const auto& current = resources::ResourceProvider::Provider();
  const auto held = caches.provider.lock();
  // An expired provider counts as a change, so a new one does not inherit old entries; with no
  // provider set, the caches are emptied on every load.
  if (!caches.hasProvider || !held || held != current) {
    caches.provider = current;
    caches.hasProvider = current != nullptr;
    caches.skeletons.Clear();
    caches.atlases.Clear();
  }
}

// Yields null for absent, empty or malformed text. The result is const since caches and records
// share one copy.
JsonPtr ParseJson(const std::optional<std::string>& text, size_t limit) {
  if (!text || text->empty()) return nullptr;
  std::string error;
  auto json = dragonbones::ParseJsonObject(*text, limit, &error);
  if (!json) {
    platform::Log::Info("scene", "JSON parse exception " + error);
    return nullptr;
  }
  return std::make_shared<const dragonbones::Json>(std::move(*json));
}

// A downloaded name must stay inside the provider's root: no absolute paths, no ".." segment.
bool StaysInside(const std::string& path) {
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos) return false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    // Whole segments are compared: "a/../b" is refused, "a..b/c" passes.
    if (path.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

// A picture that cannot be read shows nothing rather than failing the data set.
std::shared_ptr<platform::Texture2D> Placeholder() {
  resources::TextureLoader::Texture texture = platform::Texture2D::Create(2, 2, platform::TextureFormat::RGBA32, false, false);
  if (texture) {
    const platform::Color32 clear[4] = {};
    texture->SetPixels32(clear);
    texture->Apply();
    texture->SetName("dragonbones placeholder");
  }
  return resources::TextureLoader::Share(std::move(texture));
}

struct LoadState {
  DragonbonesAssetLoader::LoadedCallback onLoaded;
  std::shared_ptr<DragonBonesData> record;
  std::vector<std::string> atlasPaths;
  bool absolutePath = false;
  int remaining = 0;

  // Takes the callback out of the state before running it, so a late or repeated finish finds none
  // and cannot report twice.
  void FinishAtlas() {
    if (--remaining <= 0 && onLoaded) {
      auto callback = std::move(onLoaded);
      onLoaded = nullptr;
      callback(record);
    }
  }
};

void LoadAtlas(const std::shared_ptr<LoadState>& state, const std::string& atlasPath, const JsonPtr& atlas) {
  const auto found = atlas->find("imagePath");
  std::string image = found != atlas->end() && found->is_string() ? found->get<std::string>() : std::string();
  // Atlas paths given by the caller use imagePath as it stands; for the derived path it is looked
  // up next to the atlas.
  if (!state->absolutePath) image = DragonbonesAssetLoader::ImagePathNextTo(atlasPath, image) + ".png";
  // Its copy of `state` keeps the load alive until the picture arrives.
  const auto add = [state, atlas](std::shared_ptr<platform::Texture2D> texture) {
    state->record->atlases.emplace_back(atlas, std::move(texture));
    state->FinishAtlas();
  };
  if (!StaysInside(image)) {
    add(Placeholder());
    return;
  }
  resources::TextureLoader::Load(image, [add](resources::TextureLoader::Texture texture) {
    add(texture ? resources::TextureLoader::Share(std::move(texture)) : Placeholder());
  });
}

void LoadAtlases(const std::shared_ptr<LoadState>& state, const JsonPtr& skeleton) {
  state->record = std::make_shared<DragonBonesData>();
  state->record->armature = skeleton;
  // Set in full before the first request, because a callback may run inside the call: with two
  // atlases, one that finishes at once leaves 1 and the load waits for the other.
  state->remaining = static_cast<int>(state->atlasPaths.size());
  if (state->remaining == 0) {
    state->remaining = 1;
    state->FinishAtlas();
    return;
  }
  const std::vector<std::string> paths = state->atlasPaths;
  for (const std::string& path : paths) {
    if (JsonPtr cached = SharedCaches().atlases.Get(path)) {
      LoadAtlas(state, path, cached);
      continue;
    }
    resources::ResourceProvider::LoadText(path, [state, path](std::optional<std::string> text) {
      JsonPtr atlas = ParseJson(text, dragonbones::kMaxAtlasBytes);
      // A bad atlas still counts as finished, or onLoaded would not run; it is not cached, so a
      // later load reads it again.
      if (!atlas || !atlas->contains("imagePath")) {
        state->FinishAtlas();
        return;
      }
      SharedCaches().atlases.Add(path, atlas);
      LoadAtlas(state, path, atlas);
    });
  }
}

}  // namespace

std::string DragonbonesAssetLoader::ImagePathNextTo(const std::string& atlasPath, const std::string& image) {
  std::string s = atlasPath;
  // Only a whole "Resources/" folder after the first character goes: "MyResourcesPack/" stays.
  static constexpr std::string_view Folder = "Resources/";
  // Searches from the end backwards: "pack/Resources/hero/a_tex.json" with image "a_tex.png" is
  // cut to "hero/a_tex.json" and ends as "hero/a_tex". A path that starts with the folder keeps
  // it.
  for (size_t at = s.rfind(Folder); at != std::string::npos; at = at == 0 ? std::string::npos : s.rfind(Folder, at - 1)) {
    if (at > 0 && s[at - 1] == '/') {
      s = s.substr(at + Folder.size());
      break;
    }
  }
  const size_t slash = s.rfind('/');
  std::string path = slash != std::string::npos && slash > 0 ? s.substr(0, slash + 1) + image : image;
  // The extension of the last name only; a dot in a folder name stays.
  const size_t dot = path.rfind('.');
  const size_t lastSlash = path.rfind('/');
  if (dot != std::string::npos && dot > 0 && (lastSlash == std::string::npos || dot > lastSlash + 1)) path.resize(dot);
  return path;
}

void DragonbonesAssetLoader::Load(const Paths& paths, LoadedCallback onLoaded) {
  if (paths.empty() || paths[0].empty()) {
    onLoaded(nullptr);
    return;
  }
  auto state = std::make_shared<LoadState>();
  state->onLoaded = std::move(onLoaded);
  const std::string path = paths[0];
  state->atlasPaths.assign(paths.begin() + 1, paths.end());
  state->absolutePath = !state->atlasPaths.empty() && !state->atlasPaths.front().empty();
  if (!state->absolutePath) {
    const size_t at = path.rfind("_ske.json");
    if (at == std::string::npos) {
      state->onLoaded(nullptr);
      return;
    }
    // "hero_ske.json" gives "hero_tex.json".
    state->atlasPaths = {path.substr(0, at) + "_tex.json"};
  }
  CheckProvider();
  if (JsonPtr cached = SharedCaches().skeletons.Get(path)) {
    LoadAtlases(state, cached);
    return;
  }
  resources::ResourceProvider::LoadText(path, [state, path](std::optional<std::string> text) {
    JsonPtr skeleton = ParseJson(text, dragonbones::kMaxSkeletonBytes);
    if (!skeleton) {
      auto callback = std::move(state->onLoaded);
      callback(nullptr);
      return;
    }
    SharedCaches().skeletons.Add(path, skeleton);
    LoadAtlases(state, skeleton);
  });
}

void DragonbonesAssetLoader::Load(const Paths& paths, std::function<void()> onComplete) {
  // The set may release and free this loader while the texts and pictures are still coming.
  LoadedCallback stored = WeakCallback<DragonbonesAssetLoader>(
      [onComplete = std::move(onComplete)](DragonbonesAssetLoader& self, std::shared_ptr<DragonBonesData> data) {
        self.asset = std::move(data);
        // Runs for a failed load too, with `asset` null.
        if (onComplete) onComplete();
      });
  Load(paths, std::move(stored));
}

void DragonbonesAssetLoader::Release() {
  // Textures are shared; the last holder (a node's materials included) frees them.
  if (asset) {
    // Empties the shared record's pointers, so other holders of the record see null textures as
    // well; a node that draws keeps its own shared copies.
    for (auto& [atlas, texture] : asset->atlases) texture.reset();
  }
}

// A load still under way can add its entries again afterwards.
void DragonbonesAssetLoader::ClearCaches() {
  SharedCaches().skeletons.Clear();
  SharedCaches().atlases.Clear();
}

size_t DragonbonesAssetLoader::CachedSkeletons() { return SharedCaches().skeletons.Count(); }
size_t DragonbonesAssetLoader::CachedAtlases() { return SharedCaches().atlases.Count(); }

}  // namespace scene
