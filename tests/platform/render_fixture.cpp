/*
 * Opens one headless display per process and builds on it the small worlds that the rendering
 * tests draw and read back. SetUp obtains the display at the fixture's size and adds the main
 * camera. Tests then add quads with materials and textures, call Frame to render, and compare
 * pixels from the screen or a render texture. The display outlives the single test and is replaced
 * only when another size is asked for, while the world belongs to the fixture object.
 */
#include "tests/platform/render_fixture.h"

#include <cstdlib>
#include <string>

#include "platform/graphics.h"
#include "platform/input.h"

namespace testing_support {
namespace {

// The single owner of the shared display. It returns a reference so that callers can open, replace
// or close what it holds.
std::unique_ptr<platform::Display>& Slot() {
  static std::unique_ptr<platform::Display> display;
  return display;
}

}  // namespace

// Accepts an open display of any size; the default size matters only when there is none.
platform::Display* RenderTest::SharedDisplay() {
  auto& display = Slot();
  return display ? display.get() : SharedDisplay(Size, Size);
}

platform::Display* RenderTest::SharedDisplay(int width, int height) {
  auto& display = Slot();
  // The old display is closed before the new one opens, so two never exist together here. Pointers
  // obtained earlier are dangling after a change of size.
  if (display && (display->Width() != width || display->Height() != height)) display.reset();
  if (!display) {
    platform::Display::Options options;
    options.mode = platform::Display::Mode::Headless;
    options.width = width;
    options.height = height;
    display = platform::Display::Open(options);
  }
  return display.get();
}

void RenderTest::CloseSharedDisplay() { Slot().reset(); }

void RenderTest::SetUp() {
  // When no display can be opened, this ends SetUp with `camera` still null, and GoogleTest then
  // skips the test body.
  ASSERT_NE(SharedDisplay(screenWidth, screenHeight), nullptr) << "no headless GL ES 3 context";
  // The display is kept from test to test; a test of the same process may have sized the screen
  // as another one.
  platform::Screen::SetSize(screenWidth, screenHeight);
  camera = AddCamera("Main Camera");
}

platform::Camera* RenderTest::AddCamera(const char* name, platform::Color background, uint32_t mask) {
  platform::GameObject* object = world.CreateObject(name);
  // On the 64 x 64 screen the camera sits at (32, 32) with a half height of 32, so it shows y from
  // 0 to 64: one unit a pixel.
  object->Local().position = {screenWidth / 2.0f, screenHeight / 2.0f, -10.0f};
  auto* c = object->AddComponent<platform::Camera>();
  c->SetOrthographicSize(screenHeight / 2.0f);
  c->SetBackgroundColor(background);
  c->SetCullingMask(mask);
  return c;
}

std::shared_ptr<platform::Mesh> RenderTest::Quad(float x0, float y0, float x1, float y1, float z) {
  auto mesh = std::make_shared<platform::Mesh>();
  const glm::vec3 vertices[] = {{x0, y0, z}, {x1, y0, z}, {x0, y1, z}, {x1, y1, z}};
  const glm::vec2 uvs[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  // Both triangles run clockwise with y up, 0-2-1 and 2-3-1, and share the edge between corners 1
  // and 2.
  const uint16_t indices[] = {0, 2, 1, 2, 3, 1};
  mesh->SetVertices(vertices);
  mesh->SetUVs(uvs);
  EXPECT_TRUE(mesh->SetIndices(indices));
  return mesh;
}

platform::MeshRenderer* RenderTest::AddQuad(std::shared_ptr<platform::Mesh> mesh,
                                            std::shared_ptr<platform::Material> material, int layer) {
  platform::GameObject* object = world.CreateObject("quad");
  object->SetLayer(layer);
  object->AddComponent<platform::MeshFilter>()->SetSharedMesh(std::move(mesh));
  auto* renderer = object->AddComponent<platform::MeshRenderer>();
  renderer->SetSharedMaterial(std::move(material));
  return renderer;
}

std::shared_ptr<platform::Material> RenderTest::Unlit(platform::Color color, platform::Texture* texture) {
  auto material = std::make_shared<platform::Material>(platform::Shader::Find("Narrio/Unlit"));
  material->SetMainColor(color);
  if (texture) material->SetMainTexture(texture);
  return material;
}

std::unique_ptr<platform::Texture2D> RenderTest::Pixels(int width, int height, std::vector<platform::Color32> pixels) {
  auto texture = platform::Texture2D::Create(width, height, platform::TextureFormat::RGBA32);
  EXPECT_TRUE(texture->SetPixels32(pixels));
  // Point filtering and clamping keep neighbouring texels and the opposite edge out of a sample,
  // so tests can expect exact colours.
  texture->SetFilterMode(platform::FilterMode::Point);
  texture->SetWrapMode(platform::TextureWrapMode::Clamp);
  EXPECT_TRUE(texture->Apply());
  return texture;
}

void RenderTest::Frame() {
  // Rendering happens inside the world's step, through this hook. The hook captures the fixture
  // and stays set after the frame.
  world.SetRenderHook([this] { platform::Graphics::RenderFrame(world); });
  world.Step(1.0 / 30.0);
}

platform::Color32 RenderTest::ScreenPixel(int x, int y) { return TargetPixel(nullptr, x, y); }

// Reading needs the target to be the active one, null meaning the screen. The previous target is
// put back, so a read in the middle of a test doesn't redirect what follows.
platform::Color32 RenderTest::TargetPixel(platform::RenderTexture* target, int x, int y) {
  auto readback = platform::Texture2D::Create(1, 1, platform::TextureFormat::RGBA32, false, true);
  platform::RenderTexture* previous = platform::RenderTexture::Active();
  platform::RenderTexture::SetActive(target);
  EXPECT_TRUE(readback->ReadPixels({x, y, 1, 1}, 0, 0));
  platform::RenderTexture::SetActive(previous);
  return readback->GetPixels32().at(0);
}

std::vector<platform::Color32> RenderTest::TargetPixels(platform::RenderTexture* target) {
  // A null target has no size to ask for, so the screen's current one is used.
  const int w = target ? target->Width() : platform::Screen::Width();
  const int h = target ? target->Height() : platform::Screen::Height();
  auto readback = platform::Texture2D::Create(w, h, platform::TextureFormat::RGBA32, false, true);
  platform::RenderTexture* previous = platform::RenderTexture::Active();
  platform::RenderTexture::SetActive(target);
  EXPECT_TRUE(readback->ReadPixels({0, 0, w, h}, 0, 0));
  platform::RenderTexture::SetActive(previous);
  return readback->GetPixels32();
}

// Unlike SharedDisplay, this doesn't open a display; without one the result is empty.
std::vector<uint8_t> RenderTest::ScreenRgba() {
  platform::Display* display = Slot().get();
  return display ? display->ReadScreen() : std::vector<uint8_t>{};
}

::testing::AssertionResult Near(platform::Color32 actual, platform::Color32 expected, int tolerance) {
  // The tolerance applies to each channel by itself. Red 10 against 12 passes with a tolerance of
  // 2 and fails with 1, however well the other channels agree.
  auto close = [&](uint8_t a, uint8_t b) { return std::abs(int(a) - int(b)) <= tolerance; };
  if (close(actual.r, expected.r) && close(actual.g, expected.g) && close(actual.b, expected.b) &&
      close(actual.a, expected.a))
    return ::testing::AssertionSuccess();
  auto text = [](platform::Color32 c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ", " +
           std::to_string(c.a) + ")";
  };
  return ::testing::AssertionFailure() << "pixel " << text(actual) << ", expected " << text(expected) << " ±"
                                       << tolerance;
}

}  // namespace testing_support
