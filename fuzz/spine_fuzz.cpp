// Feeds an atlas text and a skeleton text (split at the first NUL byte) to the skeleton run time:
// every page gets an empty texture, the skeleton is read against the atlas, each animation plays
// for a few steps on two tracks, and the mesh is built, all without a graphics context. Reading
// may refuse with FormatError; nothing else may happen.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/material.h"
#include "platform/shader.h"
#include "platform/texture.h"
#include "spine/animation_state.h"
#include "spine/atlas.h"
#include "spine/skeleton.h"
#include "spine/skeleton_mesh.h"
#include "spine/spine_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\0');
  if (split == std::string_view::npos) return 0;
  const std::string_view atlasText = input.substr(0, split);
  const std::string_view skeletonText = input.substr(split + 1);
  try {
    std::vector<std::shared_ptr<platform::Texture>> pages;
    for (const spine::AtlasPage& page : spine::ParseAtlas(atlasText).pages) {
      std::shared_ptr<platform::Texture> texture = platform::Texture2D::Create(1, 1, platform::TextureFormat::RGBA32);
      texture->SetName(spine::PageTextureName(page.name));
      pages.push_back(std::move(texture));
    }
    static const platform::Material materialTemplate(platform::Shader::Find("Narrio/Unlit"));
    auto atlas = std::make_shared<spine::AtlasAsset>(atlasText, std::move(pages), materialTemplate);
    std::shared_ptr<const spine::SkeletonData> skeletonData = spine::ReadSkeletonJson(skeletonText, atlas);
    spine::Skeleton skeleton(skeletonData);
    for (const spine::Skin& skin : skeletonData->skins) skeleton.SetSkin(skin.name);
    spine::AnimationState state(skeletonData);
    spine::SkeletonMeshData mesh;
    for (const spine::Animation& animation : skeletonData->animations) {
      state.SetAnimation(0, animation.name, true);
      state.SetAnimation(1, animation.name, false)->mixDuration = 0.1f;
      for (int step = 0; step < 4; ++step) {
        state.Update(0.37f);
        state.Apply(skeleton);
        skeleton.UpdateWorldTransform();
        spine::BuildSkeletonMesh(skeleton, mesh);
      }
    }
  } catch (const spine::FormatError&) {
  }
  return 0;
}
