/*
 * Checks the parsing layer on its own: skeleton and atlas JSON into data structures, tween curves,
 * and the bounds on JSON text. The first tests read the shared fixtures; the later ones splice
 * small fragments into a one-armature skeleton. They pin down two kinds of outcome. Broken
 * references between parts throw FormatError, while odd single values are replaced by usable
 * defaults and leave a warning on the skeleton.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "dragonbones/data.h"
#include "dragonbones/dragonbones_error.h"
#include "dragonbones/json_text.h"
#include "test_data.h"

namespace dragonbones {
namespace {

using testing::FixtureJson;

TEST(DragonbonesDataTest, ReadsTheTestSkeleton) {
  const auto skeleton = ParseSkeleton(FixtureJson("a_ske.json"));
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(skeleton->warnings.empty()) << skeleton->warnings.front();
  EXPECT_EQ(skeleton->ArmatureNames(), (std::vector<std::string>{"hero", "prop"}));
  const ArmatureData& hero = *skeleton->FindArmature("hero");
  ASSERT_EQ(hero.bones.size(), 4u);
  // Parents are kept as indices into the bone list: the arm, at 2, hangs on the body, at 1.
  EXPECT_EQ(hero.bones[2].parent, 1);
  EXPECT_FLOAT_EQ(hero.bones[2].transform.x, 10.0f);
  ASSERT_TRUE(hero.defaultSkin);
  const auto* hat = hero.defaultSkin->Displays("hat");
  ASSERT_TRUE(hat);
  EXPECT_EQ((*hat)[1].name, "hat_blue");
  const auto* arm = hero.defaultSkin->Displays("arm");
  ASSERT_TRUE(arm);
  EXPECT_EQ((*arm)[0].type, DisplayType::Mesh);
  EXPECT_TRUE((*arm)[0].weighted);
  // The file's 14 bonePose numbers are two groups of seven, a bone index and a six-number matrix.
  EXPECT_EQ((*arm)[0].bindPoses.size(), 2u);
  const AnimationData* idle = hero.FindAnimation("idle");
  ASSERT_TRUE(idle);
  EXPECT_EQ(idle->playTimes, 0);
  EXPECT_FLOAT_EQ(idle->duration, 1.0f);
  // Timelines stand in the animation's own order, not the bone order: idle lists the arm first and
  // the body second.
  ASSERT_EQ(idle->bones[0].rotate.size(), 3u);
  // Key times are running sums of the durations in seconds: 12 frames at 24 a second is 0.5.
  EXPECT_FLOAT_EQ(idle->bones[0].rotate[1].time, 0.5f);
  EXPECT_NEAR(idle->bones[0].rotate[1].v[0], std::numbers::pi_v<float> / 6.0f, 1e-6f);
  EXPECT_EQ(idle->bones[1].translate[0].tween.type, TweenType::Curve);
  const AnimationData* wave = hero.FindAnimation("wave");
  ASSERT_TRUE(wave);
  EXPECT_EQ(wave->playTimes, 1);
  EXPECT_FLOAT_EQ(wave->duration, 2.0f);
  EXPECT_EQ(hero.defaultAnimation, "idle");
}

TEST(DragonbonesDataTest, ReadsTheTestAtlas) {
  const auto atlas = ParseAtlas(FixtureJson("a_tex.json"));
  EXPECT_EQ(atlas->imagePath, "a_tex.png");
  EXPECT_FLOAT_EQ(atlas->width, 64.0f);
  const SubTexture* arm = atlas->Find("arm");
  ASSERT_TRUE(arm);
  EXPECT_TRUE(arm->rotated);
  const SubTexture* head = atlas->Find("head");
  ASSERT_TRUE(head);
  EXPECT_TRUE(head->hasFrame);
  // Kept negative as in the file: the stored image starts 2 to the right of its frame's left edge.
  EXPECT_FLOAT_EQ(head->frameX, -2.0f);
  EXPECT_FLOAT_EQ(head->frameWidth, 20.0f);
  EXPECT_EQ(atlas->Find("missing"), nullptr);
}

TEST(DragonbonesDataTest, TweenCurvesEaseAndHoldTheirEnds) {
  Tween curve;
  curve.type = TweenType::Curve;
  // Two control points, (0.5, 0) and (0.5, 1). The curve is symmetric, so half the time gives half
  // the way, while a quarter of the time gives only about 0.11.
  curve.curve[0] = 0.5f, curve.curve[1] = 0.0f, curve.curve[2] = 0.5f, curve.curve[3] = 1.0f;
  EXPECT_NEAR(curve.Apply(0.0f), 0.0f, 1e-4f);
  EXPECT_NEAR(curve.Apply(0.5f), 0.5f, 1e-4f);
  EXPECT_NEAR(curve.Apply(1.0f), 1.0f, 1e-4f);
  EXPECT_LT(curve.Apply(0.25f), 0.25f);  // slow in
  Tween none;
  // Without a tween the progress stays 0, so the key's value holds until the next key.
  EXPECT_EQ(none.Apply(0.7f), 0.0f);
}

// A one-armature skeleton with its bone, slot, skin and animation lists replaced.
Json Skeleton(const std::string& armatureExtra) {
  // The text is spliced in after the armature's name, so it must be one or more whole members with
  // no comma at either end.
  return Json::parse(R"({"frameRate": 24, "armature": [{"name": "x", )" + armatureExtra + "}]}");
}

// The slots and weights in the cases below refer to these two bones: root has index 0 and b has
// index 1.
constexpr const char* Bones = R"("bone": [{"name": "root"}, {"name": "b", "parent": "root"}])";
constexpr const char* Slot = R"("slot": [{"name": "s", "parent": "b"}])";

TEST(DragonbonesDataTest, RefusesBrokenReferences) {
  // Opens a skin, a slot and a display and leaves all three open. Each mesh case adds the
  // remaining members and closes them itself.
  const std::string mesh = R"("skin": [{"slot": [{"name": "s", "display": [{"type": "mesh", "name": "m", )";
  // The checks see only the exception's type, so each case must be sound apart from the one thing
  // it names, or it would pass for another reason. That is why the mesh cases also declare the
  // slot. Three vertices allow triangle indices 0 to 2, so 3 is refused; the weights 1, 7, 1 mean
  // one bone, index 7, weight 1, and there are only two bones.
  const struct {
    const char* what;
    std::string extra;
  } cases[] = {
      {"no bones", R"("bone": [])"},
      {"a parent listed later", R"("bone": [{"name": "b", "parent": "root"}, {"name": "root"}])"},
      {"a bone named twice", R"("bone": [{"name": "root"}, {"name": "root"}])"},
      {"a slot without its bone", std::string(Bones) + R"(, "slot": [{"name": "s", "parent": "nope"}])"},
      {"a skin slot the armature lacks",
       std::string(Bones) + "," + Slot + R"(, "skin": [{"slot": [{"name": "t", "display": []}]}])"},
      {"a triangle past the vertices", std::string(Bones) + "," + Slot + "," + mesh +
                                           R"("vertices": [0,0,1,0,1,1], "uvs": [0,0,1,0,1,1], "triangles": [0,1,3]}]}]}])"},
      {"triangles not in threes", std::string(Bones) + "," + Slot + "," + mesh +
                                      R"("vertices": [0,0,1,0,1,1], "uvs": [0,0,1,0,1,1], "triangles": [0,1]}]}]}])"},
      {"uvs that do not pair with vertices", std::string(Bones) + "," + Slot + "," + mesh +
                                                 R"("vertices": [0,0,1,0,1,1], "uvs": [0,0], "triangles": []}]}]}])"},
      {"a weight on a missing bone", std::string(Bones) + "," + Slot + "," + mesh +
                                         R"("vertices": [0,0], "uvs": [0,0], "triangles": [], "weights": [1, 7, 1]}]}]}])"},
      {"weights that run short", std::string(Bones) + "," + Slot + "," + mesh +
                                     R"("vertices": [0,0,1,1], "uvs": [0,0,1,1], "triangles": [], "weights": [1, 0, 1]}]}]}])"},
      {"a timeline on a missing bone",
       std::string(Bones) + R"(, "animation": [{"name": "a", "bone": [{"name": "nope", "rotateFrame": []}]}])"},
      {"a timeline on a missing slot",
       std::string(Bones) + R"(, "animation": [{"name": "a", "slot": [{"name": "nope", "displayFrame": []}]}])"},
  };
  for (const auto& c : cases) {
    EXPECT_THROW(ParseSkeleton(Skeleton(c.extra)), FormatError) << c.what;
  }
  // Wrong shapes are refused like wrong references: a number where the armature list belongs, and
  // a list at the top.
  EXPECT_THROW(ParseSkeleton(Json::parse(R"({"armature": 3})")), FormatError);
  EXPECT_THROW(ParseSkeleton(Json::parse(R"([1])")), FormatError);
}

TEST(DragonbonesDataTest, OddValuesReadAsDefaultsWithAWarning) {
  // Each warning text is a fragment looked for in the first warning, so a case must not set off a
  // different warning before its own.
  const struct {
    const char* what;
    std::string extra;
    const char* warning;
  } cases[] = {
      {"a frame rate of 0", std::string(Bones) + R"(, "frameRate": 0)", "frame rate"},
      {"a negative frame rate", std::string(Bones) + R"(, "frameRate": -5)", "frame rate"},
      {"a number that is not one", R"("bone": [{"name": "root", "transform": {"x": "7"}}])", "not a number"},
      {"a negative duration", std::string(Bones) + R"(, "animation": [{"name": "a", "duration": -3}])", "negative"},
      {"a display index past the displays", std::string(Bones) + R"(, "slot": [{"name": "s", "parent": "b", "displayIndex": 4}])",
       "display index"},
  };
  for (const auto& c : cases) {
    const auto skeleton = ParseSkeleton(Skeleton(c.extra));
    // Fatal, because the next check reads the first warning.
    ASSERT_FALSE(skeleton->warnings.empty()) << c.what;
    EXPECT_NE(skeleton->warnings.front().find(c.warning), std::string::npos) << c.what << ": " << skeleton->warnings.front();
    const ArmatureData& armature = *skeleton->armatures.front();
    // The checks from here on run for all cases, whichever value was odd. The slot loop has work
    // only in the display index case, where 4 with no displays becomes -1.
    EXPECT_GT(armature.frameRate, 0.0f) << c.what;
    EXPECT_TRUE(std::isfinite(armature.bones[0].transform.x)) << c.what;
    for (const auto& animation : armature.animations) EXPECT_GE(animation.duration, 0.0f) << c.what;
    for (const auto& slot : armature.slots) EXPECT_EQ(slot.displayIndex, -1) << c.what;
  }
  // Text cannot spell infinity, but data handed over already parsed can hold it.
  Json json = Skeleton(R"("bone": [{"name": "root", "transform": {"x": 1, "y": 2}}])");
  // The values are put in after parsing; both are numbers by type, so only a check for finiteness
  // can catch them.
  json["armature"][0]["bone"][0]["transform"]["x"] = std::numeric_limits<double>::infinity();
  json["armature"][0]["bone"][0]["transform"]["y"] = std::nan("");
  const auto skeleton = ParseSkeleton(json);
  // One warning for each of the two values; a bad x does not stop y from being looked at.
  ASSERT_EQ(skeleton->warnings.size(), 2u);
  EXPECT_NE(skeleton->warnings.front().find("finite"), std::string::npos);
  EXPECT_EQ(skeleton->armatures.front()->bones[0].transform.x, 0.0f);
}

// The reasons also fix the order of the checks. Spaces over the limit are reported as too long,
// not as bad JSON, and nested lists as too deep, not as lacking an object at the top. The closing
// check on 100 quoted brackets proves something only while kMaxJsonDepth is below 100.
TEST(DragonbonesDataTest, JsonTextIsBoundedBySizeAndDepth) {
  std::string error;
  EXPECT_TRUE(ParseJsonObject(R"({"a": [1, {"b": 2}]})", kMaxAtlasBytes, &error));
  const struct {
    const char* what;
    std::string text;
    size_t limit;
    const char* reason;
  } cases[] = {
      {"empty", "", kMaxAtlasBytes, "empty"},
      {"over the limit", std::string(kMaxAtlasBytes + 1, ' '), kMaxAtlasBytes, "over the limit"},
      {"too deep", std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']'), kMaxSkeletonBytes, "deeper"},
      {"truncated", R"({"a": [1, 2)", kMaxAtlasBytes, "not JSON"},
      {"a list at the top", "[1, 2]", kMaxAtlasBytes, "not an object"},
  };
  for (const auto& c : cases) {
    // Cleared so that a reason left by the case before cannot satisfy this one.
    error.clear();
    EXPECT_FALSE(ParseJsonObject(c.text, c.limit, &error)) << c.what;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
  }
  // Brackets inside strings do not count as nesting.
  EXPECT_TRUE(ParseJsonObject(R"({"a": ")" + std::string(100, '[') + R"("})", kMaxAtlasBytes, &error));
}

}  // namespace
}  // namespace dragonbones
