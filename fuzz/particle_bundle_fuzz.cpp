// Reads any bytes as a particle bundle and its atlas (split at the first zero byte), starts every
// emitter the bundle names and runs each for 120 frames, headless. Reading may warn and give no
// bundle; nothing else may go wrong, and the caps keep memory bounded.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "particles/bundle_data.h"
#include "particles/particle_system.h"
#include "platform/log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    platform::Log::SetSink([](const platform::Log::Entry&) {});
    return true;
  }();
  (void)quiet;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\0');
  const std::string_view bundleText = input.substr(0, split);
  const std::string_view atlasText = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
  auto bundle = particles::ReadBundleData(bundleText);
  if (!bundle) return 0;
  auto atlas = particles::ReadAtlasData(atlasText);
  auto sharedBundle = std::make_shared<const particles::BundleData>(std::move(*bundle));
  auto sharedAtlas = atlas ? std::make_shared<const particles::AtlasData>(std::move(*atlas)) : nullptr;
  for (const auto& emitter : sharedBundle->emitters) {
    particles::ParticleSystemInstance instance(emitter.id, sharedBundle, sharedAtlas, nullptr, nullptr, 1);
    for (int frame = 0; frame < 120; ++frame) instance.Advance(1.0f / 60.0f);
  }
  return 0;
}
