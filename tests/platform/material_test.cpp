// Shaders by name, materials and meshes, on the CPU.
#include "platform/material.h"

#include <gtest/gtest.h>

#include "platform/mesh.h"
#include "platform/texture.h"
#include "tests/common/log_capture.h"

namespace {

using platform::BlendFactor;
using platform::BlendOp;
using platform::Material;
using platform::Shader;
using platform::ShaderSource;

// Registers the shader on first use and finds it afterwards. A name can be registered only once
// and several tests need this one, so each can run alone or in any order.
const Shader* TransitionShader() {
  if (const Shader* shader = Shader::Find("Test/Transition")) return shader;
  ShaderSource source;
  source.name = "Test/Transition";
  // Neither uniform here may become a property: narrio_MatrixMVP belongs to the engine and
  // _MainTex_ST goes with its texture.
  source.vertex = R"(
in vec3 narrio_Vertex;
uniform mat4 narrio_MatrixMVP;
uniform vec4 _MainTex_ST;  // the texture's companion, not a property of its own
void main() { gl_Position = narrio_MatrixMVP * vec4(narrio_Vertex, 1.0); }
)";
  // Holds the forms the reader of declarations must cope with: a precision word before the type, a
  // comment after the semicolon, two names in one declaration, an array, and a declaration that is
  // commented out and must not count.
  source.fragment = R"(
uniform sampler2D _MainTex;
uniform highp sampler2D _ToTexture; /* a second texture */
uniform float _k, ratio;
uniform vec4 _Buffer[170];
// uniform vec4 _Commented;
out vec4 fragColor;
void main() { fragColor = texture(_MainTex, vec2(_k)) + texture(_ToTexture, vec2(ratio)) + _Buffer[0]; }
)";
  // The place in this list gives the bit in a material's keyword mask: 1 for SATURATION, 2 for
  // SEPARATE_ALPHA.
  source.keywords = {"SATURATION", "SEPARATE_ALPHA"};
  source.blend = {BlendFactor::One, BlendFactor::OneMinusSrcAlpha, BlendOp::Add};
  // Names the integer property through which a material can override the source factor set above.
  source.srcBlendProperty = "_SrcBlend";
  // _Color has a default although no uniform declares it; MainColor reads it in the material test.
  source.defaults = {{"_k", glm::vec4(1.0f), {}}, {"_Color", glm::vec4(0.5f), {}}};
  return Shader::Register(source);
}

TEST(Shader, ReadsTheUniformsItDeclares) {
  const Shader* shader = TransitionShader();
  ASSERT_NE(shader, nullptr);
  EXPECT_EQ(Shader::Find("Test/Transition"), shader);
  EXPECT_EQ(Shader::Find("Test/Missing"), nullptr);
  std::vector<std::string> names;
  for (const platform::ShaderProperty& p : shader->Properties()) names.push_back(p.name);
  // In the order of declaration, with an array listed once under its plain name.
  EXPECT_EQ(names, (std::vector<std::string>{"_MainTex", "_ToTexture", "_k", "ratio", "_Buffer"}));
  const platform::ShaderProperty* buffer = shader->FindProperty(platform::ShaderPropertyId("_Buffer"));
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->arraySize, 170);
  EXPECT_EQ(buffer->type, platform::ShaderPropertyType::Vector);
}

TEST(Shader, RefusesDuplicatesAndUnreadableDeclarations) {
  testing_support::LogCapture log;
  // Makes sure that the name is taken, even when this test runs alone.
  ASSERT_NE(TransitionShader(), nullptr);
  ShaderSource again;
  again.name = "Test/Transition";
  EXPECT_EQ(Shader::Register(again), nullptr);
  EXPECT_TRUE(log.Contains("Shader 'Test/Transition' is already registered"));
  ShaderSource bad;
  bad.name = "Test/Bad";
  // The size is a name and not a number, so it cannot be read from the text. The whole shader is
  // refused and its name stays unknown to Find.
  bad.fragment = "uniform vec4 _Slots[COUNT];";
  EXPECT_EQ(Shader::Register(bad), nullptr);
  EXPECT_TRUE(log.Contains("the array size of '_Slots' must be a number"));
  EXPECT_EQ(Shader::Find("Test/Bad"), nullptr);
  // These two are found without being registered here.
  EXPECT_NE(Shader::Find("Narrio/Unlit"), nullptr);
  EXPECT_NE(Shader::Find("Hidden/Narrio/Blit"), nullptr);
}

TEST(Material, ReadsDefaultsUntilSetAndCopiesIndependently) {
  Material material(TransitionShader());
  EXPECT_FLOAT_EQ(material.GetFloat("_k"), 1.0f) << "the shader's default";
  // Declared by the shader but given no default, so it reads as zero.
  EXPECT_FLOAT_EQ(material.GetFloat("ratio"), 0.0f);
  EXPECT_EQ(material.MainColor(), (platform::Color{0.5f, 0.5f, 0.5f, 0.5f}));
  material.SetFloat("_k", 0.25f);
  // The shader declares no _direction. The material stores the value all the same, and HasProperty
  // reports it on the copy below.
  material.SetVector("_direction", {1, 0, 0, 0});
  material.SetTexture("_ToTexture", platform::Texture2D::BlackTexture());
  material.EnableKeyword("SEPARATE_ALPHA");
  EXPECT_EQ(material.KeywordMask(), 2u);

  // Copied after the values are set, then changed, to show both that everything is taken over and
  // that nothing is shared.
  Material copy(material);
  EXPECT_FLOAT_EQ(copy.GetFloat("_k"), 0.25f);
  EXPECT_EQ(copy.GetTexture("_ToTexture"), platform::Texture2D::BlackTexture());
  EXPECT_TRUE(copy.IsKeywordEnabled("SEPARATE_ALPHA"));
  copy.SetFloat("_k", 0.75f);
  copy.DisableKeyword("SEPARATE_ALPHA");
  EXPECT_FLOAT_EQ(material.GetFloat("_k"), 0.25f) << "the copy is independent";
  EXPECT_TRUE(material.IsKeywordEnabled("SEPARATE_ALPHA"));
  EXPECT_TRUE(copy.HasProperty("_direction")) << "set on the material";
  EXPECT_TRUE(copy.HasProperty("_ToTexture")) << "declared by the shader";
  EXPECT_FALSE(copy.HasProperty("_Other"));
  // _MainTex is listed though no texture was set on it, since the names come from the shader; the
  // vector _direction is left out.
  EXPECT_EQ(copy.GetTexturePropertyNames(), (std::vector<std::string>{"_MainTex", "_ToTexture"}));
}

TEST(Material, ForgetsADestroyedTexture) {
  Material material(Shader::Find("Narrio/Unlit"));
  auto texture = platform::Texture2D::Create(2, 2, platform::TextureFormat::RGBA32);
  material.SetMainTexture(texture.get());
  EXPECT_EQ(material.MainTexture(), texture.get());
  // The material does not keep the texture alive. It must read as none afterwards, as the old
  // pointer would dangle.
  texture.reset();
  EXPECT_EQ(material.MainTexture(), nullptr);
}

TEST(Material, BlendComesFromIntegerPropertiesWithinRange) {
  Material material(TransitionShader());
  auto blend = material.ResolvedBlend();
  EXPECT_EQ(blend.src, BlendFactor::One) << "unset and without default: the shader's own";
  EXPECT_EQ(blend.dst, BlendFactor::OneMinusSrcAlpha);
  material.SetInt("_SrcBlend", 7);
  EXPECT_EQ(material.ResolvedBlend().src, BlendFactor::DstAlpha);
  // No source factor has the code 11, so the property is ignored instead of giving an invalid
  // blend state.
  material.SetInt("_SrcBlend", 11);
  EXPECT_EQ(material.ResolvedBlend().src, BlendFactor::One) << "unknown codes leave the shader's state";
  Material unlit(Shader::Find("Narrio/Unlit"));
  EXPECT_EQ(unlit.ResolvedBlend().src, BlendFactor::SrcAlpha);
  EXPECT_EQ(unlit.ResolvedBlend().dst, BlendFactor::OneMinusSrcAlpha);
  // The operation has its own property, and code 4 selects Max. GetInt still returns the number
  // that was set.
  unlit.SetInt("_BlendOp", 4);
  EXPECT_EQ(unlit.ResolvedBlend().op, BlendOp::Max);
  EXPECT_EQ(unlit.GetInt("_BlendOp"), 4);
}

TEST(Mesh, RefusesIndicesAndRangesOutsideItsData) {
  testing_support::LogCapture log;
  platform::Mesh mesh;
  // Each axis has its extremes at different vertices, so the bounds must be taken per component: x
  // from 0 to 2, y from 0 to 3, z from -1 to 0.
  const glm::vec3 vertices[] = {{0, 0, 0}, {2, 0, 0}, {0, 3, -1}};
  mesh.SetVertices(vertices);
  EXPECT_EQ(mesh.Bounds().Min(), glm::vec3(0, 0, -1));
  EXPECT_EQ(mesh.Bounds().Max(), glm::vec3(2, 3, 0));
  const uint16_t good[] = {0, 1, 2, 2, 1, 0};
  ASSERT_TRUE(mesh.SetIndices(good));
  // Three vertices allow the indices 0 to 2. A refused list must leave the earlier six in place,
  // which the size check below confirms.
  const uint16_t bad[] = {0, 1, 3};
  EXPECT_FALSE(mesh.SetIndices(bad));
  EXPECT_TRUE(log.Contains("Mesh index 3 is out of range for 3 vertices"));
  EXPECT_EQ(mesh.Indices().size(), 6u) << "kept";
  EXPECT_TRUE(mesh.SetSubMesh(0, {0, 3, platform::MeshTopology::Triangles}));
  EXPECT_EQ(mesh.GetSubMesh(0).indexCount, 3u);
  // Starting at 3, four indices would end at 7, past the six there are. The refused sub-mesh is
  // not added, so the count stays 1.
  EXPECT_FALSE(mesh.SetSubMesh(1, {3, 4, platform::MeshTopology::Triangles}));
  EXPECT_EQ(mesh.SubMeshCount(), 1u);
}

}  // namespace
