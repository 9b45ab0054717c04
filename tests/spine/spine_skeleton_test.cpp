#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/file_io.h"
#include "platform/material.h"
#include "platform/shader.h"
#include "platform/texture.h"
#include "spine/animation_state.h"
#include "spine/atlas.h"
#include "spine/curve.h"
#include "spine/skeleton.h"
#include "spine/skeleton_mesh.h"
#include "spine/spine_error.h"

namespace {

std::string ReadFixture(const char* name) {
  auto bytes = platform::ReadFile(std::string(NARRIO_TEST_DATA_DIR) + "/" + name);
  EXPECT_TRUE(bytes.has_value()) << name;
  return bytes ? std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size()) : std::string();
}

std::shared_ptr<platform::Texture> Page(const char* name, int size) {
  std::shared_ptr<platform::Texture> texture = platform::Texture2D::Create(size, size, platform::TextureFormat::RGBA32);
  texture->SetName(name);
  return texture;
}

std::shared_ptr<spine::SkeletonData> Hero() {
  platform::Material materialTemplate(platform::Shader::Find("Narrio/Unlit"));
  auto atlas = std::make_shared<spine::AtlasAsset>(ReadFixture("hero.atlas"),
                                                   std::vector{Page("hero2", 32), Page("hero", 64)}, materialTemplate);
  return spine::ReadSkeletonJson(ReadFixture("hero.json"), atlas);
}

glm::vec2 Rotate(glm::vec2 v, float degrees) {
  const float r = degrees * static_cast<float>(M_PI) / 180.0f;
  return {v.x * std::cos(r) - v.y * std::sin(r), v.x * std::sin(r) + v.y * std::cos(r)};
}

const spine::Bone& BoneNamed(const spine::Skeleton& skeleton, const char* name) {
  return skeleton.Bones()[static_cast<size_t>(skeleton.Data().FindBone(name))];
}

TEST(SpineSkeletonTest, ReadsTheHeroAndListsWhatItSkips) {
  const auto data = Hero();
  EXPECT_EQ(data->version, "4.1.20");
  ASSERT_EQ(data->bones.size(), 7u);
  EXPECT_EQ(data->bones[3].inherit, spine::Inherit::NoScale);
  EXPECT_EQ(data->bones[4].inherit, spine::Inherit::OnlyTranslation);
  EXPECT_EQ(data->bones[5].inherit, spine::Inherit::NoRotationOrReflection);
  EXPECT_EQ(data->bones[6].inherit, spine::Inherit::NoScaleOrReflection);
  EXPECT_EQ(data->slots.size(), 5u);
  ASSERT_EQ(data->skins.size(), 3u);
  ASSERT_NE(data->FindAnimation("walk"), nullptr);
  EXPECT_FLOAT_EQ(data->FindAnimation("walk")->duration, 1.0f);
  // Each skipped feature is named once.
  std::string warnings;
  for (const auto& line : data->warnings) warnings += line + "\n";
  EXPECT_NE(warnings.find("\"ik\""), std::string::npos) << warnings;
  EXPECT_NE(warnings.find("point attachments"), std::string::npos) << warnings;
  EXPECT_NE(warnings.find("\"events\""), std::string::npos) << warnings;
  ASSERT_EQ(data->atlases.size(), 1u);
  // Pages take the texture of their name, whatever order the textures came in.
  EXPECT_EQ(data->atlases[0]->Textures()[0]->Name(), "hero");
  EXPECT_EQ(data->atlases[0]->Materials()[1]->MainTexture(), data->atlases[0]->Textures()[1].get());
}

TEST(SpineSkeletonTest, RefusesBrokenFiles) {
  const std::string bones = R"("bones": [ { "name": "root" } ])";
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"not JSON", "{"},
      {"not an object", "[1, 2]"},
      {"version 3", R"({ "skeleton": { "spine": "3.8.99" }, "bones": [ { "name": "root" } ] })"},
      {"parent listed after", R"({ "bones": [ { "name": "root" }, { "name": "a", "parent": "b" }, { "name": "b", "parent": "root" } ] })"},
      {"second root", R"({ "bones": [ { "name": "root" }, { "name": "other" } ] })"},
      {"slot on a missing bone", "{" + bones + R"(, "slots": [ { "name": "s", "bone": "nope" } ] })"},
      {"triangle past the vertices",
       "{" + bones + R"(, "slots": [ { "name": "s", "bone": "root" } ], "skins": [ { "name": "default", "attachments": { "s": { "m": { "type": "mesh", "uvs": [0,0, 1,0, 1,1], "triangles": [0, 1, 3], "vertices": [0,0, 1,0, 1,1] } } } } ] })"},
      {"weight on a missing bone",
       "{" + bones + R"(, "slots": [ { "name": "s", "bone": "root" } ], "skins": [ { "name": "default", "attachments": { "s": { "m": { "type": "mesh", "uvs": [0,0, 1,0, 1,1], "triangles": [0, 1, 2], "vertices": [1, 0, 0,0,1, 1, 4, 1,0,1, 1, 0, 1,1,1] } } } } ] })"},
      {"odd uv count",
       "{" + bones + R"(, "slots": [ { "name": "s", "bone": "root" } ], "skins": [ { "name": "default", "attachments": { "s": { "m": { "type": "mesh", "uvs": [0,0, 1], "triangles": [], "vertices": [] } } } } ] })"},
      {"keys out of order",
       "{" + bones + R"(, "animations": { "a": { "bones": { "root": { "rotate": [ { "time": 1 }, { "time": 0.5 } ] } } } } })"},
      {"timeline on a missing bone", "{" + bones + R"(, "animations": { "a": { "bones": { "nope": { "rotate": [] } } } } })"},
      {"nested 100 deep", "{\"a\":" + std::string(100, '[') + std::string(100, ']') + "}"},
      {"over 16 MiB", "{\"a\":\"" + std::string(spine::MaxSkeletonTextBytes, 'x') + "\"}"},
  };
  for (const auto& c : cases) {
    EXPECT_THROW(spine::ReadSkeletonJson(c.text), spine::FormatError) << c.name;
  }
}

// JSON has no infinities, but numbers past the float range would become them.
TEST(SpineSkeletonTest, NumbersPastTheFloatRangeReadAsZeroWithAWarning) {
  const auto data = spine::ReadSkeletonJson(R"({ "bones": [ { "name": "root", "x": 1e39, "y": 3 } ] })");
  EXPECT_FLOAT_EQ(data->bones[0].x, 0.0f);
  EXPECT_FLOAT_EQ(data->bones[0].y, 3.0f);
  ASSERT_EQ(data->warnings.size(), 1u);
}

TEST(SpineCurveTest, KnownPoints) {
  spine::Curve linear;
  EXPECT_FLOAT_EQ(spine::EvaluateCurve(linear, 0.0f, 2.0f, 1.0f, 4.0f, 0.25f), 2.5f);
  spine::Curve stepped{spine::CurveType::Stepped};
  EXPECT_FLOAT_EQ(spine::EvaluateCurve(stepped, 0.0f, 2.0f, 1.0f, 4.0f, 0.99f), 2.0f);
  // Controls at a third and two thirds of the span in time make time linear in the curve's
  // parameter; holding the values at the ends gives smoothstep: 3s^2 - 2s^3.
  spine::Curve smooth{spine::CurveType::Bezier, {1.0f / 3.0f, 0.0f, 2.0f / 3.0f, 1.0f}};
  EXPECT_NEAR(spine::EvaluateCurve(smooth, 0.0f, 0.0f, 1.0f, 1.0f, 0.25f), 0.15625f, 1e-5f);
  EXPECT_NEAR(spine::EvaluateCurve(smooth, 0.0f, 0.0f, 1.0f, 1.0f, 0.5f), 0.5f, 1e-5f);
  // Controls on the straight line between the keys are linear.
  spine::Curve straight{spine::CurveType::Bezier, {2.5f, 15.0f, 3.5f, 25.0f}};
  EXPECT_NEAR(spine::EvaluateCurve(straight, 2.0f, 10.0f, 4.0f, 30.0f, 3.0f), 20.0f, 1e-4f);
  EXPECT_NEAR(spine::EvaluateCurve(straight, 2.0f, 10.0f, 4.0f, 30.0f, 2.5f), 15.0f, 1e-4f);
}

// A parent at (10, 0), turned a quarter and scaled 2; its child at (5, 0) in each inherit mode.
TEST(SpineSkeletonTest, InheritModesTakeWhatTheyShould) {
  const struct {
    const char* mode;
    float a, b, c, d;
  } cases[] = {
      {"normal", 0.0f, -2.0f, 2.0f, 0.0f},
      {"onlyTranslation", 1.0f, 0.0f, 0.0f, 1.0f},
      {"noRotationOrReflection", 2.0f, 0.0f, 0.0f, 2.0f},
      {"noScale", 0.0f, -1.0f, 1.0f, 0.0f},
      {"noScaleOrReflection", 0.0f, -1.0f, 1.0f, 0.0f},
  };
  for (const auto& c : cases) {
    const std::string text = std::string(R"({ "bones": [ { "name": "root", "x": 10, "rotation": 90, "scaleX": 2, "scaleY": 2 },
      { "name": "child", "parent": "root", "x": 5, "inherit": ")") + c.mode + R"(" } ] })";
    spine::Skeleton skeleton(spine::ReadSkeletonJson(text));
    skeleton.UpdateWorldTransform();
    const spine::Bone& child = skeleton.Bones()[1];
    EXPECT_NEAR(child.worldX, 10.0f, 1e-4f) << c.mode;
    EXPECT_NEAR(child.worldY, 10.0f, 1e-4f) << c.mode;
    EXPECT_NEAR(child.a, c.a, 1e-4f) << c.mode;
    EXPECT_NEAR(child.b, c.b, 1e-4f) << c.mode;
    EXPECT_NEAR(child.c, c.c, 1e-4f) << c.mode;
    EXPECT_NEAR(child.d, c.d, 1e-4f) << c.mode;
  }
}

TEST(SpineSkeletonTest, SkinsSwapAttachmentsByNameAndRefuseUnknownNames) {
  spine::Skeleton skeleton(Hero());
  const int head = skeleton.Data().FindSlot("head");
  EXPECT_EQ(skeleton.Slots()[static_cast<size_t>(head)].attachment, nullptr);
  skeleton.SetSkin("red");
  ASSERT_NE(skeleton.Slots()[static_cast<size_t>(head)].attachment, nullptr);
  EXPECT_EQ(skeleton.Slots()[static_cast<size_t>(head)].attachment->path, "head-red");
  skeleton.SetSkin("blue");
  EXPECT_EQ(skeleton.Slots()[static_cast<size_t>(head)].attachment->path, "head-blue");
  EXPECT_THROW(skeleton.SetSkin("green"), spine::ArgumentError);
  EXPECT_THROW(skeleton.SetSkin(std::nullopt), spine::ArgumentError);
  EXPECT_EQ(skeleton.Slots()[static_cast<size_t>(head)].attachment->path, "head-blue");
  // The default skin's attachments stay where the skin has none.
  EXPECT_NE(skeleton.Slots()[static_cast<size_t>(skeleton.Data().FindSlot("leg"))].attachment, nullptr);
}

TEST(SpineSkeletonTest, RegionCornersAndPageCoordinatesFollowStrippedAndTurnedRegions) {
  const auto data = Hero();
  const spine::Attachment* head = data->FindSkin("red")->Find(data->FindSlot("head"), "head");
  ASSERT_NE(head, nullptr);
  // A 20x20 picture packed as 16x16 two pixels in: the quad covers the packed part only, turned
  // -90 degrees and moved 10 along the bone.
  EXPECT_NEAR(head->offsets[0], 10.0f - 8.0f, 1e-4f);  // bottom left (-8, -8) turned to (-8, 8)
  EXPECT_NEAR(head->offsets[1], 8.0f, 1e-4f);
  // Its bottom left corner is the packed rectangle's, at (0, 48) down the 64-pixel page, half a
  // texel in from each edge so that filtering stays inside the region.
  const float half = 0.5f / 64.0f;
  EXPECT_NEAR(head->uvs[0], 0.0f + half, 1e-6f);
  EXPECT_NEAR(head->uvs[1], 0.25f + half, 1e-6f);
  EXPECT_NEAR(head->uvs[4], 0.25f - half, 1e-6f);  // top right: (16, 32)
  EXPECT_NEAR(head->uvs[5], 0.5f - half, 1e-6f);
  const spine::Attachment* arm = data->DefaultSkin()->Find(data->FindSlot("arm"), "arm");
  ASSERT_NE(arm, nullptr);
  EXPECT_EQ(arm->page, 1);
  // Packed a quarter turn clockwise: the picture's top left is the packed top right (on the
  // 32-pixel page, half a texel in).
  const float half2 = 0.5f / 32.0f;
  EXPECT_NEAR(arm->uvs[2], 0.75f - half2, 1e-6f);
  EXPECT_NEAR(arm->uvs[3], 1.0f - half2, 1e-6f);
  EXPECT_NEAR(arm->uvs[0], 0.0f + half2, 1e-6f);
  EXPECT_NEAR(arm->uvs[1], 1.0f - half2, 1e-6f);
}

TEST(SpineAnimationTest, WalkAtHalfTimePosesBonesSlotsAndOrder) {
  spine::Skeleton skeleton(Hero());
  spine::AnimationState state(skeleton.SharedData());
  auto entry = state.SetAnimation(0, "walk", true);
  state.Update(0.5f);
  state.Apply(skeleton);
  skeleton.UpdateWorldTransform();
  const spine::Bone& hip = BoneNamed(skeleton, "hip");
  EXPECT_NEAR(hip.rotation, 40.0f, 1e-4f);
  // The torso's bezier move is at its parameter's middle: 10 * 0.5^3 along x.
  const spine::Bone& torso = BoneNamed(skeleton, "torso");
  EXPECT_NEAR(torso.x, 1.25f, 1e-3f);
  const glm::vec2 expected = glm::vec2(0.0f, 40.0f) + Rotate({1.25f, 10.0f}, 40.0f);
  EXPECT_NEAR(torso.worldX, expected.x, 1e-3f);
  EXPECT_NEAR(torso.worldY, expected.y, 1e-3f);
  // Stepped scale switched at 0.5; colour half way to red; the arm hidden; the leg moved back.
  EXPECT_NEAR(BoneNamed(skeleton, "leg").scaleX, 2.0f, 1e-5f);
  const auto& head = skeleton.Slots()[static_cast<size_t>(skeleton.Data().FindSlot("head"))];
  EXPECT_NEAR(head.color.g, 0.5f, 1e-5f);
  EXPECT_NEAR(head.color.r, 1.0f, 1e-5f);
  EXPECT_EQ(skeleton.Slots()[static_cast<size_t>(skeleton.Data().FindSlot("arm"))].attachment, nullptr);
  EXPECT_EQ(skeleton.DrawOrder(), (std::vector<int>{1, 2, 0, 3, 4}));

  state.Update(0.3f);  // 0.8: the arm is back, the leg's scale still 2
  state.Apply(skeleton);
  EXPECT_NE(skeleton.Slots()[static_cast<size_t>(skeleton.Data().FindSlot("arm"))].attachment, nullptr);
  state.Update(0.15f);  // 0.95: the draw order's second key restores the setup order
  state.Apply(skeleton);
  EXPECT_EQ(skeleton.DrawOrder(), (std::vector<int>{0, 1, 2, 3, 4}));
  state.Update(0.3f);  // loops to 0.25: stepped scale back at 1, hip at 20
  state.Apply(skeleton);
  EXPECT_NEAR(BoneNamed(skeleton, "leg").scaleX, 1.0f, 1e-5f);
  EXPECT_NEAR(BoneNamed(skeleton, "hip").rotation, 20.0f, 1e-3f);
  EXPECT_NEAR(entry->trackTime, 1.25f, 1e-5f);
}

TEST(SpineAnimationTest, AMixBlendsTheOldAndNewPosesByItsProgress) {
  spine::Skeleton skeleton(Hero());
  spine::AnimationState state(skeleton.SharedData());
  state.SetAnimation(0, "walk", true)->timeScale = 0.0f;  // holds hip rotation 0, torso at rest
  state.Update(0.0f);
  auto wave = state.SetAnimation(0, "wave", true);
  wave->mixDuration = 0.2f;
  wave->trackTime = 0.5f;  // wave turns the torso to 45 here
  wave->timeScale = 0.0f;
  state.Update(0.1f);
  state.Apply(skeleton);
  // Half way through the mix: half of walk's 90 (setup) and wave's 135.
  EXPECT_NEAR(BoneNamed(skeleton, "torso").rotation, 112.5f, 1e-3f);
  // The same however often it is applied: walk does not turn the torso, so the mix starts from
  // the setup pose, not from what the last application left.
  for (int again = 1; again <= 2; ++again) {
    state.Apply(skeleton);
    EXPECT_NEAR(BoneNamed(skeleton, "torso").rotation, 112.5f, 1e-3f) << "applied again " << again;
  }
  state.Update(0.1f);
  state.Apply(skeleton);
  EXPECT_NEAR(BoneNamed(skeleton, "torso").rotation, 135.0f, 1e-3f);
  EXPECT_EQ(wave->mixingFrom, nullptr);
}

// A replacement during a mix used to drop the entry mixing out, so the pose jumped to the
// half-mixed-in entry at once; it mixes from the pose as shown.
TEST(SpineAnimationTest, ReplacingAnEntryDuringAMixStartsFromThePoseAsShown) {
  spine::Skeleton skeleton(Hero());
  spine::AnimationState state(skeleton.SharedData());
  // Walk turns the hip from 0 to 40 degrees over its first half second.
  const auto hip = [&] {
    state.Apply(skeleton);
    return BoneNamed(skeleton, "hip").rotation;
  };
  const auto held = [&](float time, float mix) {
    auto entry = state.SetAnimation(0, "walk", true);
    entry->trackTime = time;
    entry->timeScale = 0.0f;
    entry->mixDuration = mix;
    return entry;
  };
  held(0.0f, 0.0f);
  state.Update(0.0f);
  held(0.5f, 0.2f);  // 40
  state.Update(0.1f);
  ASSERT_NEAR(hip(), 20.0f, 1e-3f);
  auto last = held(0.125f, 0.2f);  // 10
  struct Step {
    float delta;
    float rotation;
  };
  // The mix to 40 goes on under the new one: at 3/4 it shows 30, the new entry a quarter in over
  // it; then 40 is whole and the new entry half in.
  const Step steps[] = {{0.0f, 20.0f}, {0.05f, 25.0f}, {0.05f, 25.0f}, {0.1f, 10.0f}};
  for (const Step& step : steps) {
    state.Update(step.delta);
    EXPECT_NEAR(hip(), step.rotation, 1e-3f) << "after " << step.delta;
  }
  EXPECT_EQ(last->mixingFrom, nullptr);

  // An entry replaced before it showed at all drops out: the next one mixes from what showed.
  auto shown = state.Current(0);
  held(0.5f, 0.2f);
  auto next = held(0.25f, 0.2f);
  EXPECT_EQ(next->mixingFrom, shown);
  EXPECT_NEAR(hip(), 10.0f, 1e-3f);

  // Replacements every frame of a long mix keep a bounded chain.
  for (int i = 0; i < 100; ++i) {
    held(i % 2 ? 0.0f : 0.5f, 10.0f);
    state.Update(0.01f);
  }
  int depth = 0;
  for (auto entry = state.Current(0); entry; entry = entry->mixingFrom) ++depth;
  EXPECT_LE(depth, spine::AnimationState::MaxMixingDepth);
  EXPECT_GT(depth, 1);
}

TEST(SpineAnimationTest, HigherTracksApplyOverLowerOnesAndTracksAreChecked) {
  spine::Skeleton skeleton(Hero());
  spine::AnimationState state(skeleton.SharedData());
  state.SetAnimation(0, "walk", true);
  state.SetAnimation(1, "wave", false)->trackTime = 1.0f;
  state.Apply(skeleton);
  EXPECT_NEAR(BoneNamed(skeleton, "torso").rotation, 180.0f, 1e-3f);
  EXPECT_EQ(state.Tracks().size(), 2u);
  EXPECT_THROW(state.SetAnimation(32, "walk", true), spine::ArgumentError);
  EXPECT_THROW(state.SetAnimation(0, "run", true), spine::ArgumentError);
  state.ClearTracks();
  EXPECT_TRUE(state.Tracks().empty());
}

TEST(SpineMeshTest, WeightedVerticesBlendTheirBonesAndPagesSplitPieces) {
  spine::Skeleton skeleton(Hero());
  skeleton.SetSkin("red");
  skeleton.SetSlotsToSetupPose();
  skeleton.UpdateWorldTransform();
  spine::SkeletonMeshData mesh;
  spine::BuildSkeletonMesh(skeleton, mesh);
  // leg (4), body (4), head (4) on page 0; arm (4) on page 1; the point attachment draws nothing.
  ASSERT_EQ(mesh.positions.size(), 16u);
  ASSERT_EQ(mesh.pieces.size(), 2u);
  EXPECT_EQ(mesh.pieces[0].indexCount, 18u);
  EXPECT_EQ(mesh.pieces[1].page, 1);
  // At setup both halves of a weighted vertex agree: the body's top right at hip (16, 32).
  EXPECT_NEAR(mesh.positions[6].x, 16.0f, 1e-3f);
  EXPECT_NEAR(mesh.positions[6].y, 72.0f, 1e-3f);

  // Turn the torso by 90 more: the hip half stays, the torso half turns about the torso origin.
  BoneNamed(skeleton, "torso");
  skeleton.Bones()[static_cast<size_t>(skeleton.Data().FindBone("torso"))].rotation = 180.0f;
  skeleton.UpdateWorldTransform();
  spine::BuildSkeletonMesh(skeleton, mesh);
  const glm::vec2 torsoOrigin{0.0f, 50.0f};
  const glm::vec2 torsoHalf = torsoOrigin + Rotate({22.0f, -16.0f}, 180.0f);
  EXPECT_NEAR(mesh.positions[6].x, 0.5f * 16.0f + 0.5f * torsoHalf.x, 1e-3f);
  EXPECT_NEAR(mesh.positions[6].y, 0.5f * 72.0f + 0.5f * torsoHalf.y, 1e-3f);
}

}  // namespace
