/*
 * Draws small scenes through the platform's graphics layer and compares the pixels read back with
 * colours worked out by hand. A typical test adds quads with AddQuad and Unlit, calls Frame() to
 * render the world, then checks single pixels through ScreenPixel or TargetPixel with Near, whose
 * optional last argument allows for rounding. The drawing tests mostly rely on one world unit
 * being one pixel, with (0, 0) at the lower left of a 64-pixel screen. Scene changes only reach
 * the screen at the next Frame() or Render(), so each must come before the probe that looks for
 * it. Render counters run on across frames, so tests compare a value taken before with one taken
 * after. The last two tests check that skipping cameras hidden under an opaque overlay leaves the
 * picture unchanged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/graphics.h"
#include "platform/sprite_renderer.h"
#include "tests/common/log_capture.h"
#include "tests/platform/render_fixture.h"

namespace {

using platform::Color;
using platform::Color32;
using testing_support::FindOrRegister;
using testing_support::Near;
using testing_support::RenderTest;

constexpr Color32 Red{255, 0, 0, 255};
constexpr Color32 Green{0, 255, 0, 255};
constexpr Color32 Blue{0, 0, 255, 255};
constexpr Color32 White{255, 255, 255, 255};
constexpr Color32 Black{0, 0, 0, 255};

TEST_F(RenderTest, TexturedQuadShowsEveryTexelWhereItBelongs) {
  // Bottom row first: red, green; then blue, white.
  auto texture = Pixels(2, 2, {Red, Green, Blue, White});
  // The quad is 32 pixels wide for two texels, so each texel fills 16 pixels: x 16 to 31 shows the
  // left one and 32 to 47 the right one. The probes at 20 and 44 lie well inside, away from the
  // boundary.
  AddQuad(Quad(16, 16, 48, 48), Unlit(Color::White(), texture.get()));
  Frame();
  EXPECT_TRUE(Near(ScreenPixel(20, 20), Red));
  EXPECT_TRUE(Near(ScreenPixel(44, 20), Green));
  EXPECT_TRUE(Near(ScreenPixel(20, 44), Blue));
  EXPECT_TRUE(Near(ScreenPixel(44, 44), White));
  EXPECT_TRUE(Near(ScreenPixel(15, 15), Black)) << "outside the quad";
  // Right and top edges are exclusive: the centre of pixel 48 is at 48.5, past the quad's edge at
  // 48.
  EXPECT_TRUE(Near(ScreenPixel(48, 48), Black));
}

TEST_F(RenderTest, MainColourTintsTheTexture) {
  auto texture = Pixels(1, 1, {White});
  AddQuad(Quad(0, 0, 64, 64), Unlit({0.5f, 1.0f, 0.0f, 1.0f}, texture.get()));
  Frame();
  // 0.5 x 255 is 127.5, which may be stored as 127 or 128, hence the tolerance of 1.
  EXPECT_TRUE(Near(ScreenPixel(32, 32), {128, 255, 0, 255}, 1));
}

// Reuses one material and changes its blend integers between frames, so it also shows that a new
// value takes effect on the next draw and that nothing from the previous case sticks.
TEST_F(RenderTest, BlendStatesFromMaterialProperties) {
  struct Case {
    const char* name;
    int src, dst, op;
    Color source;
    Color32 expected;  // over the background (0.2, 0.4, 0.6, 1)
  };
  // Alpha goes through the same factors as colour. In the "alpha" row red is 1.0 x 0.5 + 0.2 x 0.5
  // = 0.6, or 153, and alpha is 0.5 x 0.5 + 1 x 0.5 = 0.75, or 191. "reverse subtract" is
  // background minus source: 0.4 - 0.1 = 0.3, or 77. "min" and "max" compare the raw values, since
  // the factors play no part in those operations.
  const Case cases[] = {
      {"alpha", 5, 10, 0, {1.0f, 0.0f, 0.0f, 0.5f}, {153, 51, 77, 191}},
      {"additive", 1, 1, 0, {0.5f, 0.5f, 0.5f, 1.0f}, {179, 230, 255, 255}},
      {"multiply", 2, 0, 0, {0.5f, 0.5f, 0.5f, 1.0f}, {26, 51, 77, 255}},
      {"min", 1, 1, 3, {0.5f, 0.2f, 0.9f, 1.0f}, {51, 51, 153, 255}},
      {"max", 1, 1, 4, {0.5f, 0.2f, 0.9f, 1.0f}, {128, 102, 230, 255}},
      {"reverse subtract", 1, 1, 2, {0.1f, 0.1f, 0.1f, 0.0f}, {26, 77, 128, 255}},
  };
  camera->SetBackgroundColor({0.2f, 0.4f, 0.6f, 1.0f});
  auto mesh = Quad(0, 0, 64, 64);
  auto material = Unlit(Color::White());
  AddQuad(mesh, material);
  for (const Case& c : cases) {
    material->SetMainColor(c.source);
    material->SetInt("_SrcBlend", c.src);
    material->SetInt("_DstBlend", c.dst);
    material->SetInt("_BlendOp", c.op);
    Frame();
    EXPECT_TRUE(Near(ScreenPixel(10, 10), c.expected, 1)) << c.name;
  }
}

// Checks each format twice, once decoded on the CPU by GetPixels32 and once sampled by the GPU, so
// the two paths cannot drift apart unnoticed.
TEST_F(RenderTest, NarrowFormatsSampleAsTheirColours) {
  struct Case {
    platform::TextureFormat format;
    uint16_t word;
    Color32 expected;
  };
  // Channels widen by their own maximum. 0x8410 holds red 16 of 31, green 32 of 63 and blue 16 of
  // 31, giving 132, 130 and 132. 0x0F8F holds blue 8 of 15, giving 136. A format without colour
  // channels reads as white, as the Alpha8 row shows.
  const Case cases[] = {
      {platform::TextureFormat::RGB565, 0xF800, {255, 0, 0, 255}},
      {platform::TextureFormat::RGB565, 0x07E0, {0, 255, 0, 255}},
      {platform::TextureFormat::RGB565, 0x001F, {0, 0, 255, 255}},
      {platform::TextureFormat::RGB565, 0x8410, {132, 130, 132, 255}},
      {platform::TextureFormat::RGBA4444, 0xF00F, {255, 0, 0, 255}},
      {platform::TextureFormat::RGBA4444, 0x0F8F, {0, 255, 136, 255}},
      {platform::TextureFormat::Alpha8, 0x0080, {255, 255, 255, 128}},
      {platform::TextureFormat::BGRA32, 0x40C8, {16, 64, 200, 255}},  // bytes C8 40 10 FF: blue, green, red, alpha
  };
  auto material = Unlit(Color::White());
  // Source factor one and destination factor zero write the sampled texel as it is. With alpha
  // blending the Alpha8 row would mix with the background and its 128 would not arrive on the
  // screen.
  material->SetInt("_SrcBlend", 1);
  material->SetInt("_DstBlend", 0);
  AddQuad(Quad(0, 0, 64, 64), material);
  for (const Case& c : cases) {
    // The final true keeps a CPU copy after Apply, which the GetPixels32 check below reads.
    auto texture = platform::Texture2D::Create(1, 1, c.format, false, true);
    // Longer data is fine: an Alpha8 texel takes the first byte only, a 16-bit one the first two.
    const std::byte data[] = {std::byte(c.word & 0xFF), std::byte(c.word >> 8), std::byte{0x10}, std::byte{0xFF}};
    ASSERT_TRUE(texture->LoadRawTextureData(data));
    ASSERT_TRUE(texture->Apply());
    // The streamed text leaves the stream in hex, so the word is printed as it is written in the
    // table.
    EXPECT_TRUE(Near(texture->GetPixels32()[0], c.expected, 1)) << "CPU decode of " << std::hex << c.word;
    material->SetMainTexture(texture.get());
    Frame();
    EXPECT_TRUE(Near(ScreenPixel(32, 32), c.expected, 1)) << "GPU sample of " << std::hex << c.word;
  }
}

TEST_F(RenderTest, SemiTransparentSixteenBitTextureBlends) {
  // Black adds nothing to the colour channels, so they show the source alpha directly: 255 x 7/15
  // = 119.
  camera->SetBackgroundColor(Color::Black());
  auto texture = platform::Texture2D::Create(1, 1, platform::TextureFormat::RGBA4444);
  // 119 is 7 x 17, a value four bits hold exactly, so packing the pixel into RGBA4444 loses
  // nothing and the expected result needs no extra rounding.
  const Color32 halfWhite{255, 255, 255, 119};  // alpha 7 of 15
  ASSERT_TRUE(texture->SetPixels32(std::vector<Color32>{halfWhite}));
  ASSERT_TRUE(texture->Apply());
  AddQuad(Quad(0, 0, 64, 64), Unlit(Color::White(), texture.get()));
  Frame();
  // alpha: 7/15 x 7/15 + 8/15 x 1
  EXPECT_TRUE(Near(ScreenPixel(5, 5), {119, 119, 119, 192}, 1));
}

// A layer number is a bit position in the mask: layer 5 is drawn when bit 5 is set.
TEST_F(RenderTest, CameraDrawsOnlyTheLayersOfItsMask) {
  camera->SetCullingMask(1u << 5);
  AddQuad(Quad(0, 0, 32, 64), Unlit({1, 0, 0, 1}), 3);
  AddQuad(Quad(32, 0, 64, 64), Unlit({0, 1, 0, 1}), 5);
  Frame();
  EXPECT_TRUE(Near(ScreenPixel(10, 32), Black)) << "layer 3 is not in the mask";
  EXPECT_TRUE(Near(ScreenPixel(50, 32), Green));

  // A second, deeper camera for layer 3 only that keeps what the first drew.
  platform::Camera* overlay = AddCamera("overlay", Color::Black(), 1u << 3);
  overlay->SetDepth(1);
  // With a clear, this camera would wipe the green quad that the first one drew, and the probe at
  // (50, 32) would fail.
  overlay->SetClearFlags(platform::CameraClearFlags::Nothing);
  Frame();
  EXPECT_TRUE(Near(ScreenPixel(10, 32), Red));
  EXPECT_TRUE(Near(ScreenPixel(50, 32), Green));
}

// The order must follow the depth value and not the order of creation: the same two cameras swap
// places on screen when only a depth changes from -1 to 10.
TEST_F(RenderTest, CamerasRenderInDepthOrder) {
  // The later camera (higher depth) clears over the earlier one's picture.
  camera->SetDepth(5);
  camera->SetBackgroundColor({0, 0, 1, 1});
  platform::Camera* first = AddCamera("first", {1, 0, 0, 1});
  first->SetDepth(-1);
  Frame();
  EXPECT_TRUE(Near(ScreenPixel(1, 1), Blue));
  first->SetDepth(10);
  Frame();
  EXPECT_TRUE(Near(ScreenPixel(1, 1), Red));
}

TEST_F(RenderTest, RenderTextureIsDrawnInASecondPass) {
  auto target = platform::RenderTexture::Create(32, 32);
  // Pass one: a camera that renders once, on request, into the texture.
  platform::Camera* capture = AddCamera("capture", {0, 1, 0, 1}, 1u << 7);
  capture->SetTargetTexture(target.get());
  // A disabled camera takes no part in Frame(), but an explicit Render() still draws it. That
  // keeps the capture to the single pass requested here.
  capture->SetEnabled(false);
  AddQuad(Quad(0, 0, 32, 64), Unlit({1, 0, 0, 1}), 7);  // left half of the capture's view
  capture->Render();
  // The target has 32 pixels for the 64 units of the view, so pixel 4 looks at about unit 9,
  // inside the red quad, and pixel 28 at about unit 57, where only the green clear colour is.
  EXPECT_TRUE(Near(TargetPixel(target.get(), 4, 16), Red));
  EXPECT_TRUE(Near(TargetPixel(target.get(), 28, 16), Green));

  // Pass two: the main camera shows the texture on a quad over the right half of the screen.
  camera->SetCullingMask(1u << 0);
  AddQuad(Quad(32, 0, 64, 64), Unlit(Color::White(), target.get()), 0);
  Frame();
  // The quad starts at x 32 and squeezes the whole texture into 32 pixels, so screen pixel 36
  // samples about u 0.14, in the red half, and pixel 60 about u 0.89, in the green half.
  EXPECT_TRUE(Near(ScreenPixel(36, 32), Red));
  EXPECT_TRUE(Near(ScreenPixel(60, 32), Green));
  EXPECT_TRUE(Near(ScreenPixel(10, 32), Black)) << "the capture camera stayed off";
}

// Sweeps camera position, roll, zoom and a partial viewport, and requires ScreenToWorldPoint to
// undo WorldToScreenPoint for each.
TEST_F(RenderTest, ScreenAndWorldPointsRoundTrip) {
  struct Case {
    glm::vec3 cameraPosition;
    float rotationZ;
    float size;
    platform::Rect viewport;
  };
  const Case cases[] = {
      {{0, 0, -10}, 0, 5, {0, 0, 1, 1}},
      {{100, -40, -10}, 0, 2.5f, {0, 0, 1, 1}},
      {{3, 4, -1}, 30, 10, {0, 0, 1, 1}},
      {{0, 0, -10}, 0, 5, {0.25f, 0.5f, 0.5f, 0.5f}},
  };
  const glm::vec3 points[] = {{0, 0, 0}, {1.5f, -2.25f, 3}, {-7, 11, -4}};
  platform::GameObject* object = camera->Owner();
  for (const Case& c : cases) {
    object->Local().position = c.cameraPosition;
    object->Local().rotationZ = c.rotationZ;
    camera->SetOrthographicSize(c.size);
    camera->SetViewportRect(c.viewport);
    for (const glm::vec3& p : points) {
      const glm::vec3 screen = camera->WorldToScreenPoint(p);
      // Screen z is the distance along the view axis in world units, not a normalized depth. It
      // may be negative: a point at z -4 seen from a camera at z -1 gives -3, and still has to
      // convert back.
      EXPECT_NEAR(screen.z, p.z - c.cameraPosition.z, 1e-4f);
      const glm::vec3 back = camera->ScreenToWorldPoint(screen);
      EXPECT_NEAR(back.x, p.x, 1e-3f);
      EXPECT_NEAR(back.y, p.y, 1e-3f);
      EXPECT_NEAR(back.z, p.z, 1e-3f);
    }
  }
  // Known values: size 5 on a 64-pixel screen; the view's lower-left corner is pixel (0, 0).
  object->Local().position = {0, 0, -10};
  // The loop leaves the last case's partial viewport and zoom on the camera, so position, roll,
  // size and viewport are all put back before the fixed values are checked.
  object->Local().rotationZ = 0;
  camera->SetOrthographicSize(5);
  camera->SetViewportRect({0, 0, 1, 1});
  const glm::vec3 centre = camera->WorldToScreenPoint({0, 0, 0});
  EXPECT_FLOAT_EQ(centre.x, 32);
  EXPECT_FLOAT_EQ(centre.y, 32);
  // The orthographic size is half the view's height, so size 5 shows 10 units over 64 pixels. The
  // far corner is 5 units from the centre, and screen z 10 from a camera at z -10 is world z 0.
  const glm::vec3 corner = camera->ScreenToWorldPoint({64, 64, 10});
  EXPECT_FLOAT_EQ(corner.x, 5);
  EXPECT_FLOAT_EQ(corner.y, 5);
  EXPECT_FLOAT_EQ(corner.z, 0);
}

TEST_F(RenderTest, ScreenPointsMatchDrawnPixels) {
  // A rotated, zoomed camera: a quad drawn where ScreenToWorldPoint says lands on that pixel.
  platform::GameObject* object = camera->Owner();
  object->Local().position = {10, 20, -10};
  object->Local().rotationZ = 45;
  camera->SetOrthographicSize(8);
  // (40.5, 12.5) is the centre of pixel (40, 12); whole numbers would name a pixel corner, and the
  // quad would then straddle four pixels.
  const glm::vec3 point = camera->ScreenToWorldPoint({40.5f, 12.5f, 10});
  // Size 8 makes a pixel 16 / 64 = 0.25 units wide. The quad is 0.1 units across and appears
  // turned by 45 degrees, so its corners reach about 0.07 units, or 0.28 pixels, from the centre.
  // It therefore covers that one pixel centre and no neighbour's.
  AddQuad(Quad(point.x - 0.05f, point.y - 0.05f, point.x + 0.05f, point.y + 0.05f), Unlit({1, 1, 1, 1}));
  Frame();
  EXPECT_TRUE(Near(ScreenPixel(40, 12), White));
  EXPECT_TRUE(Near(ScreenPixel(41, 12), Black));
  EXPECT_TRUE(Near(ScreenPixel(40, 13), Black));
}

// Builds a shader whose two variants differ only in output colour, chosen by the preprocessor: red
// when MAKE_RED is defined, green otherwise. The name listed in keywords has to match the one in
// the #ifdef, or enabling it on a material would change nothing.
platform::ShaderSource KeywordShader() {
  platform::ShaderSource source;
  source.name = "Test/Keyword";
  source.vertex = R"(
in vec3 narrio_Vertex;
uniform mat4 narrio_MatrixMVP;
void main() { gl_Position = narrio_MatrixMVP * vec4(narrio_Vertex, 1.0); }
)";
  source.fragment = R"(
out vec4 fragColor;
void main() {
#ifdef MAKE_RED
  fragColor = vec4(1.0, 0.0, 0.0, 1.0);
#else
  fragColor = vec4(0.0, 1.0, 0.0, 1.0);
#endif
}
)";
  source.keywords = {"MAKE_RED"};
  return source;
}

TEST_F(RenderTest, KeywordSelectsTheShaderVariant) {
  const platform::Shader* shader = FindOrRegister(KeywordShader());
  ASSERT_NE(shader, nullptr);
  auto plain = std::make_shared<platform::Material>(shader);
  // Copied from the first material, so both use the same shader object and only their keyword sets
  // differ. Enabling the keyword on the copy must not reach the one it was copied from.
  auto red = std::make_shared<platform::Material>(*plain);
  red->EnableKeyword("MAKE_RED");
  AddQuad(Quad(0, 0, 32, 64), plain);
  AddQuad(Quad(32, 0, 64, 64), red);
  Frame();
  EXPECT_TRUE(Near(ScreenPixel(10, 10), Green));
  EXPECT_TRUE(Near(ScreenPixel(50, 10), Red)) << "both variants in one frame";
  // Swapping the keywords between frames checks that the variant is looked up again for each draw
  // and not fixed when the material is first used.
  red->DisableKeyword("MAKE_RED");
  plain->EnableKeyword("MAKE_RED");
  Frame();
  EXPECT_TRUE(Near(ScreenPixel(10, 10), Red));
  EXPECT_TRUE(Near(ScreenPixel(50, 10), Green));
}

// Two full-screen quads compete for the same pixel, and the colour left there tells which was
// drawn last. The keys apply in turn: sorting layer, then order, then z, then the order of
// enabling.
TEST_F(RenderTest, RenderersDrawBySortingLayerThenOrderThenDepth) {
  struct Case {
    const char* name;
    int layerA, orderA;
    float zA;
    int layerB, orderB;
    float zB;
    Color32 expected;  // A is red, B is green; B is enabled after A
  };
  // Several rows set a weaker key against a stronger one. In the second, A has the lower order and
  // the larger z yet wins on its sorting layer, 2 against 1.
  const Case cases[] = {
      {"higher sorting layer in front", 1, 0, -5, 2, 0, 5, Green},
      {"sorting layer beats order", 2, -9, 5, 1, 9, -5, Red},
      {"higher order in front", 0, 3, -5, 0, 2, -5, Red},
      {"nearer (smaller z) in front", 0, 0, -1, 0, 0, 1, Red},
      {"ties keep the enabling order", 0, 0, 0, 0, 0, 0, Green},
  };
  for (const Case& c : cases) {
    // A new world for each case holds just these two renderers and one camera, so objects from the
    // fixture or an earlier case cannot affect the order.
    platform::World local;
    auto* a = local.CreateObject("a");
    a->AddComponent<platform::MeshFilter>()->SetSharedMesh(Quad(0, 0, 64, 64, c.zA));
    auto* ra = a->AddComponent<platform::MeshRenderer>();
    ra->SetSharedMaterial(Unlit({1, 0, 0, 1}));
    ra->SetSortingLayer(c.layerA);
    ra->SetSortingOrder(c.orderA);
    // Created after the first object on purpose: the tie case relies on this renderer being
    // enabled second.
    auto* b = local.CreateObject("b");
    b->AddComponent<platform::MeshFilter>()->SetSharedMesh(Quad(0, 0, 64, 64, c.zB));
    auto* rb = b->AddComponent<platform::MeshRenderer>();
    rb->SetSharedMaterial(Unlit({0, 1, 0, 1}));
    rb->SetSortingLayer(c.layerB);
    rb->SetSortingOrder(c.orderB);
    auto* eye = local.CreateObject("eye");
    // Centred on (32, 32) with a half-height of 32, this camera shows 0 to 64 at one unit per
    // pixel. At z -10 it has both quads, whose z runs from -5 to 5, in front of it.
    eye->Local().position = {32, 32, -10};
    eye->AddComponent<platform::Camera>()->SetOrthographicSize(32);
    local.SetRenderHook([&] { platform::Graphics::RenderFrame(local); });
    local.Step(1.0 / 30.0);
    EXPECT_TRUE(Near(ScreenPixel(32, 32), c.expected)) << c.name;
  }
}

// A texture changed after a draw that left it bound on unit 0 while another unit was active goes
// up into itself, not into the texture of the active unit.
TEST_F(RenderTest, AnUploadAfterATwoTextureDrawReachesItsOwnTexture) {
  platform::ShaderSource source;
  source.name = "Test/TwoTextures";
  source.vertex = platform::Shader::UnlitVertexSource();
  source.fragment = R"(
in vec2 uv;
uniform sampler2D _MainTex;
uniform sampler2D _SecondTex;
out vec4 fragColor;
void main() { fragColor = 0.5 * texture(_MainTex, uv) + 0.5 * texture(_SecondTex, uv); }
)";
  const platform::Shader* shader = FindOrRegister(source);
  ASSERT_NE(shader, nullptr);
  auto a = Pixels(1, 1, {Red});
  auto b = Pixels(1, 1, {Green});
  auto both = std::make_shared<platform::Material>(shader);
  both->SetMainTexture(a.get());
  both->SetTexture(platform::ShaderPropertyId("_SecondTex"), b.get());
  // One quad samples both textures, which binds them to two units at once. The other two quads
  // show each texture by itself afterwards, so a misdirected upload is visible in the half that
  // should not have changed.
  platform::GameObject* pair = AddQuad(Quad(0, 0, 64, 64), both)->Owner();
  platform::GameObject* left = AddQuad(Quad(0, 0, 32, 64), Unlit(platform::Color::White(), a.get()))->Owner();
  platform::GameObject* right = AddQuad(Quad(32, 0, 64, 64), Unlit(platform::Color::White(), b.get()))->Owner();
  // Whichever unit each sampler takes, one of the two rounds changes the texture on unit 0.
  struct Round {
    platform::Texture2D* texture;
    Color32 colour;
    Color32 left, right;
  };
  // Changes add up over the rounds: the first turns the first texture blue, so the second round
  // still expects blue on the left while the right goes from green to white.
  const Round rounds[] = {{a.get(), Blue, Blue, Green}, {b.get(), White, Blue, White}};
  for (const Round& round : rounds) {
    pair->SetActive(true);
    left->SetActive(false);
    right->SetActive(false);
    // Must run between activating the pair and uploading, because this draw is what leaves both
    // textures bound.
    Frame();
    ASSERT_TRUE(round.texture->LoadRawTextureData(std::as_bytes(std::span(&round.colour, 1))));
    ASSERT_TRUE(round.texture->Apply());
    pair->SetActive(false);
    left->SetActive(true);
    right->SetActive(true);
    Frame();
    EXPECT_TRUE(Near(ScreenPixel(16, 32), round.left)) << "the first texture";
    EXPECT_TRUE(Near(ScreenPixel(48, 32), round.right)) << "the second texture";
  }
}

TEST_F(RenderTest, ImmediateDrawsLastOneFrameAndKeepTheirPropertyBlock) {
  platform::ShaderSource source;
  source.name = "Test/Slots";
  // Each vertex uses its z as an index into _Offsets and is then drawn at z 0, so where the quad
  // lands shows which array values reached the draw.
  source.vertex = R"(
in vec3 narrio_Vertex;
uniform mat4 narrio_MatrixMVP;
uniform vec4 _Offsets[4];
void main() {
  vec4 slot = _Offsets[int(narrio_Vertex.z)];
  gl_Position = narrio_MatrixMVP * vec4(narrio_Vertex.xy + slot.xy, 0.0, 1.0);
}
)";
  source.fragment = R"(
uniform vec4 _Color;
out vec4 fragColor;
void main() { fragColor = _Color; }
)";
  const platform::Shader* shader = FindOrRegister(source);
  ASSERT_NE(shader, nullptr);
  platform::Material material(shader);
  material.SetMainColor({1, 1, 1, 1});
  // One 4x4 quad in slot 1 (its vertices carry the slot number as z).
  platform::Mesh mesh;
  const glm::vec3 vertices[] = {{0, 0, 1}, {4, 0, 1}, {0, 4, 1}, {4, 4, 1}};
  const uint16_t indices[] = {0, 2, 1, 2, 3, 1};
  mesh.SetVertices(vertices);
  ASSERT_TRUE(mesh.SetIndices(indices));
  // The shader shifts the vertices away from the positions stored in the mesh, so wide bounds are
  // set by hand to cover wherever an offset may put them.
  mesh.SetBounds({{0, 0, 0}, {10000, 10000, 10000}});

  platform::MaterialPropertyBlock block;
  const platform::PropertyId offsets = platform::ShaderPropertyId("_Offsets");
  glm::vec4 values[4] = {};
  values[1] = {10, 10, 0, 0};
  block.SetVectorArray(offsets, values);
  // The null camera argument offers the draw to each camera whose mask includes layer 0. Slot 1
  // moves the quad to 10..14 on both axes, which the probe at (12, 12) hits.
  platform::Graphics::DrawMesh(&mesh, glm::mat4(1.0f), &material, 0, nullptr, 0, &block);
  // Refilled for a second draw: the first keeps the values it was given.
  values[1] = {40, 40, 0, 0};
  block.SetVectorArray(offsets, values);
  platform::Graphics::DrawMesh(&mesh, glm::mat4(1.0f), &material, 0, nullptr, 0, &block);
  // A draw for a layer the camera does not see, and one for another camera.
  platform::Graphics::DrawMesh(&mesh, glm::translate(glm::mat4(1.0f), {0, 20, 0}), &material, 9);
  platform::Graphics::DrawMesh(&mesh, glm::translate(glm::mat4(1.0f), {20, 0, 0}), &material, 0,
                               AddCamera("other", Color::Black(), 1u << 0));
  camera->SetCullingMask(1u << 0);
  // Taken after the draws are queued but before the step, since they are only counted when a
  // camera renders them.
  const uint64_t before = platform::Graphics::Counters().drawCalls;
  world.SetRenderHook([this] { platform::Graphics::RenderFrame(world); });
  camera->Owner()->GetComponent<platform::Camera>()->SetDepth(10);  // drawn last, over "other"
  world.Step(1.0 / 30.0);
  EXPECT_TRUE(Near(ScreenPixel(12, 12), White));
  EXPECT_TRUE(Near(ScreenPixel(42, 42), White));
  EXPECT_TRUE(Near(ScreenPixel(2, 22), Black)) << "layer 9 is not in the mask";
  EXPECT_TRUE(Near(ScreenPixel(22, 2), Black)) << "drawn only by the other camera";
  // The two draws with a block go to both cameras, making four; the one tied to "other" makes
  // five. The layer 9 draw adds nothing, as neither mask includes it.
  EXPECT_EQ(platform::Graphics::Counters().drawCalls - before, 5u) << "two for this camera, three for the other";
  Frame();
  EXPECT_TRUE(Near(ScreenPixel(12, 12), Black)) << "an immediate draw lasts one frame";
}

TEST_F(RenderTest, SpriteRendererDrawsTheRectWithItsPivotAndColour) {
  auto texture = Pixels(4, 2, std::vector<Color32>(8, White));
  auto* object = world.CreateObject("sprite");
  object->Local().position = {10, 20, 0};
  auto* sprite = object->AddComponent<platform::SpriteRenderer>();
  platform::Sprite s;
  s.texture = texture.get();
  s.rect = {0, 0, 4, 2};
  s.pivot = {0, 0};
  // Size in units is pixels divided by this value, so 4 x 2 pixels become 8 x 4. With the pivot at
  // the lower-left corner the sprite fills x 10 to 18 and y 20 to 24, and pixels 18 and 24 are the
  // first ones outside.
  s.pixelsPerUnit = 0.5f;  // 8 x 4 units
  sprite->SetSprite(s);
  sprite->SetColor({0, 0, 1, 1});
  Frame();
  EXPECT_TRUE(Near(ScreenPixel(10, 20), Blue));
  EXPECT_TRUE(Near(ScreenPixel(17, 23), Blue));
  EXPECT_TRUE(Near(ScreenPixel(18, 23), Black));
  EXPECT_TRUE(Near(ScreenPixel(17, 24), Black));
  const platform::Bounds bounds = sprite->GetBounds();
  EXPECT_FLOAT_EQ(bounds.Min().x, 10);
  EXPECT_FLOAT_EQ(bounds.Max().y, 24);
}

// Also shows that Blit copies alpha unblended: the texel's 40 has to arrive unchanged.
TEST_F(RenderTest, BlitSamplesOneTexelIntoATinyTarget) {
  // The texel-probe a pixel hit test uses: scale 1/size, offset to the texel.
  std::vector<Color32> pixels(16, Black);
  pixels[2 * 4 + 3] = {10, 20, 30, 40};  // x 3, y 2
  auto texture = Pixels(4, 4, pixels);
  platform::RenderTexture* probe = platform::RenderTexture::GetTemporary(1, 1);
  // Sampling uses uv x scale + offset. The single target pixel has uv 0.5, so x is 0.5 x 0.25 +
  // 0.75 = 0.875, which is 3.5 texels, the centre of texel 3. Likewise y is 0.625, or 2.5 texels.
  // Hitting the centres keeps the black neighbours out of the result.
  platform::Graphics::Blit(texture.get(), probe, {0.25f, 0.25f}, {3 / 4.0f, 2 / 4.0f});
  EXPECT_TRUE(Near(TargetPixel(probe, 0, 0), {10, 20, 30, 40}));
  platform::RenderTexture::ReleaseTemporary(probe);
}

TEST_F(RenderTest, TemporaryRenderTexturesAreReusedThenFreed) {
  for (int i = 0; i < 40; ++i) Frame();  // what earlier tests released is gone
  // The pool is shared between tests, so the counts below are relative to what it holds here.
  const size_t before = platform::RenderTexture::TemporaryCount();
  platform::RenderTexture* a = platform::RenderTexture::GetTemporary(16, 8);
  platform::RenderTexture::ReleaseTemporary(a);
  platform::RenderTexture* b = platform::RenderTexture::GetTemporary(16, 8);
  EXPECT_EQ(a, b) << "a released texture of the same description comes back";
  // Size matches but format differs, so this must be a separate texture even though the pool is
  // willing to reuse. Reuse compares the whole description.
  platform::RenderTexture* c = platform::RenderTexture::GetTemporary(16, 8, 0, platform::RenderTextureFormat::RGB565);
  EXPECT_NE(c, b);
  // Two more and not three, because the first two requests were served by one texture.
  EXPECT_EQ(platform::RenderTexture::TemporaryCount(), before + 2);
  platform::RenderTexture::ReleaseTemporary(b);
  platform::RenderTexture::ReleaseTemporary(c);
  // Freeing happens as frames pass and not at release, so 40 frames have to be enough for the pool
  // to let go of both.
  for (int i = 0; i < 40; ++i) Frame();
  EXPECT_EQ(platform::RenderTexture::TemporaryCount(), before) << "unused ones are freed after a while";
}

TEST_F(RenderTest, SixteenBitRenderTexturesHoldTheirPrecision) {
  ASSERT_TRUE(platform::SystemInfo::SupportsRenderTextureFormat(platform::RenderTextureFormat::RGB565));
  ASSERT_TRUE(platform::SystemInfo::SupportsRenderTextureFormat(platform::RenderTextureFormat::ARGB4444));
  auto target = platform::RenderTexture::Create(8, 8, 0, platform::RenderTextureFormat::ARGB4444);
  // An empty mask draws no objects, so the target holds just the clear colour and the check
  // concerns the format alone.
  platform::Camera* capture = AddCamera("capture", {0.5f, 0.5f, 0.5f, 0.5f}, 0);
  capture->SetTargetTexture(target.get());
  capture->SetEnabled(false);
  capture->Render();
  // 0.5 is stored as 8/15 in four bits.
  EXPECT_TRUE(Near(TargetPixel(target.get(), 2, 2), {136, 136, 136, 136}, 1));
}

TEST_F(RenderTest, CompressedTexturesDrawWhereTheDeviceHasThem) {
  // One DXT1 block, both end colours pure red, every index 0.
  const std::byte block[] = {std::byte{0x00}, std::byte{0xF8}, std::byte{0x00}, std::byte{0xF8},
                             std::byte{0},    std::byte{0},    std::byte{0},    std::byte{0}};
  // S3TC is an extension in OpenGL ES, so its absence is not a failure. The test after this one
  // covers devices that lack it.
  if (!platform::SystemInfo::SupportsTextureFormat(platform::TextureFormat::DXT1))
    GTEST_SKIP() << "this device has no S3TC";
  auto texture = platform::Texture2D::Create(4, 4, platform::TextureFormat::DXT1);
  ASSERT_TRUE(texture->LoadRawTextureData(block));
  ASSERT_TRUE(texture->Apply());
  AddQuad(Quad(0, 0, 64, 64), Unlit(Color::White(), texture.get()));
  Frame();
  EXPECT_TRUE(Near(ScreenPixel(32, 32), Red));
}

// Run with MESA_EXTENSION_OVERRIDE=-GL_EXT_texture_compression_s3tc (a ctest of its own).
TEST_F(RenderTest, CompressedFormatTheDeviceLacksIsRefused) {
  if (platform::SystemInfo::SupportsTextureFormat(platform::TextureFormat::DXT1))
    GTEST_SKIP() << "this device decodes DXT1; the refusal runs under MESA_EXTENSION_OVERRIDE";
  // Must be in place before Apply, which is where the refusal is logged.
  testing_support::LogCapture log;
  const std::byte block[8] = {};
  auto texture = platform::Texture2D::Create(4, 4, platform::TextureFormat::DXT1);
  // Loading succeeds even here: the bytes are only stored on the CPU, and the device's support
  // matters first at Apply.
  ASSERT_TRUE(texture->LoadRawTextureData(block));
  EXPECT_FALSE(texture->Apply());
  EXPECT_TRUE(log.Contains("Texture format DXT1 is not supported by this graphics device"));
  // It samples as missing (the shader's default, white) instead of failing the draw.
  AddQuad(Quad(0, 0, 64, 64), Unlit(Color::White(), texture.get()));
  Frame();
  EXPECT_TRUE(Near(ScreenPixel(32, 32), White));
}

// PVRTC textures exist on every device and are refused at upload where it lacks the format, as
// DXT is; ETC2 with punch-through alpha is part of OpenGL ES 3 and uploads.
TEST_F(RenderTest, PvrtcIsRefusedWhereTheDeviceLacksItAndEtc2PunchThroughUploads) {
  // PVRTC at 4 bits per pixel never takes less than 32 bytes, as its smallest stored size is 8 x
  // 8. A 4 x 4 texture therefore needs more than the 8 bytes of a single block.
  const std::byte pvrtc[32] = {};
  auto texture = platform::Texture2D::Create(4, 4, platform::TextureFormat::PVRTC_RGBA4);
  ASSERT_TRUE(texture->LoadRawTextureData(pvrtc));
  if (platform::SystemInfo::SupportsTextureFormat(platform::TextureFormat::PVRTC_RGBA4)) {
    EXPECT_TRUE(texture->Apply());
  } else {
    testing_support::LogCapture log;
    EXPECT_FALSE(texture->Apply());
    EXPECT_TRUE(log.Contains("Texture format PVRTC_RGBA4 is not supported by this graphics device"));
  }
  const std::byte etc2[8] = {};
  auto punch = platform::Texture2D::Create(4, 4, platform::TextureFormat::ETC2_RGBA1);
  ASSERT_TRUE(punch->LoadRawTextureData(etc2));
  ASSERT_TRUE(platform::SystemInfo::SupportsTextureFormat(platform::TextureFormat::ETC2_RGBA1));
  // Opened after the PVRTC branch so that its refusal is not counted. The error count below covers
  // the ETC2 upload alone.
  testing_support::LogCapture log;
  EXPECT_TRUE(punch->Apply());
  EXPECT_EQ(log.Count(platform::Log::Level::Error), 0u);
}

TEST_F(RenderTest, DynamicMeshesDrawTheirLatestDataAndSubmeshRange) {
  auto mesh = Quad(0, 0, 16, 16);
  mesh->MarkDynamic();
  AddQuad(mesh, Unlit({1, 1, 1, 1}));
  Frame();
  EXPECT_TRUE(Near(ScreenPixel(8, 8), White));
  // Moved and given colours: the next frame shows the new data.
  const glm::vec3 moved[] = {{32, 32, 0}, {48, 32, 0}, {32, 48, 0}, {48, 48, 0}};
  const Color red[] = {{1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}};
  mesh->SetVertices(moved);
  mesh->SetColors(red);
  Frame();
  EXPECT_TRUE(Near(ScreenPixel(8, 8), Black));
  EXPECT_TRUE(Near(ScreenPixel(40, 40), Red));
  // Only the first triangle (0, 2, 1: the lower-left half) of the index list.
  ASSERT_TRUE(mesh->SetSubMesh(0, {0, 3, platform::MeshTopology::Triangles}));
  Frame();
  EXPECT_TRUE(Near(ScreenPixel(34, 34), Red));
  EXPECT_TRUE(Near(ScreenPixel(46, 46), Black));
  // Uploaded and no longer readable: it still draws, from the GPU copy.
  mesh->UploadMeshData(true);
  EXPECT_FALSE(mesh->IsReadable());
  EXPECT_TRUE(mesh->Vertices().empty());
  Frame();
  EXPECT_TRUE(Near(ScreenPixel(34, 34), Red));
}

TEST_F(RenderTest, ReadableCopiesStayOnlyWhenAsked) {
  // The two textures differ only in the last argument, which asks for the CPU copy to outlive
  // Apply. It is off by default.
  auto kept = platform::Texture2D::Create(2, 2, platform::TextureFormat::RGBA32, false, true);
  auto dropped = platform::Texture2D::Create(2, 2, platform::TextureFormat::RGBA32);
  for (auto* t : {kept.get(), dropped.get()}) {
    ASSERT_TRUE(t->SetPixels32(std::vector<Color32>(4, Green)));
    ASSERT_TRUE(t->Apply());
  }
  EXPECT_EQ(kept->GetPixels32().size(), 4u);
  EXPECT_TRUE(dropped->RawTextureData().empty()) << "the GPU has it; the CPU copy went";
  AddQuad(Quad(0, 0, 64, 64), Unlit(Color::White(), dropped.get()));
  Frame();
  EXPECT_TRUE(Near(ScreenPixel(32, 32), Green));
}

TEST_F(RenderTest, FramesUploadedAgainShowTheNewPixels) {
  // A video frame texture: RGB24, readable, loaded with raw bytes and applied every frame.
  auto frame = platform::Texture2D::Create(2, 1, platform::TextureFormat::RGB24, false, true);
  AddQuad(Quad(0, 0, 64, 64), Unlit(Color::White(), frame.get()));
  // Point filtering keeps the two texels from mixing, so each probe reads exactly one of them.
  frame->SetFilterMode(platform::FilterMode::Point);
  const std::byte first[] = {std::byte{255}, std::byte{0}, std::byte{0}, std::byte{0}, std::byte{0}, std::byte{255}};
  const std::byte second[] = {std::byte{0}, std::byte{255}, std::byte{0}, std::byte{9}, std::byte{9}, std::byte{9}};
  ASSERT_TRUE(frame->LoadRawTextureData(first));
  ASSERT_TRUE(frame->Apply(false));
  Frame();
  EXPECT_TRUE(Near(ScreenPixel(10, 10), Red));
  EXPECT_TRUE(Near(ScreenPixel(50, 10), Blue));
  ASSERT_TRUE(frame->LoadRawTextureData(second));
  ASSERT_TRUE(frame->Apply(false));
  Frame();
  EXPECT_TRUE(Near(ScreenPixel(10, 10), Green));
  // RGB24 carries no alpha, and a missing channel samples as fully opaque, hence the 255.
  EXPECT_TRUE(Near(ScreenPixel(50, 10), {9, 9, 9, 255}));
}

TEST_F(RenderTest, WindowAndHeadlessGiveTheSamePixels) {
  // SDL's offscreen driver stands in for a window system; the window path then renders with
  // SDL's own context into its default framebuffer.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  // Readable, so that the second context can upload it again.
  auto texture = platform::Texture2D::Create(2, 2, platform::TextureFormat::RGBA32, false, true);
  ASSERT_TRUE(texture->SetPixels32(std::vector<Color32>{Red, Green, Blue, {255, 255, 255, 100}}));
  ASSERT_TRUE(texture->Apply());
  // Tint, partial alpha, a rotated camera and off-centre quad edges together exercise sampling,
  // blending and edge coverage, where two render paths would most readily disagree.
  auto material = Unlit({0.9f, 0.8f, 0.7f, 0.8f}, texture.get());
  camera->SetBackgroundColor({0.1f, 0.2f, 0.3f, 1.0f});
  camera->Owner()->Local().rotationZ = 17;
  AddQuad(Quad(5, 7, 59, 50), material);
  Frame();
  const std::vector<uint8_t> headless = SharedDisplay()->ReadScreen();

  // The headless picture is read out before this point because closing the display ends its
  // context. The scene stays alive, and the next Frame() uploads its texture again into the
  // window's context.
  CloseSharedDisplay();
  platform::Display::Options options;
  options.mode = platform::Display::Mode::Window;
  options.width = Size;
  options.height = Size;
  auto window = platform::Display::Open(options);
  ASSERT_NE(window, nullptr);
  Frame();
  const std::vector<uint8_t> windowed = window->ReadScreen();
  // The window's context has to go before SharedDisplay() opens a headless one again, so the
  // pixels were copied into a vector first.
  window.reset();
  ASSERT_NE(SharedDisplay(), nullptr) << "headless again for the tests after this one";
  // Stops the test on unequal sizes, as the loop below indexes both vectors with the length of the
  // first.
  ASSERT_EQ(headless.size(), windowed.size());
  size_t differing = 0;
  size_t first = 0;
  for (size_t i = 0; i < headless.size(); ++i) {
    // The counter only advances when the bytes differ, so first is set once, at the earliest
    // difference, while the rest are still counted.
    if (headless[i] != windowed[i] && differing++ == 0) first = i;
  }
  EXPECT_EQ(differing, 0u) << "first at byte " << first << ": " << int(headless[first]) << " vs "
                           << int(windowed[first]);
}

TEST_F(RenderTest, DeviceQueries) {
  // 2048 is the smallest maximum texture size that OpenGL ES 3.0 permits, so a conforming device
  // passes.
  EXPECT_GE(platform::SystemInfo::MaxTextureSize(), 2048);
  EXPECT_GT(platform::SystemInfo::SystemMemorySizeMB(), 0);
  EXPECT_NE(platform::SystemInfo::GraphicsDeviceVersion().find("OpenGL ES 3"), std::string::npos);
  EXPECT_TRUE(platform::SystemInfo::SupportsTextureFormat(platform::TextureFormat::ETC2_RGB)) << "core in GL ES 3";
}

}  // namespace

namespace {

// One overlay to try, with the outcome expected of it. Each flag switches off one condition for
// skipping the camera underneath, and hidden has no default so that each row states its result.
struct CoverCase {
  const char* name;
  std::vector<glm::vec3> vertices;
  std::vector<uint16_t> indices;
  bool fillsTarget = true;
  bool blended = false;
  bool overlayVisible = true;     // the overlay's layer is in its camera's mask
  bool fullViewport = true;       // the overlay's camera draws over the whole screen
  bool hidden;                    // the camera under it is left out
  // A negative x means there is no such pixel to check. Otherwise the pixel must show the red
  // scene, proving that the camera underneath was drawn.
  std::pair<int, int> gap{-1, -1};  // a pixel the overlay leaves to the scene
};

// Corners in clip space, in the order lower left, lower right, upper left, upper right. They span
// exactly the viewport whatever the camera's position or zoom.
const std::vector<glm::vec3> ClipQuad = {{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, {1, 1, 0}};
// Two triangles on either side of the diagonal between corners 1 and 2, which together tile the
// quad without a gap.
const std::vector<uint16_t> TwoHalves = {0, 2, 1, 2, 3, 1};

// Returns a shader that writes half-transparent green directly in clip space, ignoring the
// camera's matrices. Each of the four flag combinations gets its own name, such as
// "Test/CoverFillsBlended", because shaders are found again by name and would otherwise share one
// set of states.
const platform::Shader* CoverShader(bool fillsTarget, bool blended) {
  platform::ShaderSource source;
  source.name = std::string("Test/Cover") + (fillsTarget ? "Fills" : "") + (blended ? "Blended" : "");
  source.vertex = "in vec3 narrio_Vertex;\nvoid main() { gl_Position = vec4(narrio_Vertex.xy, 0.0, 1.0); }\n";
  source.fragment = "out vec4 fragColor;\nvoid main() { fragColor = vec4(0.0, 1.0, 0.0, 0.5); }\n";
  // A declaration to the renderer, not something derived from the source: the fragment code is
  // identical in both cases. Setting it to false must keep the camera underneath even though every
  // pixel ends up covered.
  source.fillsTarget = fillsTarget;
  if (blended)
    source.blend = {platform::BlendFactor::SrcAlpha, platform::BlendFactor::OneMinusSrcAlpha, platform::BlendOp::Add};
  return FindOrRegister(std::move(source));
}

}  // namespace

TEST_F(RenderTest, OpaqueFullScreenDrawLeavesOutTheScreenCamerasUnderIt) {
  // Rows with hidden set tile the whole screen; the others each miss one requirement. For example,
  // {0, 1, 2, 0, 1, 3} shares the bottom edge but leaves an open wedge at the top, where pixel
  // (32, 61) shows the scene. Covering the bounding box is therefore not enough: the triangles
  // must fill it.
  const CoverCase cases[] = {
      {"quad on -1..1", ClipQuad, TwoHalves, true, false, true, true, true},
      {"larger quad", {{-3, -2, 0}, {2, -2, 0}, {-3, 5, 0}, {2, 5, 0}}, TwoHalves, true, false, true, true, true},
      {"other diagonal", ClipQuad, {0, 1, 3, 0, 3, 2}, true, false, true, true, true},
      {"quad short of the right edge", {{-1, -1, 0}, {0.5f, -1, 0}, {-1, 1, 0}, {0.5f, 1, 0}}, TwoHalves, true, false,
       true, true, false, {63, 32}},
      {"the same half twice", ClipQuad, {0, 2, 1, 0, 2, 1}, true, false, true, true, false, {63, 63}},
      {"halves of different diagonals", ClipQuad, {0, 1, 2, 0, 1, 3}, true, false, true, true, false, {32, 61}},
      {"one triangle", ClipQuad, {0, 2, 1}, true, false, true, true, false, {63, 63}},
      {"a shader that may leave fragments", ClipQuad, TwoHalves, false, false, true, true, false},
      {"blended", ClipQuad, TwoHalves, true, true, true, true, false},
      {"not in its camera's mask", ClipQuad, TwoHalves, true, false, false, true, false, {32, 32}},
      {"camera on part of the screen", ClipQuad, TwoHalves, true, false, true, false, false, {63, 32}},
  };
  constexpr int OverlayLayer = 5;
  camera->SetBackgroundColor({1, 0, 0, 1});
  camera->SetCullingMask(1u << 0);
  platform::Camera* overlayCamera = AddCamera("overlay camera", Color::Black(), 1u << OverlayLayer);
  overlayCamera->SetDepth(1);
  // Clearing nothing lets the red scene show wherever the overlay does not reach. A clear here
  // would turn the gap pixels black.
  overlayCamera->SetClearFlags(platform::CameraClearFlags::Nothing);
  // Drawn into a texture before the overlay: never left out.
  auto target = platform::RenderTexture::Create(Size, Size, 0, platform::RenderTextureFormat::ARGB32);
  platform::Camera* offscreen = AddCamera("offscreen", {0, 0, 1, 1}, 1u << 0);
  offscreen->SetTargetTexture(target.get());
  offscreen->SetDepth(-1);
  for (const CoverCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto mesh = std::make_shared<platform::Mesh>();
    mesh->SetVertices(c.vertices);
    ASSERT_TRUE(mesh->SetIndices(c.indices));
    // Clip-space corners say nothing about where the mesh lies in the world, so its bounds are
    // given by hand.
    mesh->SetBounds({{0, 0, 0}, {10, 10, 10}});
    auto material = std::make_shared<platform::Material>(CoverShader(c.fillsTarget, c.blended));
    // Layer 6 is in none of the three masks, so the overlay exists but no camera draws it.
    platform::MeshRenderer* overlay = AddQuad(mesh, material, c.overlayVisible ? OverlayLayer : 6);
    overlayCamera->SetViewportRect(c.fullViewport ? platform::Rect{0, 0, 1, 1} : platform::Rect{0, 0, 0.5f, 1});
    const uint64_t before = platform::Graphics::Counters().cameraRenders;
    Frame();
    // Three cameras are enabled: offscreen, scene and overlay. A covering overlay removes only the
    // scene's render, leaving two.
    EXPECT_EQ(platform::Graphics::Counters().cameraRenders - before, c.hidden ? 2u : 3u);
    EXPECT_TRUE(Near(TargetPixel(target.get(), 1, 1), Blue)) << "the texture's camera draws whatever the screen shows";
    // Left out or not, the screen shows what it would: the overlay where it lies, the scene elsewhere.
    if (c.hidden) {
      for (const auto [x, y] : {std::pair{0, 0}, {Size - 1, 0}, {0, Size - 1}, {Size - 1, Size - 1}, {Size / 2, Size / 2}})
        EXPECT_TRUE(Near(ScreenPixel(x, y), {0, 255, 0, 128}, 1)) << x << "," << y;
    } else if (c.blended) {
      // Green at alpha 0.5 over red gives half of each, 128 and 128, and alpha 0.5 x 0.5 + 1 x 0.5
      // = 0.75, or 191.
      EXPECT_TRUE(Near(ScreenPixel(Size / 2, Size / 2), {128, 128, 0, 191}, 2));
    }
    if (c.gap.first >= 0) EXPECT_TRUE(Near(ScreenPixel(c.gap.first, c.gap.second), Red)) << "where the overlay is not";
    // Removes this case's overlay so that it cannot cover the screen in the next one.
    world.Destroy(overlay->Owner());
  }
}

// Random frames drawn by the frame renderer, which leaves out cameras that an overlay hides,
// against every camera drawn in depth order: the screens match.
TEST_F(RenderTest, LeavingOutHiddenCamerasKeepsEveryFrame) {
  // The fixed seed repeats the same 200 frames on each run of a build, so the trial number in a
  // failure message is enough to find the frame again.
  std::mt19937 random(20261231);
  // Gives 0 to n - 1; n must be above zero because it is the divisor.
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const auto unit = [&] { return std::uniform_real_distribution<float>(0.0f, 1.0f)(random); };
  int framesWithOneLeftOut = 0;
  for (int trial = 0; trial < 200; ++trial) {
    SCOPED_TRACE(trial);
    std::vector<platform::GameObject*> made;
    camera->SetDepth(0);
    camera->SetBackgroundColor({unit(), unit(), unit(), 1});
    // Layer 2 is left to the extra cameras, so some quads are visible only through them and a
    // wrongly skipped extra camera changes the picture.
    camera->SetCullingMask(1u << 0 | 1u << 1);
    for (int i = 0, n = pick(3); i < n; ++i) {
      platform::Camera* extra = AddCamera("extra", {unit(), unit(), unit(), 1}, 1u << pick(3));
      // Depths run from -2 to 2 for the extra cameras and the overlay's alike, around the main
      // camera's 0. The overlay can thus end up below, level with or above any of them, and only
      // what lies beneath it may be skipped.
      extra->SetDepth(static_cast<float>(pick(5) - 2));
      extra->SetClearFlags(pick(2) ? platform::CameraClearFlags::SolidColor : platform::CameraClearFlags::Nothing);
      if (pick(3) == 0) extra->SetViewportRect({0.25f, 0, 0.5f, 1});
      made.push_back(extra->Owner());
    }
    for (int i = 0, n = 1 + pick(5); i < n; ++i) {
      const float x = unit() * Size, y = unit() * Size;
      made.push_back(AddQuad(Quad(x, y, x + 4 + unit() * Size, y + 4 + unit() * Size),
                             Unlit({unit(), unit(), unit(), pick(2) ? 1.0f : 0.5f}), pick(3))
                         ->Owner());
    }
    platform::Camera* overlayCamera = AddCamera("overlay camera", Color::Black(), 1u << 5);
    overlayCamera->SetDepth(static_cast<float>(pick(5) - 2));
    overlayCamera->SetClearFlags(platform::CameraClearFlags::Nothing);
    if (pick(4) == 0) overlayCamera->SetViewportRect({0, 0, 0.5f, 1});
    made.push_back(overlayCamera->Owner());
    // The clip-space quad, its corners in any order split along either diagonal, or shapes
    // that fall short of the screen.
    const float reach = pick(4) == 0 ? 0.5f + unit() * 0.5f : 1.0f + unit();
    // Only the left edge moves. A reach below 1 leaves a strip uncovered at the left, while 1 or
    // more covers the full width.
    std::vector<glm::vec3> corners = {{-reach, -1, 0}, {1, -1, 0}, {-reach, 1, 0}, {1, 1, 0}};
    std::shuffle(corners.begin(), corners.end(), random);
    // Each triangle leaves out one corner; two that leave out opposite corners tile the box.
    int left[2] = {pick(4), pick(4)};
    // Three times in four the second triangle is made to leave out the corner diagonally opposite,
    // the one differing in both x and y. Otherwise the independent picks stand, which often gives
    // overlapping or identical halves.
    if (pick(4) != 0)
      for (int i = 0; i < 4; ++i)
        if (corners[i].x != corners[left[0]].x && corners[i].y != corners[left[0]].y) left[1] = i;
    std::vector<uint16_t> halves;
    // Keeps the three other corners in index order: leaving out 2 gives 0, 1, 3. As the corners
    // were shuffled, the triangles come out with either winding.
    for (const int out : left)
      for (uint16_t i = 0; i < 4; ++i)
        if (i != out) halves.push_back(i);
    auto mesh = std::make_shared<platform::Mesh>();
    mesh->SetVertices(corners);
    ASSERT_TRUE(mesh->SetIndices(halves));
    mesh->SetBounds({{0, 0, 0}, {10, 10, 10}});
    made.push_back(
        AddQuad(mesh, std::make_shared<platform::Material>(CoverShader(pick(5) != 0, pick(4) == 0)), 5)->Owner());

    const uint64_t before = platform::Graphics::Counters().cameraRenders;
    Frame();
    // Read before the reference pass below, which draws over the same screen.
    const std::vector<uint8_t> framed = ScreenRgba();
    std::vector<platform::Camera*> cameras;
    // AllCameras is not limited to one world, so cameras of others are filtered out; they would
    // spoil both the count and the reference picture.
    for (platform::Camera* c : platform::Camera::AllCameras())
      if (&c->GetWorld() == &world) cameras.push_back(c);
    if (platform::Graphics::Counters().cameraRenders - before < cameras.size()) ++framesWithOneLeftOut;
    // Stable, so cameras of equal depth keep their listed order. Ties are common with so few depth
    // values, and an arbitrary order among them would make the two pictures differ.
    std::stable_sort(cameras.begin(), cameras.end(),
                     [](platform::Camera* a, platform::Camera* b) { return a->Depth() < b->Depth(); });
    // Calling Render() on each camera skips nothing, which makes this the reference. The main
    // camera clears the whole screen on the way, so pixels left from the first pass cannot leak
    // into the comparison.
    for (platform::Camera* c : cameras) c->Render();
    EXPECT_EQ(framed, ScreenRgba());
    // The main camera is not in this list: it stays for the next trial, which sets its depth,
    // colour and mask anew.
    for (platform::GameObject* object : made) world.Destroy(object);
    Frame();  // which ends the destroyed objects
  }
  // Without this the test could pass while no camera was ever skipped, comparing identical ways of
  // drawing.
  EXPECT_GT(framesWithOneLeftOut, 10) << "the frames must try the leaving out";
}
