// Batching of consecutive draws: which draws share one, and that a batched frame has the pixels
// of the same frame drawn one draw at a time.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/graphics.h"
#include "platform/render_texture.h"
#include "platform/sprite_renderer.h"
#include "tests/particles/allocation_counter.h"
#include "tests/platform/render_fixture.h"

namespace {

using platform::Color;
using platform::Color32;
using platform::Material;
using platform::Mesh;
using testing_support::RenderTest;

// Shaders whose draws batch or must not: a keyword variant, one that reads the object-to-world
// matrix, one that reads the destination.
const platform::Shader* KeywordShader() {
  // The function-local static registers the shader on the first call and returns the same pointer
  // afterwards. Comparisons such as `shader == KeywordShader()` in the random worlds rely on that.
  static const platform::Shader* shader = [] {
    platform::ShaderSource source;
    source.name = "Test/Batch/Keyword";
    source.vertex = platform::Shader::UnlitVertexSource();
    source.fragment = R"(
in vec2 uv;
in vec4 tint;
uniform sampler2D _MainTex;
uniform float _Gain;
out vec4 fragColor;
void main() {
  vec4 c = texture(_MainTex, uv) * tint;
#ifdef GRAY
  c.rgb = vec3(dot(c.rgb, vec3(0.299, 0.587, 0.114)));
#endif
  fragColor = vec4(c.rgb * _Gain, c.a);
}
)";
    source.keywords = {"GRAY"};
    source.blend = {platform::BlendFactor::SrcAlpha, platform::BlendFactor::OneMinusSrcAlpha, platform::BlendOp::Add};
    // These are the property names WithBlend sets, so a material can replace the blend state given
    // above.
    source.srcBlendProperty = "_SrcBlend";
    source.dstBlendProperty = "_DstBlend";
    source.blendOpProperty = "_BlendOp";
    source.defaults = {{"_Color", glm::vec4(1.0f), {}}, {"_MainTex", {}, "white"}, {"_Gain", glm::vec4(1.0f), {}}};
    return platform::Shader::Register(source);
  }();
  return shader;
}

// The position goes through a matrix that belongs to one object. Draws at different places
// therefore need different uniform values and are expected to stay apart, even when their
// materials are equal.
const platform::Shader* WorldShader() {
  static const platform::Shader* shader = [] {
    platform::ShaderSource source;
    source.name = "Test/Batch/World";
    source.vertex = R"(
in vec3 narrio_Vertex;
in vec2 narrio_TexCoord;
in vec4 narrio_Color;
uniform mat4 narrio_MatrixVP;
uniform mat4 narrio_ObjectToWorld;
uniform vec4 _Color;
out vec2 uv;
out vec4 tint;
void main() {
  gl_Position = narrio_MatrixVP * (narrio_ObjectToWorld * vec4(narrio_Vertex, 1.0));
  uv = narrio_TexCoord;
  tint = narrio_Color * _Color;
}
)";
    source.fragment = platform::Shader::UnlitFragmentSource();
    source.blend = {platform::BlendFactor::SrcAlpha, platform::BlendFactor::OneMinusSrcAlpha, platform::BlendOp::Add};
    source.defaults = {{"_Color", glm::vec4(1.0f), {}}, {"_MainTex", {}, "white"}};
    return platform::Shader::Register(source);
  }();
  return shader;
}

// Inverts what is behind it where its texture is opaque.
const platform::Shader* DestinationShader() {
  static const platform::Shader* shader = [] {
    platform::ShaderSource source;
    source.name = "Test/Batch/Destination";
    source.vertex = platform::Shader::UnlitVertexSource();
    source.fragment = R"(
in vec2 uv;
in vec4 tint;
uniform sampler2D _MainTex;
uniform sampler2D narrio_DestTex;
uniform vec4 narrio_DestRect;
out vec4 fragColor;
void main() {
  vec3 d = texture(narrio_DestTex, (gl_FragCoord.xy - narrio_DestRect.xy) / narrio_DestRect.zw).rgb;
  float a = texture(_MainTex, uv).a * tint.a;
  fragColor = vec4(mix(d, vec3(1.0) - d, a), 1.0);
}
)";
    // The fragment shader has already mixed in the destination, so its result replaces the pixel.
    // With a = 0 the mix returns d unchanged, with a = 1 it returns 1 - d. Since each such draw
    // reads what the ones before it left, joining them would change the picture.
    source.blend = {platform::BlendFactor::One, platform::BlendFactor::Zero, platform::BlendOp::Add};
    source.defaults = {{"_Color", glm::vec4(1.0f), {}}, {"_MainTex", {}, "white"}};
    return platform::Shader::Register(source);
  }();
  return shader;
}

const platform::Shader* UnlitShader() { return platform::Shader::Find("Narrio/Unlit"); }

// What one frame added to the graphics counters. Twelve items joined into one draw give draws = 1
// and batched = 12; an item drawn alone adds to draws but not to batched.
struct Counts {
  uint64_t draws = 0;
  uint64_t batched = 0;
};

// Renders the same world with batching on and off and compares both the pixels and the draw
// counts. Tests fill the world, call ExpectSamePixels, check the counts it returns, and call Clear
// before building the next world.
class RenderBatchTest : public RenderTest {
 protected:
  // The batching switch is static and outlives the test, and FrameWith(false) runs last in a
  // comparison, so it is turned on again for whichever test follows.
  void TearDown() override { platform::Graphics::SetBatching(true); }

  // One frame with batching on or off, with the immediate draws `before` queues; its counts.
  Counts FrameWith(bool batching, const std::function<void()>& before = {}) {
    platform::Graphics::SetBatching(batching);
    if (before) before();
    // The counters keep running across frames, so only the difference around Frame() is
    // meaningful. The immediate draws are queued before this reading.
    const platform::Graphics::Statistics start = platform::Graphics::Counters();
    Frame();
    const platform::Graphics::Statistics end = platform::Graphics::Counters();
    return {end.drawCalls - start.drawCalls, end.batchedItems - start.batchedItems};
  }

  // Draws the world batched and plainly; the pixels must agree to the bit. The batched counts.
  Counts ExpectSamePixels(const std::string& what, platform::RenderTexture* target = nullptr,
                          const std::function<void()>& before = {}) {
    const Counts batched = FrameWith(true, before);
    // Read back before the plain frame is rendered, because that frame draws over the same screen
    // and render texture.
    const std::vector<Color32> screen = TargetPixels(nullptr);
    const std::vector<Color32> offscreen = target ? TargetPixels(target) : std::vector<Color32>{};
    // `before` runs again here: immediate draws are queued for one frame, and without them the
    // second picture would lack them.
    const Counts plain = FrameWith(false, before);
    // Shows that the switch took effect; otherwise two batched frames would be compared with each
    // other and agree trivially.
    EXPECT_EQ(plain.batched, 0u) << what;
    ExpectEqual(screen, TargetPixels(nullptr), what + ", screen");
    if (target) ExpectEqual(offscreen, TargetPixels(target), what + ", render texture");
    return batched;
  }

  // Counts the differing pixels and reports the first, rather than failing once per pixel. The
  // index runs from the bottom row up, so on a 64 pixel wide screen pixel 130 is x = 2, y = 2.
  static void ExpectEqual(const std::vector<Color32>& batched, const std::vector<Color32>& plain,
                          const std::string& what) {
    // The loop indexes both vectors by the size of the first, so unequal sizes must end the helper
    // here. The assertion returns from this function only; the calling test goes on.
    ASSERT_EQ(batched.size(), plain.size()) << what;
    size_t differing = 0;
    size_t first = 0;
    for (size_t i = 0; i < batched.size(); ++i) {
      // The counter is raised only for a differing pixel, and its old value is 0 only for the
      // first of them, so `first` keeps that index.
      if (!(batched[i] == plain[i]) && differing++ == 0) first = i;
    }
    EXPECT_EQ(differing, 0u) << what << ": first at pixel " << first << " (batched " << int(batched[first].r) << ","
                             << int(batched[first].g) << "," << int(batched[first].b) << "," << int(batched[first].a)
                             << ", plain " << int(plain[first].r) << "," << int(plain[first].g) << ","
                             << int(plain[first].b) << "," << int(plain[first].a) << ")";
  }

  // A square texture of random bytes, alpha included, so a wrong texel, offset or blend is likely
  // to show in the comparison. The generator is passed in and advanced, so the calls a test makes
  // give different textures in a repeatable sequence.
  std::unique_ptr<platform::Texture2D> Noise(std::mt19937& rng, int size, bool smooth) {
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<Color32> pixels(static_cast<size_t>(size * size));
    for (auto& p : pixels) {
      p = {static_cast<uint8_t>(byte(rng)), static_cast<uint8_t>(byte(rng)), static_cast<uint8_t>(byte(rng)),
           static_cast<uint8_t>(byte(rng))};
    }
    auto texture = Pixels(size, size, pixels);
    // Pixels() has set point filtering; this replaces it for the smooth kind.
    if (smooth) texture->SetFilterMode(platform::FilterMode::Bilinear);
    return texture;
  }

  // Back to the fixture's camera alone.
  void Clear() {
    // Held as a vector of its own, so destroying objects in the loop can't disturb the iteration.
    const std::vector<platform::GameObject*> roots = world.Roots();
    for (platform::GameObject* root : roots) {
      if (root != camera->Owner()) world.Destroy(root);
    }
    world.Step(0.0);
  }

  // Places draw i on a 16 x 16 grid with a pitch of 4 units, so the default 3 x 3 quads don't
  // touch. Draw 17 lands at x = 4, y = 4, z = -0.017. Each later draw is slightly nearer the
  // camera at z = -10. Without a mesh argument every call builds its own quad, so batching can't
  // depend on the draws sharing a mesh object.
  platform::MeshRenderer* Row(int i, std::shared_ptr<Material> material, std::shared_ptr<Mesh> mesh = nullptr) {
    const float x = static_cast<float>(i % 16) * 4.0f;
    const float y = static_cast<float>(i / 16 % 16) * 4.0f;
    auto* renderer = AddQuad(mesh ? mesh : Quad(0, 0, 3, 3), std::move(material));
    renderer->Owner()->Local().position = {x, y, -0.001f * static_cast<float>(i)};
    return renderer;
  }
};

// Changes the material it is given and returns the same pointer for use inside an expression. A
// material shared by several renderers would change for all of them.
std::shared_ptr<Material> WithBlend(std::shared_ptr<Material> material, int src, int dst, int op) {
  material->SetInt("_SrcBlend", src);
  material->SetInt("_DstBlend", dst);
  material->SetInt("_BlendOp", op);
  return material;
}

// Each case adds twelve draws to an empty world and states how many draw calls and batched items
// they should become. A run of compatible neighbours becomes one draw, while a run of one counts
// as a draw with nothing batched.
TEST_F(RenderBatchTest, WhichConsecutiveDrawsShareOne) {
  std::mt19937 rng(7);
  auto a = Noise(rng, 4, false);
  auto b = Noise(rng, 4, false);
  const int n = 12;
  struct Case {
    const char* name;
    std::function<void(int)> add;  // adds draw i
    uint64_t draws;
    uint64_t batched;
  };
  // The cases capture this and the textures by reference, so all of them have to live until the
  // loop below has finished.
  const auto shared = Unlit({1, 0.5f, 0.25f, 0.75f}, a.get());
  const Case cases[] = {
      {"one material", [&](int i) { Row(i, shared); }, 1, n},
      {"equal materials of their own",
       [&](int i) { Row(i, Unlit({1, 0.5f, 0.25f, 0.75f}, a.get())); }, 1, n},
      {"sprites of one texture, each its own colour",
       [&](int i) {
         // The colour is set on the sprite and not on its material, so twelve colours still make
         // one draw. Compare the case of differing main colours, where the materials themselves
         // differ and nothing is joined.
         auto* object = world.CreateObject("sprite");
         object->Local().position = {static_cast<float>(i) * 5.0f, 8.0f, 0.0f};
         auto* sprite = object->AddComponent<platform::SpriteRenderer>();
         sprite->SetSprite({a.get(), {0, 0, 4, 4}, {0, 0}, 1.0f});
         sprite->SetColor({static_cast<float>(i) / n, 1.0f - static_cast<float>(i) / n, 0.5f, 0.9f});
       },
       1, n},
      {"textures alternating", [&](int i) { Row(i, Unlit(Color::White(), i % 2 ? b.get() : a.get())); },
       n, 0},
      {"textures in two runs", [&](int i) { Row(i, Unlit(Color::White(), i < n / 2 ? a.get() : b.get())); },
       2, n},
      {"main colours differ",
       [&](int i) { Row(i, Unlit({1, 1, 1, 0.5f + 0.04f * static_cast<float>(i)}, a.get())); }, n,
       0},
      {"a blend state differs in the middle",
       [&](int i) {
         // Draw 6 is the odd one. The runs are 0 to 5, then 6 alone, then 7 to 11: three draws
         // with 6 + 5 = 11 batched items.
         Row(i, i == n / 2 ? WithBlend(Unlit(Color::White(), a.get()), 5, 1, 0) : Unlit(Color::White(), a.get()));
       },
       3, n - 1},
      {"blend states alike, set on every other material only (not joined: their values differ)",
       [&](int i) {
         Row(i, i % 2 ? WithBlend(Unlit(Color::White(), a.get()), 5, 10, 0) : Unlit(Color::White(), a.get()));
       },
       n, 0},
      {"a keyword on the second half",
       [&](int i) {
         auto material = std::make_shared<Material>(KeywordShader());
         material->SetMainTexture(a.get());
         // Draws 0 to 5 use one shader variant and 6 to 11 the other. Both runs hold six items, so
         // all twelve count as batched in two draws.
         if (i >= n / 2) material->EnableKeyword("GRAY");
         Row(i, material);
       },
       2, n},
      {"a float that differs once",
       [&](int i) {
         auto material = std::make_shared<Material>(KeywordShader());
         material->SetMainTexture(a.get());
         // Only draw 3 differs, which leaves runs of 3, 1 and 8: three draws and 3 + 8 = 11
         // batched items.
         material->SetFloat("_Gain", i == 3 ? 0.5f : 1.0f);
         Row(i, material);
       },
       3, n - 1},
      {"property blocks alike",
       [&](int i) {
         // A new block is built for each renderer, so the single draw expected here means that
         // blocks are matched by their values.
         platform::MaterialPropertyBlock block;
         block.SetVector(Material::MainColorId(), {0.5f, 1, 1, 1});
         Row(i, shared)->SetPropertyBlock(block);
       },
       1, n},
      {"property blocks of their own colours",
       [&](int i) {
         platform::MaterialPropertyBlock block;
         // The red component runs from 0 to 0.55 in steps of 0.05. No two neighbours agree, so the
         // shared material alone isn't enough to join them.
         block.SetVector(Material::MainColorId(), {0.05f * static_cast<float>(i), 1, 1, 1});
         Row(i, shared)->SetPropertyBlock(block);
       },
       n, 0},
      {"the object-to-world matrix in the shader",
       [&](int i) {
         // The materials are equal in value, as in the second case; only the shader's use of the
         // object matrix keeps these draws apart.
         auto material = std::make_shared<Material>(WorldShader());
         material->SetMainTexture(a.get());
         Row(i, material);
       },
       n, 0},
      {"a copy of the destination in the shader",
       [&](int i) {
         auto material = std::make_shared<Material>(DestinationShader());
         material->SetMainTexture(a.get());
         Row(i, material);
       },
       n, 0},
      {"meshes whose vertices were cut after their indices (drawn clear)",
       [&](int i) {
         auto mesh = Quad(0, 0, 3, 3);
         // The quad's indices 2 and 3 now point past the two vertices that remain. Alpha 0 keeps
         // whatever is drawn invisible, so the comparison of pixels still holds while the counts
         // show that such meshes stay out of batches.
         const glm::vec3 two[] = {{0, 0, 0}, {3, 0, 0}};
         mesh->SetVertices(two);
         Row(i, Unlit({1, 1, 1, 0}, a.get()), mesh);
       },
       n, 0},
      {"meshes without their CPU copy",
       [&](int i) {
         auto mesh = Quad(0, 0, 3, 3);
         Row(i, shared, mesh);
         // The renderer holds this same mesh, so giving up the CPU copy after Row() still affects
         // what it draws. The material is the shared one, which leaves the mesh as the only reason
         // not to batch.
         mesh->UploadMeshData(true);
       },
       n, 0},
  };
  // The counts are checked with EXPECT, so one failing case doesn't hide the others. Clear()
  // leaves only the main camera; leftover objects would add to the counts of the next case.
  for (const Case& c : cases) {
    for (int i = 0; i < n; ++i) c.add(i);
    const Counts counts = ExpectSamePixels(c.name);
    EXPECT_EQ(counts.draws, c.draws) << c.name;
    EXPECT_EQ(counts.batched, c.batched) << c.name;
    Clear();
  }
}

// Translucent sprites overlap in one long run that can't fit a single batch. The pixel comparison
// checks the order within and across the pieces, and the counts check how the run was split.
TEST_F(RenderBatchTest, ALongRunSplitsAtThePaletteAndKeepsItsOrder) {
  std::mt19937 rng(11);
  auto texture = Noise(rng, 4, true);
  const int n = 2600;  // more than the largest palette
  for (int i = 0; i < n; ++i) {
    // Overlapping sprites of changing colours: any reordering shows.
    auto* object = world.CreateObject("sprite");
    // 53 and 47 have no common factor, so a position repeats only after 53 x 47 = 2491 sprites.
    // The falling z gives every sprite a depth of its own.
    object->Local().position = {static_cast<float>(i % 53), static_cast<float>(i % 47), -1e-4f * static_cast<float>(i)};
    auto* sprite = object->AddComponent<platform::SpriteRenderer>();
    sprite->SetSprite({texture.get(), {0, 0, 4, 4}, {0, 0}, 0.4f});
    sprite->SetColor({static_cast<float>(i % 11) / 10.0f, static_cast<float>(i % 7) / 6.0f, 0.5f, 0.6f});
  }
  const Counts counts = ExpectSamePixels("2600 sprites");
  EXPECT_GE(counts.draws, 2u);
  // A loose bound that doesn't fix the palette's size: fewer than 100 draws for 2600 sprites means
  // more than 26 sprites a draw on average.
  EXPECT_LT(counts.draws, 100u);
  // Splitting must not leave any sprite to be drawn on its own, not even at the end of the run.
  EXPECT_EQ(counts.batched, static_cast<uint64_t>(n));
}

// Random worlds: meshes and sprites over a few textures, shared and equal materials, blend
// states, a keyword, property blocks, two submeshes, transforms with rotation and mirroring,
// sorting layers and orders, immediate draws, a camera into a render texture shown on screen and
// a second screen camera clipped to a viewport.
TEST_F(RenderBatchTest, RandomWorldsHaveThePixelsOfThePlainDraws) {
  // One generator with a fixed seed feeds every choice below, so a failing world comes back on the
  // next run. Adding or removing a single call shifts all the choices after it and gives different
  // worlds.
  std::mt19937 rng(20240611);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  // Returns 0 to n - 1. Used as a condition, `pick(4)` is true three times in four, while `pick(4)
  // == 0` is true once in four.
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  std::vector<std::unique_ptr<platform::Texture2D>> textures;
  // The sizes are 2, 5 and 8 texels a side, and the 5 x 5 one is bilinear.
  for (int i = 0; i < 3; ++i) textures.push_back(Noise(rng, 2 + 3 * i, i == 1));
  platform::RenderTexture* target = platform::RenderTexture::GetTemporary(32, 32);
  ASSERT_NE(target, nullptr);
  // Each row holds the three arguments of WithBlend in order. The table has seven rows, which
  // `pick(7)` below has to match when rows are added or removed.
  const int blends[][3] = {{5, 10, 0}, {5, 1, 0}, {2, 10, 0}, {1, 6, 0}, {1, 1, 3}, {1, 1, 4}, {5, 10, 2}};
  uint64_t batchedItems = 0;
  for (int scene = 0; scene < 40; ++scene) {
    camera->SetBackgroundColor({unit(rng), unit(rng), unit(rng), 1.0f});
    // Bit n of the mask stands for layer n, so the main camera sees layers 0 and 1 and leaves
    // layer 2 to the render texture.
    camera->SetCullingMask(0b0011);
    // The render texture's camera sees layer 2; the clipped one layer 1 again.
    platform::GameObject* eye = world.CreateObject("target camera");
    eye->Local().position = {16, 16, -10};
    auto* offscreen = eye->AddComponent<platform::Camera>();
    // Half the height of the 32 pixel target. With the camera at (16, 16), world units 0 to 32
    // cover the texture at one unit a pixel, as the main camera does for the screen.
    offscreen->SetOrthographicSize(16);
    offscreen->SetTargetTexture(target);
    offscreen->SetBackgroundColor({0, 0, 0, 0});
    offscreen->SetCullingMask(0b0100);
    offscreen->SetDepth(-5);
    platform::GameObject* clippedEye = world.CreateObject("clipped camera");
    clippedEye->Local().position = {40, 24, -10};
    auto* clipped = clippedEye->AddComponent<platform::Camera>();
    clipped->SetOrthographicSize(20);
    // The left edge lies between 0.1 and 0.4, so with a width of 0.5 the viewport ends at 0.9 at
    // most and stays on the screen. On 64 pixels an edge at 0.1 falls at 6.4, so edges between
    // pixels are covered too.
    clipped->SetViewportRect({0.1f + 0.3f * unit(rng), 0.2f, 0.5f, 0.45f});
    clipped->SetClearFlags(pick(2) ? platform::CameraClearFlags::Nothing : platform::CameraClearFlags::Depth);
    clipped->SetCullingMask(0b0010);
    clipped->SetDepth(5);
    {
      // The render texture on screen, in front.
      auto shown = Unlit(Color::White());
      shown->SetMainTexture(target);
      auto* quad = AddQuad(Quad(2, 30, 30, 58), shown, 0);
      // Above the orders 0 to 2 that the random draws get.
      quad->SetSortingOrder(9);
    }
    // A few kinds of material; each draw takes its kind's own material or an equal copy.
    std::vector<std::shared_ptr<Material>> kinds;
    for (int k = 0; k < 6; ++k) {
      // Of ten values, 0 to 5 choose the unlit shader, 6 and 7 the keyword one, 8 the world matrix
      // one and 9 the one that reads the destination. Shaders that can batch are the most
      // frequent, so that runs do form.
      const int shaderKind = pick(10);
      const platform::Shader* shader = shaderKind < 6 ? UnlitShader() : shaderKind < 8 ? KeywordShader() : shaderKind < 9 ? WorldShader() : DestinationShader();
      auto material = std::make_shared<Material>(shader);
      if (pick(4)) material->SetMainTexture(textures[static_cast<size_t>(pick(3))].get());
      if (pick(2)) material->SetMainColor({unit(rng), unit(rng), unit(rng), 0.3f + 0.7f * unit(rng)});
      // The destination shader is left out because it computes its own mix and relies on One and
      // Zero to write it unchanged.
      if (shader != DestinationShader() && pick(2)) {
        const int* blend = blends[pick(7)];
        WithBlend(material, blend[0], blend[1], blend[2]);
      }
      if (shader == KeywordShader() && pick(2)) material->EnableKeyword("GRAY");
      if (shader == KeywordShader()) material->SetFloat("_Gain", pick(2) ? 1.0f : 0.75f);
      kinds.push_back(material);
    }
    // Half the time the kind's own material is returned, otherwise a new copy equal to it. Batches
    // thus have to form both across one shared object and across separate equal ones.
    auto materialOf = [&](size_t kind) { return pick(2) ? kinds[kind] : std::make_shared<Material>(*kinds[kind]); };
    const int draws = 20 + pick(60);
    // Runs of one kind, as a scene's images of one sheet come.
    size_t kind = 0;
    std::vector<std::shared_ptr<Mesh>> keep;
    for (int i = 0; i < draws; ++i) {
      // A quarter of the draws pick a kind anew, and one pick in six hits the current kind. The
      // kind therefore changes about 5 times in 24, which gives runs of nearly five draws.
      if (pick(4) == 0) kind = static_cast<size_t>(pick(6));
      platform::GameObject* parent = nullptr;
      if (pick(3) == 0) {
        parent = world.CreateObject("group");
        parent->Local().position = {unit(rng) * 20, unit(rng) * 20, 0};
        parent->Local().rotationZ = pick(2) ? 0.0f : unit(rng) * 360.0f;
        // A negative x scale mirrors the children and reverses the winding of their triangles. The
        // object may be mirrored as well, in which case the two cancel out.
        parent->Local().scale = {pick(4) ? 1.0f : -1.0f, 0.5f + unit(rng), 1.0f};
      }
      platform::GameObject* object = world.CreateObject("draw", parent);
      // One draw in five goes to layer 2. Of the other four fifths a quarter goes to layer 1,
      // again one in five overall, and the remaining three in five stay on layer 0.
      const int layer = pick(5) == 0 ? 2 : pick(4) == 0 ? 1 : 0;
      object->SetLayer(layer);
      // Layer 2 is seen by the 32 unit wide camera only, so its objects are scattered over that
      // smaller area. Depths from 0 to -5 stay in front of the cameras at z = -10.
      object->Local().position = {unit(rng) * (layer == 2 ? 32 : 64), unit(rng) * (layer == 2 ? 32 : 64), -unit(rng) * 5};
      object->Local().rotationZ = pick(3) ? 0.0f : unit(rng) * 360.0f;
      object->Local().scale = {(pick(5) ? 1.0f : -1.0f) * (0.5f + unit(rng) * 2), 0.5f + unit(rng) * 2, 1.0f};
      platform::Renderer* renderer = nullptr;
      // 0 is a sprite and the rest are meshes: 1 has no uvs, 2 has vertex colours, 3 has two
      // submeshes, and 4 and 5 are plain with uvs. Neighbours in a run can thus differ in the
      // vertex data they bring.
      const int shape = pick(6);
      if (shape == 0) {
        auto* sprite = object->AddComponent<platform::SpriteRenderer>();
        platform::Texture2D* texture = textures[static_cast<size_t>(pick(3))].get();
        const float w = static_cast<float>(texture->Width());
        sprite->SetSprite({texture, {0, 0, w, w}, {unit(rng), unit(rng)}, 0.25f + unit(rng)});
        sprite->SetColor({unit(rng), unit(rng), unit(rng), unit(rng)});
        // The other sprites keep the material the component starts with, so a sprite can also
        // interrupt a run of the current kind.
        if (pick(2)) sprite->SetSharedMaterial(materialOf(kind));
        renderer = sprite;
      } else {
        auto mesh = std::make_shared<Mesh>();
        const float w = 2 + unit(rng) * 14;
        const float h = 2 + unit(rng) * 14;
        // A quad with a fifth vertex above the middle of its top edge, like a house with a roof.
        // The roof's uv of 1.5 lies outside the texture, so the wrap mode has a part in the
        // result.
        const glm::vec3 vertices[] = {{0, 0, 0}, {w, 0, 0}, {0, h, 0}, {w, h, 0}, {w * 0.5f, h * 1.5f, 0}};
        const glm::vec2 uvs[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0.5f, 1.5f}};
        mesh->SetVertices(vertices);
        if (shape != 1) mesh->SetUVs(uvs);
        if (shape == 2) {
          const Color colors[] = {{unit(rng), 1, 1, 1}, {1, unit(rng), 1, 1}, {1, 1, unit(rng), 0.5f}, {1, 1, 1, 1}, {0, 1, 0, 1}};
          mesh->SetColors(colors);
        }
        const uint16_t indices[] = {0, 2, 1, 2, 3, 1, 2, 4, 3};
        EXPECT_TRUE(mesh->SetIndices(indices));
        object->AddComponent<platform::MeshFilter>()->SetSharedMesh(mesh);
        auto* meshRenderer = object->AddComponent<platform::MeshRenderer>();
        if (shape == 3) {
          // Two submeshes: the quad and the roof, with materials of two kinds.
          EXPECT_TRUE(mesh->SetSubMesh(0, {0, 6}));
          // The nine indices are divided by start and count: six for the quad, then the three of
          // the roof. The second material may be of another kind, so one renderer can end one run
          // and begin another.
          EXPECT_TRUE(mesh->SetSubMesh(1, {6, 3}));
          meshRenderer->SetSharedMaterials({materialOf(kind), materialOf(static_cast<size_t>(pick(6)))});
        } else {
          meshRenderer->SetSharedMaterial(materialOf(kind));
        }
        renderer = meshRenderer;
        keep.push_back(mesh);
      }
      if (pick(6) == 0) {
        platform::MaterialPropertyBlock block;
        // Half the blocks carry the same fixed colour, so neighbours with equal blocks can occur;
        // the others get a random red.
        block.SetVector(Material::MainColorId(), pick(2) ? glm::vec4(1, 0.5f, 0.5f, 1) : glm::vec4(unit(rng), 1, 1, 1));
        renderer->SetPropertyBlock(block);
      }
      renderer->SetSortingLayer(pick(6) == 0 ? 1 : 0);
      // Mostly 0, as is the sorting layer. Frequent other values would scatter the runs, and
      // hardly anything would batch.
      renderer->SetSortingOrder(pick(8) == 0 ? pick(3) : 0);
    }
    // Immediate draws, queued again before each frame.
    const int immediate = pick(5);
    // The matrices and materials are chosen once and kept, because `queue` runs for the batched
    // and for the plain frame and both must draw the same things.
    std::vector<glm::mat4> matrices;
    std::vector<std::shared_ptr<Material>> immediateMaterials;
    for (int i = 0; i < immediate; ++i) {
      matrices.push_back(glm::translate(glm::mat4(1.0f), {unit(rng) * 60, unit(rng) * 60, 0}));
      immediateMaterials.push_back(materialOf(static_cast<size_t>(pick(6))));
    }
    // DrawMesh receives raw pointers, so this quad and the vectors above have to outlive both
    // frames rendered below.
    auto quad = Quad(0, 0, 6, 6);
    auto queue = [&] {
      for (int i = 0; i < immediate; ++i) {
        platform::Graphics::DrawMesh(quad.get(), matrices[static_cast<size_t>(i)],
                                     immediateMaterials[static_cast<size_t>(i)].get(), 0);
      }
    };
    const Counts counts = ExpectSamePixels("world " + std::to_string(scene), target, queue);
    batchedItems += counts.batched;
    Clear();
    // Stops at the first world that fails, whose number is in the message. The target is still
    // released after the loop.
    if (HasFailure()) break;
  }
  platform::RenderTexture::ReleaseTemporary(target);
  // Without this the test could pass with nothing ever joined, since plain frames agree with
  // themselves. Over 40 worlds it asks for a little more than six batched items a world.
  EXPECT_GT(batchedItems, 250u) << "the worlds should batch often";
}

// The batches' buffers are kept from frame to frame: a frame of many draws allocates no more
// than one of a few.
TEST_F(RenderBatchTest, FramesAllocateTheSameForFewOrManyDraws) {
  // Compares the allocations of one settled frame for 10 sprites and for 1000. The sprites differ
  // in colour but share a texture.
  auto texture = Pixels(2, 2, std::vector<Color32>(4, Color32{255, 255, 255, 255}));
  auto framesAllocations = [&](int n) {
    for (int i = 0; i < n; ++i) {
      auto* object = world.CreateObject("sprite");
      object->Local().position = {static_cast<float>(i % 60), static_cast<float>(i / 60), 0};
      auto* sprite = object->AddComponent<platform::SpriteRenderer>();
      sprite->SetSprite({texture.get(), {0, 0, 2, 2}, {0, 0}, 1.0f});
      sprite->SetColor({1, static_cast<float>(i % 7) / 7.0f, 1, 1});
    }
    // Three frames let the buffers grow to the size this number of sprites needs, so that growth
    // isn't counted in the frame measured next.
    for (int i = 0; i < 3; ++i) Frame();
    const uint64_t before = testing_support::AllocationCount();
    Frame();
    // Taken before Clear(), so that taking the world down doesn't count.
    const uint64_t allocations = testing_support::AllocationCount() - before;
    Clear();
    return allocations;
  };
  const uint64_t few = framesAllocations(10);
  const uint64_t many = framesAllocations(1000);
  // Exact equality: one allocation per sprite would already make a difference of 990.
  EXPECT_EQ(many, few);
}

}  // namespace
