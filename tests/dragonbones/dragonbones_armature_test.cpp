/*
 * Checks the armature runtime against numbers worked out by hand from the "a" and "b" fixtures.
 * Before each test the fixture class parses a skeleton and its atlas into a factory and builds a
 * new "hero", so tests share no state. A test then plays an animation, advances time or changes an
 * offset or display, and reads bones, slots or draw items. The fixture JSON has y pointing down
 * and angles in degrees, while the expected values are y up and in radians. Changing a bone, key
 * or sub-texture in the fixtures therefore changes the numbers here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "dragonbones/armature.h"
#include "dragonbones/dragonbones_error.h"
#include "dragonbones/factory.h"
#include "test_data.h"

namespace dragonbones {
namespace {

using testing::FixtureJson;

constexpr float kPi = std::numbers::pi_v<float>;

class ArmatureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    factory.ParseSkeletonData(FixtureJson("a_ske.json"), "a");
    factory.ParseTextureAtlasData(FixtureJson("a_tex.json"), "a");
    armature = factory.BuildArmature("hero", "a");
  }
  // Declared before the armature, so it is destroyed after it.
  Factory factory;
  std::unique_ptr<Armature> armature;
};

TEST_F(ArmatureTest, SetupPoseIsInYUpArmatureSpace) {
  const Bone* head = armature->GetBone("head");
  ASSERT_TRUE(head);
  EXPECT_FLOAT_EQ(head->GlobalX(), 0.0f);
  EXPECT_FLOAT_EQ(head->GlobalY(), 60.0f);  // 20 + 40 up
  const Bone* arm = armature->GetBone("arm");
  // The file puts the arm at x 10, y -10 under a body at y -20, which makes 20 + 10 = 30 upwards.
  EXPECT_FLOAT_EQ(arm->GlobalX(), 10.0f);
  EXPECT_FLOAT_EQ(arm->GlobalY(), 30.0f);
  EXPECT_EQ(arm->Parent(), armature->GetBone("body"));
  EXPECT_EQ(armature->GetBone("missing"), nullptr);
  EXPECT_EQ(armature->GetSlot("hat")->Display()->name, "hat_red");
}

TEST_F(ArmatureTest, TimeMovesOnlyWhenAdvanced) {
  AnimationState* state = armature->GetAnimation().Play("idle");
  ASSERT_TRUE(state);
  // A play count of 0 loops without end.
  EXPECT_EQ(state->PlayTimes(), 0);
  EXPECT_FLOAT_EQ(state->CurrentTime(), 0.0f);
  const float before = armature->GetBone("arm")->GlobalRotation();
  armature->AdvanceTime(0.0f);
  EXPECT_FLOAT_EQ(state->CurrentTime(), 0.0f);
  armature->AdvanceTime(0.5f);
  EXPECT_FLOAT_EQ(state->CurrentTime(), 0.5f);
  // Half a second is frame 12 at 24 frames a second, where the arm's key says 30 degrees.
  EXPECT_NEAR(armature->GetBone("arm")->GlobalRotation() - before, kPi / 6.0f, 1e-5f);
  armature->AdvanceTime(0.25f);  // halfway back
  EXPECT_NEAR(armature->GetBone("arm")->GlobalRotation() - before, kPi / 12.0f, 1e-5f);
  // 0.75 + 0.5 = 1.25 wraps to 0.25, where the arm is halfway up to 30 degrees: the same 15
  // degrees as on its way down.
  armature->AdvanceTime(0.5f);  // loops past the end
  EXPECT_NEAR(armature->GetBone("arm")->GlobalRotation() - before, kPi / 12.0f, 1e-5f);
  // The curve eases the body's drift: slower than linear at a quarter.
  armature->GetAnimation().Play("idle");
  // Playing again starts idle from 0. Carrying on from 0.25 would reach the middle of the curve, a
  // drift of 2, and fail below. The body rises 4 in the whole second, so a linear tween would give
  // 1 here; the curve gives about 0.42.
  armature->AdvanceTime(0.25f);
  const float drift = armature->GetBone("body")->GlobalY() - 20.0f;
  EXPECT_GT(drift, 0.0f);
  EXPECT_LT(drift, 1.0f);
}

TEST_F(ArmatureTest, PlayOnceStopsAtItsEndAndStaysReadableAfterStop) {
  AnimationState* state = armature->GetAnimation().Play("wave", 1);
  ASSERT_TRUE(state);
  // The hat's second display key is at frame 24, one second in, so 1.5 is past it.
  armature->AdvanceTime(1.5f);
  EXPECT_EQ(armature->GetSlot("hat")->Display()->name, "hat_blue");
  // 1.5 + 5 overshoots the 2 second animation, and the time is held at the end instead of
  // wrapping.
  armature->AdvanceTime(5.0f);
  EXPECT_FLOAT_EQ(state->CurrentTime(), 2.0f);
  EXPECT_TRUE(state->IsCompleted());
  EXPECT_NEAR(armature->GetSlot("head")->Color().a, 0.5f, 1e-5f);
  EXPECT_NEAR(armature->GetBone("arm")->GlobalRotation(), -kPi / 2.0f, 1e-5f);
  armature->GetAnimation().Stop();
  // Stopping keeps the state, so the pointer that Play returned can still be read and set.
  ASSERT_EQ(armature->GetAnimation().LastState(), state);
  EXPECT_EQ(state->Name(), "wave");
  state->SetCurrentTime(1.0f);
  armature->AdvanceTime(3.0f);  // stopped: poses, does not move
  EXPECT_FLOAT_EQ(state->CurrentTime(), 1.0f);
  // One second of two is half of the way to -90 degrees.
  EXPECT_NEAR(armature->GetBone("arm")->GlobalRotation(), -kPi / 4.0f, 1e-5f);
  EXPECT_EQ(armature->GetAnimation().Play("nope"), nullptr);
  EXPECT_FALSE(armature->GetAnimation().HasAnimation("nope"));
}

// Reaching the end of a counted play used to stop the clock for good: a state set back from its
// end never moved again.
TEST_F(ArmatureTest, AFinishedPlaySetBackMovesOnAgain) {
  AnimationState* state = armature->GetAnimation().Play("wave", 1);
  ASSERT_TRUE(state);
  armature->AdvanceTime(2.0f);
  EXPECT_TRUE(state->IsCompleted());
  EXPECT_FALSE(armature->GetAnimation().IsPlaying());
  struct Step {
    float setTo;  // below 0: not set
    float advance;
    float time;
  };
  // The steps run on one state, each from where the last left it: set to 1; 1 + 0.5 = 1.5; 1.5 + 2
  // held at 2, which finishes it a second time; set to 0.25, then 0.25 more makes 0.5.
  const Step steps[] = {{1.0f, 0.0f, 1.0f}, {-1.0f, 0.5f, 1.5f}, {-1.0f, 2.0f, 2.0f}, {0.25f, 0.25f, 0.5f}};
  for (const Step& step : steps) {
    if (step.setTo >= 0.0f) state->SetCurrentTime(step.setTo);
    armature->AdvanceTime(step.advance);
    EXPECT_FLOAT_EQ(state->CurrentTime(), step.time) << "set " << step.setTo << ", advanced " << step.advance;
    EXPECT_EQ(armature->GetAnimation().IsPlaying(), step.time < 2.0f);
  }
  // At 0.5 s of 2, the arm is a quarter of its way to -90 degrees.
  EXPECT_NEAR(armature->GetBone("arm")->GlobalRotation(), -kPi / 8.0f, 1e-5f);
}

TEST_F(ArmatureTest, AChosenDisplayHoldsBetweenKeys) {
  armature->GetAnimation().Play("wave", 1);
  armature->AdvanceTime(0.1f);
  Slot* hat = armature->GetSlot("hat");
  hat->SetDisplayIndex(1);
  // From 0.1 to 0.2 seconds no display key of the hat is crossed, so the key at 0 must not put
  // index 0 back over the chosen one.
  armature->AdvanceTime(0.1f);
  EXPECT_EQ(hat->DisplayIndex(), 1);
  hat->SetDisplayIndex(-1);
  EXPECT_EQ(hat->Display(), nullptr);
  // An index past the two displays shows nothing, just like -1; it is not clamped to the last
  // display.
  hat->SetDisplayIndex(7);
  EXPECT_EQ(hat->Display(), nullptr);
  const int rebuilds = hat->Rebuilds();
  // Setting the index the slot already has still counts as a rebuild.
  hat->SetDisplayIndex(hat->DisplayIndex());
  EXPECT_EQ(hat->Rebuilds(), rebuilds + 1);
}

TEST_F(ArmatureTest, AdditiveOffsetsAddToTheAnimatedPose) {
  Bone* arm = armature->GetBone("arm");
  Bone* body = armature->GetBone("body");
  arm->offset = {3.0f, -2.0f, 0.5f};
  armature->AdvanceTime(0.0f);
  EXPECT_FLOAT_EQ(arm->GlobalX(), 10.0f);  // not additive yet
  arm->offsetMode = OffsetMode::Additive;
  armature->GetAnimation().Play("idle");
  armature->AdvanceTime(0.5f);
  EXPECT_FLOAT_EQ(arm->GlobalX(), 13.0f);
  // Offsets are y down like the file, so -2 lifts the arm by 2. The body's height is read, not
  // written as 20, because idle has raised it by now.
  EXPECT_NEAR(arm->GlobalY(), body->GlobalY() + 10.0f + 2.0f, 1e-4f);
  EXPECT_NEAR(arm->GlobalRotation(), kPi / 6.0f + 0.5f, 1e-5f);
  body->offsetMode = OffsetMode::Additive;
  body->offset.x = -4.0f;
  // The parent goes first, since the arm's global transform builds on the body's: 13 - 4 = 9.
  body->UpdateGlobalTransform();
  arm->UpdateGlobalTransform();
  EXPECT_FLOAT_EQ(arm->GlobalX(), 9.0f);  // children follow
}

TEST_F(ArmatureTest, DrawItemsPlaceImagesAndWeightedMeshes) {
  const auto items = armature->BuildDrawItems();
  // One item for each slot, in slot order: body, arm, head, hat. The indices below rely on it.
  ASSERT_EQ(items.size(), 4u);
  // The body: 24x40 centred on its bone at (0, 20).
  const DrawItem& body = items[0];
  EXPECT_EQ(body.slot->Name(), "body");
  ASSERT_EQ(body.positions.size(), 8u);
  // Positions are x, y pairs starting at the top left, so 4 and 5 are the opposite corner, bottom
  // right.
  EXPECT_FLOAT_EQ(body.positions[0], -12.0f);
  EXPECT_FLOAT_EQ(body.positions[1], 40.0f);
  EXPECT_FLOAT_EQ(body.positions[4], 12.0f);
  EXPECT_FLOAT_EQ(body.positions[5], 0.0f);
  // Page coordinates stay half a texel inside the sub-texture, so filtering reads no neighbour.
  const float half = 0.5f / 64.0f;
  EXPECT_FLOAT_EQ(body.uvs[2], 24.0f / 64.0f - half);
  // The arm mesh at rest: its vertices where they were bound.
  const DrawItem& arm = items[1];
  ASSERT_EQ(arm.positions.size(), 8u);
  EXPECT_NEAR(arm.positions[0], 0.0f, 1e-4f);
  EXPECT_NEAR(arm.positions[1], 4.0f, 1e-4f);
  EXPECT_NEAR(arm.positions[4], 20.0f, 1e-4f);
  EXPECT_NEAR(arm.positions[5], -4.0f, 1e-4f);
  // The rotated sub-texture: the shown top left comes from the stored top right.
  EXPECT_FLOAT_EQ(arm.uvs[0], 32.0f / 64.0f - half);
  EXPECT_FLOAT_EQ(arm.uvs[1], 0.0f + half);
  // The trimmed head sits 2 in from its 20x20 frame's corner.
  const DrawItem& head = items[2];
  // The frame is centred on the head bone at (0, 60), so its corner is at (-10, 70); 2 in from
  // there is (-8, 68).
  EXPECT_FLOAT_EQ(head.positions[0], -8.0f);
  EXPECT_FLOAT_EQ(head.positions[1], 68.0f);
  // The arm bone turning moves the fully weighted vertex with it.
  armature->GetBone("arm")->offsetMode = OffsetMode::Additive;
  armature->GetBone("arm")->offset.x = 5.0f;
  armature->AdvanceTime(0.0f);
  const auto moved = armature->BuildDrawItems();
  // Vertex 0 hangs on the arm alone and moves the full 5. Vertex 1 started at x 20 and takes half
  // of it, 2.5.
  EXPECT_NEAR(moved[1].positions[0], 5.0f, 1e-4f);
  EXPECT_NEAR(moved[1].positions[2], 22.5f, 1e-4f);  // half on the body, half on the arm
}

TEST_F(ArmatureTest, ReplaceSkinSwapsTheDisplaysOfSlotsItHas) {
  factory.ParseSkeletonData(FixtureJson("b_ske.json"), "b");
  factory.ParseTextureAtlasData(FixtureJson("b_tex.json"), "b");
  const auto skin = factory.GetSkeletonData("b")->armatures.front()->defaultSkin;
  // The skin of "b" lists its mask twice, so index 1 has a display after the swap too.
  armature->GetSlot("head")->SetDisplayIndex(1);
  armature->ReplaceSkin(skin, *factory.GetTextureAtlasData("b"));
  EXPECT_EQ(armature->CurrentSkin(), skin.get());
  EXPECT_EQ(armature->GetSlot("head")->Display()->name, "mask");
  // The skin of "b" has no hat slot, so the hat keeps what it had.
  EXPECT_EQ(armature->GetSlot("hat")->Display()->name, "hat_red");
  const auto items = armature->BuildDrawItems();
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[2].atlas->name, "b");
}

TEST_F(ArmatureTest, ABuiltArmatureKeepsItsDataAfterRemoval) {
  factory.RemoveTextureAtlasData("a", false);
  factory.RemoveSkeletonData("a", false);
  EXPECT_EQ(factory.SkeletonCount(), 0u);
  EXPECT_EQ(factory.AtlasNameCount(), 0u);
  armature->GetAnimation().Play("idle");
  armature->AdvanceTime(0.3f);
  EXPECT_EQ(armature->BuildDrawItems().size(), 4u);
  EXPECT_THROW(factory.BuildArmature("hero", "a"), ArgumentError);
  armature->Dispose();
  EXPECT_TRUE(armature->BuildDrawItems().empty());
}

TEST(FactoryTest, BuildsByNameAndDisposesOnlyWhatAllowsIt) {
  Factory factory;
  factory.ParseSkeletonData(FixtureJson("a_ske.json"), "a");
  EXPECT_THROW(factory.BuildArmature("nope", "a"), ArgumentError);
  // No atlas has been read yet: building needs only the skeleton.
  EXPECT_EQ(factory.BuildArmature("prop", "a")->Name(), "prop");
  // The test only compares this pointer. It points at the local factory, so the deleter must do
  // nothing.
  auto material = std::shared_ptr<platform::Material>(reinterpret_cast<platform::Material*>(&factory), [](platform::Material*) {});
  auto kept = factory.ParseTextureAtlasData(FixtureJson("a_tex.json"), "a");
  kept->autoDispose = false;
  kept->material = material;
  auto freed = factory.ParseTextureAtlasData(FixtureJson("a_tex.json"), "a");
  freed->material = material;
  // Parsing under a name already in use adds a second atlas to that name and does not replace the
  // first.
  EXPECT_EQ(factory.GetTextureAtlasData("a")->size(), 2u);
  // Without the second argument, removal also drops the material, except where autoDispose is off.
  factory.RemoveTextureAtlasData("a");
  EXPECT_EQ(kept->material, material);
  EXPECT_EQ(freed->material, nullptr);
}

}  // namespace
}  // namespace dragonbones
