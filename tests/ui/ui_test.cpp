// Built-in resources, dynamic images and the sample layout drawn against its golden picture.

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/camera.h"
#include "platform/display.h"
#include "platform/graphics.h"
#include "platform/input.h"
#include "platform/png_writer.h"
#include "platform/texture.h"
#include "platform/ui/canvas.h"
#include "platform/ui/font.h"
#include "platform/ui/graphic.h"
#include "platform/ui/layout_file.h"
#include "platform/ui/pointer_router.h"
#include "platform/ui/rect_transform.h"
#include "platform/world.h"
#include "ui/built_in_resource_provider.h"
#include "ui/dynamic_image.h"
#include "ui/layout_sprites.h"

namespace {

using platform::GameObject;
using platform::ui::Image;
using platform::ui::RectOf;

const std::filesystem::path DataDir = NARRIO_UI_DATA;

TEST(BuiltInResourceProvider, AnswersWithTheFileOrNothingInsideTheCall) {
  auto provider = std::make_shared<ui::BuiltInResourceProvider>(DataDir);
  bool answered = false;
  resources::ResourceProvider::LoadData(provider, "images/picture.png", [&](std::optional<resources::Bytes> bytes) {
    answered = true;
    EXPECT_TRUE(bytes && bytes->size() > 16);
  });
  EXPECT_TRUE(answered);
  answered = false;
  resources::ResourceProvider::LoadData(provider, "../sample/hero.png", [&](std::optional<resources::Bytes> bytes) {
    answered = true;
    EXPECT_FALSE(bytes);
  });
  EXPECT_TRUE(answered);
}

TEST(DynamicImage, AMissingPictureShowsBlackAndDisablingDestroysNothing) {
  platform::World world;
  GameObject* object = world.CreateObject("picture");
  object->SetActive(false);
  auto* dynamic = object->AddComponent<ui::DynamicImage>();
  dynamic->SetPath("images/no-such-picture.png");
  object->SetActive(true);
  auto* image = object->GetComponent<Image>();
  ASSERT_NE(image, nullptr);  // added on first use
  EXPECT_EQ(image->GetSprite()->texture.Get(), platform::Texture2D::BlackTexture());
  EXPECT_EQ(dynamic->Texture(), nullptr);
  object->SetActive(false);
  EXPECT_NE(platform::Texture2D::BlackTexture()->Width(), 0);  // the placeholder lives on
}

TEST(DynamicImage, EachEnablingLoadsAgainAndEachDisablingDestroysThePicture) {
  platform::World world;
  GameObject* object = world.CreateObject("picture");
  object->SetActive(false);
  object->AddComponent<Image>();
  auto* dynamic = object->AddComponent<ui::DynamicImage>();
  dynamic->SetPath("images/picture.png");
  object->SetActive(true);
  ASSERT_NE(dynamic->Texture(), nullptr);
  const platform::Handle<platform::Texture2D> first(dynamic->Texture());
  EXPECT_EQ(first->Width(), 200);
  object->SetActive(false);
  EXPECT_FALSE(first.Get());
  EXPECT_EQ(object->GetComponent<Image>()->GetSprite()->texture.Get(), platform::Texture2D::BlackTexture());
  object->SetActive(true);
  ASSERT_NE(dynamic->Texture(), nullptr);
  EXPECT_EQ(object->GetComponent<Image>()->GetSprite()->texture.Get(), dynamic->Texture());
}

TEST(DynamicImage, KeepingTheAspectFitsTheWholePictureInTheRectangle) {
  platform::World world;
  for (bool keep : {true, false}) {
    GameObject* object = world.CreateObject("picture");
    object->SetActive(false);
    RectOf(*object)->SetSizeDelta({100.0f, 100.0f});
    auto* dynamic = object->AddComponent<ui::DynamicImage>();
    dynamic->SetPath("images/picture.png");
    dynamic->SetKeepAspect(keep);
    object->SetActive(true);
    const platform::Rect drawn = object->GetComponent<Image>()->DrawnRect();
    EXPECT_FLOAT_EQ(drawn.width, 100.0f);
    EXPECT_FLOAT_EQ(drawn.height, keep ? 50.0f : 100.0f);
  }
}

std::vector<uint8_t> ReadPng(const std::filesystem::path& path, int& width, int& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  return pixels;
}

TEST(SampleLayout, DrawsLikeItsGoldenPicture) {
  platform::Display::Options options;
  options.width = 1280;
  options.height = 720;
  std::unique_ptr<platform::Display> display = platform::Display::Open(options);
  if (!display) GTEST_SKIP() << "no headless GL ES 3 context";
  std::string error;
  ASSERT_TRUE(platform::ui::FontLibrary::Instance().LoadFamilies(DataDir / "fonts.json", error)) << error;
  ui::RegisterLayoutKinds();
  auto file = platform::ui::LayoutFile::Load(DataDir / "sample.json", error);
  ASSERT_TRUE(file) << error;
  platform::World world;
  GameObject* eye = world.CreateObject("Main Camera");
  eye->Local().position = {0.0f, 0.0f, -10.0f};
  auto* camera = eye->AddComponent<platform::Camera>();
  camera->SetOrthographicSize(360.0f);
  camera->SetBackgroundColor({0.06f, 0.06f, 0.09f, 1.0f});
  ui::LayoutSprites sprites(std::make_shared<ui::BuiltInResourceProvider>(DataDir));
  GameObject* root = file->Instantiate(world, nullptr, sprites.Source(), error);
  ASSERT_TRUE(root) << error;
  root->GetComponent<platform::ui::Canvas>()->SetCamera(camera);
  world.SetRenderHook([&] { platform::Graphics::RenderFrame(world); });
  for (int i = 0; i < 3; ++i) world.Step(1.0 / 30.0);
  std::vector<uint8_t> shown = display->ReadScreen();
  // ReadScreen gives rows from the top, as PNG files keep them.
  const std::filesystem::path golden = std::filesystem::path(NARRIO_TEST_DATA_DIR) / "sample.png";
  if (std::getenv("NARRIO_UPDATE_GOLDEN")) ASSERT_TRUE(platform::WritePng(golden.string(), 1280, 720, shown));
  int width = 0;
  int height = 0;
  const std::vector<uint8_t> expected = ReadPng(golden, width, height);
  ASSERT_EQ(width, 1280);
  ASSERT_EQ(height, 720);
  ASSERT_EQ(expected.size(), shown.size());
  size_t differing = 0;
  double total = 0.0;
  for (size_t i = 0; i < shown.size(); ++i) {
    const int d = std::abs(static_cast<int>(shown[i]) - static_cast<int>(expected[i]));
    total += d;
    if (d > 24) ++differing;
  }
  const std::string out = (std::filesystem::temp_directory_path() / "narrio-ui-sample.png").string();
  EXPECT_LT(total / static_cast<double>(shown.size()), 0.5) << "written to " << out;
  EXPECT_LT(differing, shown.size() / 500) << "written to " << out;
  if (HasFailure()) platform::WritePng(out, 1280, 720, shown);
}

}  // namespace
