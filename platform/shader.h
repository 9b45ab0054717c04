#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec4.hpp>

#include "platform/graphics_types.h"
#include "platform/shader_property.h"

namespace platform {

namespace gles3 {
struct ShaderProgram;
// Frees a compiled variant; defined with the GL code.
struct ShaderProgramDeleter {
  void operator()(ShaderProgram* program) const;
};
}

enum class ShaderPropertyType : uint8_t { Float, Int, Vector, Matrix, Texture };

// A uniform that a shader's sources declare, as materials see it.
struct ShaderProperty {
  std::string name;
  PropertyId id = 0;
  ShaderPropertyType type = ShaderPropertyType::Float;
  int arraySize = 1;
};

// Value a property takes while no material or property block sets it. Floats and ints read
// value.x; textures name a built-in texture: "white", "black" or "clear".
struct ShaderDefault {
  std::string name;
  glm::vec4 value{0.0f};
  std::string texture;
};

// With separateAlpha the alpha channel blends by its own factors: drawing into a transparent
// render texture then leaves coverage, not coverage squared, in the target's alpha.
struct BlendState {
  BlendFactor src = BlendFactor::One;
  BlendFactor dst = BlendFactor::Zero;
  BlendOp op = BlendOp::Add;
  bool separateAlpha = false;
  BlendFactor srcAlpha = BlendFactor::One;
  BlendFactor dstAlpha = BlendFactor::OneMinusSrcAlpha;
};

// A shader as the program registers it: GLSL ES 3.00 bodies without #version or precision
// lines, which are added (highp everywhere, so that every GL path gives the same pixels).
// The vertex stage reads `narrio_Vertex` (vec3), `narrio_TexCoord` (vec2) and `narrio_Color`
// (vec4) and may use the uniforms `narrio_MatrixMVP`, `narrio_ObjectToWorld` and `narrio_MatrixVP`
// (mat4). A texture property `T` also gets `T_ST` (scale xy, offset zw) and `T_TexelSize`
// (1/width, 1/height, width, height) when declared. Each declared keyword that a material
// enables becomes a #define of that name in both stages.
struct ShaderSource {
  std::string name;
  std::string vertex;
  std::string fragment;
  std::vector<std::string> keywords;
  BlendState blend;
  // When set, the material's integer property of that name overrides the blend part.
  std::string srcBlendProperty;
  std::string dstBlendProperty;
  std::string blendOpProperty;
  std::vector<ShaderDefault> defaults;
  // The vertex stage puts narrio_Vertex.xy straight into clip space and the fragment stage writes
  // every fragment: drawn without blending over a quad on -1..1, it paints over its whole target,
  // so that what cameras before it drew on the screen is never seen and is not drawn.
  bool fillsTarget = false;
};

// A registered shader, looked up by name. Shaders live for the rest of the process, so
// materials may keep plain pointers to them. Variants compile on first use. Main thread.
class Shader {
 public:
  // Registers a shader; none (with a log line) when the name is empty or taken, or a uniform
  // declaration cannot be read.
  static const Shader* Register(ShaderSource source);
  // None when no shader has that name. The built-ins are "Narrio/Unlit" (texture x colour x
  // vertex colour, blend from "_SrcBlend", "_DstBlend", "_BlendOp", alpha blending by default)
  // and "Hidden/Narrio/Blit" (copies "_MainTex" through "_MainTex_ST").
  static const Shader* Find(std::string_view name);
  // The vertex stage of "Narrio/Unlit" (position, uv through "_MainTex_ST", vertex colour times
  // "_Color" as `tint`), for shaders that only change the fragment stage.
  static const char* UnlitVertexSource();
  // Its fragment stage: texture times `tint`.
  static const char* UnlitFragmentSource();

  ~Shader() = default;
  Shader(const Shader&) = delete;
  Shader& operator=(const Shader&) = delete;

  const std::string& Name() const { return _source.name; }
  const ShaderSource& Source() const { return _source; }
  std::span<const ShaderProperty> Properties() const { return _properties; }
  const ShaderProperty* FindProperty(PropertyId id) const;
  const ShaderDefault* FindDefault(PropertyId id) const;
  // Bit i stands for keywords[i]; unknown keywords select nothing.
  uint32_t KeywordMask(std::span<const std::string> enabled) const;

  PropertyId SrcBlendProperty() const { return _srcBlend; }
  PropertyId DstBlendProperty() const { return _dstBlend; }
  PropertyId BlendOpProperty() const { return _blendOp; }

  // The compiled program of a keyword variant; none when it does not compile (logged once).
  // The batched form reads its MVP matrix from a palette, by a per-vertex index (renderer only);
  // none, silently, when the vertex stage does not declare "uniform mat4 narrio_MatrixMVP;".
  gles3::ShaderProgram* Variant(uint32_t keywordMask, bool batched = false) const;

  explicit Shader(ShaderSource source);

 private:
  ShaderSource _source;
  std::vector<ShaderProperty> _properties;
  std::vector<PropertyId> _defaultIds;
  PropertyId _srcBlend = -1;
  PropertyId _dstBlend = -1;
  PropertyId _blendOp = -1;
  // Keyed by the keyword mask, bit 32 set for the batched form.
  mutable std::vector<std::pair<uint64_t, std::unique_ptr<gles3::ShaderProgram, gles3::ShaderProgramDeleter>>> _variants;
  bool _parsed = false;

  friend struct ShaderParser;
};

}  // namespace platform
