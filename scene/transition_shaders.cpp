/*
 * Holds the GLSL of the transitions and registers it under fixed names on first use. Overlay
 * shaders draw the old picture over the screen: the blended ones let the new scene show through
 * their alpha, while the page curl, water drop and zoom sample both pictures and mix them
 * themselves. Object shaders draw a captured picture as premultiplied colour. The accessors and
 * RegisterTransitionShaders go through Shaders(), whose static result is built once, so no call
 * has to come first.
 */
#include "scene/transition_shaders.h"

#include <string>
#include <utility>

namespace scene {

namespace {

// The overlay's quad spans -1..1: its corners are the screen's, whatever the camera.
constexpr const char* OverlayVertex = R"(
in vec3 narrio_Vertex;
in vec2 narrio_TexCoord;
out vec2 uv;
void main() {
  gl_Position = vec4(narrio_Vertex.xy, 0.0, 1.0);
  uv = narrio_TexCoord;
}
)";

// The old picture turns into the colour over the first half, then the colour fades out.
constexpr const char* FadeFragment = R"(
in vec2 uv;
uniform sampler2D _MainTex;
uniform vec4 _Color;
uniform float _k;
out vec4 fragColor;
void main() {
  vec3 old = texture(_MainTex, uv).rgb;
  float k = clamp(_k, 0.0, 1.0);
  if (k < 0.5) {
    fragColor = vec4(mix(old, _Color.rgb, k * 2.0), 1.0);
  } else {
    fragColor = vec4(_Color.rgb, 2.0 - k * 2.0);
  }
}
)";

// The old picture stays where the mask's red exceeds the progress; Soft widens the edge.
constexpr const char* MaskFragment = R"(
in vec2 uv;
uniform sampler2D _MainTex;
uniform sampler2D _MaskTex;
uniform float _Soft;
uniform float _k;
out vec4 fragColor;
void main() {
  float k = clamp(_k, 0.0, 1.0);
  float soft = max(_Soft, 0.0001);
  float edge = k * (1.0 + soft);
  float keep = clamp((texture(_MaskTex, uv).r - edge + soft) / soft, 0.0, 1.0);
  fragColor = vec4(texture(_MainTex, uv).rgb, keep);
}
)";

// A plain cross-fade: the alpha falls as _k rises, and blending lets through what the target
// already holds. At _k 0.25 the result is 75% old picture and 25% target.
constexpr const char* BlendFragment = R"(
in vec2 uv;
uniform sampler2D _MainTex;
uniform float _k;
out vec4 fragColor;
void main() {
  fragColor = vec4(texture(_MainTex, uv).rgb, 1.0 - clamp(_k, 0.0, 1.0));
}
)";

// The shader transitions see the picture before as _MainTex and this frame's scene as
// _ToTexture, and draw the whole screen themselves.
constexpr const char* PageCurlFragment = R"(
in vec2 uv;
uniform sampler2D _MainTex;
uniform sampler2D _ToTexture;
uniform float progress;
uniform float ratio;
out vec4 fragColor;
void main() {
  float p = clamp(progress, 0.0, 1.0);
  // The fold line sweeps from the lower right corner to beyond the upper left one.
  vec2 dir = normalize(vec2(-1.0, 1.0));
  vec2 q = vec2(uv.x * ratio, uv.y);
  vec2 corner = vec2(ratio, 0.0);
  float span = dot(vec2(0.0, 1.0) - corner, dir);
  float radius = 0.12;
  float line = mix(-radius, span + radius * 2.0, p);
  float d = dot(q - corner, dir) - line;
  if (p >= 1.0) {
    fragColor = texture(_ToTexture, uv);
  } else if (d > 0.0) {
    fragColor = texture(_MainTex, uv);
  } else if (d > -radius) {
    // The underside of the curled page, mirrored across the fold and shaded.
    vec2 back = q - dir * (2.0 * d);
    vec2 backUv = vec2(back.x / ratio, back.y);
    float shade = 0.6 + 0.4 * (-d / radius);
    if (backUv.x >= 0.0 && backUv.x <= 1.0 && backUv.y >= 0.0 && backUv.y <= 1.0) {
      fragColor = vec4(texture(_MainTex, backUv).rgb * shade, 1.0);
    } else {
      fragColor = texture(_ToTexture, uv);
    }
  } else {
    float shadow = clamp(1.0 + (d + radius) * 3.0, 0.7, 1.0);
    fragColor = vec4(texture(_ToTexture, uv).rgb * shadow, 1.0);
  }
}
)";

// The drop grows from the centre. Scaling d.x by the aspect ratio keeps it round, and offset.x is
// divided back before it is used as a texture coordinate. The reach ends 0.05 past the corner
// distance: at ratio 1 that distance is about 0.707 and the final reach about 0.757. At progress 1
// the new picture is drawn without ripples.
constexpr const char* WaterDropFragment = R"(
in vec2 uv;
uniform sampler2D _MainTex;
uniform sampler2D _ToTexture;
uniform float progress;
uniform float ratio;
out vec4 fragColor;
void main() {
  float p = clamp(progress, 0.0, 1.0);
  vec2 d = uv - vec2(0.5);
  d.x *= ratio;
  float dist = length(d);
  float reach = p * (0.5 * sqrt(ratio * ratio + 1.0) + 0.05);
  vec4 to = texture(_ToTexture, uv);
  if (p >= 1.0 || dist <= reach) {
    // Ripples inside the drop, dying out as it spreads.
    vec2 offset = dist > 0.0 ? (d / dist) * sin(dist * 60.0 - p * 30.0) * 0.02 * (1.0 - p) : vec2(0.0);
    offset.x /= ratio;
    vec4 from = texture(_MainTex, uv + offset);
    fragColor = mix(from, texture(_ToTexture, uv + offset), clamp(p * 1.5, 0.0, 1.0));
    if (p >= 1.0) fragColor = to;
  } else {
    fragColor = texture(_MainTex, uv);
  }
}
)";

// The old picture is magnified about the centre: zoom drops from 1 to 0.2 by progress 0.5, a
// fivefold enlargement. The mix with the new picture starts at 0.3, so the two movements overlap.
constexpr const char* ZoomFragment = R"(
in vec2 uv;
uniform sampler2D _MainTex;
uniform sampler2D _ToTexture;
uniform float progress;
out vec4 fragColor;
void main() {
  float p = clamp(progress, 0.0, 1.0);
  float zoom = 1.0 - 0.8 * smoothstep(0.0, 0.5, p);
  vec4 from = texture(_MainTex, vec2(0.5) + (uv - vec2(0.5)) * zoom);
  fragColor = mix(from, texture(_ToTexture, uv), smoothstep(0.3, 1.0, p));
}
)";

// Object transitions: the imposter's picture, captured with blending into a clear texture, is
// taken as premultiplied. _k 1 shows the object as it is, 0 nothing.
constexpr const char* ObjectFadeFragment = R"(
in vec2 uv;
in vec4 tint;
uniform sampler2D _MainTex;
uniform float _k;
out vec4 fragColor;
void main() {
  fragColor = texture(_MainTex, uv) * tint * clamp(_k, 0.0, 1.0);
}
)";

// Samples a 5 by 5 grid weighted by 1 / (1 + squared distance): 1 at the centre, 1/9 at the
// corners. Dividing by the total keeps the brightness. The outermost tap is 2 * 12 = 24 texels
// away, so ObjectBlurReachPixels must change along with these numbers.
constexpr const char* ObjectBlurFragment = R"(
in vec2 uv;
in vec4 tint;
uniform sampler2D _MainTex;
uniform vec4 _MainTex_TexelSize;
uniform float _k;
out vec4 fragColor;
void main() {
  float k = clamp(_k, 0.0, 1.0);
  // Two taps of up to 12 texels each way: ObjectBlurReachPixels.
  vec2 step = _MainTex_TexelSize.xy * (1.0 - k) * 12.0;
  vec4 sum = vec4(0.0);
  float total = 0.0;
  for (int x = -2; x <= 2; ++x) {
    for (int y = -2; y <= 2; ++y) {
      float w = 1.0 / (1.0 + float(x * x + y * y));
      sum += texture(_MainTex, uv + vec2(float(x), float(y)) * step) * w;
      total += w;
    }
  }
  fragColor = sum / total * tint * k;
}
)";

// For direction (1, 0), s is simply uv.x. At _k 0.5 the object is whole up to s = 0.475 and gone
// from 0.525. Stretching k by 1 + soft lets the soft edge leave the picture: without it, the far
// side would still be hidden at _k 1.
constexpr const char* ObjectWipeFragment = R"(
in vec2 uv;
in vec4 tint;
uniform sampler2D _MainTex;
uniform vec4 _direction;
uniform float _k;
out vec4 fragColor;
void main() {
  float k = clamp(_k, 0.0, 1.0);
  float soft = 0.05;
  float s = dot(uv - vec2(0.5), _direction.xy) + 0.5;
  float shown = clamp((k * (1.0 + soft) - s) / soft, 0.0, 1.0);
  fragColor = texture(_MainTex, uv) * tint * shown;
}
)";

// A name that is already registered wins, and the new source is dropped.
const platform::Shader* RegisterOnce(platform::ShaderSource source) {
  if (const platform::Shader* existing = platform::Shader::Find(source.name)) return existing;
  return platform::Shader::Register(std::move(source));
}

platform::ShaderSource OverlaySource(std::string name, const char* fragment, bool blended) {
  platform::ShaderSource source;
  source.name = std::move(name);
  source.vertex = OverlayVertex;
  source.fragment = fragment;
  source.fillsTarget = true;
  if (blended) {
    source.blend = {platform::BlendFactor::SrcAlpha, platform::BlendFactor::OneMinusSrcAlpha, platform::BlendOp::Add};
  }
  // With the white mask, the old picture stays whole until _k reaches 1 / (1 + soft), then fades
  // evenly: for _Soft 0.25 it is whole at 0.8, half gone at 0.9 and gone at 1.
  source.defaults = {{"_MainTex", {}, "black"}, {"_ToTexture", {}, "black"}, {"_MaskTex", {}, "white"},
                     {"ratio", glm::vec4(1.0f), {}}, {"_Color", glm::vec4(0, 0, 0, 1), {}}};
  return source;
}

platform::ShaderSource ObjectSource(std::string name, const char* fragment) {
  platform::ShaderSource source;
  source.name = std::move(name);
  source.vertex = platform::Shader::UnlitVertexSource();
  source.fragment = fragment;
  // The source factor is One because the picture is premultiplied: SrcAlpha would multiply by
  // alpha a second time and darken soft edges. For the same reason the object fragments scale all
  // four channels together.
  source.blend = {platform::BlendFactor::One, platform::BlendFactor::OneMinusSrcAlpha, platform::BlendOp::Add};
  source.defaults = {{"_Color", glm::vec4(1.0f), {}}, {"_MainTex", {}, "clear"}, {"_k", glm::vec4(1.0f), {}}};
  return source;
}

struct Registered {
  const platform::Shader* fade = nullptr;
  const platform::Shader* mask = nullptr;
  const platform::Shader* blend = nullptr;
  const platform::Shader* objectFade = nullptr;
};

const Registered& Shaders() {
  // Initialising a function-local static runs once, even with concurrent first calls. Shaders
  // whose result is not kept in r have no accessor here and are reached by name.
  static const Registered registered = [] {
    Registered r;
    r.fade = RegisterOnce(OverlaySource("Narrio/Transition/Fade", FadeFragment, true));
    r.mask = RegisterOnce(OverlaySource("Narrio/Transition/Mask", MaskFragment, true));
    r.blend = RegisterOnce(OverlaySource("Narrio/Transition/Blend", BlendFragment, true));
    // At progress 0 the fold line lies 0.12 before the lower right corner, so d is at least 0.12
    // everywhere and the old picture fills the screen.
    RegisterOnce(OverlaySource("GL-Transitions/InvertedPageCurl", PageCurlFragment, false));
    RegisterOnce(OverlaySource("GL-Transitions/WaterDrop", WaterDropFragment, false));
    RegisterOnce(OverlaySource("GL-Transitions/SimpleZoom", ZoomFragment, false));
    r.objectFade = RegisterOnce(ObjectSource("ObjectTransition/Fade", ObjectFadeFragment));
    RegisterOnce(ObjectSource("ObjectTransition/Blur", ObjectBlurFragment));
    RegisterOnce(ObjectSource("ObjectTransition/Wipe", ObjectWipeFragment));
    return r;
  }();
  return registered;
}

}  // namespace

// Asking for the struct is enough to register the whole set.
void RegisterTransitionShaders() { (void)Shaders(); }
const platform::Shader* FadeTransitionShader() { return Shaders().fade; }
const platform::Shader* MaskTransitionShader() { return Shaders().mask; }
const platform::Shader* BlendTransitionShader() { return Shaders().blend; }
const platform::Shader* ObjectFadeShader() { return Shaders().objectFade; }

}  // namespace scene
