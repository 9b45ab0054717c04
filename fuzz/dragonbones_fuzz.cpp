// Feeds a skeleton text and an atlas text (split at the first NUL byte) to the DragonBones run
// time: both are read with their size and depth bounds, every armature is built, each animation
// plays and advances 60 frames, and the draw data is built, all without a graphics context.
// Reading may refuse with FormatError; nothing else may happen.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dragonbones/dragonbones_error.h"
#include "dragonbones/factory.h"
#include "dragonbones/json_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\0');
  const std::string_view skeletonText = input.substr(0, split);
  const std::string_view atlasText = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
  const auto skeletonJson = dragonbones::ParseJsonObject(skeletonText, dragonbones::kMaxSkeletonBytes, nullptr);
  if (!skeletonJson) return 0;
  dragonbones::Factory factory;
  try {
    if (const auto atlasJson = dragonbones::ParseJsonObject(atlasText, dragonbones::kMaxAtlasBytes, nullptr)) {
      factory.ParseTextureAtlasData(*atlasJson, "f");
    }
    const auto skeleton = factory.ParseSkeletonData(*skeletonJson, "f");
    for (const std::string& name : skeleton->ArmatureNames()) {
      auto armature = factory.BuildArmature(name, "f");
      for (const auto& animation : armature->Data().animations) {
        armature->GetAnimation().Play(animation.name);
        for (int frame = 0; frame < 60; ++frame) armature->AdvanceTime(1.0f / 60.0f);
        (void)armature->BuildDrawItems();
      }
      armature->Dispose();
    }
  } catch (const dragonbones::FormatError&) {
  }
  return 0;
}
