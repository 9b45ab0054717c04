// Scene transitions on a real offscreen context: a one-quad scene whose colour changes behind
// each transition, read back at chosen progress values; the render-texture pool's sizing rules;
// the object imposter's capture.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/timeline.h"
#include "engine/transition_commands.h"
#include "platform/graphics.h"
#include "platform/render_texture.h"
#include "scene/layers.h"
#include "scene/node_ref.h"
#include "scene/render_texture_pool.h"
#include "scene/scene_transitions.h"
#include "scene/transition_overlay.h"
#include "scene/transition_shaders.h"
#include "tests/platform/render_fixture.h"
#include "tests/scene/scene_fakes.h"

namespace {

using platform::Color;
using platform::Color32;
using platform::RenderTextureFormat;
using scene::DeviceFacts;
using scene::RenderTexturePool;

// --- pool sizing -----------------------------------------------------------------------------

struct PlanCase {
  const char* name;
  // The first number is the largest texture side and the second the memory in megabytes. The rows
  // for a device without 16-bit targets turn both flags off.
  DeviceFacts device;
  int width, height;
  // Passed to Plan in this order. Swapping two of them would still compile and show up only as a
  // wrong format or size.
  bool lowPrecision, keepPrecision, alpha;
  int wantWidth, wantHeight;
  RenderTextureFormat wantFormat;
};

// Plan caps the longer side and scales the shorter one with it, rounding down. With 3 GB the cap
// is 2048, so 1080x2400 gives 1080 * 2048 / 2400 = 921.6, kept as 921. On low memory the cap is
// 1024 and the same request gives 460x1024. A smaller device maximum also limits the side:
// 3000x1000 on a maximum of 1024 becomes 1024x341.
TEST(RenderTexturePoolPlan, SizesAndFormatsFollowTheDevice) {
  const DeviceFacts big{8192, 3072, true, true};
  const DeviceFacts small{8192, 1536, true, true};
  const DeviceFacts no16{8192, 1024, false, false};
  // The 1899 and 1900 rows hold the low-memory limit from both sides: 4000x10 becomes 1024x2 below
  // it and 2048x5 at it. Without 16-bit targets, or with keepPrecision, the format stays Default
  // even on low memory. Otherwise low memory gives ARGB4444 with alpha and RGB565 without, and
  // lowPrecision gives RGB565 even on 3 GB.
  const PlanCase cases[] = {
      {"tall on 3 GB", big, 1080, 2400, false, false, false, 921, 2048, RenderTextureFormat::Default},
      {"tall on 1.5 GB", small, 1080, 2400, false, false, false, 460, 1024, RenderTextureFormat::RGB565},
      {"square fits", {4096, 4096, true, true}, 1000, 1000, false, false, false, 1000, 1000,
       RenderTextureFormat::Default},
      {"wide past a small max", {1024, 4096, true, true}, 3000, 1000, false, false, false, 1024, 341,
       RenderTextureFormat::Default},
      {"alpha on 1 GB", {8192, 1024, true, true}, 100, 50, false, false, true, 100, 50, RenderTextureFormat::ARGB4444},
      {"alpha on 2 GB", {8192, 2048, true, true}, 100, 50, false, false, true, 100, 50, RenderTextureFormat::Default},
      {"1899 MB is low", {8192, 1899, true, true}, 4000, 10, false, false, true, 1024, 2, RenderTextureFormat::ARGB4444},
      {"1900 MB is not", {8192, 1900, true, true}, 4000, 10, false, false, true, 2048, 5, RenderTextureFormat::Default},
      {"low precision snapshot", big, 1280, 720, true, false, false, 1280, 720, RenderTextureFormat::RGB565},
      {"kept precision on low memory", small, 64, 64, false, true, true, 64, 64, RenderTextureFormat::Default},
      {"no 16-bit targets", no16, 1280, 720, true, false, false, 1024, 576, RenderTextureFormat::Default},
      {"no 16-bit targets, alpha", no16, 64, 64, false, false, true, 64, 64, RenderTextureFormat::Default},
  };
  for (const PlanCase& c : cases) {
    const scene::TextureRequest got =
        RenderTexturePool::Plan(c.device, c.width, c.height, c.lowPrecision, c.keepPrecision, c.alpha);
    EXPECT_EQ(got.width, c.wantWidth) << c.name;
    EXPECT_EQ(got.height, c.wantHeight) << c.name;
    EXPECT_EQ(got.format, c.wantFormat) << c.name;
  }
}

// The scaling multiplies a side by the cap before or after dividing, and 1500000000 * 2048 is far
// beyond 32 bits. The exact answer is 1500000000 * 2048 / 2000000000 = 1536.
TEST(RenderTexturePoolPlan, HugeSidesDoNotOverflow) {
  const scene::TextureRequest got = RenderTexturePool::Plan({8192, 4096, true, true}, 2000000000, 1500000000, false,
                                                            false, false);
  EXPECT_EQ(got.width, 2048);
  EXPECT_EQ(got.height, 1536);
}

// Destroying the parent also ends its child, and the reference must notice that by itself. The raw
// child pointer is not used after Destroy, as it may no longer point at a live node. A
// default-built reference reads as null.
TEST(NodeRefTest, ExpiresWithItsNode) {
  auto parent = std::make_unique<scene::TransformNodeRuntime>("ref-parent", nullptr);
  auto* child = scene::MakeChild<scene::TransformNodeRuntime>(*parent, "ref-child", parent.get());
  scene::NodeRef<scene::TransformNodeRuntime> ref(child);
  EXPECT_EQ(ref.Get(), child);
  parent->Destroy();
  EXPECT_EQ(ref.Get(), nullptr);
  EXPECT_FALSE(scene::NodeRef<>().Get());
}

// --- transitions on screen ---------------------------------------------------------------------

constexpr int kOverlayLayer = 30;
// Red and blue share no channel, so a mix shows how much of each picture is on screen, and green
// stays free for the fade's own colour.
const Color kOld{1, 0, 0, 1};
const Color kNew{0, 0, 1, 1};

// The player's screen size; the tests read back only the pixels they compare.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// Two cameras build each screen: the main one draws the scene quad and the overlay one draws the
// transition on top. A third, the snapshot camera, fills textures only when the module asks. Tests
// apply a command, schedule the colour change behind it, tick the timeline and read pixels back.
class TransitionsTest : public testing_support::RenderTest {
 protected:
  TransitionsTest() : RenderTest(kWidth, kHeight) {}

  void SetUp() override {
    RenderTest::SetUp();
    scene::RegisterTransitionShaders();
    // The main camera skips the overlay layer. Otherwise it would draw the transition quads too,
    // in scene units, besides the overlay camera.
    camera->SetCullingMask(~(1u << kOverlayLayer));
    sceneMaterial = Unlit(kOld);
    AddQuad(Quad(0, 0, kWidth, kHeight), sceneMaterial);
    // The snapshot camera sees what the main camera sees, into a texture.
    snapshot = AddCamera("snapshot", Color::Black(), ~(1u << kOverlayLayer));
    // A disabled camera takes no part in the normal frame, so it renders only through the explicit
    // Render call in the snapshot source below.
    snapshot->SetEnabled(false);
    platform::GameObject* overlayEye = world.CreateObject("overlay camera");
    overlayEye->Local().position = {0, 0, -10};
    auto* overlayCamera = overlayEye->AddComponent<platform::Camera>();
    overlayCamera->SetOrthographicSize(1.0f);
    overlayCamera->SetDepth(1.0f);
    // Clearing here would wipe the scene that the main camera has just drawn, and a
    // half-transparent overlay would have nothing to blend with.
    overlayCamera->SetClearFlags(platform::CameraClearFlags::Nothing);
    overlayCamera->SetCullingMask(1u << kOverlayLayer);

    platform::GameObject* holder = world.CreateObject("transitions");
    overlays = world.CreateObject("overlays", holder);
    // Each overlay starts inactive and is switched on by the module when its transition begins, so
    // an active one in a test means that the module chose it.
    auto overlay = [&](const char* name, const platform::Shader* shader) {
      platform::GameObject* quad = world.CreateObject(name, overlays);
      quad->SetLayer(kOverlayLayer);
      auto* made = quad->AddComponent<scene::SceneTransitionOverlay>(shader);
      quad->SetActive(false);
      return made;
    };
    fade = overlay("fade", scene::FadeTransitionShader());
    mask = overlay("mask", scene::MaskTransitionShader());
    blend = overlay("blend", scene::BlendTransitionShader());
    // This one has no fixed shader. It serves the page curl, water drop and zoom commands, and the
    // module gives it the shader that fits each command.
    shader = overlay("shader", nullptr);
    module = holder->AddComponent<scene::SceneTransitions>();
    module->SetOverlays(overlays, fade, mask, blend, shader);
    // The target is set only for the one Render call and then cleared. The texture belongs to the
    // module, which gives it back later, so the camera must not keep pointing at it.
    module->SetSnapshotSource([this](platform::RenderTexture* texture) {
      snapshot->SetTargetTexture(texture);
      snapshot->Render();
      snapshot->SetTargetTexture(nullptr);
    });
  }

  // The scene changes behind the transition, at its start, as a chapter's scene commands would.
  void ChangeSceneAt(float t0) {
    // Add this after Apply. With both at time 0 the transition then begins first and takes its
    // picture while the quad is still red; the other way round it would capture blue.
    timeline.AddEvent("change", t0, [this](float) { sceneMaterial->SetMainColor(kNew); });
  }

  template <class T>
  std::shared_ptr<T> Command(float time, float at = 0.0f) {
    // Both times are in seconds on the timeline: a command with time 1 and at 0.5 runs from 0.5 to
    // 1.5.
    auto command = std::make_shared<T>();
    command->id = "transition";
    command->startTime = at;
    command->time = time;
    return command;
  }

  // Uses assets that hold nothing, so a mask texture is never found this way. The mask test calls
  // the module directly with its own assets.
  bool Apply(const engine::CommandPtr& command) { return module->Apply(timeline, command, assets); }

  // Advances the timeline and renders; the pixel's colour (the screen's alpha is no concern).
  Color32 StepAndRead(float dt, int x = kWidth / 2, int y = kHeight / 2) {
    // dt is added to the time already reached. The usual steps 0, 0.5 and 0.6 land on 0, 0.5 and
    // 1.1, which is the start, the middle and just past the end of a one-second transition.
    timeline.Tick(dt);
    Frame();
    return Read(x, y);
  }
  static Color32 Read(int x, int y) {
    Color32 pixel = ScreenPixel(x, y);
    // Mix and Of build their colours with alpha 255, so the read pixel is given the same alpha
    // before the two are compared.
    pixel.a = 255;
    return pixel;
  }

  // Interpolates each channel and rounds to the nearest byte. Half way from red to blue gives 0.5
  // * 255 + 0.5 = 128 for both red and blue. Keep t within 0 to 1, because the cast to a byte does
  // not clamp.
  static Color32 Mix(Color a, Color b, float t) {
    auto channel = [t](float x, float y) { return static_cast<uint8_t>((x + (y - x) * t) * 255.0f + 0.5f); };
    return {channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b), 255};
  }
  static Color32 Of(Color c) { return Mix(c, c, 0.0f); }

  platform::Camera* snapshot = nullptr;
  // Shared with the scene quad, so setting its main colour is what changes the scene.
  std::shared_ptr<platform::Material> sceneMaterial;
  // Parent of the four overlay quads, which lets a test walk them all as its children. The object
  // pointers here belong to the world.
  platform::GameObject* overlays = nullptr;
  scene::SceneTransitionOverlay* fade = nullptr;
  scene::SceneTransitionOverlay* mask = nullptr;
  scene::SceneTransitionOverlay* blend = nullptr;
  scene::SceneTransitionOverlay* shader = nullptr;
  scene::SceneTransitions* module = nullptr;
  engine::Timeline timeline;
  scene_testing::EmptyAssets assets;
};

// The fade goes from the old picture to its colour and then to the live scene, so at half time the
// screen is pure green with neither scene showing.
TEST_F(TransitionsTest, FadeGoesThroughItsColour) {
  auto command = Command<engine::Fade>(1.0f);
  // Only green is set, yet _Color reads back as (0, 1, 0, 1): red and blue start at 0 and the
  // colour is opaque.
  command->g = 1.0f;
  ASSERT_TRUE(Apply(command));
  ChangeSceneAt(0.0f);
  EXPECT_TRUE(testing_support::Near(StepAndRead(0.0f), Of(kOld), 2));
  EXPECT_EQ(module->RenderTextures().size(), 1u);
  EXPECT_EQ(fade->GetMaterial()->GetVector("_Color"), glm::vec4(0, 1, 0, 1));
  EXPECT_TRUE(testing_support::Near(StepAndRead(0.5f), Of({0, 1, 0, 1}), 2));
  // Tolerance 0, because at 1.1 seconds the overlay is off and the scene is drawn with nothing
  // over it.
  EXPECT_TRUE(testing_support::Near(StepAndRead(0.6f), Of(kNew), 0));
  EXPECT_TRUE(module->RenderTextures().empty());
  EXPECT_FALSE(fade->Owner()->ActiveSelf());
}

TEST_F(TransitionsTest, BlendCrossDissolves) {
  ASSERT_TRUE(Apply(Command<engine::Blend>(1.0f)));
  ChangeSceneAt(0.0f);
  EXPECT_TRUE(testing_support::Near(StepAndRead(0.0f), Of(kOld), 2));
  // Equal parts of red and blue give about (128, 0, 128). The margin of 3 leaves room for rounding
  // in the texture and in the blend.
  EXPECT_TRUE(testing_support::Near(StepAndRead(0.5f), Mix(kOld, kNew, 0.5f), 3));
  // The overlay covers the wide screen to its corners.
  EXPECT_TRUE(testing_support::Near(Read(1, 1), Mix(kOld, kNew, 0.5f), 3));
  EXPECT_TRUE(testing_support::Near(Read(kWidth - 2, kHeight - 2), Mix(kOld, kNew, 0.5f), 3));
  EXPECT_TRUE(testing_support::Near(StepAndRead(0.6f), Of(kNew), 0));
  EXPECT_TRUE(module->RenderTextures().empty());
}

// Dark mask areas change first. The left edge must already show the new scene at half time while
// the right edge still shows the old picture, so the test reads both ends of the same frame.
TEST_F(TransitionsTest, MaskKeepsTheOldPictureWhereTheMaskIsBright) {
  // A horizontal gradient: dark on the left, bright on the right.
  std::vector<Color32> pixels;
  // Sixteen columns with a step of 17 cover the whole byte range, from 0 * 17 = 0 to 15 * 17 =
  // 255.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 16; ++x) pixels.push_back({static_cast<uint8_t>(x * 17), 0, 0, 255});
  std::unique_ptr<platform::Texture2D> owned = Pixels(16, 4, pixels);
  // The assets object shares ownership of the texture, so the unique pointer hands it over with
  // release and must not free it as well.
  std::shared_ptr<platform::Texture2D> gradient(owned.release());
  scene_testing::OneTextureAssets withMask("mask.png", gradient);
  auto command = Command<engine::Mask>(1.0f);
  command->maskTexture = "mask.png";
  command->soft = 0.2f;
  ASSERT_TRUE(module->Apply(timeline, command, withMask));
  ChangeSceneAt(0.0f);
  EXPECT_TRUE(testing_support::Near(StepAndRead(0.0f, 2), Of(kOld), 2));
  // A zero step draws the same moment again, so this read is still at progress 0.
  EXPECT_TRUE(testing_support::Near(StepAndRead(0.0f, kWidth - 2), Of(kOld), 2));
  timeline.Tick(0.5f);
  Frame();
  EXPECT_TRUE(testing_support::Near(Read(2, kHeight / 2), Of(kNew), 2));
  EXPECT_TRUE(testing_support::Near(Read(kWidth - 2, kHeight / 2), Of(kOld), 2));
  EXPECT_TRUE(testing_support::Near(StepAndRead(0.6f, kWidth - 2), Of(kNew), 0));
  EXPECT_TRUE(module->RenderTextures().empty());
}

// A transition that can't be built must not be dropped: Apply still returns true and the plain
// cross-dissolve plays for the same time, with the same pixels as in the blend test.
TEST_F(TransitionsTest, MissingMaskUnknownShaderAndNonTransitionShaderPlayBlend) {
  auto missingMask = Command<engine::Mask>(1.0f);
  missingMask->maskTexture = "nowhere.png";
  // The softness is not a number on purpose. It must not disturb the cross-dissolve that replaces
  // the mask.
  missingMask->soft = std::numeric_limits<float>::quiet_NaN();
  auto unknown = Command<engine::Shader>(1.0f);
  unknown->name = "No/Such/Shader";
  // A registered shader that is no transition is not one to pick from chapter data.
  auto notTransition = Command<engine::Shader>(1.0f);
  notTransition->name = "Narrio/Unlit";
  for (const engine::CommandPtr& command : std::vector<engine::CommandPtr>{missingMask, unknown, notTransition}) {
    // The previous round left the clock past 1 second and the scene blue. Both are put back, or
    // the first check would not see the old red picture.
    timeline.Clear();
    sceneMaterial->SetMainColor(kOld);
    ASSERT_TRUE(Apply(command));
    ChangeSceneAt(0.0f);
    EXPECT_TRUE(testing_support::Near(StepAndRead(0.0f), Of(kOld), 2));
    EXPECT_TRUE(blend->Owner()->ActiveSelf());
    EXPECT_FALSE(mask->Owner()->ActiveSelf());
    EXPECT_TRUE(testing_support::Near(StepAndRead(0.5f), Mix(kOld, kNew, 0.5f), 3));
    EXPECT_TRUE(testing_support::Near(StepAndRead(0.6f), Of(kNew), 0));
    EXPECT_TRUE(module->RenderTextures().empty());
  }
  EXPECT_EQ(module->FindShader("No/Such/Shader"), nullptr);
}

// These shaders draw both pictures themselves, so besides the old snapshot they need the current
// scene as a texture. That is why two textures are held here, where fade and blend hold one.
TEST_F(TransitionsTest, ShaderTransitionsRevealTheLiveScene) {
  const std::vector<engine::CommandPtr> commands = {Command<engine::PageCurl>(1.0f), Command<engine::WaterDrop>(1.0f),
                                                    Command<engine::Zoom>(1.0f)};
  for (const engine::CommandPtr& command : commands) {
    timeline.Clear();
    sceneMaterial->SetMainColor(kOld);
    ASSERT_TRUE(Apply(command));
    ChangeSceneAt(0.0f);
    EXPECT_TRUE(testing_support::Near(StepAndRead(0.0f), Of(kOld), 2));
    EXPECT_TRUE(shader->HasToTexture());
    EXPECT_EQ(shader->ProgressProperty(), platform::ShaderPropertyId("progress"));
    timeline.Tick(0.5f);
    Frame();
    // Both snapshots held mid-way: the picture before and this frame's scene.
    EXPECT_EQ(module->RenderTextures().size(), 2u);
    EXPECT_TRUE(testing_support::Near(StepAndRead(0.6f), Of(kNew), 0));
    EXPECT_TRUE(module->RenderTextures().empty());
    EXPECT_FALSE(shader->Owner()->ActiveSelf());
  }
}

TEST_F(TransitionsTest, OverlappingTransitionsHoldTheirOwnSnapshots) {
  ASSERT_TRUE(Apply(Command<engine::Fade>(1.0f)));
  ASSERT_TRUE(Apply(Command<engine::Blend>(1.0f, 0.5f)));
  timeline.Tick(0.6f);
  EXPECT_EQ(module->RenderTextures().size(), 2u);
  timeline.Tick(0.5f);  // the fade ends
  ASSERT_EQ(module->RenderTextures().size(), 1u);
  EXPECT_TRUE(blend->Owner()->ActiveSelf());
  // Checks that the texture given back was the fade's. Releasing the wrong one would leave the
  // blend showing a texture that the pool may hand out again.
  EXPECT_EQ(blend->GetMaterial()->GetTexture("_MainTex"), module->RenderTextures().front());
  timeline.Tick(0.5f);
  EXPECT_TRUE(module->RenderTextures().empty());
}

// Both blends draw through the same quad, which shows the snapshot of the latest one to begin.
// Textures are still counted per transition: the first end at 1.1 frees one, and the second stays
// held until 1.6 although the quad is already hidden.
TEST_F(TransitionsTest, TwoOfOneKindShareTheOverlay) {
  ASSERT_TRUE(Apply(Command<engine::Blend>(1.0f)));
  ASSERT_TRUE(Apply(Command<engine::Blend>(1.0f, 0.5f)));
  timeline.Tick(0.6f);
  ASSERT_EQ(module->RenderTextures().size(), 2u);
  EXPECT_EQ(blend->GetMaterial()->GetTexture("_MainTex"), module->RenderTextures().back());
  timeline.Tick(0.5f);  // the first one's end hides the overlay the second still uses
  EXPECT_FALSE(blend->Owner()->ActiveSelf());
  EXPECT_EQ(module->RenderTextures().size(), 1u);
  timeline.Tick(0.5f);
  EXPECT_TRUE(module->RenderTextures().empty());
}

// Begin stops whatever is running and returns its textures. The stopped transition's events are
// still on the old timeline, so they must find nothing left to do, or they would release a texture
// twice or take one from its new user.
TEST_F(TransitionsTest, BeginMidTransitionGivesEverythingBackOnce) {
  ASSERT_TRUE(Apply(Command<engine::PageCurl>(1.0f)));
  timeline.Tick(0.5f);
  ASSERT_EQ(module->RenderTextures().size(), 2u);
  module->Begin(timeline, {}, assets);
  EXPECT_TRUE(module->RenderTextures().empty());
  for (platform::GameObject* child : overlays->Children()) EXPECT_FALSE(child->ActiveSelf());
  // A transition of the next timeline takes textures (maybe the very ones given back); the old
  // one's later steps and end must leave them alone.
  engine::Timeline next;
  ASSERT_TRUE(module->Apply(next, Command<engine::Blend>(5.0f), assets));
  next.Tick(0.0f);
  ASSERT_EQ(module->RenderTextures().size(), 1u);
  platform::RenderTexture* held = module->RenderTextures().front();
  // The old timeline moves from 0.5 to 0.7 and then to 1.2, so it runs both a step and the end of
  // the stopped page curl.
  timeline.Tick(0.2f);
  timeline.Tick(0.5f);
  ASSERT_FALSE(module->RenderTextures().empty());
  EXPECT_NE(std::find(module->RenderTextures().begin(), module->RenderTextures().end(), held),
            module->RenderTextures().end());
  // Past the five seconds of the new blend, whose own end must still work and return its texture.
  next.Tick(6.0f);
  EXPECT_TRUE(module->RenderTextures().empty());
}

TEST_F(TransitionsTest, BackwardJumpMidShaderTransitionReplaysItsBegin) {
  ASSERT_TRUE(Apply(Command<engine::WaterDrop>(1.0f)));
  timeline.Tick(0.5f);
  ASSERT_EQ(module->RenderTextures().size(), 2u);
  // A jump back within the state: the engine runs Begin and the timeline replays from the start.
  module->Begin(timeline, {}, assets);
  timeline.Jump("transition", true);
  timeline.Tick(0.0f);
  timeline.Tick(0.3f);
  // The replay may hold its own pair but nothing from the first run. A third texture would mean
  // that Begin or the jump had leaked one.
  EXPECT_LE(module->RenderTextures().size(), 2u);
  timeline.Tick(1.0f);
  EXPECT_TRUE(module->RenderTextures().empty());
}

// A zoom needs a picture of the live scene in every frame, so it must refill a texture it holds
// and not ask for another. The count is taken after the first frame, when its textures exist, and
// 30 more steps reach only 3.1 of its 10 seconds.
TEST_F(TransitionsTest, PoolCountIsFlatAcrossRepeatedTransitions) {
  ASSERT_TRUE(Apply(Command<engine::Zoom>(10.0f)));
  timeline.Tick(0.1f);
  Frame();
  const size_t start = platform::RenderTexture::TemporaryCount();
  for (int i = 0; i < 30; ++i) {
    timeline.Tick(0.1f);
    Frame();
  }
  // Nothing new is made per frame (the pool may free textures other tests left idle).
  EXPECT_LE(platform::RenderTexture::TemporaryCount(), start);
}

TEST_F(TransitionsTest, OverlayEdges) {
  // None shows black and keeps the ratio.
  fade->SetMainTexture(nullptr);
  EXPECT_EQ(fade->GetMaterial()->GetTexture("_MainTex"), platform::Texture2D::BlackTexture());
  // The property is named without its underscore here and read back from the material as _Soft.
  fade->SetFloatProperty("Soft", 0.25f);
  EXPECT_EQ(fade->GetMaterial()->GetFloat("_Soft"), 0.25f);
  // Progress is clamped to 0 to 1, so a step that overshoots the end can't push the shader out of
  // range.
  fade->SetProgress(2.0f);
  EXPECT_EQ(fade->GetMaterial()->GetFloat("_k"), 1.0f);
  fade->SetProgress(-1.0f);
  EXPECT_EQ(fade->GetMaterial()->GetFloat("_k"), 0.0f);
  // Switching to a shader without _ToTexture says so at once; "progress" stays the property.
  shader->SetShader(platform::Shader::Find("GL-Transitions/SimpleZoom"), "progress");
  EXPECT_TRUE(shader->HasToTexture());
  platform::Material* material = shader->GetMaterial();
  shader->SetShader(scene::BlendTransitionShader(), "progress");
  EXPECT_FALSE(shader->HasToTexture());
  // The shader is swapped inside the same material, so a material pointer taken before the switch
  // stays valid.
  EXPECT_EQ(shader->GetMaterial(), material);
  // The value goes to the property named in SetShader, and not to the _k that the fade overlay
  // uses.
  shader->SetProgress(0.25f);
  EXPECT_EQ(material->GetFloat("progress"), 0.25f);
}

// --- the object imposter -----------------------------------------------------------------------

class ImposterTest : public testing_support::RenderTest {
 protected:
  ImposterTest() : RenderTest(kWidth, kHeight) {}

  void SetUp() override {
    RenderTest::SetUp();
    scene::RegisterTransitionShaders();
    layerRoot = world.CreateObject("layers");
    // The camera node takes the address of this vector and the object is built on the camera node,
    // so the three are made in this order. The members are declared in the same order and
    // therefore destroyed in reverse.
    layers.push_back(std::make_unique<scene::SceneLayer>("back", camera, layerRoot));
    layers.push_back(std::make_unique<scene::SceneLayer>("front", camera, layerRoot));
    cameraNode = std::make_unique<scene::CameraNode>(&layers, &world);
    object = std::make_unique<scene::SceneObject>("hero", *cameraNode);
    platform::GameObject* eye = world.CreateObject("capture");
    eye->SetLayer(29);
    eye->Local().position = {0, 0, -10};
    capture = eye->AddComponent<platform::Camera>();
    // The orthographic size is half the view height, so 360 shows 720 units on 720 pixels: one
    // world unit is one pixel.
    capture->SetOrthographicSize(kHeight / 2.0f);
    // The capture camera sees a single layer. The object's nodes are moved there to be captured,
    // which keeps the rest of the scene out of the picture.
    capture->SetCullingMask(1u << 29);
    capture->SetEnabled(false);
    material = std::make_unique<platform::Material>(scene::ObjectFadeShader());
  }

  // half is the distance from the centre to each side, so a half of {8, 4} makes a box of 16 by 8
  // units.
  void AddLeaf(const std::string& id, const std::string& layer, glm::vec2 center, glm::vec2 half) {
    auto leaf = scene_testing::Leaf(id, layer);
    leaf->hasBox = true;
    leaf->box.center = {center, 0.0f};
    leaf->box.extents = {half, 0.0f};
    // A fatal check returns only from this helper, and the test that called it goes on.
    ASSERT_NE(leaves.Create(assets, *leaf, *object->root), nullptr);
  }

  platform::GameObject* layerRoot = nullptr;
  std::vector<std::unique_ptr<scene::SceneLayer>> layers;
  std::unique_ptr<scene::CameraNode> cameraNode;
  std::unique_ptr<scene::SceneObject> object;
  platform::Camera* capture = nullptr;
  std::unique_ptr<platform::Material> material;
  scene_testing::LeafFactory leaves;
  scene_testing::EmptyAssets assets;
};

// Each layer gets its own texture and quad, so the imposter can keep the object's parts in their
// places among the scene's layers.
TEST_F(ImposterTest, TwoLayersGiveTwoQuadsAndTwoTextures) {
  AddLeaf("body", "front", {10, 10}, {8, 4});
  AddLeaf("shadow", "back", {10, 6}, {8, 2});
  object->SetActive(false);
  scene::ObjectImposter imposter("hero", *object, material.get(), capture);
  EXPECT_EQ(imposter.materials.size(), 2u);
  EXPECT_EQ(imposter.textures.size(), 2u);
  ASSERT_NE(imposter.GetNode(), nullptr);
  EXPECT_NE(imposter.GetNode()->FindLayerTransform("front"), nullptr);
  EXPECT_NE(imposter.GetNode()->FindLayerTransform("back"), nullptr);
  // A hidden object is captured and stays hidden; its objects are back in their own layer.
  EXPECT_FALSE(object->root->IsActive());
  EXPECT_EQ(object->root->FindLayerTransform("front")->Layer(), layerRoot->Layer());
  imposter.SetProgress(0.25f);
  // Progress goes to the imposter's own copies of the material, one for each layer, so two objects
  // can fade at different rates from one source material.
  for (const auto& copy : imposter.materials) EXPECT_EQ(copy->GetFloat("_k"), 0.25f);
  imposter.SetProgress(3.0f);
  for (const auto& copy : imposter.materials) EXPECT_EQ(copy->GetFloat("_k"), 1.0f);
  imposter.Dispose();
  EXPECT_TRUE(imposter.textures.empty());
}

// Three ways to have nothing to show: no nodes, no camera, and a box far below one pixel. All must
// end without a root node and not with a failure.
TEST_F(ImposterTest, NothingToCaptureGivesAnEmptyImposter) {
  {
    scene::ObjectImposter withoutNodes("hero", *object, material.get(), capture);
    EXPECT_EQ(withoutNodes.GetNode(), nullptr);
  }
  AddLeaf("body", "front", {10, 10}, {8, 4});
  {
    scene::ObjectImposter withoutCamera("hero", *object, material.get(), nullptr);
    EXPECT_EQ(withoutCamera.GetNode(), nullptr);
    EXPECT_TRUE(withoutCamera.textures.empty());
    // Calls on an empty imposter must do nothing, so a caller need not ask first whether the
    // capture worked.
    withoutCamera.SetProgress(0.5f);
    withoutCamera.SetZ(1.0f);
  }
  AddLeaf("speck", "back", {10, 10}, {0.001f, 0.001f});
  scene::SceneObject tiny("tiny", *cameraNode);
  auto leaf = scene_testing::Leaf("speck2", "front");
  leaf->hasBox = true;
  leaf->box.extents = {0.001f, 0.001f, 0.0f};
  ASSERT_NE(leaves.Create(assets, *leaf, *tiny.root), nullptr);
  scene::ObjectImposter small("tiny", tiny, material.get(), capture);
  EXPECT_EQ(small.GetNode(), nullptr);
}

// Boxes are measured in pixels before any texture is taken. Here both layers are too small, so
// neither a texture nor a material may be made.
TEST_F(ImposterTest, AnObjectUnderOnePixelSkipsEveryLayer) {
  AddLeaf("body", "front", {10, 10}, {0.2f, 0.2f});  // 0.4 world units: under one pixel
  AddLeaf("wide", "back", {10, 10}, {0.2f, 0.2f});
  scene::ObjectImposter imposter("hero", *object, material.get(), capture);
  EXPECT_TRUE(imposter.textures.empty());
  EXPECT_TRUE(imposter.materials.empty());
}

}  // namespace

// --- golden pictures ---------------------------------------------------------------------------

#include <png.h>

#include <cstdlib>
#include <filesystem>

#include "platform/png_writer.h"

namespace {

// Compares the screen with tests/data/scene/<name>.png, each channel within `tolerance`.
// NARRIO_UPDATE_GOLDEN=1 writes the file instead. The screen is read back in one go.
::testing::AssertionResult MatchesGolden(const std::string& name, std::vector<uint8_t> actual, int tolerance = 3) {
  const std::string path = std::string(NARRIO_TEST_DATA_DIR) + "/" + name + ".png";
  // Comes first because both the writing and the comparing below rely on a full buffer of 1280 *
  // 720 * 4 bytes.
  if (actual.size() != static_cast<size_t>(kWidth) * kHeight * 4)
    return ::testing::AssertionFailure() << "the screen is not " << kWidth << "x" << kHeight;
  // Every fourth byte is alpha. It is made opaque before writing as well as before comparing, so
  // it can't cause a difference.
  for (size_t i = 3; i < actual.size(); i += 4) actual[i] = 255;
  if (std::getenv("NARRIO_UPDATE_GOLDEN")) {
    if (!platform::WritePng(path, kWidth, kHeight, actual)) return ::testing::AssertionFailure() << "cannot write " << path;
    return ::testing::AssertionSuccess();
  }
  png_image image{};
  // libpng's simplified reader requires a zeroed structure with its version set before the first
  // call.
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str()))
    return ::testing::AssertionFailure() << "no golden picture " << path;
  // The format is chosen after the header is read and before the size is asked for, since
  // PNG_IMAGE_SIZE depends on the format. RGBA makes the bytes line up with the screen's.
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> golden(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, golden.data(), 0, nullptr) || golden.size() != actual.size())
    return ::testing::AssertionFailure() << "unreadable golden picture " << path;
  int worst = 0;
  // Keeps the largest difference and not an average, so a single channel beyond the tolerance
  // fails the picture.
  for (size_t i = 0; i < golden.size(); ++i) worst = std::max(worst, std::abs(int(golden[i]) - int(actual[i])));
  if (worst > tolerance) return ::testing::AssertionFailure() << name << " differs by up to " << worst;
  return ::testing::AssertionSuccess();
}

TEST_F(TransitionsTest, ShaderTransitionsAtHalfwayMatchTheirPictures) {
  const std::vector<std::pair<std::string, engine::CommandPtr>> commands = {
      {"transition-page-curl", Command<engine::PageCurl>(1.0f)},
      {"transition-water-drop", Command<engine::WaterDrop>(1.0f)},
      {"transition-zoom", Command<engine::Zoom>(1.0f)}};
  for (const auto& [name, command] : commands) {
    timeline.Clear();
    sceneMaterial->SetMainColor(kOld);
    ASSERT_TRUE(Apply(command));
    ChangeSceneAt(0.0f);
    // The zero step begins the transition, which captures red, and then runs the colour change.
    // The next step brings it to the middle.
    timeline.Tick(0.0f);
    timeline.Tick(0.5f);
    Frame();
    EXPECT_TRUE(MatchesGolden(name, ScreenRgba()));
    // Runs past the end so the snapshots are given back before the next command starts.
    timeline.Tick(1.0f);
  }
}

// An object drawing one white square in "front", captured and shown at half progress.
TEST_F(ImposterTest, ObjectTransitionsAtHalfwayMatchTheirPictures) {
  platform::GameObject* front = object->root->GetOrAdd("front");
  ASSERT_NE(front, nullptr);
  auto drawn = Unlit(Color::White());
  // The numbers are opposite corners: a 320 by 320 square centred on (640, 360). The leaf's box
  // below is 400 by 400 around the same point, which leaves 40 units free on each side.
  platform::MeshRenderer* square = AddQuad(Quad(480, 200, 800, 520), drawn);
  square->Owner()->SetParent(front);
  square->Owner()->SetLayer(front->Layer());
  // The captured box is wider than the square, so a blur has edges to soften.
  AddLeaf("body", "front", {640, 360}, {200, 200});
  // With the object itself hidden, the picture shows only the imposter.
  object->root->SetActive(false);
  camera->SetBackgroundColor(Color::Black());
  struct Kind {
    const char* name;
    const char* shader;
    // Only the wipe gives a direction; the other two leave it at zero.
    glm::vec4 direction;
    float margin;  // as the scene gives it
  };
  const Kind kinds[] = {{"object-fade", "ObjectTransition/Fade", {}, 0.0f},
                        {"object-blur", "ObjectTransition/Blur", {}, scene::ObjectBlurReachPixels},
                        {"object-wipe-left", "ObjectTransition/Wipe", {1, 0, 0, 0}, 0.0f}};
  for (const Kind& kind : kinds) {
    // Declared before the imposter that is built from it, so it is destroyed after it.
    platform::Material transition(platform::Shader::Find(kind.shader));
    transition.SetVector("_direction", kind.direction);
    scene::ObjectImposter imposter("hero", *object, &transition, capture, kind.margin);
    ASSERT_EQ(imposter.textures.size(), 1u);
    imposter.SetProgress(0.5f);
    Frame();
    EXPECT_TRUE(MatchesGolden(kind.name, ScreenRgba())) << kind.name;
    imposter.Dispose();
  }
}

}  // namespace
