#pragma once

#include <cstdint>
#include <vector>

#include "platform/gles3/gl_internal.h"
#include "platform/shader_property.h"

namespace platform {
class Material;
class Shader;
}  // namespace platform

namespace platform::gles3 {

// Where the renderer finds the value of one active uniform.
struct UniformSlot {
  // DestinationColor: a copy of the target's viewport taken just before the draw, for blends the
  // fixed blend state cannot make; DestinationRect: that viewport (x, y, width, height).
  enum class Source : uint8_t {
    Property,
    TextureST,
    TexelSize,
    MatrixMVP,
    ObjectToWorld,
    MatrixVP,
    DestinationColor,
    DestinationRect,
    BatchMVP  // the batched form's palette of MVP matrices
  };
  GLint location = -1;
  GLenum type = 0;
  GLint size = 1;
  Source source = Source::Property;
  PropertyId id = 0;  // the property, or the texture of _ST and _TexelSize
  int unit = -1;      // samplers
};

// One linked keyword variant of a shader.
struct ShaderProgram {
  GpuName program;
  bool failed = false;
  std::vector<UniformSlot> uniforms;
  bool usesObjectToWorld = false;
  bool usesViewProjection = false;
  // The plain form: its draws may go into a batch (every per-draw value is the MVP matrix).
  bool batchable = false;
  // The batched form: how many matrices its palette holds.
  int paletteSize = 0;
  // What the material-dependent uniforms were last set from, to skip unchanged sets.
  const Material* lastMaterial = nullptr;
  uint64_t lastVersion = 0;
};

}  // namespace platform::gles3
