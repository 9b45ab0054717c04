#pragma once

// A hand-made bundle and atlas for the particle tests: three shapes, a sequence, attached and
// event spawns, an animated frame and a rotated one; and small helpers to run one emitter.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "particles/bundle_data.h"
#include "particles/particle_system.h"
#include "platform/color.h"

namespace particles_testing {

extern const char* const MainBundle;
extern const char* const MainAtlas;

// The atlas picture: 64x16, bottom row first; each frame a colour of its own.
std::vector<platform::Color32> AtlasPixels();

std::shared_ptr<const particles::BundleData> Bundle(const std::string& json);
std::shared_ptr<const particles::AtlasData> Atlas(const std::string& json);

// A bundle of one emitter (id 1) whose JSON members are `emitterBody` (without braces), using
// the single frame "dot" of the main atlas unless the body says otherwise.
std::string OneEmitter(const std::string& emitterBody, const std::string& more = "");

// An instance without scene object or renderer: simulation only.
std::unique_ptr<particles::ParticleSystemInstance> Simulate(const std::string& bundleJson, int32_t root = 1,
                                                       uint64_t seed = 7);

}  // namespace particles_testing
