/*
 * Checks spine skeletons from loading to drawn pixels: atlas pages, skins, animation tracks, layer
 * colours, hits, and the nodes that animate or dress another node. The scene fixture serves files
 * from memory, and its Show takes descriptions through preload, load, scene start, node building
 * and activation, in that order; Node then finds the runtime a test works on. A second fixture
 * leaves the scene out and calls SpineAssetLoader directly. Both install a global resource
 * provider and remove it in TearDown.
 */
#include "scene/spine_node.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene_commands.h"
#include "engine/timeline.h"
#include "platform/file_io.h"
#include "platform/png_writer.h"
#include "resources/memory_resource_provider.h"
#include "resources/resource_set.h"
#include "scene/image_node.h"
#include "scene/scene_2d.h"
#include "scene/spine_asset_loader.h"
#include "spine/atlas.h"
#include "tests/common/log_capture.h"
#include "tests/platform/render_fixture.h"

namespace {

using scene::AnimationNode;
using scene::SpineAssetLoader;
using scene::SpineNode;
using scene::SpineNodeRuntime;
using scene::SpineSkinNode;

// Reads from the spine folder beside the test data directory. A file that cannot be read records a
// failure but does not stop the test: the caller goes on with empty bytes.
std::vector<std::byte> Fixture(const std::string& name) {
  auto bytes = platform::ReadFile(std::filesystem::path(NARRIO_TEST_DATA_DIR).parent_path() / "spine" / name);
  EXPECT_TRUE(bytes.has_value()) << name;
  return bytes.value_or(std::vector<std::byte>{});
}

// With an empty skin the skeleton starts with no current skin, which the tests of SpineSkinNode
// need in order to see a change.
std::shared_ptr<SpineNode::Description> Hero(std::string id, std::string skin = "red", std::string animation = "") {
  auto hero = std::make_shared<SpineNode::Description>();
  hero->id = std::move(id);
  hero->path = "spine/hero.json";
  hero->atlasPath = "spine/hero.atlas";
  hero->layer = "front";
  hero->skin = std::move(skin);
  hero->animation = std::move(animation);
  return hero;
}

// The order of children matters: a node that looks up a skeleton by id while it is being built can
// find just those built before it.
std::shared_ptr<scene::TransformNode::Description> Group(std::string id, std::vector<scene::DescriptionPtr> children) {
  auto group = std::make_shared<scene::TransformNode::Description>();
  group->id = std::move(id);
  group->children = std::move(children);
  return group;
}

// target is the id of another node, not of a scene object. mix ends up as the mixDuration of the
// track entry that the node starts.
std::shared_ptr<AnimationNode::Description> Play(std::string id, std::string target, std::string animation, int track,
                                                 float mix, bool loop = true) {
  auto play = std::make_shared<AnimationNode::Description>();
  play->id = std::move(id);
  play->targetID = std::move(target);
  play->animation = std::move(animation);
  play->track = track;
  play->mix = mix;
  play->loop = loop;
  return play;
}

// target is the id of the skeleton node to dress; the new node changes that node's skin, not one
// of its own.
std::shared_ptr<SpineSkinNode::Description> Dress(std::string id, std::string target, std::string skin) {
  auto dress = std::make_shared<SpineSkinNode::Description>();
  dress->id = std::move(id);
  dress->spineID = std::move(target);
  dress->skin = std::move(skin);
  return dress;
}

// The test screen shows the skeleton's origin at its centre, at a quarter of its size.
class SpineNodeTest : public testing_support::RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    // A skip in the base SetUp returns from that function alone, so without this check the rest
    // would run on a fixture that is not ready.
    if (IsSkipped()) return;
    provider = std::make_shared<resources::MemoryResourceProvider>();
    // hero.atlas spans two pages, so both images are served; a missing one would be replaced by a
    // placeholder.
    for (const char* name : {"hero.json", "hero.atlas", "hero.png", "hero2.png"}) {
      provider->Add(std::string("spine/") + name, Fixture(name));
    }
    resources::ResourceProvider::SetProvider(provider);
    // The work happens while the list is evaluated: each AddComponent puts a factory into the
    // world. The casts give the different component types one element type, and the loop body
    // merely discards the pointers.
    for (auto* factory : {static_cast<platform::Component*>(world.CreateObject("spine")->AddComponent<SpineNode>()),
                          static_cast<platform::Component*>(world.CreateObject("skin")->AddComponent<SpineSkinNode>()),
                          static_cast<platform::Component*>(world.CreateObject("play")->AddComponent<AnimationNode>()),
                          static_cast<platform::Component*>(world.CreateObject("image")->AddComponent<scene::ImageNode>()),
                          static_cast<platform::Component*>(world.CreateObject("group")->AddComponent<scene::TransformNode>())}) {
      (void)factory;
    }
    root = world.CreateObject("scene root");
    // The canvas's lower left sits half a canvas below the root: at this scale the skeleton's
    // origin lands on the screen's centre.
    root->Local().position = {Size / 2.0f + Size / 8.0f, Size / 2.0f + Size / 8.0f, 0.0f};
    // At a quarter scale half of the 64 unit canvas measures 8, so a root at 32 + 8 = 40 puts the
    // canvas's lower left at 32, the middle of the screen.
    root->Local().scale = {0.25f, 0.25f, 1.0f};
    scene2d = world.CreateObject("scene")->AddComponent<scene::Scene2D>();
    scene2d->SetRoot(root);
    scene2d->SetCameras(camera, nullptr, nullptr);
    // The canvas size is static state shared between scenes, which is why TearDown resets it.
    scene::Scene2D::SetCanvasSize(Size, Size);
    const std::vector<scene::LayerDescription> layers = {{"front", 1.0f}};
    scene2d->BuildLayers(&layers);
  }
  void TearDown() override {
    // GoogleTest calls TearDown after a skipped SetUp too, so these resets may depend on nothing
    // that SetUp creates.
    scene::Canvas() = {};
    resources::ResourceProvider::SetProvider(nullptr);
  }

  // Preloads and builds one object per description.
  void Show(std::vector<scene::DescriptionPtr> descriptions) {
    // Preloading collects what the descriptions need into the set; Load then fetches it in one go.
    for (const auto& description : descriptions) scene::PreloadNodes(&set, nullptr, description, {});
    bool loaded = false;
    set.Load([&] { loaded = true; });
    // The callback has to run before Load returns, as the nodes built below take their assets from
    // the set.
    ASSERT_TRUE(loaded);
    scene2d->ReplaceDescriptions(&descriptions);
    engine::CommandList commands;
    // Object and description share one id, so Node("hero", "hero") names first the scene object
    // and then the node inside it.
    for (const auto& description : descriptions) {
      auto add = std::make_shared<engine::AddObject>();
      add->objectID = description->id;
      add->descriptionID = description->id;
      commands.push_back(add);
    }
    // Begin carries out the AddObject commands, so FindObject has something to return in the loop
    // below.
    scene2d->Begin(timeline, commands, set);
    for (const auto& description : descriptions) {
      scene::SceneObject* object = scene2d->FindObject(description->id);
      // Nodes come before UpdateZORder, which walks the finished tree; activation of the whole
      // object comes last.
      scene::CreateNodes(set, description, *object->root, object->variables);
      scene::Scene2D::UpdateZORder(*object->root, 1.0f);
      object->SetActive(true);
    }
  }

  // Null when the object or the node is unknown, or when the node is not a skeleton. The search
  // also reaches nodes inside a Group.
  SpineNodeRuntime* Node(std::string_view objectId, std::string_view nodeId) {
    scene::SceneObject* object = scene2d->FindObject(objectId);
    return object ? dynamic_cast<SpineNodeRuntime*>(object->root->FindNode(nodeId)) : nullptr;
  }

  std::shared_ptr<resources::MemoryResourceProvider> provider;
  resources::ResourceSet set;
  platform::GameObject* root = nullptr;
  scene::Scene2D* scene2d = nullptr;
  engine::Timeline timeline;
};

TEST_F(SpineNodeTest, ShowsTheSkeletonWithItsSkinAtSetupPose) {
  Show({Hero("hero")});
  SpineNodeRuntime* hero = Node("hero", "hero");
  ASSERT_NE(hero, nullptr);
  // Nothing is on the screen until a frame is drawn; ScreenPixel then reads it with y counted from
  // the bottom, so the head has the largest y.
  Frame();
  // Leg, body and the red head where the setup pose puts them (a quarter size about the centre).
  EXPECT_TRUE(testing_support::Near(ScreenPixel(33, 36), {40, 160, 40, 255}, 3)) << "leg";
  EXPECT_TRUE(testing_support::Near(ScreenPixel(32, 46), {200, 180, 120, 255}, 3)) << "body";
  EXPECT_TRUE(testing_support::Near(ScreenPixel(32, 54), {220, 40, 40, 255}, 3)) << "head";
  // No tolerance here: the corner must be exactly the clear colour, so no part of the skeleton may
  // reach it.
  EXPECT_TRUE(testing_support::Near(ScreenPixel(5, 5), {0, 0, 0, 255}, 0)) << "background";
}

// Two 4 x 4 regions side by side on one page, red then blue, each shown four times its size apart
// from the other: the edges that face each other on the page show no fringe of the other.
TEST_F(SpineNodeTest, NeighbouringRegionsDoNotBleedIntoEachOther) {
  const platform::Color32 red{220, 40, 40, 255}, blue{40, 40, 220, 255};
  std::vector<uint8_t> page;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x) {
      // Columns 0 to 3 are red and 4 to 7 blue in each row, so the colours meet exactly where the
      // atlas bounds of the two regions meet.
      const platform::Color32 c = x < 4 ? red : blue;
      page.insert(page.end(), {c.r, c.g, c.b, c.a});
    }
  }
  provider->Add("pair/pair.png", platform::EncodePng(8, 4, page));
  // Linear filtering is what could cause a fringe. The centre of screen pixel 27 maps to texel
  // (27.5 - 12) / 4 = 3.875, between the texel centres 3.5 and 4.5, so a plain blend would take
  // 37.5% blue and pull red from 220 down to about 152.
  provider->AddText("pair/pair.atlas",
                    "pair.png\n\tsize: 8, 4\n\tfilter: Linear, Linear\nred\n\tbounds: 0, 0, 4, 4\n"
                    "blue\n\tbounds: 4, 0, 4, 4\n");
  // At the node's quarter size a texel is 4 pixels: red covers screen x 12..28, blue 36..52, y 24..40.
  provider->AddText("pair/pair.json", R"({"skeleton": {"spine": "4.1.20"}, "bones": [{"name": "root"}],
    "slots": [{"name": "a", "bone": "root", "attachment": "red"}, {"name": "b", "bone": "root", "attachment": "blue"}],
    "skins": [{"name": "default", "attachments": {
      "a": {"red": {"x": -48, "y": 0, "scaleX": 16, "scaleY": 16, "width": 4, "height": 4}},
      "b": {"blue": {"x": 48, "y": 0, "scaleX": 16, "scaleY": 16, "width": 4, "height": 4}}}}]})");
  // Each attachment is 4 x 16 = 64 units wide, 16 pixels at a quarter size. An x of -48 becomes 12
  // pixels left of the centre 32, so red runs from 20 - 8 to 20 + 8; blue mirrors it.
  auto pair = std::make_shared<SpineNode::Description>();
  pair->id = "pair";
  pair->path = "pair/pair.json";
  pair->atlasPath = "pair/pair.atlas";
  pair->layer = "front";
  Show({pair});
  ASSERT_NE(Node("pair", "pair"), nullptr);
  Frame();
  struct Probe {
    int x;
    platform::Color32 colour;
    const char* what;
  };
  // 27 is red's last column and 36 blue's first, the two edges that touch on the page. 12 and 51
  // are the outer columns, which have no neighbouring region beside them.
  const Probe probes[] = {{20, red, "red's middle"},    {27, red, "red's edge beside blue on the page"},
                          {12, red, "red's outer edge"}, {44, blue, "blue's middle"},
                          {36, blue, "blue's edge beside red on the page"}, {51, blue, "blue's outer edge"},
                          {32, {0, 0, 0, 255}, "the gap"}};
  for (const Probe& probe : probes) {
    // Near the lower edge, in the middle and on the last row of the span 24 to 40.
    for (int y : {25, 32, 39}) {
      EXPECT_TRUE(testing_support::Near(ScreenPixel(probe.x, y), probe.colour, 3)) << probe.what << " at y " << y;
    }
  }
}

TEST_F(SpineNodeTest, PosingHoldsTrack0AtAFractionAndReusesItsEntry) {
  Show({Hero("hero")});
  SpineNodeRuntime* hero = Node("hero", "hero");
  ASSERT_NE(hero, nullptr);
  auto& skeleton = hero->Skeleton()->GetSkeleton();
  // Bones() is indexed by the bone's position in the skeleton data, so the index is looked up once
  // by name and reused.
  const auto hip = static_cast<size_t>(skeleton.Data().FindBone("hip"));
  hero->Animate("walk", 0.5f);
  const auto first = hero->PoseEntry();
  ASSERT_NE(first, nullptr);
  // A held pose is a non-looping entry with a time scale of 0, so updates pass over it without
  // moving its time.
  EXPECT_FALSE(first->loop);
  EXPECT_FLOAT_EQ(first->timeScale, 0.0f);
  // The fixture's walk turns the hip in proportion to the fraction here: 0.5 gives 40 degrees and
  // 0.25 gives 20.
  EXPECT_NEAR(skeleton.Bones()[hip].rotation, 40.0f, 1e-3f);
  hero->Animate("walk", 0.25f);
  // Moving to another fraction of the same animation keeps the entry instead of starting a new
  // one.
  EXPECT_EQ(hero->PoseEntry(), first);
  EXPECT_NEAR(skeleton.Bones()[hip].rotation, 20.0f, 1e-3f);
  // A held pose does not move with the frames.
  world.Step(0.1);
  EXPECT_NEAR(skeleton.Bones()[hip].rotation, 20.0f, 1e-3f);
  // After a loop the pose takes a fresh entry.
  hero->Animate("walk", -1.0f);
  // A negative fraction asks for a running loop in place of a held pose.
  EXPECT_TRUE(hero->PoseEntry()->loop);
  hero->Animate("walk", 0.5f);
  EXPECT_NE(hero->PoseEntry(), first);
  EXPECT_FALSE(hero->PoseEntry()->loop);
  // An unknown name changes nothing; an empty one clears every track.
  hero->Animate("run", 0.5f);
  // The tracks of the calls before are still there, since "run" is no animation of this skeleton.
  EXPECT_FALSE(hero->Skeleton()->State().Tracks().empty());
  hero->Animate("", 0.5f);
  EXPECT_TRUE(hero->Skeleton()->State().Tracks().empty());
  // The remembered pose entry goes with the tracks; if it stayed, a later pose could reuse an
  // entry that no longer plays.
  EXPECT_EQ(hero->PoseEntry(), nullptr);
}

TEST_F(SpineNodeTest, SixArgumentAnimateRenewsALoopAndRestartsOtherwise) {
  Show({Hero("hero")});
  SpineNodeRuntime* hero = Node("hero", "hero");
  ASSERT_NE(hero, nullptr);
  // Of the arguments, the second is the track, the fourth becomes timeScale, the fifth
  // mixDuration, and the last tells whether to loop.
  hero->Animate("wave", 1, 1.0f, 1.0f, 0.0f, true);
  auto entry = hero->Skeleton()->State().Current(1);
  ASSERT_NE(entry, nullptr);
  world.Step(0.25);
  // Copied now because entry is the live one and its trackTime moves with the next call.
  const float time = entry->trackTime;
  hero->Animate("wave", 1, 1.0f, 2.0f, 0.3f, true);
  // Same animation, same track and still looping: the entry stays and takes over the new speed and
  // mix.
  EXPECT_EQ(hero->Skeleton()->State().Current(1), entry);
  EXPECT_FLOAT_EQ(entry->timeScale, 2.0f);
  EXPECT_FLOAT_EQ(entry->mixDuration, 0.3f);
  // Not restarted: only the re-pose's small step, at the new speed.
  EXPECT_NEAR(entry->trackTime, time + 0.001f * 2.0f, 1e-5f);
  hero->Animate("wave", 1, 1.0f, 1.0f, 0.0f, false);
  // Without looping the request starts from the beginning, so the same animation on the same track
  // gets a new entry.
  EXPECT_NE(hero->Skeleton()->State().Current(1), entry);
  // Only posing by fraction leaves a pose entry; this form plays the track without one.
  EXPECT_EQ(hero->PoseEntry(), nullptr);
  // Tracks outside 0..31 from scene data are ignored.
  testing_support::LogCapture log;
  hero->Animate("wave", 40, 1.0f, 1.0f, 0.0f, true);
  // Current accepts an out-of-range track as well and answers null; the request itself costs one
  // warning.
  EXPECT_EQ(hero->Skeleton()->State().Current(40), nullptr);
  EXPECT_EQ(log.Count(platform::Log::Level::Warning), 1u);
}

TEST_F(SpineNodeTest, AnUnknownSkinIsLoggedAndThePoseStillRefreshes) {
  // The capture has to stand before Show, because the skin is applied while the node is being
  // built.
  testing_support::LogCapture log;
  Show({Hero("hero", "green")});
  SpineNodeRuntime* hero = Node("hero", "hero");
  ASSERT_NE(hero, nullptr);
  EXPECT_TRUE(log.Contains("Unable to set spine skin green ")) << "logged";
  EXPECT_EQ(hero->Skeleton()->GetSkeleton().CurrentSkin(), nullptr);
  // The failed name does no lasting harm: a known skin can still be set on the same node.
  hero->SetSkin("blue");
  EXPECT_EQ(hero->Skeleton()->GetSkeleton().CurrentSkin()->name, "blue");
}

TEST_F(SpineNodeTest, LayerColourGoesToTheSharedPagesAndSaturationOnlyWhenItDiffers) {
  Show({Hero("a"), Hero("b")});
  SpineNodeRuntime* a = Node("a", "a");
  SpineNodeRuntime* b = Node("b", "b");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // One material per atlas page.
  ASSERT_EQ(a->Materials().size(), 2u);
  EXPECT_EQ(a->Materials()[0], b->Materials()[0]);  // one loaded skeleton, one set of pages
  // The node sits in "front", so a colour for "back" must not touch its materials, not even the
  // saturation of 0.5.
  a->SetLayerColor("back", {0.0f, 0.0f, 0.0f, 1.0f}, 0.5f);
  EXPECT_FALSE(a->Materials()[0]->IsKeywordEnabled("SATURATION"));
  // Set through a and read through b, since the materials are shared. 1.0005 is close enough to 1
  // to leave the keyword off, although the value itself is stored.
  a->SetLayerColor("front", {0.5f, 0.25f, 1.0f, 0.1f}, 1.0005f);
  EXPECT_FALSE(b->Materials()[1]->IsKeywordEnabled("SATURATION"));
  EXPECT_FLOAT_EQ(b->Materials()[1]->GetFloat("_Saturation"), 1.0005f);
  const platform::Color colour = b->Materials()[0]->MainColor();
  EXPECT_FLOAT_EQ(colour.g, 0.25f);
  EXPECT_FLOAT_EQ(colour.a, 1.0f);  // the page keeps its alpha
  // 0.5 is clearly different from 1, so now the keyword goes on.
  a->SetLayerColor("front", {1.0f, 1.0f, 1.0f, 1.0f}, 0.5f);
  EXPECT_TRUE(b->Materials()[0]->IsKeywordEnabled("SATURATION"));
}

TEST_F(SpineNodeTest, BoundsAndHitsNeedAnActiveSkeleton) {
  Show({Hero("hero")});
  SpineNodeRuntime* hero = Node("hero", "hero");
  ASSERT_NE(hero, nullptr);
  scene::Bounds bounds;
  ASSERT_TRUE(hero->GetBounds(bounds));
  // Pixel (32, 46) is where the setup pose shows the body; (2, 2) is background.
  EXPECT_TRUE(hero->HitTest({32.0f, 46.0f}));
  EXPECT_FALSE(hero->HitTest({2.0f, 2.0f}));
  hero->SetActive(false);
  EXPECT_FALSE(hero->GetBounds(bounds));
  // A failed query also clears the box, so the extents from the successful call above must not
  // survive.
  EXPECT_EQ(bounds.extents, glm::vec3(0.0f));
  EXPECT_FALSE(hero->HitTest({32.0f, 46.0f}));
}

TEST_F(SpineNodeTest, AnimationAndSkinNodesActOnTurningActive) {
  // The first pair is described after its skeleton, the second before it.
  Show({Group("after", {Hero("hero", ""), Play("play", "hero", "wave", 1, 0.2f), Dress("dress", "hero", "blue")}),
        Group("before", {Play("play2", "hero2", "wave", 1, 0.2f), Dress("dress2", "hero2", "red"), Hero("hero2", "")})});
  // In "after" the skeleton already exists when the other two nodes turn active, so both take
  // effect during Show.
  SpineNodeRuntime* after = Node("after", "hero");
  SpineNodeRuntime* before = Node("before", "hero2");
  ASSERT_NE(after, nullptr);
  ASSERT_NE(before, nullptr);
  auto entry = after->Skeleton()->State().Current(1);
  ASSERT_NE(entry, nullptr);
  EXPECT_FLOAT_EQ(entry->mixDuration, 0.2f);
  EXPECT_EQ(after->Skeleton()->GetSkeleton().CurrentSkin()->name, "blue");
  // These two looked for hero2 before it was built. They do not try again when it appears, nor
  // when Show activates the object around them.
  EXPECT_EQ(before->Skeleton()->State().Current(1), nullptr);
  EXPECT_EQ(before->Skeleton()->GetSkeleton().CurrentSkin(), nullptr);

  // Turning on again acts again; twice in a row acts once.
  scene::TransformNodeRuntime* group = scene2d->FindObject("before")->root;
  scene::Node* play = group->FindNode("play2");
  scene::Node* dress = group->FindNode("dress2");
  ASSERT_NE(play, nullptr);
  // Switched off first, since it is the change from inactive to active that makes these nodes act.
  play->SetActive(false);
  dress->SetActive(false);
  play->SetActive(true);
  dress->SetActive(true);
  EXPECT_NE(before->Skeleton()->State().Current(1), nullptr);
  EXPECT_EQ(before->Skeleton()->GetSkeleton().CurrentSkin()->name, "red");
  // Set directly, past the dress node. That node is already active, so the next call changes
  // nothing and its red is not applied again.
  before->SetSkin("blue");
  dress->SetActive(true);
  EXPECT_EQ(before->Skeleton()->GetSkeleton().CurrentSkin()->name, "blue");
}

TEST_F(SpineNodeTest, AnAnimationNodeAimedAtAnotherKindDoesNothing) {
  auto image = std::make_shared<scene::ImageNode::Description>();
  image->id = "picture";
  image->layer = "front";
  image->w = image->h = 4.0f;
  // The target id is found but belongs to an image. Show has to run through, and the animation
  // node is built all the same.
  Show({Group("g", {image, Play("play", "picture", "wave", 0, 0.0f)})});
  EXPECT_NE(scene2d->FindObject("g")->root->FindNode("play"), nullptr);
}

TEST(SpineAssetLoaderTest, PagePathsFollowTheLineRules) {
  // A line names a page when it ends in ".png" exactly, after leading blanks and the line ending
  // are taken off. "x.png " ends in a blank and "x.PNG" differs in case, so neither counts, and
  // "r" is a region name. The atlas's folder goes in front: "a/b.atlas" turns "x.png" into
  // "a/x.png".
  const struct {
    const char* name;
    std::string atlasPath;
    std::string text;
    std::vector<std::string> pages;
  } cases[] = {
      {"lf", "a/b.atlas", "x.png\nr\n\ny.png\n", {"a/x.png", "a/y.png"}},
      {"crlf", "a/b.atlas", "x.png\r\nr\r\n\r\ny.png\r\n", {"a/x.png", "a/y.png"}},
      {"leading blanks stripped", "a/b.atlas", "  x.png\n", {"a/x.png"}},
      {"trailing blank is no page", "a/b.atlas", "x.png \n", {}},
      {"upper case is no page", "a/b.atlas", "x.PNG\n", {}},
      {"no folder", "b.atlas", "x.png\n", {"x.png"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SpineAssetLoader::PagePaths(c.atlasPath, c.text), c.pages) << c.name;
  }
}

// Each test puts its own files into the provider, so it can leave one out or spoil one.
class SpineAssetLoaderLoadTest : public testing_support::RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    if (IsSkipped()) return;
    provider = std::make_shared<resources::MemoryResourceProvider>();
    resources::ResourceProvider::SetProvider(provider);
  }
  void TearDown() override { resources::ResourceProvider::SetProvider(nullptr); }

  // Takes the skeleton path first and the atlas path second; null stands for failure. The callback
  // must run exactly once and before Load returns, because it writes to locals captured by
  // reference.
  std::shared_ptr<spine::SkeletonData> LoadNow(std::vector<std::string> paths) {
    std::shared_ptr<spine::SkeletonData> result;
    int calls = 0;
    SpineAssetLoader::Load(paths, [&](std::shared_ptr<spine::SkeletonData> data) {
      result = std::move(data);
      ++calls;
    });
    EXPECT_EQ(calls, 1);
    return result;
  }

  std::shared_ptr<resources::MemoryResourceProvider> provider;
};

TEST_F(SpineAssetLoaderLoadTest, AMissingPageGetsATransparentPlaceholderNamedAfterIt) {
  // hero2.png, the atlas's second page, is left out on purpose; the load must succeed without it.
  provider->Add("s/hero.json", Fixture("hero.json"));
  provider->Add("s/hero.atlas", Fixture("hero.atlas"));
  provider->Add("s/hero.png", Fixture("hero.png"));
  const auto data = LoadNow({"s/hero.json", "s/hero.atlas"});
  ASSERT_NE(data, nullptr);
  // Textures keep the page order of the atlas, so index 1 is the missing page.
  const auto& textures = data->atlases[0]->Textures();
  ASSERT_EQ(textures.size(), 2u);
  auto* placeholder = dynamic_cast<platform::Texture2D*>(textures[1].get());
  ASSERT_NE(placeholder, nullptr);
  EXPECT_EQ(placeholder->Name(), "hero2");
  EXPECT_EQ(placeholder->Width(), 2);
}

TEST_F(SpineAssetLoaderLoadTest, APageThatLeavesTheFolderGetsThePlaceholder) {
  provider->Add("s/hero.json", Fixture("hero.json"));
  // Besides the page, the atlas lists the regions that the skeleton's attachments look up, so that
  // the load gets as far as its textures.
  provider->AddText("s/up.atlas", "../x.png\nsize: 2, 2\nleg\nbounds: 0, 0, 1, 1\nbody\nbounds: 0, 0, 1, 1\n"
                                  "head-red\nbounds: 0, 0, 1, 1\nhead-blue\nbounds: 0, 0, 1, 1\narm\nbounds: 0, 0, 1, 1\n");
  // This is the file "../x.png" would reach from the folder "s". It can be read, so a width of 2
  // below shows that the placeholder was used in spite of it.
  provider->Add("x.png", Fixture("hero.png"));
  const auto data = LoadNow({"s/hero.json", "s/up.atlas"});
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->atlases[0]->Textures()[0]->Width(), 2);
}

TEST_F(SpineAssetLoaderLoadTest, FailuresGiveNoneOnce) {
  // The good skeleton and atlas are both served, so each case below fails for one reason of its
  // own.
  provider->Add("s/hero.json", Fixture("hero.json"));
  provider->AddText("s/empty.atlas", "");
  provider->AddText("s/bad.json", "{ not json");
  provider->Add("s/hero.atlas", Fixture("hero.atlas"));
  EXPECT_EQ(LoadNow({"s/hero.json", ""}), nullptr);
  // Has to come before the other cases, which do read files and raise the count.
  EXPECT_EQ(provider->LoadCount(), 0);  // nothing read for an empty path
  EXPECT_EQ(LoadNow({"s/hero.json"}), nullptr);
  EXPECT_EQ(LoadNow({"s/missing.json", "s/hero.atlas"}), nullptr);
  EXPECT_EQ(LoadNow({"s/hero.json", "s/empty.atlas"}), nullptr);
  EXPECT_EQ(LoadNow({"s/bad.json", "s/hero.atlas"}), nullptr);
}

TEST_F(SpineAssetLoaderLoadTest, ReleaseLeavesWhatNodesStillHold) {
  for (const char* name : {"hero.json", "hero.atlas", "hero.png", "hero2.png"}) {
    provider->Add(std::string("s/") + name, Fixture(name));
  }
  SpineAssetLoader loader;
  bool done = false;
  loader.Load({"s/hero.json", "s/hero.atlas"}, [&] { done = true; });
  ASSERT_TRUE(done);
  // A second share of the data, standing in for the one a node holds.
  std::shared_ptr<spine::SkeletonData> kept = loader.Asset();
  ASSERT_NE(kept, nullptr);
  // Gives up the loader's own share; the data goes away when the last share does.
  loader.Release();
  EXPECT_EQ(loader.Asset(), nullptr);
  // The pages live on with the share a node keeps.
  EXPECT_NE(kept->atlases[0]->Materials()[0]->MainTexture(), nullptr);
}

}  // namespace
