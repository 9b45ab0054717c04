#pragma once

// The shaders of the scene transitions and of the object transitions, registered with the
// platform under fixed names. Chapter data only ever picks one of these by name.

#include "platform/shader.h"

namespace scene {

// Registers every transition shader once; later calls do nothing.
void RegisterTransitionShaders();

// The overlays' own shaders.
const platform::Shader* FadeTransitionShader();
const platform::Shader* MaskTransitionShader();
const platform::Shader* BlendTransitionShader();
// What an object fade (and an object transition whose shader is missing) draws with.
const platform::Shader* ObjectFadeShader();

// How far, in texels of the captured picture, the object blur reaches beyond what it blurs at
// its strongest ("_k" = 0): the room its imposter needs around the object.
inline constexpr float ObjectBlurReachPixels = 24.0f;

}  // namespace scene
