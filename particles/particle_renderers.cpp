/*
 * Draws particles in three ways: as batches of quads that a vertex shader places from uniform
 * arrays, as meshes whose corners are computed on the CPU, and as plain points. Init prepares the
 * material and the first meshes, and UpdateParticles then rewrites the drawing data from the
 * particles it is given. The mesh and point renderers share MeshPartsRenderer, which splits the
 * particles over parts of bounded size and calls back to fill each one. Shaders are registered on
 * first use and shared from then on, so the batch size built into the uniform shader is shared
 * too.
 */
#include "particles/particle_renderers.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "particles/particle.h"
#include "platform/graphics.h"
#include "platform/material.h"
#include "platform/mesh.h"
#include "platform/renderer.h"
#include "platform/shader.h"
#include "platform/texture.h"
#include "platform/world.h"

namespace particles {

using platform::GameObject;

namespace {

constexpr float QuarterTurn = 1.5707964f;
constexpr float BoundsSize = 10000.0f;

// Premultiplied output: a blend factor of 1 blends normally, 0 adds.
constexpr const char* ParticleFragment = R"(
in vec2 uv;
in vec4 tint;
in float blend;
uniform sampler2D _MainTex;
uniform vec4 _Color;
uniform float _Saturation;
out vec4 fragColor;
void main() {
  vec4 c = texture(_MainTex, uv) * tint * _Color;
#ifdef SATURATION
  float l = dot(c.rgb, vec3(0.299, 0.587, 0.114));
  c.rgb = mix(vec3(l), c.rgb, _Saturation);
#endif
  fragColor = vec4(c.rgb * c.a, c.a * blend);
}
)";

// Slot k of three arrays per quad; picture pixels count from the picture's bottom row.
constexpr const char* UniformVertexTemplate = R"(
in vec3 narrio_Vertex;
in vec2 narrio_TexCoord;
uniform mat4 narrio_MatrixMVP;
uniform vec4 _BufferA[@N];
uniform vec4 _BufferB[@N];
uniform vec4 _BufferC[@N];
uniform vec4 _MainTex_TexelSize;
out vec2 uv;
out vec4 tint;
out float blend;
void main() {
  int k = int(narrio_Vertex.z + 0.5);
  vec4 A = _BufferA[k];
  vec4 B = _BufferB[k];
  vec4 C = _BufferC[k];
  float c = cos(C.x);
  float s = sin(C.x);
  vec2 corner = vec2(narrio_Vertex.x * A.x, narrio_Vertex.y * A.y);
  vec2 p = A.zw + vec2(corner.x * c - corner.y * s, corner.x * s + corner.y * c);
  gl_Position = narrio_MatrixMVP * vec4(p, 0.0, 1.0);
  uv = vec2(B.z + narrio_TexCoord.x * B.x, B.w + narrio_TexCoord.y * B.y) * _MainTex_TexelSize.xy;
  float b8 = floor(C.z / 65536.0);
  float g8 = floor((C.z - b8 * 65536.0) / 256.0);
  float r8 = C.z - b8 * 65536.0 - g8 * 256.0;
  tint = vec4(r8 / 255.0, g8 / 255.0, b8 / 255.0, C.w);
  blend = C.y;
}
)";

// The vertex z carries the blend factor, so no further attribute is needed for it; the position
// itself takes 0 as its depth.
constexpr const char* MeshVertex = R"(
in vec3 narrio_Vertex;
in vec2 narrio_TexCoord;
in vec4 narrio_Color;
uniform mat4 narrio_MatrixMVP;
uniform vec4 _MainTex_TexelSize;
out vec2 uv;
out vec4 tint;
out float blend;
void main() {
  gl_Position = narrio_MatrixMVP * vec4(narrio_Vertex.xy, 0.0, 1.0);
  uv = narrio_TexCoord * _MainTex_TexelSize.xy;
  tint = narrio_Color;
  blend = narrio_Vertex.z;
}
)";

// Passes on no uv or blend, as the fragment stage for points reads the tint alone.
constexpr const char* PointVertex = R"(
in vec3 narrio_Vertex;
in vec4 narrio_Color;
uniform mat4 narrio_MatrixMVP;
out vec4 tint;
void main() {
  gl_Position = narrio_MatrixMVP * vec4(narrio_Vertex, 1.0);
  gl_PointSize = 3.0;
  tint = narrio_Color;
}
)";

constexpr const char* PointFragment = R"(
in vec4 tint;
out vec4 fragColor;
void main() {
  fragColor = vec4(tint.rgb * tint.a, tint.a);
}
)";

// The blend state relies on what the fragment stage writes: the target is scaled by 1 - alpha *
// blend. At alpha 0.25 a factor of 1 keeps 0.75 of the target, and a factor of 0 keeps all of it.
// Particles of both modes can therefore share one draw call.
platform::ShaderSource ParticleSource(std::string name, std::string vertex, std::string fragment) {
  platform::ShaderSource source;
  source.name = std::move(name);
  source.vertex = std::move(vertex);
  source.fragment = std::move(fragment);
  source.keywords = {"SATURATION"};
  source.blend = {platform::BlendFactor::One, platform::BlendFactor::OneMinusSrcAlpha, platform::BlendOp::Add};
  source.defaults = {{"_Color", glm::vec4(1.0f), {}}, {"_MainTex", {}, "white"}, {"_Saturation", glm::vec4(1.0f), {}}};
  return source;
}

// Array length in the registered uniform shader, in quads; 0 until ShaderUniformShader has run.
int& RegisteredBatchSize() {
  static int size = 0;
  return size;
}

// A fixed wide box about the origin. Bounds taken from the vertices would not do for the uniform
// batches, whose stored corners are unit squares that only the shader moves into place.
platform::Bounds WideBounds() { return {glm::vec3(0.0f), glm::vec3(BoundsSize / 2.0f)}; }

void ApplyTint(platform::Material& material, glm::vec4 colour, float saturation, bool& enabled) {
  material.SetMainColor({colour.r, colour.g, colour.b, colour.a});
  material.SetFloat("_Saturation", saturation);
  // The keyword goes on at the first saturation that differs from 1 and then stays on. A later 1
  // still shows the plain colour, because the mix in the shader then returns it unchanged.
  // `enabled` is the caller's record of this.
  if (std::abs(saturation - 1.0f) > 0.001f && !enabled) {
    material.EnableKeyword("SATURATION");
    enabled = true;
  }
}

// `which` must be 0, 1 or 2, for the A, B and C arrays; the names are resolved to ids on the first
// call only.
platform::PropertyId BufferId(int which) {
  static const platform::PropertyId ids[] = {platform::ShaderPropertyId("_BufferA"),
                                             platform::ShaderPropertyId("_BufferB"),
                                             platform::ShaderPropertyId("_BufferC")};
  return ids[which];
}

}  // namespace

// Only the first call builds the shader. A later call with another `batchSize` gets the same
// shader back, so callers must take the real size from RegisteredBatchSize.
const platform::Shader* ShaderUniformShader(int batchSize) {
  static const platform::Shader* shader = [batchSize] {
    std::string vertex = UniformVertexTemplate;
    const std::string n = std::to_string(batchSize);
    // Array lengths have to be constants in the shader text, so the number is written in. The
    // search starts over after each replacement and ends because digits never form the marker.
    for (size_t at = vertex.find("@N"); at != std::string::npos; at = vertex.find("@N")) vertex.replace(at, 2, n);
    RegisteredBatchSize() = batchSize;
    return platform::Shader::Register(ParticleSource("Player/Particles ShaderUniform", vertex, ParticleFragment));
  }();
  return shader;
}

const platform::Shader* MeshUpdateShader() {
  static const platform::Shader* shader =
      platform::Shader::Register(ParticleSource("Player/Particles MeshUpdate", MeshVertex, ParticleFragment));
  return shader;
}

const platform::Shader* DebugPointShader() {
  static const platform::Shader* shader = [] {
    platform::ShaderSource source = ParticleSource("Player/Particles Debug", PointVertex, PointFragment);
    // The point fragment stage has no saturation branch for the keyword to select.
    source.keywords.clear();
    return platform::Shader::Register(std::move(source));
  }();
  return shader;
}

// Packs three 8-bit channels into one float, with red lowest; the vertex shader takes them apart
// again. (1, 0.5, 0) gives 255 + 256 * 128 = 33023. The largest result, 16777215, is below 2^24,
// so a float holds every value exactly. Alpha is not packed and travels on its own.
float PackColor(glm::vec4 color) {
  auto channel = [](float v) {
    const float clamped = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;  // NaN reads as 0
    return std::nearbyint(clamped * 255.0f);                        // ties to even
  };
  return channel(color.r) + 256.0f * channel(color.g) + 65536.0f * channel(color.b);
}

// Passes on the arrays at full length, even for a partly filled batch. Slots past the filled ones
// may hold values of an earlier batch, and the submesh range keeps them from being drawn.
void UniformBuffers::Apply() {
  propertyBlock.SetVectorArray(BufferId(0), bufferA);
  propertyBlock.SetVectorArray(BufferId(1), bufferB);
  propertyBlock.SetVectorArray(BufferId(2), bufferC);
}

int ShaderUniformRendrer::BatchSizeFor(int maxVertexUniformVectors) {
  // Three matrices the platform may bind, and room for a few more uniforms.
  constexpr int Reserved = 16;
  // A limit of zero or less tells nothing, so the largest batch is used. Otherwise each quad takes
  // three vectors, one per array: a limit of 256 gives (256 - 16) / 3 = 80 quads, before the cap
  // at MaxBatchSize. The lower bound of 1 keeps a batch from being empty.
  if (maxVertexUniformVectors <= 0) return MaxBatchSize;
  return std::clamp((maxVertexUniformVectors - Reserved) / 3, 1, MaxBatchSize);
}

ShaderUniformRendrer::ShaderUniformRendrer(GameObject* object) : ObjectParticleRenderer(object) {}
ShaderUniformRendrer::~ShaderUniformRendrer() = default;

void ShaderUniformRendrer::Init(platform::Texture2D* texture) {
  const platform::Shader* shader = ShaderUniformShader(BatchSizeFor(platform::SystemInfo::MaxVertexUniformVectors()));
  // The size asked for above may not be the one in the shader, if another renderer registered it
  // first. Meshes and buffers must match the shader's arrays, or slot numbers would run past their
  // end.
  _batchSize = RegisteredBatchSize() > 0 ? RegisteredBatchSize() : MaxBatchSize;
  _material = std::make_unique<platform::Material>(shader);
  _material->SetMainTexture(texture);

  const auto quads = static_cast<size_t>(_batchSize);
  std::vector<glm::vec3> vertices;
  std::vector<glm::vec2> uvs;
  std::vector<uint16_t> indices;
  vertices.reserve(quads * 4);
  uvs.reserve(quads * 4);
  indices.reserve(quads * 6);
  for (size_t k = 0; k < quads; ++k) {
    // z is the quad's slot in the uniform arrays, not a depth; the shader rounds it to an index.
    const auto z = static_cast<float>(k);
    vertices.insert(vertices.end(), {{-1.0f, 1.0f, z}, {1.0f, 1.0f, z}, {1.0f, -1.0f, z}, {-1.0f, -1.0f, z}});
    uvs.insert(uvs.end(), {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}});
    // Four vertices per quad in 16-bit indices allow at most 16384 quads in a mesh.
    const auto a = static_cast<uint16_t>(4 * k);
    indices.insert(indices.end(), {a, static_cast<uint16_t>(a + 1), static_cast<uint16_t>(a + 2),
                                   static_cast<uint16_t>(a + 2), static_cast<uint16_t>(a + 3), a});
  }
  // Two meshes with the same contents: the partial one has its index range cut to the rest of each
  // update, while the full one keeps its whole range and never needs changing.
  for (auto* mesh : {&_fullBatchMesh, &_partialBatchMesh}) {
    *mesh = std::make_unique<platform::Mesh>();
    (*mesh)->SetVertices(vertices);
    (*mesh)->SetUVs(uvs);
    (void)(*mesh)->SetIndices(indices);
    (*mesh)->UploadMeshData(false);
    (*mesh)->SetBounds(WideBounds());
  }
  _buffers = std::make_unique<UniformBuffers>(_batchSize);
  _draws.reserve(8);
}

// The arrays must be filled and, for the partial mesh, the submesh range set before this call, as
// the recorded index count is read back from the mesh.
void ShaderUniformRendrer::Draw(platform::Mesh& mesh, const glm::mat4& matrix, int layer, bool full, float z) {
  _buffers->Apply();
  platform::Graphics::DrawMesh(&mesh, matrix, _material.get(), layer, nullptr, 0, &_buffers->propertyBlock);
  _draws.push_back({mesh.GetSubMesh(0).indexCount, z, full});
}

void ShaderUniformRendrer::UpdateParticles(std::span<Particle* const> particles) {
  // Cleared ahead of the checks, so that an inactive or destroyed object does not leave the draws
  // of an earlier update on record.
  _draws.clear();
  GameObject* object = _object.Get();
  if (!object || !_buffers || !object->ActiveInHierarchy()) return;
  // A copy, so the z changes below shift the batches and not the object.
  glm::mat4 matrix = object->LocalToWorld();
  float z = matrix[3][2];
  const int layer = object->Layer();
  UniformBuffers& b = *_buffers;
  size_t i = 0;
  for (size_t index = 0; index < particles.size(); ++index) {
    const Particle& p = *particles[index];
    const glm::vec4 e = p.frameSource->GetExtents();
    const float s = std::sin(p.rotation);
    const float c = std::cos(p.rotation);
    bool rotated = false;
    const glm::vec4 r = p.frameSource->GetFrameRect(p.age, rotated);
    b.bufferB[i] = r;
    const float sx = p.scale.x, sy = p.scale.y;
    // The shader turns a quad about its own centre, so the centre's offset from the particle's
    // origin is scaled and rotated here. An offset of (10, 0) at scale 2 and a quarter turn lands
    // at (0, 20) from the position.
    const float X = p.position.x + c * (e.z * sx) - s * (e.w * sy);
    const float Y = p.position.y + s * (e.z * sx) + c * (e.w * sy);
    // A rotated frame lies on its side in the picture. Its half sizes are swapped and a quarter
    // turn is added below: half extents of 30 by 20 become a 20 by 30 quad that, once turned,
    // covers 30 by 20 again.
    b.bufferA[i] = rotated ? glm::vec4(e.y * sy, e.x * sx, X, Y) : glm::vec4(e.x * sx, e.y * sy, X, Y);
    b.bufferC[i] = {rotated ? p.rotation + QuarterTurn : p.rotation, p.BlendFactor(), PackColor(p.color), p.color.a};
    // A full batch is drawn at once and its slots are used again. Each batch sits 0.001 lower in z
    // than the one before: with 80 slots, 200 particles go out as 80 at z, 80 at z - 0.001 and 40
    // at z - 0.002.
    if (++i == static_cast<size_t>(_batchSize)) {
      matrix[3][2] = z;
      const float drawnAt = z;
      z -= 0.001f;
      Draw(*_fullBatchMesh, matrix, layer, true, drawnAt);
      i = 0;
    }
  }
  // Nothing is left when the particle count is a multiple of the batch size. Otherwise six indices
  // per quad are drawn, so 40 quads use the first 240.
  if (i >= 1) {
    (void)_partialBatchMesh->SetSubMesh(0, {0, static_cast<uint32_t>(6 * i), platform::MeshTopology::Triangles});
    matrix[3][2] = z;
    Draw(*_partialBatchMesh, matrix, layer, false, z);
  }
}

void ShaderUniformRendrer::SetTint(glm::vec4 colour, float saturation) {
  // Before Init there is no material, and the tint is dropped rather than kept for later.
  if (!_material) return;
  ApplyTint(*_material, colour, saturation, _saturationEnabled);
}

void ObjectParticleRenderer::SetVisible(bool visible) {
  if (GameObject* object = _object.Get()) object->SetActive(visible);
}

void ObjectParticleRenderer::Dispose() {
  if (GameObject* object = _object.Get()) object->GetWorld().Destroy(object);
}

void MeshPartsRenderer::InitParts(std::shared_ptr<platform::Material> material) {
  // Without its object the renderer gets no part, and UpdateParts then returns at once.
  if (!_object.Get()) return;
  _material = std::move(material);
  AddPart();
}

// The first part sits on the renderer's own object; later ones get a new object with a numbered
// name and the same layer, so the renderer's object must still exist. A part starts disabled
// because its mesh is empty until UpdateParts fills it.
MeshPartsRenderer::Part& MeshPartsRenderer::AddPart() {
  GameObject* object = _object.Get();
  if (!_parts.empty()) {
    object = object->GetWorld().CreateObject(object->Name() + " " + std::to_string(_parts.size()), object);
    object->SetLayer(_object.Get()->Layer());
  }
  Part& part = _parts.emplace_back();
  part.object = object;
  part.meshRenderer = object->AddComponent<platform::MeshRenderer>();
  part.meshRenderer->SetSharedMaterial(_material);
  part.mesh = std::make_shared<platform::Mesh>();
  part.mesh->MarkDynamic();
  object->AddComponent<platform::MeshFilter>()->SetSharedMesh(part.mesh);
  part.meshRenderer->SetEnabled(false);
  return part;
}

// Splits `n` particles into runs of at most _perMesh and has `fill` write each run. With 1000 per
// mesh, 2500 particles need three parts, the last holding 500. If the next update has 800, the
// first part takes them and the other two are switched off but kept for reuse.
template <class Fill>
void MeshPartsRenderer::UpdateParts(size_t n, Fill fill) {
  if (_parts.empty()) return;
  const size_t needed = std::max<size_t>(1, (n + _perMesh - 1) / _perMesh);
  while (_parts.size() < needed && _object.Get()) AddPart();
  for (size_t index = 0; index < _parts.size(); ++index) {
    Part& part = _parts[index];
    const size_t first = index * _perMesh;
    // The test comes before the subtraction because the sizes are unsigned, and n - first would
    // wrap for a part past the end.
    const size_t count = first < n ? std::min(_perMesh, n - first) : 0;
    if (!part.object.Get()) continue;
    if (count < 1) {
      part.meshRenderer->SetEnabled(false);
      continue;
    }
    fill(part, first, count);
    part.meshRenderer->SetEnabled(true);
  }
}

void MeshUpdateRenderer::Init(platform::Texture2D* texture) {
  auto material = std::make_shared<platform::Material>(MeshUpdateShader());
  material->SetMainTexture(texture);
  InitParts(std::move(material));
}

void MeshUpdateRenderer::UpdateParticles(std::span<Particle* const> particles) {
  UpdateParts(particles.size(), [&](Part& part, size_t first, size_t count) {
    // The arrays only grow. The index pattern depends on the slot and not on the particle, so it
    // is written here once and not on every update.
    if (part.vertices.size() < 4 * count) {
      part.vertices.assign(4 * count, glm::vec3(0.0f));
      part.uvs.assign(4 * count, glm::vec2(0.0f));
      part.colors.assign(4 * count, platform::Color{});
      part.indices.resize(6 * count);
      for (size_t k = 0; k < count; ++k) {
        const auto a = static_cast<uint16_t>(4 * k);
        uint16_t* q = &part.indices[6 * k];
        q[0] = a;
        q[1] = static_cast<uint16_t>(a + 1);
        q[2] = static_cast<uint16_t>(a + 2);
        q[3] = static_cast<uint16_t>(a + 2);
        q[4] = static_cast<uint16_t>(a + 3);
        q[5] = a;
      }
    }
    for (size_t k = 0; k < count; ++k) {
      const Particle& p = *particles[first + k];
      const float c = std::cos(p.rotation), s = std::sin(p.rotation);
      const Corners& V = p.frameSource->GetVertices();
      // These corners already allow for a frame stored rotated, so no quarter turn is added here
      // as it is for the uniform batches.
      const Corners& U = p.frameSource->GetUVs(p.age);
      const float f = p.BlendFactor();
      const platform::Color color{p.color.r, p.color.g, p.color.b, p.color.a};
      for (size_t j = 0; j < 4; ++j) {
        const float vx = V[j].x * p.scale.x, vy = V[j].y * p.scale.y;
        // Scaled first, then rotated, then moved; the other order would skew the quad under uneven
        // scale. The third value is the blend factor that the mesh vertex shader reads from z.
        part.vertices[4 * k + j] = {p.position.x + c * vx - s * vy, p.position.y + s * vx + c * vy, f};
        part.uvs[4 * k + j] = U[j];
        part.colors[4 * k + j] = color;
      }
    }
    platform::Mesh& mesh = *part.mesh;
    // The arrays may be longer than `count` after a fuller update. They are handed over whole, and
    // the submesh range set after the upload limits drawing to the current quads.
    mesh.SetVertices(part.vertices);
    mesh.SetUVs(part.uvs);
    mesh.SetColors(part.colors);
    (void)mesh.SetIndices(part.indices);
    mesh.UploadMeshData(false);
    (void)mesh.SetSubMesh(0, {0, static_cast<uint32_t>(6 * count), platform::MeshTopology::Triangles});
    mesh.SetBounds(WideBounds());
  });
}

void MeshUpdateRenderer::SetTint(glm::vec4 colour, float saturation) {
  if (_parts.empty() || !_parts[0].object.Get()) return;
  // AddPart gives every part the same material, so a tint set through the first part reaches the
  // others.
  for (const auto& material : _parts[0].meshRenderer->SharedMaterials())
    if (material) ApplyTint(*material, colour, saturation, _saturationEnabled);
}

// The texture is ignored, as the point shaders sample none.
void DebugPointRenderer::Init(platform::Texture2D*) {
  InitParts(std::make_shared<platform::Material>(DebugPointShader()));
}

void DebugPointRenderer::UpdateParticles(std::span<Particle* const> particles) {
  UpdateParts(particles.size(), [&](Part& part, size_t first, size_t count) {
    // Grows like the quad arrays, with one vertex and one index per particle. Entries past `count`
    // stay in the arrays and are left out by the submesh range.
    if (part.vertices.size() < count) {
      part.vertices.assign(count, glm::vec3(0.0f));
      part.colors.assign(count, platform::Color{});
      part.indices.resize(count);
      for (size_t i = 0; i < count; ++i) part.indices[i] = static_cast<uint16_t>(i);
    }
    for (size_t k = 0; k < count; ++k) {
      const Particle& p = *particles[first + k];
      // Only position and colour are shown; scale, rotation and frame play no part, so a particle
      // scaled to 0 still shows as a point.
      part.vertices[k] = {p.position.x, p.position.y, 0.0f};
      part.colors[k] = {p.color.r, p.color.g, p.color.b, p.color.a};
    }
    platform::Mesh& mesh = *part.mesh;
    mesh.SetVertices(part.vertices);
    mesh.SetColors(part.colors);
    (void)mesh.SetIndices(part.indices, platform::MeshTopology::Points);
    (void)mesh.SetSubMesh(0, {0, static_cast<uint32_t>(count), platform::MeshTopology::Points});
    mesh.UploadMeshData(false);
  });
}

}  // namespace particles
