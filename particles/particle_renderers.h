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

class ShaderUniformRendrer final : public ParticleRenderer {
 public:
  static constexpr int MaxBatchSize = 170;
  // Slots that fit in a vertex stage with that many uniform vectors, three per slot, after the
  // matrices and colours the shader also needs: 170 at most.
  static int BatchSizeFor(int maxVertexUniformVectors);

  explicit ShaderUniformRendrer(platform::GameObject* object);
  ~ShaderUniformRendrer() override;

  void Init(platform::Texture2D* texture);
  void UpdateParticles(std::span<Particle* const> particles) override;
  void SetVisible(bool visible) override;
  void SetTint(glm::vec4 colour, float saturation) override;
  void Dispose() override;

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

  platform::Handle<platform::GameObject> _object;
  std::unique_ptr<platform::Mesh> _fullBatchMesh;
  std::unique_ptr<platform::Mesh> _partialBatchMesh;
  std::unique_ptr<platform::Material> _material;
  int _batchSize = MaxBatchSize;
  bool _saturationEnabled = false;
  std::unique_ptr<UniformBuffers> _buffers;
  std::vector<DrawRecord> _draws;
};

// Meshes of 16-bit indices hold 16,384 quads (65,536 points): beyond that the renderers below
// draw through further meshes on child objects of their own.
class MeshUpdateRenderer final : public ParticleRenderer {
 public:
  static constexpr size_t QuadsPerMesh = 16384;

  explicit MeshUpdateRenderer(platform::GameObject* object);
  ~MeshUpdateRenderer() override;

  void Init(platform::Texture2D* texture);
  void UpdateParticles(std::span<Particle* const> particles) override;
  void SetVisible(bool visible) override;
  void SetTint(glm::vec4 colour, float saturation) override;
  void Dispose() override;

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
  bool SaturationEnabled() const { return _saturationEnabled; }

 private:
  Part& AddPart();

  platform::Handle<platform::GameObject> _object;
  std::shared_ptr<platform::Material> _material;
  std::vector<Part> _parts;
  bool _saturationEnabled = false;
};

class DebugPointRenderer final : public ParticleRenderer {
 public:
  static constexpr size_t PointsPerMesh = 65536;

  explicit DebugPointRenderer(platform::GameObject* object);
  ~DebugPointRenderer() override;

  void Init(platform::Texture2D* texture);
  void UpdateParticles(std::span<Particle* const> particles) override;
  void SetVisible(bool visible) override;
  void SetTint(glm::vec4, float) override {}
  void Dispose() override;

  struct Part {
    platform::Handle<platform::GameObject> object;
    platform::MeshRenderer* meshRenderer = nullptr;
    std::shared_ptr<platform::Mesh> mesh;
    std::vector<glm::vec3> vertices;
    std::vector<platform::Color> colors;
    std::vector<uint16_t> indices;
  };
  const std::vector<Part>& Parts() const { return _parts; }

 private:
  Part& AddPart();

  platform::Handle<platform::GameObject> _object;
  std::shared_ptr<platform::Material> _material;
  std::vector<Part> _parts;
};

// The three shaders, registered on first use.
const platform::Shader* ShaderUniformShader(int batchSize);
const platform::Shader* MeshUpdateShader();
const platform::Shader* DebugPointShader();

}  // namespace particles
