/*
 * Loads a skeleton in stages: the skeleton text, then the atlas text, then all page textures
 * together, and last the build of the skeleton data. The stages run as nested callbacks that share
 * one LoadState, which lives as long as a callback holds it. A missing or empty text, or an
 * exception in the build, ends in a null result, while a missing page is replaced by a clear
 * texture.
 */
#include "scene/spine_asset_loader.h"

#include "platform/material.h"
#include "platform/shader.h"
#include "platform/texture.h"
#include "resources/resource_provider.h"
#include "resources/texture_loader.h"
#include "spine/atlas.h"
#include "spine/spine_error.h"
#include "platform/out_of_memory.h"

namespace scene {
namespace {

// What one load carries from callback to callback.
struct LoadState {
  SpineAssetLoader::LoadedCallback onLoaded;
  std::string skeletonText;
  std::string atlasText;
  std::vector<std::string> pages;
  // In order of arrival, which need not be the order of pages.
  std::vector<std::shared_ptr<platform::Texture>> textures;
};

// The dot is sought after the last slash only, so "a.b/hero.v2.png" gives "hero.v2".
std::string FileStem(const std::string& path) {
  const size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

std::string TrimBlanks(const std::string& text) {
  const size_t begin = text.find_first_not_of(" \t\v\f");
  if (begin == std::string::npos) return {};
  const size_t end = text.find_last_not_of(" \t\v\f");
  return text.substr(begin, end - begin + 1);
}

void Build(const std::shared_ptr<LoadState>& state) {
  std::shared_ptr<spine::SkeletonData> result;
  try {
    const platform::Shader* shader = SpineAssetLoader::shader ? SpineAssetLoader::shader : platform::Shader::Find("Narrio/Unlit");
    platform::Material materialTemplate(shader);
    auto atlas = std::make_shared<spine::AtlasAsset>(state->atlasText, state->textures, materialTemplate);
    result = spine::ReadSkeletonJson(state->skeletonText, std::move(atlas));
  } catch (const std::exception&) {
    // Gets the exception first; whatever it does not throw on becomes a null result.
    platform::RethrowOutOfMemory();
    result.reset();
  }
  // Moved out of the state, so the callback and what it captured are freed once it has run.
  auto onLoaded = std::move(state->onLoaded);
  onLoaded(std::move(result));
}

}  // namespace

// Finds the pages by their lines ending in ".png" and places them in the atlas's folder:
// "hero.png" in "spine/hero.atlas" gives "spine/hero.png". Carriage returns go first, or lines
// ending in CRLF would fail that test.
std::vector<std::string> SpineAssetLoader::PagePaths(const std::string& atlasPath, const std::string& atlasText) {
  std::string text;
  text.reserve(atlasText.size());
  for (const char c : atlasText) {
    if (c != '\r') text.push_back(c);
  }
  const size_t slash = atlasPath.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : atlasPath.substr(0, slash);
  std::vector<std::string> pages;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    if (line.size() >= 4 && line.compare(line.size() - 4, 4, ".png") == 0) {
      const std::string name = TrimBlanks(line);
      pages.push_back(folder.empty() ? name : folder + "/" + name);
    }
    if (end == text.size()) break;
    start = end + 1;
  }
  return pages;
}

// Expects the skeleton path first and the atlas path second; further paths are ignored.
void SpineAssetLoader::Load(const Paths& paths, LoadedCallback onLoaded) {
  if (paths.size() < 2 || paths[0].empty() || paths[1].empty()) {
    onLoaded(nullptr);
    return;
  }
  auto state = std::make_shared<LoadState>();
  state->onLoaded = std::move(onLoaded);
  const std::string atlasPath = paths[1];
  resources::ResourceProvider::LoadText(paths[0], [state, atlasPath](std::optional<std::string> skeleton) {
    if (!skeleton || skeleton->empty()) {
      state->onLoaded(nullptr);
      return;
    }
    state->skeletonText = std::move(*skeleton);
    resources::ResourceProvider::LoadText(atlasPath, [state, atlasPath](std::optional<std::string> atlas) {
      if (!atlas || atlas->empty()) {
        state->onLoaded(nullptr);
        return;
      }
      state->atlasText = std::move(*atlas);
      state->pages = PagePaths(atlasPath, state->atlasText);
      // With no page to wait for, no arrival would ever start the build.
      if (state->pages.empty()) {
        Build(state);
        return;
      }
      // Every page at once; the build starts with the last arrival, whichever it is.
      const std::vector<std::string> pages = state->pages;
      for (const std::string& page : pages) {
        resources::TextureLoader::Load(page, [state, page](resources::TextureLoader::Texture texture) {
          if (!texture) {
            // A page that cannot be read shows nothing rather than failing the skeleton.
            texture = platform::Texture2D::Create(2, 2, platform::TextureFormat::RGBA32, false, false);
            if (texture) {
              // Four pixels for the 2 by 2 texture, all zero and so fully transparent.
              const platform::Color32 clear[4] = {};
              texture->SetPixels32(clear);
              texture->Apply();
            }
          }
          if (texture) texture->SetName(FileStem(page));
          // Pushed even when null, because the build waits for the count: with three pages it
          // starts at the third arrival, and a skipped one would leave the caller without an
          // answer.
          state->textures.push_back(resources::TextureLoader::Share(std::move(texture)));
          if (state->textures.size() == state->pages.size()) Build(state);
        });
      }
    });
  });
}

void SpineAssetLoader::Load(const Paths& paths, std::function<void()> onComplete) {
  LoadedCallback stored =
      WeakCallback<SpineAssetLoader>([onComplete](SpineAssetLoader& self, std::shared_ptr<spine::SkeletonData> data) {
        // Stored before onComplete runs, so it can read the asset. A failed load also gets here
        // and leaves asset null.
        self.asset = std::move(data);
        onComplete();
      });
  Load(paths, std::move(stored));
}

}  // namespace scene
