/*
 * Checks particle loading and particle nodes from three sides: the asset loader alone, nodes made
 * directly by the kind, and the command played on a timeline. The loader tests use a provider that
 * parks its callbacks, so a test decides when an answer arrives and can read the order of the
 * requests. The scene tests use a memory provider that has answered by the time the load call
 * returns. There the order is preload, load, then create, since a node needs its library first;
 * the command test adds Begin and Apply before the timeline advances.
 */
#include "scene/particles_node.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene_commands.h"
#include "engine/timeline.h"
#include "platform/file_io.h"
#include "platform/game_object.h"
#include "platform/material.h"
#include "platform/world.h"
#include "resources/memory_resource_provider.h"
#include "resources/resource_set.h"
#include "scene/layers.h"
#include "scene/scene_2d.h"
#include "tests/scene/scene_fakes.h"

namespace {

using resources::MemoryResourceProvider;
using resources::ResourceProvider;
using scene::ParticlesAssetLoader;
using scene::ParticlesNode;
using scene::ParticlesNodeRuntime;

// Rain has equal minimum and maximum values, so its frequency, count and duration are fixed and
// the tests can rely on particles appearing and lasting. Snow shares the bundle and is there to be
// picked by name.
const char* const Bundle = R"({"emitters": [
  {"id": 1, "name": "rain", "infinite": true, "spawnFrequencyMin": 0.05, "spawnFrequencyMax": 0.05,
   "spawnCountMin": 2, "spawnCountMax": 2, "core": {"type": "circle", "params": {"radius": 5}},
   "particleSettings": {"componentType": 0, "componentID": "drop", "durationMin": 3, "durationMax": 3}},
  {"id": 2, "name": "snow", "infinite": true}]})";

std::string AtlasNaming(const std::string& image) {
  return R"({"frames": {"drop": {"frame": {"x": 0, "y": 0, "w": 4, "h": 4},
             "spriteSourceSize": {"x": 0, "y": 0, "w": 4, "h": 4}, "pivot": {"x": 0.5, "y": 0.5}}},
             "meta": {"image": ")" + image + R"("}})";
}

// A picture that cannot be read gives empty bytes instead of an error here, so the failure shows
// up later, in the tests that expect a texture.
resources::Bytes PictureBytes() {
  auto bytes = platform::ReadFile(std::string(NARRIO_TEST_DATA_DIR) + "/rain.png");
  return bytes ? *bytes : resources::Bytes{};
}

// Answers loads by hand, one at a time, and records what was asked in which order.
class ManualProvider final : public ResourceProvider {
 public:
  // A name without an entry is answered with nullopt, which is how the tests play a missing file.
  std::map<std::string, resources::Bytes> files;
  std::vector<std::string> asked;
  std::vector<std::pair<std::string, BytesCallback>> pending;

  // Answers the oldest waiting request and returns false once none waits. A callback may ask for
  // the next file and so append to the same list.
  bool AnswerNext() {
    if (pending.empty()) return false;
    // The entry is moved out and erased before the callback runs, because a request made inside
    // the callback changes the vector and would invalidate a reference into it.
    auto [name, callback] = std::move(pending.front());
    pending.erase(pending.begin());
    auto found = files.find(name);
    callback(found == files.end() ? std::nullopt : std::optional<resources::Bytes>(found->second));
    return true;
  }

 protected:
  // Only parks the callback, so the caller gets control back before any answer. The name is copied
  // to a string because the view need not outlive this call.
  void LoadDataImplementation(std::string_view name, BytesCallback onLoaded) override {
    asked.emplace_back(name);
    pending.emplace_back(std::string(name), std::move(onLoaded));
  }
};

// Copies the characters without a terminating zero, so the loader sees exactly the length of the
// text.
resources::Bytes Text(const std::string& text) {
  const auto* p = reinterpret_cast<const std::byte*>(text.data());
  return resources::Bytes(p, p + text.size());
}

struct Outcome {
  // Counted rather than flagged, so that a load reporting twice fails a test just as one that
  // never reports.
  int calls = 0;
  ParticlesAssetLoader::Library library;
};

// Runs a load to its end. The callback writes to a local by reference, so the requests must be
// drained before the function returns.
Outcome LoadWith(const std::shared_ptr<ManualProvider>& provider, const std::vector<std::string>& names) {
  Outcome outcome;
  ParticlesAssetLoader::Load(
      names,
      [&outcome](ParticlesAssetLoader::Library library) {
        ++outcome.calls;
        outcome.library = std::move(library);
      },
      provider);
  // The condition does the work: it also serves requests that were added by the callbacks it has
  // just run, and stops when none is left.
  while (provider->AnswerNext()) {
  }
  return outcome;
}

TEST(ParticlesAssetLoader, ReadsBundleThenAtlasThenPictureOneAtATime) {
  auto provider = std::make_shared<ManualProvider>();
  provider->files["fx/rain.json"] = Text(Bundle);
  provider->files["fx/rain_atlas.json"] = Text(AtlasNaming("rain.png"));
  provider->files["fx/rain.png"] = PictureBytes();
  Outcome outcome;
  ParticlesAssetLoader::Load(
      {"fx/rain.json", "fx/rain_atlas.json"},
      [&outcome](ParticlesAssetLoader::Library library) {
        ++outcome.calls;
        outcome.library = std::move(library);
      },
      provider);
  // One name at this point proves that the atlas is not requested alongside the bundle; it follows
  // only after the bundle has been answered.
  EXPECT_EQ(provider->asked, std::vector<std::string>{"fx/rain.json"});
  ASSERT_TRUE(provider->AnswerNext());
  EXPECT_EQ(provider->asked, (std::vector<std::string>{"fx/rain.json", "fx/rain_atlas.json"}));
  ASSERT_TRUE(provider->AnswerNext());
  // The atlas says just "rain.png"; the folder "fx/" comes from the path of the atlas itself.
  EXPECT_EQ(provider->asked.back(), "fx/rain.png");
  // Two of three answers are in, and the caller must not have been told anything yet.
  EXPECT_EQ(outcome.calls, 0);
  ASSERT_TRUE(provider->AnswerNext());
  EXPECT_EQ(outcome.calls, 1);
  ASSERT_TRUE(outcome.library);
  EXPECT_NE(outcome.library->Texture(), nullptr);
  EXPECT_EQ(outcome.library->Bundle()->emitters.size(), 2u);
  // Disposing drops the texture while the library object stays reachable through the pointer, so
  // the getter can still be asked and gives null.
  outcome.library->Dispose();
  EXPECT_EQ(outcome.library->Texture(), nullptr);
}

TEST(ParticlesAssetLoader, WhereThePictureIsLookedFor) {
  struct Case {
    std::string atlasPath;
    std::string image;
    std::string asked;  // empty: nothing asked, the load reports none
  };
  // A bare image name is looked for beside the atlas: "fx/a.json" with "pic.png" gives
  // "fx/pic.png", and an atlas without a folder adds none. A name with a folder of its own is
  // taken as it stands, so "fx/deep/a.json" with "other/pic.png" gives "other/pic.png".
  const Case cases[] = {
      {"fx/a.json", "pic.png", "fx/pic.png"},
      {"a.json", "pic.png", "pic.png"},
      {"fx/deep/a.json", "other/pic.png", "other/pic.png"},
      // Downloaded atlases cannot reach outside the resources.
      {"fx/a.json", "../x.png", ""},
      {"fx/a.json", "/etc/x.png", ""},
      {"fx/a.json", "a/../../x.png", ""},
      {"fx/a.json", "a\\..\\x.png", ""},
      {"../a.json", "pic.png", ""},
  };
  for (const Case& c : cases) {
    auto provider = std::make_shared<ManualProvider>();
    provider->files["b.json"] = Text(Bundle);
    provider->files[c.atlasPath] = Text(AtlasNaming(c.image));
    provider->files[c.asked] = PictureBytes();
    const Outcome outcome = LoadWith(provider, {"b.json", c.atlasPath});
    EXPECT_EQ(outcome.calls, 1) << c.image;
    EXPECT_EQ(static_cast<bool>(outcome.library), !c.asked.empty()) << c.image;
    // A refused case ends after the bundle and the atlas, with no third request; the comparison
    // checks the order as well as the names.
    const std::vector<std::string> expected = c.asked.empty()
                                                  ? std::vector<std::string>{"b.json", c.atlasPath}
                                                  : std::vector<std::string>{"b.json", c.atlasPath, c.asked};
    EXPECT_EQ(provider->asked, expected) << c.image;
  }
}

TEST(ParticlesAssetLoader, EveryFailureReportsNoneOnce) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    std::map<std::string, std::string> files;
    // Number of requests made before the load gave up, which shows the stage: 0 for names refused
    // up front, 1 for the bundle, 2 for the atlas, 3 for the picture.
    size_t asked;
  };
  // The null bundle comes with a usable atlas on purpose: a count of 1 then shows that the load
  // stopped at the bundle and did not go on.
  const Case cases[] = {
      {"an empty atlas path", {"b.json", ""}, {{"b.json", Bundle}}, 0},
      {"one path", {"b.json"}, {{"b.json", Bundle}}, 0},
      {"no bundle", {"b.json", "a.json"}, {}, 1},
      {"a null bundle", {"b.json", "a.json"}, {{"b.json", "null"}, {"a.json", AtlasNaming("p.png")}}, 1},
      {"no atlas", {"b.json", "a.json"}, {{"b.json", Bundle}}, 2},
      {"an atlas that is no JSON", {"b.json", "a.json"}, {{"b.json", Bundle}, {"a.json", "{"}}, 2},
      {"no image name", {"b.json", "a.json"}, {{"b.json", Bundle}, {"a.json", R"({"meta": {}})"}}, 2},
      {"no picture", {"b.json", "a.json"}, {{"b.json", Bundle}, {"a.json", AtlasNaming("p.png")}}, 3},
      {"a picture that is no image", {"b.json", "a.json"},
       {{"b.json", Bundle}, {"a.json", AtlasNaming("p.png")}, {"p.png", "not a picture at all"}}, 3},
  };
  for (const Case& c : cases) {
    auto provider = std::make_shared<ManualProvider>();
    for (const auto& [name, text] : c.files) provider->files[name] = Text(text);
    const Outcome outcome = LoadWith(provider, c.names);
    EXPECT_EQ(outcome.calls, 1) << c.what;
    EXPECT_FALSE(outcome.library) << c.what;
    EXPECT_EQ(provider->asked.size(), c.asked) << c.what;
  }
}

// A scene of one layer "front" with the particle kind enabled.
class ParticlesSceneTest : public ::testing::Test {
 protected:
  // The provider must be installed before anything loads. The description set is an empty vector,
  // not null, because a scene without a set makes no objects.
  void SetUp() override {
    provider = std::make_shared<MemoryResourceProvider>();
    provider->AddText("fx/rain.json", Bundle);
    provider->AddText("fx/rain_atlas.json", AtlasNaming("rain.png"));
    provider->Add("fx/rain.png", PictureBytes());
    ResourceProvider::SetProvider(provider);
    root = world.CreateObject("scene root");
    camera = world.CreateObject("camera")->AddComponent<platform::Camera>();
    camera->SetOrthographicSize(50.0f);
    sceneObject = world.CreateObject("scene");
    kind = sceneObject->AddComponent<ParticlesNode>();
    scene2d = sceneObject->AddComponent<scene::Scene2D>();
    scene2d->SetRoot(root);
    scene2d->SetCameras(camera, nullptr, nullptr);
    scene::Scene2D::SetCanvasSize(200, 100);
    const std::vector<scene::LayerDescription> layers = {{"front", 1.0f}};
    scene::Scene2D::SetLayers(&layers);
    scene::Scene2D::SetDescriptions(&descriptions);
  }
  // The assets are released while the scene still stands, then the scene object goes. Canvas and
  // provider are shared beyond the fixture, so they are put back for the next test.
  void TearDown() override {
    assets.Release();
    world.Destroy(sceneObject);
    world.Step(0.0);
    scene::Canvas() = {};
    ResourceProvider::SetProvider(nullptr);
  }

  // Leaves position, scale and rotation at their defaults; a test that cares about them sets them
  // on the result.
  std::shared_ptr<ParticlesNode::Description> Description(std::string id, std::string emitter,
                                                          std::string layer = "front") {
    auto d = std::make_shared<ParticlesNode::Description>();
    d->id = std::move(id);
    d->path = "fx/rain.json";
    d->atlasPath = "fx/rain_atlas.json";
    d->emitter = std::move(emitter);
    d->layer = std::move(layer);
    return d;
  }

  // Expects the load to finish inside the call, which the memory provider allows. The flag is a
  // local taken by reference, so a later callback would write to a dead variable. A failed
  // assertion leaves this helper only, not the test that called it.
  void LoadAll() {
    bool done = false;
    assets.Load([&done] { done = true; });
    ASSERT_TRUE(done);
  }

  platform::World world;
  std::shared_ptr<MemoryResourceProvider> provider;
  resources::ResourceSet assets;
  engine::Timeline timeline;
  std::vector<scene::DescriptionPtr> descriptions;
  platform::GameObject* root = nullptr;
  platform::GameObject* sceneObject = nullptr;
  platform::Camera* camera = nullptr;
  ParticlesNode* kind = nullptr;
  scene::Scene2D* scene2d = nullptr;
};

TEST_F(ParticlesSceneTest, PreloadAsksForTheBundleAndItsAtlasOnly) {
  scene_testing::RecordingQueue queue;
  // Both names travel in one request, bundle first. The picture is missing from it because its
  // name is known only once the atlas has been read.
  kind->Preload(queue, *Description("a", "rain"));
  auto empty = Description("b", "rain");
  empty->path.clear();
  kind->Preload(queue, *empty);
  EXPECT_EQ(queue.requests, (std::vector<std::vector<std::string>>{{"fx/rain.json", "fx/rain_atlas.json"}}));
  EXPECT_TRUE(queue.reserves.empty());
}

TEST_F(ParticlesSceneTest, CreatePlacesTheEmitterAndTwoNodesShareOneLibrary) {
  scene::TransformNodeRuntime group("group", nullptr, &world);
  auto rain = Description("rain node", "rain");
  rain->x = 5;
  rain->y = -3;
  rain->scale = 2;
  rain->rotation = 3.1415927f;
  kind->Preload(assets, *rain);
  kind->Preload(assets, *Description("snow node", "snow"));
  // The two descriptions differ in id and emitter but name the same pair of files, so they count
  // as one resource.
  EXPECT_EQ(assets.Count(), 1u);
  // Before the load there is no library, so no node.
  EXPECT_EQ(kind->Create(assets, *rain, group), nullptr);
  LoadAll();
  auto* node = dynamic_cast<ParticlesNodeRuntime*>(kind->Create(assets, *rain, group));
  ASSERT_NE(node, nullptr);
  auto* snow = dynamic_cast<ParticlesNodeRuntime*>(kind->Create(assets, *Description("snow node", "snow"), group));
  ASSERT_NE(snow, nullptr);
  EXPECT_NE(&node->Instance(), &snow->Instance());
  platform::GameObject* object = node->Instance().SceneObject();
  EXPECT_EQ(object->Name(), "rain node");
  EXPECT_EQ(object->Parent(), group.FindLayerTransform("front"));
  EXPECT_EQ(object->Local().position, glm::vec3(5, -3, 0));
  // The single scale value goes to x and y; z keeps 1, so scaling does not disturb the depth that
  // SetZ writes.
  EXPECT_EQ(object->Local().scale, glm::vec3(2, 2, 1));
  EXPECT_NEAR(object->Local().rotationZ, 180.0f, 1e-3f);  // radians as given: half a turn
  node->SetZ(-4);
  EXPECT_EQ(object->Local().position, glm::vec3(5, -3, -4));
  // Two, not three: the attempt made before the load left nothing behind in the group.
  EXPECT_EQ(group.Children().size(), 2u);
  group.Destroy();
}

TEST_F(ParticlesSceneTest, CreateGivesNoneWithoutLayerOrEmitter) {
  // Under the scene's camera node only the scene's layers exist.
  scene::SceneObject holder("holder", *scene2d->GetCameraNode());
  scene::TransformNodeRuntime& group = *holder.root;
  kind->Preload(assets, *Description("a", "rain"));
  LoadAll();
  // Emitter names are matched by case, so "Rain" does not find "rain".
  EXPECT_EQ(kind->Create(assets, *Description("a", "Rain"), group), nullptr);
  EXPECT_EQ(kind->Create(assets, *Description("a", "rain", "nowhere"), group), nullptr);
  EXPECT_EQ(kind->Create(assets, *Description("a", "rain", ""), group), nullptr);
  EXPECT_TRUE(group.Children().empty());
  // The same assets and group succeed with valid names, which shows that the refusals above came
  // from the names and not from a failed load.
  EXPECT_NE(kind->Create(assets, *Description("a", "rain"), group), nullptr);
}

TEST_F(ParticlesSceneTest, ActivityAndLayerColourReachTheInstance) {
  scene::TransformNodeRuntime group("group", nullptr, &world);
  kind->Preload(assets, *Description("a", "rain"));
  LoadAll();
  auto* node = dynamic_cast<ParticlesNodeRuntime*>(kind->Create(assets, *Description("a", "rain"), group));
  ASSERT_NE(node, nullptr);
  node->Tick(0.1f);
  const size_t live = node->Instance().Particles().size();
  ASSERT_GT(live, 0u);
  node->SetActive(false);
  // While inactive the ticks neither spawn nor age anything away. Even with them the test ticks
  // just 0.7 in all, well under the particle duration of 3, so the growth checked after
  // reactivation cannot be hidden by expiry.
  for (int i = 0; i < 5; ++i) node->Tick(0.1f);
  EXPECT_EQ(node->Instance().Particles().size(), live);
  node->SetActive(true);
  node->Tick(0.1f);
  EXPECT_GT(node->Instance().Particles().size(), live);

  platform::Material* material = node->Instance().Renderer()->GetMaterial();
  // The node sits in "front", so a colour meant for "back" must leave its material white.
  node->SetLayerColor("back", {0.1f, 0.2f, 0.3f, 1.0f}, 0.5f);
  EXPECT_EQ(material->MainColor().r, 1.0f);
  node->SetLayerColor("front", {0.1f, 0.2f, 0.3f, 1.0f}, 0.5f);
  EXPECT_FLOAT_EQ(material->MainColor().g, 0.2f);
  EXPECT_FLOAT_EQ(material->GetFloat("_Saturation"), 0.5f);
  EXPECT_TRUE(material->IsKeywordEnabled("SATURATION"));
  group.Destroy();
  world.Step(0.0);
}

TEST_F(ParticlesSceneTest, TheCommandSpawnsOnceAcrossAJumpBackAndTurnsByDegrees) {
  auto command = std::make_shared<engine::Particles>();
  command->path = "fx/rain.json";
  command->atlasPath = "fx/rain_atlas.json";
  command->emitter = "rain";
  command->layer = "front";
  command->x = 10;
  // The command takes degrees, whereas the node description above takes radians; the effect must
  // end up at 90, not at 90 radians converted.
  command->rotation = 90;
  command->scale = 0.5f;
  command->startTime = 0.5f;
  const engine::CommandList commands = {command};
  scene2d->Preload(commands, assets);
  LoadAll();
  // Begin prepares the scene and Apply puts the command on the timeline; nothing is spawned until
  // the timeline passes the start time.
  scene2d->Begin(timeline, commands, assets);
  ASSERT_TRUE(scene2d->Apply(timeline, command, assets));
  // The start time 0.5 is in seconds and the timeline counts milliseconds, so 0 to 400 stops short
  // of 500 and 400 to 1000 crosses it.
  timeline.Advance(0, 400);
  EXPECT_TRUE(scene2d->Objects()->empty());
  timeline.Advance(400, 1000);
  timeline.Advance(0, 1000);  // played again, as after a jump back
  ASSERT_EQ(scene2d->Objects()->size(), 1u);
  const auto& [id, object] = scene2d->Objects()->front();
  EXPECT_EQ(id.rfind("particle_", 0), 0u);
  // Nine characters of prefix and 36 of generated id.
  EXPECT_EQ(id.size(), 9u + 36u);
  ASSERT_EQ(object->root->Children().size(), 1u);
  auto* node = dynamic_cast<ParticlesNodeRuntime*>(object->root->Children()[0].get());
  ASSERT_NE(node, nullptr);
  platform::GameObject* effect = node->Instance().SceneObject();
  EXPECT_NEAR(effect->Local().rotationZ, 90.0f, 1e-3f);
  EXPECT_EQ(effect->Local().position.x, 10.0f);
  EXPECT_EQ(effect->Local().scale, glm::vec3(0.5f, 0.5f, 1.0f));
  // The scene's own update has to reach the node: no particle would exist without a tick.
  scene2d->UpdateModule(timeline, 0.1f);
  EXPECT_GT(node->Instance().Particles().size(), 0u);

  // A missing emitter still leaves its object, so the event does not retry.
  auto missing = std::make_shared<engine::Particles>(*command);
  missing->emitter = "hail";
  missing->startTime = 2.0f;
  scene2d->Apply(timeline, missing, assets);
  timeline.Advance(1000, 3000);
  EXPECT_EQ(scene2d->Objects()->size(), 2u);
  EXPECT_TRUE(scene2d->Objects()->back().second->root->Children().empty());
}

}  // namespace
