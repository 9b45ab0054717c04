#include "scene/video_node.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/scene_commands.h"
#include "engine/timeline.h"
#include "platform/application.h"
#include "platform/camera.h"
#include "platform/file_io.h"
#include "platform/renderer.h"
#include "platform/world.h"
#include "resources/memory_resource_provider.h"
#include "resources/resource_set.h"
#include "scene/layers.h"
#include "scene/scene_2d.h"
#include "tests/platform/render_fixture.h"
#include "tests/scene/scene_fakes.h"
#include "video/native_video_player.h"
#include "video/planar_frame.h"
#include "video/test_clip_writer.h"

namespace {

using resources::MemoryResourceProvider;
using resources::ResourceProvider;
using scene::VideoNode;
using scene::VideoNodeRuntime;
using video::NativeVideoPlayer;

// A back end that is ready at once with a texture of the size the test sets.
struct SizedBackend final : video::VideoPlayerBackend {
  // Static, because the player makes the back end through a factory and a test never holds the
  // instance. Set the size before the node is created.
  static inline int width = 1280;
  static inline int height = 720;
  // Records how each clip was loaded, with a prefix of "file" or "bytes", so a test can tell which
  // route the node took.
  static inline std::vector<std::string> loads;
  std::unique_ptr<platform::Texture2D> texture;
  platform::Texture* GetTexture() override {
    // Made on the first request with the size of that moment. Later changes to width and height
    // don't affect a texture that already exists.
    if (!texture) texture = platform::Texture2D::Create(width, height, platform::TextureFormat::RGB24);
    return texture.get();
  }
  bool LoadLocal(const std::string& path, bool) override {
    loads.push_back("file " + path);
    return true;
  }
  bool LoadUrl(const std::string&, bool) override { return false; }
  bool LoadData(std::span<const std::byte> bytes, bool) override {
    loads.push_back("bytes " + std::to_string(bytes.size()));
    return true;
  }
  bool IsPrepared() override { return true; }
  void SetVolume(float) override {}
  void Play() override {}
  void Pause() override {}
  void Stop() override {}
  void Tick() override {}
  // Frees the texture, so a pointer from GetTexture must not be used after this.
  void Destroy() override { texture.reset(); }
  std::string_view TypeName() const override { return "SizedBackend"; }
};

// Copies the characters without a closing zero, so the byte count equals the text length.
resources::Bytes Text(const std::string& text) {
  const auto* p = reinterpret_cast<const std::byte*>(text.data());
  return resources::Bytes(p, p + text.size());
}

// Runs nodes without a screen: it builds a small scene with one layer called "front", and the
// tests look at meshes, materials and player state instead of pixels.
class VideoSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's folders.
    cacheRoot = std::filesystem::temp_directory_path() / ("narrio-video-scene-" + std::to_string(::getpid()));
    platform::Application::Configure({cacheRoot / "data", cacheRoot / "cache"});
    NativeVideoPlayer::ResetSelection();
    // The size is static and several tests change it, so each test starts again from 1280x720.
    SizedBackend::width = 1280;
    SizedBackend::height = 720;
    SizedBackend::loads.clear();
    NativeVideoPlayer::SetBackendFactory([] { return std::make_unique<SizedBackend>(); }, false);
    provider = std::make_shared<MemoryResourceProvider>();
    provider->Add("v/clip.mp4", Text("not really a video"));
    ResourceProvider::SetProvider(provider);
    root = world.CreateObject("scene root");
    camera = world.CreateObject("camera")->AddComponent<platform::Camera>();
    camera->SetOrthographicSize(50.0f);
    sceneObject = world.CreateObject("scene");
    kind = sceneObject->AddComponent<VideoNode>();
    scene2d = sceneObject->AddComponent<scene::Scene2D>();
    scene2d->SetRoot(root);
    scene2d->SetCameras(camera, nullptr, nullptr);
    // The odd width is chosen to show integer halving: 201 / 2 gives 100, which the command test
    // relies on.
    scene::Scene2D::SetCanvasSize(201, 100);
    const std::vector<scene::LayerDescription> layers = {{"front", 1.0f}};
    scene::Scene2D::SetLayers(&layers);
    scene::Scene2D::SetDescriptions(&descriptions);
  }
  void TearDown() override {
    // The loaded resources go first, while the provider they came from is still set.
    assets.Release();
    world.Destroy(sceneObject);
    world.Step(0.0);
    scene::Canvas() = {};
    ResourceProvider::SetProvider(nullptr);
    NativeVideoPlayer::ResetSelection();
    platform::Application::Configure({});
    // The error code form does not throw, and many tests never create this folder.
    std::error_code code;
    std::filesystem::remove_all(cacheRoot, code);
  }
  std::shared_ptr<VideoNode::Description> Description(float x, float y, float w, float h) {
    auto d = std::make_shared<VideoNode::Description>();
    d->id = "video node";
    d->path = "v/clip.mp4";
    d->layer = "front";
    d->x = x, d->y = y, d->w = w, d->h = h;
    return d;
  }
  // Expects the callback to run inside Load, which holds with the in-memory provider. There is no
  // waiting here.
  void LoadAll() {
    bool done = false;
    assets.Load([&done] { done = true; });
    ASSERT_TRUE(done);
  }
  VideoNodeRuntime* Make(scene::TransformNodeRuntime& group, const VideoNode::Description& d) {
    return MakeWith(assets, group, d);
  }
  // Create needs what Preload asked for, so the set is loaded between the two. Returns null when
  // Create makes no node, since a dynamic_cast of null is null. The load check is an EXPECT
  // because a fatal check can't be used in a function that returns a value.
  VideoNodeRuntime* MakeWith(resources::ResourceSet& set, scene::TransformNodeRuntime& group,
                             const VideoNode::Description& d) {
    kind->Preload(set, d);
    bool done = false;
    set.Load([&done] { done = true; });
    EXPECT_TRUE(done);
    return dynamic_cast<VideoNodeRuntime*>(kind->Create(set, d, group));
  }
  // Null means that nothing is drawn yet. The node must still have its render object, so don't
  // call this after Destroy.
  static const platform::Mesh* MeshOf(VideoNodeRuntime& node) {
    auto* filter = node.RenderObject()->GetComponent<platform::MeshFilter>();
    return filter ? filter->SharedMesh() : nullptr;
  }

  std::filesystem::path cacheRoot;
  platform::World world;
  std::shared_ptr<MemoryResourceProvider> provider;
  resources::ResourceSet assets;
  engine::Timeline timeline;
  std::vector<scene::DescriptionPtr> descriptions;
  platform::GameObject* root = nullptr;
  platform::GameObject* sceneObject = nullptr;
  platform::Camera* camera = nullptr;
  VideoNode* kind = nullptr;
  scene::Scene2D* scene2d = nullptr;
};

// The pivot is a fraction of the size. With a width of 10 and a pivot of 0.5, x runs from -5 to 5;
// with a height of 4 and 0.25, y runs from -1 to 3. Both triangles go clockwise with x to the
// right and y up.
TEST(QuadMeshFactoryTest, VerticesUvsAndTriangles) {
  auto mesh = scene::QuadMeshFactory::CreateQuadMesh(10, 4, {0.5f, 0.25f}, {0.1f, 0.2f}, {0.9f, 0.8f});
  EXPECT_EQ(mesh->Vertices(), (std::vector<glm::vec3>{{-5, -1, 0}, {5, -1, 0}, {-5, 3, 0}, {5, 3, 0}}));
  EXPECT_EQ(mesh->UVs(), (std::vector<glm::vec2>{{0.1f, 0.2f}, {0.9f, 0.2f}, {0.1f, 0.8f}, {0.9f, 0.8f}}));
  EXPECT_EQ(mesh->Indices(), (std::vector<uint16_t>{0, 2, 1, 2, 3, 1}));
}

// A side of 0 is worked out from the video's shape, and the quad is then centred on the given
// point along that side. For the 200x150 video with w = 400, the height is 400 * 150 / 200 = 300
// and y is 20 - 150 = -130. With both sides given, as in the last row, the shape is ignored and
// the position is kept.
TEST_F(VideoSceneTest, TheQuadTakesItsMissingSideFromTheVideoAndTrimsPaddedSides) {
  struct Case {
    int width, height;
    float x, y, w, h;
    glm::vec3 position;
    glm::vec2 size;
    // Sides that are not a multiple of 16 lose 1.5 texels, at the bottom for the height and at the
    // right for the width. 1080 is trimmed that way while 1920, 720 and 240 are left whole.
    glm::vec2 uvMin, uvMax;
  } cases[] = {
      {1280, 720, 0, -360, 0, 720, {-640, -360, 0}, {1280, 720}, {0, 0}, {1, 1}},
      {1920, 1080, 0, 0, 0, 1080, {-960, 0, 0}, {1920, 1080}, {0, 1.5f / 1080}, {1, 1}},
      {200, 150, 10, 20, 400, 0, {10, 20 - 150, 0}, {400, 300}, {0, 1.5f / 150}, {1 - 1.5f / 200, 1}},
      {320, 240, 5, 6, 100, 50, {5, 6, 0}, {100, 50}, {0, 0}, {1, 1}},
  };
  for (const Case& c : cases) {
    SizedBackend::width = c.width;
    SizedBackend::height = c.height;
    scene::TransformNodeRuntime group("group", nullptr, &world);
    VideoNodeRuntime* node = Make(group, *Description(c.x, c.y, c.w, c.h));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(MeshOf(*node), nullptr) << "nothing drawn before the video is ready";
    scene::Bounds bounds;
    EXPECT_FALSE(node->GetBounds(bounds));
    EXPECT_FALSE(node->HitTest({0, 0}));
    // Set before the video is ready. Building the quad overwrites it with 0, while the same call
    // after that point is kept.
    node->SetZ(-7);
    world.Step(0.03);
    const platform::Mesh* mesh = MeshOf(*node);
    ASSERT_NE(mesh, nullptr) << c.width;
    EXPECT_EQ(node->RenderObject()->Local().position, c.position) << c.width << " (z replaced by 0)";
    // Vertex 3 is the top right corner. It equals the size because the quad's pivot is its lower
    // left corner.
    EXPECT_EQ(mesh->Vertices()[3], glm::vec3(c.size, 0)) << c.width;
    EXPECT_FLOAT_EQ(mesh->UVs()[0].x, c.uvMin.x) << c.width;
    EXPECT_FLOAT_EQ(mesh->UVs()[0].y, c.uvMin.y) << c.width;
    EXPECT_FLOAT_EQ(mesh->UVs()[3].x, c.uvMax.x) << c.width;
    EXPECT_FLOAT_EQ(mesh->UVs()[3].y, c.uvMax.y) << c.width;
    EXPECT_EQ(node->GetMaterial().GetTexture(platform::Material::MainTextureId()), node->Player().Texture());
    node->SetZ(-2);
    EXPECT_EQ(node->RenderObject()->Local().position.z, -2);
    group.Destroy();
    world.Step(0.0);
  }
}

TEST_F(VideoSceneTest, SeparateAlphaSetsTheKeywordAndOffsets) {
  struct Case {
    scene::SeparateAlpha mode;
    bool keyword;
    glm::vec4 offset;
  } cases[] = {
      {scene::SeparateAlpha::Interleaved, false, {1, 1, 0, 0}},
      {scene::SeparateAlpha::AlphaOnRight, true, {0.5f, 1, 0.5f, 0}},
      {scene::SeparateAlpha::AlphaOnBottom, true, {1, 0.5f, 0, 0.5f}},
      {static_cast<scene::SeparateAlpha>(7), false, {1, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    scene::TransformNodeRuntime group("group", nullptr, &world);
    auto d = Description(0, 0, 100, 100);
    d->separateAlpha = c.mode;
    VideoNodeRuntime* node = Make(group, *d);
    ASSERT_NE(node, nullptr);
    platform::Material& material = node->GetMaterial();
    EXPECT_EQ(material.IsKeywordEnabled("SEPARATE_ALPHA"), c.keyword);
    EXPECT_EQ(material.GetVector("_AlphaOffset"), c.offset);
    // The blend settings are the same in every mode; only the keyword and the offset change.
    EXPECT_EQ(material.GetInt("_SrcBlend"), 5);
    EXPECT_EQ(material.GetInt("_DstBlend"), 10);
    EXPECT_EQ(material.GetInt("_BlendOp"), 0);
    group.Destroy();
    world.Step(0.0);
  }
}

// The provider offers both the bytes and a local file, so the choice depends on the loop flag
// alone. The provider's text has 18 characters, hence "bytes 18" for the loop.
TEST_F(VideoSceneTest, ALoopingVideoLoadsBytesAndASinglePassItsLocalFile) {
  const auto file = cacheRoot / "local.mp4";
  std::filesystem::create_directories(cacheRoot);
  ASSERT_TRUE(platform::WriteFileAtomic(file, Text("x")));
  provider->SetLocalPath("v/clip.mp4", file.string());
  for (bool loop : {true, false}) {
    SizedBackend::loads.clear();
    // A new set for each round, so the second round really loads again and does not reuse what the
    // first one fetched.
    resources::ResourceSet local;
    scene::TransformNodeRuntime group("group", nullptr, &world);
    auto d = Description(0, 0, 10, 10);
    d->loop = loop;
    ASSERT_NE(MakeWith(local, group, *d), nullptr);
    ASSERT_EQ(SizedBackend::loads.size(), 1u);
    EXPECT_EQ(SizedBackend::loads[0], loop ? "bytes 18" : "file " + file.string());
    group.Destroy();
    world.Step(0.0);
  }
}

TEST_F(VideoSceneTest, NoneWithoutPathLayerOrSource) {
  scene::TransformNodeRuntime group("group", nullptr, &world);
  auto noLayer = Description(0, 0, 1, 1);
  noLayer->layer.clear();
  EXPECT_EQ(Make(group, *noLayer), nullptr);
  auto noPath = Description(0, 0, 1, 1);
  noPath->path.clear();
  EXPECT_EQ(Make(group, *noPath), nullptr);
  auto missing = Description(0, 0, 1, 1);
  missing->path = "v/none.mp4";
  EXPECT_EQ(Make(group, *missing), nullptr);
  // A refused node must not leave a half-made child in its group.
  EXPECT_TRUE(group.Children().empty());
}

TEST_F(VideoSceneTest, LayerColourActivityAndDestroy) {
  scene::TransformNodeRuntime group("group", nullptr, &world);
  VideoNodeRuntime* node = Make(group, *Description(0, 0, 10, 10));
  ASSERT_NE(node, nullptr);
  world.Step(0.03);
  EXPECT_TRUE(node->Player().IsPlaying());
  platform::Material& material = node->GetMaterial();
  // The node sits in "front", so a tint for another layer must leave its colour alone.
  node->SetLayerColor("back", {0.5f, 0.5f, 0.5f, 0.2f}, 1.0f);
  EXPECT_EQ(material.MainColor().r, 1.0f);
  node->SetLayerColor("front", {0.5f, 0.5f, 0.5f, 0.2f}, 1.0f);
  EXPECT_FLOAT_EQ(material.MainColor().r, 0.5f);
  EXPECT_FLOAT_EQ(material.MainColor().g, 0.5f);
  EXPECT_FLOAT_EQ(material.MainColor().a, 1.0f) << "the tint's alpha is not used";
  EXPECT_FLOAT_EQ(material.GetFloat("_Saturation"), 1.0f);
  scene::Bounds bounds;
  EXPECT_TRUE(node->GetBounds(bounds));
  // An inactive node stops playing and reports no bounds, although its mesh has already been
  // built. Activating it again resumes playback without a new step.
  node->SetActive(false);
  EXPECT_FALSE(node->Player().IsPlaying());
  EXPECT_FALSE(node->GetBounds(bounds));
  node->SetActive(true);
  EXPECT_TRUE(node->Player().IsPlaying());
  // Destroy closes the back end and drops the render object at once. The node itself is still read
  // afterwards, so Destroy must not free it.
  node->Destroy();
  EXPECT_FALSE(node->Player().HasBackend());
  EXPECT_EQ(node->RenderObject(), nullptr);
  group.Destroy();
  world.Step(0.0);
}

TEST_F(VideoSceneTest, TheCommandShowsOneVideoOnTheBottomEdgeAcrossAJumpBack) {
  SizedBackend::width = 320;
  SizedBackend::height = 240;
  auto command = std::make_shared<engine::Video>();
  command->path = "v/clip.mp4";
  command->layer = "front";
  command->startTime = 0.5f;
  const engine::CommandList commands = {command};
  // The same order as for a single node: preload, load, and only then Begin and Apply.
  scene2d->Preload(commands, assets);
  LoadAll();
  scene2d->Begin(timeline, commands, assets);
  ASSERT_TRUE(scene2d->Apply(timeline, command, assets));
  // Advance takes milliseconds from and to, while startTime is in seconds. The command at 0.5 is
  // therefore outside 0 to 400 and inside 400 to 1000.
  timeline.Advance(0, 400);
  EXPECT_TRUE(scene2d->Objects()->empty());
  timeline.Advance(400, 1000);
  timeline.Advance(0, 1000);  // played again, as after a jump back
  ASSERT_EQ(scene2d->Objects()->size(), 1u);
  const auto& [id, object] = scene2d->Objects()->front();
  // A search that may only match at position 0, which makes it a test for the prefix.
  EXPECT_EQ(id.rfind("video_", 0), 0u);
  ASSERT_EQ(object->root->Children().size(), 1u);
  auto* node = dynamic_cast<VideoNodeRuntime*>(object->root->Children()[0].get());
  ASSERT_NE(node, nullptr);
  world.Step(0.03);
  const platform::Mesh* mesh = MeshOf(*node);
  ASSERT_NE(mesh, nullptr);
  // Canvas 201 x 100: x = 100 (integer halving), as tall as the canvas, 4:3 wide, centred.
  EXPECT_EQ(mesh->Vertices()[3], glm::vec3(100.0f / 240 * 320, 100, 0));
  // The width is 100 / 240 * 320 = 133.3, so the left edge lies at 100 - 66.7 = 33.3.
  EXPECT_FLOAT_EQ(node->RenderObject()->Local().position.x, 100 - 100.0f / 240 * 320 / 2);
  EXPECT_FLOAT_EQ(node->RenderObject()->Local().position.y, 0);
  // A missing layer leaves its empty object, so the event does not retry.
  auto elsewhere = std::make_shared<engine::Video>(*command);
  elsewhere->layer = "nowhere";
  elsewhere->startTime = 2.0f;
  scene2d->Apply(timeline, elsewhere, assets);
  timeline.Advance(1000, 3000);
  EXPECT_EQ(scene2d->Objects()->size(), 2u);
  EXPECT_TRUE(scene2d->Objects()->back().second->root->Children().empty());
}

// The real player behind the node: a clip from a file and from bytes shows its colours.
TEST_F(VideoSceneTest, AClipPlaysOnTheNodeFromAFileAndFromBytes) {
  NativeVideoPlayer::ResetSelection();
  const auto clip = cacheRoot / "clip.mp4";
  std::filesystem::create_directories(cacheRoot);
  std::string error;
  ASSERT_TRUE(video::WriteTestClip(clip.string(), {}, error)) << error;
  provider->Add("v/real.mp4", *platform::ReadFile(clip));
  provider->SetLocalPath("v/real.mp4", clip.string());
  for (bool loop : {false, true}) {
    resources::ResourceSet local;
    scene::TransformNodeRuntime group("group", nullptr, &world);
    auto d = Description(0, 0, 0, 240);
    d->path = "v/real.mp4";
    d->loop = loop;
    VideoNodeRuntime* node = MakeWith(local, group, *d);
    ASSERT_NE(node, nullptr);
    bool shown = false;
    // Decoding takes real time, so the loop pairs each world step with a short sleep and stops as
    // soon as the colour fits. The limit of 2000 frames turns a clip that never shows into a
    // failure and not a hang.
    for (int frame = 0; frame < 2000 && !shown; ++frame) {
      world.Step(1.0 / 30.0);
      auto* texture = dynamic_cast<platform::Texture2D*>(node->Player().Texture());
      if (frame >= 20 && texture && !texture->RawTextureData().empty()) {
        // The centre pixel of the 320x240 picture: row 120, column 160. The check for empty data
        // comes first because indexing needs a filled texture.
        const auto pixel = texture->GetPixels32()[static_cast<size_t>(120 * 320 + 160)];
        // Compared with a margin of 12 in each channel, as video compression does not keep colours
        // exactly.
        const auto colour = video::TestClipColour(20);
        shown = std::abs(pixel.r - colour[0]) < 12 && std::abs(pixel.g - colour[1]) < 12 &&
                std::abs(pixel.b - colour[2]) < 12;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(shown) << (loop ? "from bytes" : "from the file");
    ASSERT_NE(MeshOf(*node), nullptr);
    // Only the height of 240 was given; the width of 320 comes from the clip.
    EXPECT_EQ(MeshOf(*node)->Vertices()[3], glm::vec3(320, 240, 0));
    group.Destroy();
    world.Step(0.0);
  }
}

// The real player and the node's own draw on a screen: the planes reach the shader, which turns
// them into the colours FFmpeg's own conversion gives, whole or with the alpha taken from the
// right half.
class VideoNodeScreenTest : public testing_support::RenderTest {
 protected:
  static constexpr int Width = 320;  // sides the decoder does not pad: the node trims nothing
  static constexpr int Height = 240;
  VideoNodeScreenTest() : RenderTest(Width, Height) {}
  void SetUp() override {
    RenderTest::SetUp();
    // A skip in the base SetUp returns only from that function, so it has to be checked here
    // before going on.
    if (IsSkipped()) return;
    cacheRoot = std::filesystem::temp_directory_path() / ("narrio-video-screen-" + std::to_string(::getpid()));
    std::filesystem::create_directories(cacheRoot);
    platform::Application::Configure({cacheRoot / "data", cacheRoot / "cache"});
    NativeVideoPlayer::ResetSelection();
    provider = std::make_shared<MemoryResourceProvider>();
    ResourceProvider::SetProvider(provider);
    kind = world.CreateObject("scene")->AddComponent<VideoNode>();
    // The canvas has the size of the screen, so each picture pixel lands on one screen pixel and
    // the two can be compared directly.
    scene::Scene2D::SetCanvasSize(Width, Height);
    scene::Scene2D::SetLayers(&layers);
  }
  void TearDown() override {
    scene::Canvas() = {};
    ResourceProvider::SetProvider(nullptr);
    NativeVideoPlayer::ResetSelection();
    platform::Application::Configure({});
    std::error_code code;
    std::filesystem::remove_all(cacheRoot, code);
  }

  std::filesystem::path cacheRoot;
  std::shared_ptr<MemoryResourceProvider> provider;
  const std::vector<scene::LayerDescription> layers = {{"front", 1.0f}};
  VideoNode* kind = nullptr;
};

// Draws the first picture of a clip and compares each colour channel with a reference decoded
// separately. The clip carries its alpha in the right half, so the same file serves both cases:
// once shown whole, once with the halves combined.
TEST_F(VideoNodeScreenTest, ThePlanesAreDrawnInFfmpegsColours) {
  const auto clip = cacheRoot / "clip.mp4";
  video::TestClipOptions options;
  options.width = Width;
  options.height = Height;
  options.frames = 10;
  options.sound = false;
  options.alphaRight = true;
  options.stripe = true;
  std::string error;
  ASSERT_TRUE(video::WriteTestClip(clip.string(), options, error)) << error;
  provider->Add("v/real.mp4", *platform::ReadFile(clip));
  provider->SetLocalPath("v/real.mp4", clip.string());
  const std::vector<uint8_t> reference = video::ReferenceFirstPictureRgba(clip.string());
  // A fatal check, since the loops below index into the reference.
  ASSERT_EQ(reference.size(), static_cast<size_t>(Width) * Height * 4);

  struct Case {
    const char* name;
    scene::SeparateAlpha separateAlpha;
    // 320 for the whole picture, but 160 when the right half is alpha, because only the left half
    // then holds colour to show.
    float width;
  };
  for (const Case& c : {Case{"whole", scene::SeparateAlpha::Interleaved, float(Width)},
                        Case{"alpha on the right", scene::SeparateAlpha::AlphaOnRight, Width / 2.0f}}) {
    SCOPED_TRACE(c.name);
    resources::ResourceSet set;
    scene::TransformNodeRuntime group("group", nullptr, &world);
    auto d = std::make_shared<VideoNode::Description>();
    d->id = "video node";
    d->path = "v/real.mp4";
    d->layer = "front";
    d->w = c.width;
    d->h = Height;
    d->separateAlpha = c.separateAlpha;
    kind->Preload(set, *d);
    bool loaded = false;
    set.Load([&loaded] { loaded = true; });
    ASSERT_TRUE(loaded);
    auto* node = dynamic_cast<VideoNodeRuntime*>(kind->Create(set, *d, group));
    ASSERT_NE(node, nullptr);
    // No time passes: the first picture stays on.
    for (int i = 0; i < 5000 && !node->GetMaterial().MainTexture(); ++i) {
      // A zero step lets the player deliver its picture without moving the clip on. With a
      // positive step a later frame could be on screen, and the reference holds only the first.
      world.Step(0.0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_NE(node->Player().Planes(), nullptr) << "the node asks for the planes";
    EXPECT_TRUE(node->GetMaterial().IsKeywordEnabled(video::PlanarKeyword));
    // In planar mode the main texture is the brightness plane and not a finished colour picture;
    // the shader joins the planes when it draws.
    EXPECT_EQ(node->GetMaterial().MainTexture(), node->Player().Planes()->luma);
    Frame();
    const std::vector<uint8_t> screen = ScreenRgba();
    ASSERT_EQ(screen.size(), reference.size());
    int worst = 0, worstX = 0, worstY = 0;
    for (int y = 0; y < Height; ++y)
      for (int x = 0; x < Width; ++x)
        for (int k = 0; k < 3; ++k) {
          const size_t at = (static_cast<size_t>(y) * Width + x) * 4 + k;
          int expected = reference[at];
          if (c.separateAlpha == scene::SeparateAlpha::AlphaOnRight) {
            // Over the black background at the alpha of the right half's pixel.
            const int alpha = reference[(static_cast<size_t>(y) * Width + x + Width / 2) * 4 + 1];
            // Blends over black and rounds to the nearest integer. A colour of 200 at alpha 128
            // gives (200 * 128 + 127) / 255 = 100.
            expected = x < Width / 2 ? (expected * alpha + 127) / 255 : 0;
          }
          const int difference = std::abs(screen[at] - expected);
          // The place of the worst pixel is kept for the message, which helps to tell an error at
          // an edge from one across the whole picture.
          if (difference > worst) worst = difference, worstX = x, worstY = y;
        }
    // The alpha case gets one step more, since multiplying by the alpha adds another rounding.
    EXPECT_LE(worst, c.separateAlpha == scene::SeparateAlpha::AlphaOnRight ? 3 : 2) << "at " << worstX << "," << worstY;
    group.Destroy();
    world.Step(0.0);
  }
}

}  // namespace
