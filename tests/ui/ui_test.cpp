// Built-in resources, dynamic images and the sample layout drawn against its golden picture.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "golden.h"
#include "platform/camera.h"
#include "platform/display.h"
#include "platform/file_io.h"
#include "platform/graphics.h"
#include "platform/input.h"
#include "platform/texture.h"
#include "platform/ui/canvas.h"
#include "platform/ui/font.h"
#include "platform/ui/graphic.h"
#include "platform/ui/layout_file.h"
#include "platform/ui/pointer_router.h"
#include "platform/ui/rect_transform.h"
#include "platform/world.h"
#include "resources/memory_resource_provider.h"
#include "ui/built_in_resource_provider.h"
#include "ui/dynamic_image.h"
#include "ui/layout_sprites.h"

namespace {

using platform::GameObject;
using platform::ui::Image;
using platform::ui::RectOf;

const std::filesystem::path DataDir = NARRIO_UI_DATA;

// The callbacks capture a local flag by reference and the flag is read straight after LoadData, so
// an answer that came later would fail the test. Both a found and a refused file must answer.
TEST(BuiltInResourceProvider, AnswersWithTheFileOrNothingInsideTheCall) {
  auto provider = std::make_shared<ui::BuiltInResourceProvider>(DataDir);
  bool answered = false;
  resources::ResourceProvider::LoadData(provider, "images/picture.png", [&](std::optional<resources::Bytes> bytes) {
    answered = true;
    EXPECT_TRUE(bytes && bytes->size() > 16);
  });
  EXPECT_TRUE(answered);
  // Reset so that the second request has to prove its own answer.
  answered = false;
  // The path climbs out of the data directory; the answer is an empty optional, and it still
  // arrives inside the call.
  resources::ResourceProvider::LoadData(provider, "../sample/hero.png", [&](std::optional<resources::Bytes> bytes) {
    answered = true;
    EXPECT_FALSE(bytes);
  });
  EXPECT_TRUE(answered);
}

// Layout sprites are read inside the call; a provider that answers in a later frame gives none,
// and its late answer (once written into a finished call's frame) is dropped.
TEST(LayoutSprites, OnlyAnAnswerInsideTheCallCountsAndALateOneIsDropped) {
  platform::World world;
  const auto picture = platform::ReadFile(DataDir / "images/picture.png");
  ASSERT_TRUE(picture.has_value());
  // The same picture and the same code run both ways, so only the moment of the answer differs
  // between the passes.
  for (const bool deferred : {false, true}) {
    SCOPED_TRACE(deferred ? "deferred" : "inside the call");
    auto provider = std::make_shared<resources::MemoryResourceProvider>();
    provider->Add("picture.png", *picture);
    provider->SetDeferred(deferred);
    ui::LayoutSprites sprites(provider);
    std::string error;
    // The source has to return at once, so it can only use bytes that have arrived by then: the
    // first pass gives a sprite, the deferred pass an empty optional.
    const auto sprite = sprites.Source()("picture.png", error);
    EXPECT_EQ(sprite.has_value(), !deferred) << error;
    // Gives the deferred provider frames in which to answer while the sprites object is still
    // alive. The count of 0 below shows that the late bytes made no texture.
    for (int i = 0; i < 3; ++i) world.Step(1.0 / 30.0);
    EXPECT_EQ(sprites.TextureCount(), deferred ? 0u : 1u);
  }
}

// A path that cannot be read leaves the shared black texture in the image, while the component's
// own Texture() stays null. Callers can tell a placeholder from a loaded picture by that null.
TEST(DynamicImage, AMissingPictureShowsBlackAndDisablingDestroysNothing) {
  platform::World world;
  GameObject* object = world.CreateObject("picture");
  // Inactive while it is put together, so the path is already set when activation triggers the
  // load.
  object->SetActive(false);
  auto* dynamic = object->AddComponent<ui::DynamicImage>();
  dynamic->SetPath("images/no-such-picture.png");
  object->SetActive(true);
  auto* image = object->GetComponent<Image>();
  ASSERT_NE(image, nullptr);  // added on first use
  EXPECT_EQ(image->GetSprite()->texture.Get(), platform::Texture2D::BlackTexture());
  EXPECT_EQ(dynamic->Texture(), nullptr);
  object->SetActive(false);
  // The black texture is shared by all users, so disabling may destroy only a texture the
  // component loaded itself.
  EXPECT_NE(platform::Texture2D::BlackTexture()->Width(), 0);  // the placeholder lives on
}

// The loaded texture belongs to one enabled period: it is made on activation, destroyed on
// deactivation and made anew the next time.
TEST(DynamicImage, EachEnablingLoadsAgainAndEachDisablingDestroysThePicture) {
  platform::World world;
  GameObject* object = world.CreateObject("picture");
  object->SetActive(false);
  // Added beforehand here, so the component has to use an existing image instead of adding its
  // own.
  object->AddComponent<Image>();
  auto* dynamic = object->AddComponent<ui::DynamicImage>();
  dynamic->SetPath("images/picture.png");
  object->SetActive(true);
  ASSERT_NE(dynamic->Texture(), nullptr);
  // A handle reads as null once its object is destroyed; a raw pointer would dangle and could not
  // be checked below.
  const platform::Handle<platform::Texture2D> first(dynamic->Texture());
  EXPECT_EQ(first->Width(), 200);
  object->SetActive(false);
  EXPECT_FALSE(first.Get());
  // The sprite must be switched back to the placeholder, otherwise the image would keep pointing
  // at the destroyed texture.
  EXPECT_EQ(object->GetComponent<Image>()->GetSprite()->texture.Get(), platform::Texture2D::BlackTexture());
  object->SetActive(true);
  ASSERT_NE(dynamic->Texture(), nullptr);
  EXPECT_EQ(object->GetComponent<Image>()->GetSprite()->texture.Get(), dynamic->Texture());
}

// The picture is twice as wide as it is high, 200 pixels across. In a 100 x 100 rectangle the
// width limits the scale to 0.5, which gives 100 x 50; without the aspect it is stretched to 100 x
// 100.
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
    // The rectangle is computed from the layout alone, so this test needs no display and no frame.
    const platform::Rect drawn = object->GetComponent<Image>()->DrawnRect();
    EXPECT_FLOAT_EQ(drawn.width, 100.0f);
    EXPECT_FLOAT_EQ(drawn.height, keep ? 50.0f : 100.0f);
  }
}

TEST(SampleLayout, DrawsLikeItsGoldenPicture) {
  platform::Display* display = ui_testing::GoldenDisplay();
  // The skip returns from the test, so everything below can rely on a display.
  if (!display) GTEST_SKIP() << "no headless GL ES 3 context";
  std::string error;
  ASSERT_TRUE(platform::ui::FontLibrary::Instance().LoadFamilies(DataDir / "fonts.json", error)) << error;
  // Registered before the file is loaded, so that the layout may use these kinds.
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
  // The canvas exists only after instantiation, so its camera is set here and before the first
  // frame is drawn.
  root->GetComponent<platform::ui::Canvas>()->SetCamera(camera);
  // Drawing happens inside world.Step, so the frames below both update the layout and render it.
  world.SetRenderHook([&] { platform::Graphics::RenderFrame(world); });
  for (int i = 0; i < 3; ++i) world.Step(1.0 / 30.0);
  // ReadScreen gives rows from the top, as PNG files keep them.
  ui_testing::ExpectMatchesGolden(display->ReadScreen(), "sample.png");
}

}  // namespace
