#pragma once

// Drawing the live particles of a running bundle. The shader-uniform renderer is the one a
// bundle uses: two fixed meshes whose vertices carry a corner sign and a slot number, and per
// draw three arrays of four-float vectors that place, frame and colour up to one batch of
// particles. The mesh-update and debug-point renderers rebuild a mesh each update instead.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "platform/color.h"
#include "platform/game_object.h"
#include "platform/handle.h"
#include "platform/property_sheet.h"

namespace platform {
class Material;
class Mesh;
class MeshRenderer;
class Shader;
class Texture2D;
}  // namespace platform

namespace particles {

class Particle;

class ParticleRenderer {
 public:
  virtual ~ParticleRenderer() = default;
  virtual void UpdateParticles(std::span<Particle* const> particles) = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual void SetTint(glm::vec4 colour, float saturation) = 0;
  virtual void Dispose() = 0;
};

// A renderer that draws for one scene object: SetVisible switches the object, Dispose destroys it
// (and the renderer's use with it).
class ObjectParticleRenderer : public ParticleRenderer {
 public:
  void SetVisible(bool visible) override;
  void Dispose() override;

 protected:
  explicit ObjectParticleRenderer(platform::GameObject* object) : _object(object) {}
  platform::Handle<platform::GameObject> _object;
};

// The colour in 8-bit channels (clamped, rounded half to even) as R + 256 G + 65536 B.
float PackColor(glm::vec4 color);

struct UniformBuffers {
  explicit UniformBuffers(int batchSize) : bufferA(batchSize), bufferB(batchSize), bufferC(batchSize) {}
  // Hands the three arrays to the property block.
  void Apply();

  std::vector<glm::vec4> bufferA;
  std::vector<glm::vec4> bufferB;
  std::vector<glm::vec4> bufferC;
  platform::MaterialPropertyBlock propertyBlock;
};

class ShaderUniformRendrer final : public ObjectParticleRenderer {
 public:
  static constexpr int MaxBatchSize = 170;
  // Slots that fit in a vertex stage with that many uniform vectors, three per slot, after the
  // matrices and colours the shader also needs: 170 at most.
  static int BatchSizeFor(int maxVertexUniformVectors);

  explicit ShaderUniformRendrer(platform::GameObject* object);
  ~ShaderUniformRendrer() override;

  void Init(platform::Texture2D* texture);
  void UpdateParticles(std::span<Particle* const> particles) override;
  void SetTint(glm::vec4 colour, float saturation) override;

  // What the last update drew, for tests: index count and z of each draw.
  struct DrawRecord {
    uint32_t indexCount = 0;
    float z = 0.0f;
    bool full = false;
  };
  const std::vector<DrawRecord>& Draws() const { return _draws; }
  const UniformBuffers* Buffers() const { return _buffers.get(); }
  platform::Material* GetMaterial() const { return _material.get(); }
  platform::Mesh* PartialMesh() const { return _partialBatchMesh.get(); }
  int BatchSize() const { return _batchSize; }
  bool SaturationEnabled() const { return _saturationEnabled; }

 private:
  void Draw(platform::Mesh& mesh, const glm::mat4& matrix, int layer, bool full, float z);

  std::unique_ptr<platform::Mesh> _fullBatchMesh;
  std::unique_ptr<platform::Mesh> _partialBatchMesh;
  std::unique_ptr<platform::Material> _material;
  int _batchSize = MaxBatchSize;
  bool _saturationEnabled = false;
  std::unique_ptr<UniformBuffers> _buffers;
  std::vector<DrawRecord> _draws;
};

// Rebuilds meshes drawn by mesh-renderer components. Meshes of 16-bit indices hold 16,384 quads
// (65,536 points): beyond that the renderer draws through further meshes on child objects.
class MeshPartsRenderer : public ObjectParticleRenderer {
 public:
  // One mesh with the arrays it was last given; uvs stay empty for points.
  struct Part {
    platform::Handle<platform::GameObject> object;
    platform::MeshRenderer* meshRenderer = nullptr;
    std::shared_ptr<platform::Mesh> mesh;
    std::vector<glm::vec3> vertices;
    std::vector<glm::vec2> uvs;
    std::vector<platform::Color> colors;
    std::vector<uint16_t> indices;
  };
  const std::vector<Part>& Parts() const { return _parts; }

 protected:
  MeshPartsRenderer(platform::GameObject* object, size_t particlesPerMesh)
      : ObjectParticleRenderer(object), _perMesh(particlesPerMesh) {}
  // The mesh-renderer component with the one shared material, off until the first update.
  void InitParts(std::shared_ptr<platform::Material> material);
  // Calls fill(part, first particle, count) for each mesh that has particles this update, and
  // switches off the renderers of the others.
  template <class Fill>
  void UpdateParts(size_t count, Fill fill);

  std::shared_ptr<platform::Material> _material;
  std::vector<Part> _parts;

 private:
  Part& AddPart();
  size_t _perMesh;
};

class MeshUpdateRenderer final : public MeshPartsRenderer {
 public:
  static constexpr size_t QuadsPerMesh = 16384;

  explicit MeshUpdateRenderer(platform::GameObject* object) : MeshPartsRenderer(object, QuadsPerMesh) {}

  void Init(platform::Texture2D* texture);
  void UpdateParticles(std::span<Particle* const> particles) override;
  void SetTint(glm::vec4 colour, float saturation) override;
  bool SaturationEnabled() const { return _saturationEnabled; }

 private:
  bool _saturationEnabled = false;
};

class DebugPointRenderer final : public MeshPartsRenderer {
 public:
  static constexpr size_t PointsPerMesh = 65536;

  explicit DebugPointRenderer(platform::GameObject* object) : MeshPartsRenderer(object, PointsPerMesh) {}

  void Init(platform::Texture2D* texture);
  void UpdateParticles(std::span<Particle* const> particles) override;
  void SetTint(glm::vec4, float) override {}
};

// The three shaders, registered on first use.
const platform::Shader* ShaderUniformShader(int batchSize);
const platform::Shader* MeshUpdateShader();
const platform::Shader* DebugPointShader();

}  // namespace particles
