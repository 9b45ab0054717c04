/*
 * Pins how JSON texts turn into bundle and atlas records, and how easing names turn into curves.
 * The readers give an empty optional for a text they refuse; for a wrong value inside a readable
 * text they keep a default and report the path, through the log and an optional list of warnings.
 * The easing tests look curves up by name and call them as f(t, b, c, d): time, start value,
 * change and duration.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "particles/bundle_data.h"
#include "particles/easing_by_name.h"
#include "particles/particle.h"
#include "tests/common/log_capture.h"
#include "tests/particles/particles_fixture.h"

namespace {

using particles::ReadAtlasData;
using particles::ReadBundleData;

// Absent members read as an empty string, an empty list or zero, as fadeInEase, onStart and
// duration show here.
TEST(BundleRecords, ReadsTheMainBundleWithDefaultsForWhatIsAbsent) {
  auto bundle = ReadBundleData(particles_testing::MainBundle);
  ASSERT_TRUE(bundle);
  ASSERT_EQ(bundle->emitters.size(), 3u);
  const particles::Emitter& main = bundle->emitters[0];
  EXPECT_EQ(main.name, "main");
  EXPECT_EQ(main.core.type, "box");
  EXPECT_FLOAT_EQ(main.core.params.width, 20.0f);
  EXPECT_EQ(main.childs.size(), 2u);
  EXPECT_TRUE(main.childs[0].adoptRotation);
  EXPECT_EQ(main.particleSettings.spawn.onComplete.size(), 1u);
  EXPECT_TRUE(main.particleSettings.spawn.onStart.empty());
  EXPECT_EQ(main.particleSettings.fadeInEase, "");
  EXPECT_FLOAT_EQ(main.duration, 0.0f);
  ASSERT_EQ(bundle->sequences.size(), 1u);
  // The reader keeps the spaces around the id, so trimming is left to whoever resolves it.
  EXPECT_EQ(bundle->sequences[0].effects[1].componentId, " 3 ");
}

// A bad value costs only itself: the duration beside the bad id is still read as 2.
TEST(BundleRecords, AWrongTypeKeepsTheDefaultWithOneWarningNamingItsPath) {
  testing_support::LogCapture log;
  std::vector<std::string> warnings;
  auto bundle = ReadBundleData(R"({"emitters": [{"id": "seven", "duration": 2,
      "particleSettings": {"useTint": 1, "tintStart": -5, "durationMin": true}}, 3], "sequences": {}})",
                               &warnings);
  ASSERT_TRUE(bundle);
  // The bare 3 in the array still takes a place, filled with defaults, so the positions of later
  // emitters don't shift.
  ASSERT_EQ(bundle->emitters.size(), 2u);
  EXPECT_EQ(bundle->emitters[0].id, 0);
  EXPECT_FLOAT_EQ(bundle->emitters[0].duration, 2.0f);
  EXPECT_FALSE(bundle->emitters[0].particleSettings.useTint);
  EXPECT_EQ(bundle->emitters[0].particleSettings.tintStart, 0u);
  EXPECT_TRUE(bundle->sequences.empty());
  // The order is the reader's, not the text's: durationMin stands last in the JSON but is reported
  // before useTint. An element that is wrong itself gets a dot before its index, as in
  // emitters.[1]; a member of an element does not, as in emitters[0].id.
  const std::vector<std::string> expected = {
      "emitters[0].id: expected an integer",
      "emitters[0].particleSettings.durationMin: expected a number",
      "emitters[0].particleSettings.useTint: expected true or false",
      "emitters[0].particleSettings.tintStart: expected an unsigned 32-bit integer",
      "emitters.[1]: expected an object",
      "sequences: expected an array"};
  EXPECT_EQ(warnings, expected);
  // Each warning goes to the log as well as to the caller's list, once.
  EXPECT_EQ(log.Count(platform::Log::Level::Warning), expected.size());
}

// Both numbers are valid as doubles but lie beyond the largest float, about 3.4e38. Kept as
// infinity, they would spread through later time arithmetic; they read as zero with one warning
// each.
TEST(BundleRecords, NumbersThatAreNotFiniteAsFloatsReadAsZero) {
  std::vector<std::string> warnings;
  auto bundle = ReadBundleData(R"({"emitters": [{"duration": 1e300, "particleSettings": {"durationMin": -1e39}}]})",
                               &warnings);
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->emitters[0].duration, 0.0f);
  EXPECT_EQ(bundle->emitters[0].particleSettings.durationMin, 0.0f);
  EXPECT_EQ(warnings.size(), 2u);
}

TEST(BundleRecords, NoBundleFromTextThatIsNoObject) {
  testing_support::LogCapture log;
  EXPECT_FALSE(ReadBundleData(""));
  EXPECT_FALSE(ReadBundleData("null"));
  EXPECT_FALSE(ReadBundleData("{\"emitters\": ["));
  // An array is readable JSON, so it gives a bundle with nothing in it instead of no bundle.
  // Having a bundle therefore doesn't mean that there is an emitter.
  auto notObject = ReadBundleData("[1, 2]");
  ASSERT_TRUE(notObject);
  EXPECT_TRUE(notObject->emitters.empty());
}

TEST(BundleRecords, TextsOverFourMebibytesAreRefused) {
  std::string big = "{\"name\": \"" + std::string(4u * 1024u * 1024u, 'x') + "\"}";
  std::vector<std::string> warnings;
  EXPECT_FALSE(ReadBundleData(big, &warnings));
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("over 4 MiB"), std::string::npos);
  EXPECT_FALSE(ReadAtlasData(big));
  // The wrapping takes 12 characters, 10 before the x's and 2 after, so this text is exactly 4 MiB
  // long: the limit itself is still accepted.
  std::string fits = "{\"name\": \"" + std::string(4u * 1024u * 1024u - 12u, 'x') + "\"}";
  EXPECT_TRUE(ReadBundleData(fits));
}

// Red is the high byte: 16711680 is 0xFF0000. In 4294967295 the top byte is dropped, and alpha
// comes out as 1 whatever it held.
TEST(BundleRecords, ColoursUseTheLow24Bits) {
  EXPECT_EQ(particles::ColorFromRgb(16711680u), glm::vec4(1, 0, 0, 1));
  EXPECT_EQ(particles::ColorFromRgb(4294967295u), glm::vec4(1, 1, 1, 1));
  EXPECT_EQ(particles::ColorFromRgb(0x0000FFu), glm::vec4(0, 0, 1, 1));
}

TEST(AtlasRecords, FramesByNameWithAbsentRecordsLeftEmpty) {
  auto atlas = ReadAtlasData(R"({"frames": {"a": {"frame": {"x": 1, "y": 2, "w": 3, "h": 4}, "rotated": true},
                                            "b": 5},
                                 "meta": {"image": "pic.png", "scale": "0.5"}})");
  ASSERT_TRUE(atlas);
  // A frame that is no object is left out, unlike a wrong array element, since its name would
  // otherwise lead to an empty record.
  ASSERT_EQ(atlas->frames.size(), 1u);
  const particles::Frame& a = atlas->frames.at("a");
  ASSERT_TRUE(a.frame);
  EXPECT_FLOAT_EQ(a.frame->h, 4.0f);
  EXPECT_TRUE(a.rotated);
  // Empty optionals keep "absent" apart from zero; SpriteFrameQuad::Build refuses a frame that
  // lacks one of these records.
  EXPECT_FALSE(a.pivot);
  EXPECT_FALSE(a.spriteSourceSize);
  ASSERT_TRUE(atlas->meta);
  EXPECT_EQ(atlas->meta->image, "pic.png");
  EXPECT_EQ(atlas->meta->scale, "0.5");
  auto noMeta = ReadAtlasData("{}");
  ASSERT_TRUE(noMeta);
  EXPECT_FALSE(noMeta->meta);
}

// f(0) = b and f(d) = b + c for every curve.
TEST(EasingByName, EveryCurveStartsAndEndsOnItsValues) {
  const char* names[] = {"linear",         "easeInQuad",     "easeOutQuad",     "easeInOutQuad",  "easeInCubic",
                         "easeOutCubic",   "easeInOutCubic", "easeInQuart",     "easeOutQuart",   "easeInOutQuart",
                         "easeInQuint",    "easeOutQuint",   "easeInOutQuint",  "easeInSine",     "easeOutSine",
                         "easeInOutSine",  "easeInExpo",     "easeOutExpo",     "easeInOutExpo",  "easeInCirc",
                         "easeOutCirc",    "easeInOutCirc",  "easeInElastic",   "easeOutElastic", "easeInOutElastic",
                         "easeInBack",     "easeOutBack",    "easeInOutBack",   "easeInBounce",   "easeOutBounce",
                         "easeInOutBounce"};
  for (const char* name : names) {
    const particles::EasingFunction f = particles::EasingByName::Lookup(name);
    // The ends must be met exactly, not just approached: a bare 2^(10 (t/d - 1)) would leave 5 *
    // 2^-10, about 0.005, at t = 0 and fail the tolerance.
    EXPECT_NEAR(f(0.0f, 3.0f, 5.0f, 2.0f), 3.0f, 1e-5f) << name;
    EXPECT_NEAR(f(2.0f, 3.0f, 5.0f, 2.0f), 8.0f, 1e-5f) << name;
  }
}

// Case counts, and an unknown name gives the linear curve rather than an empty function, so a
// result can be called without a check.
TEST(EasingByName, NamesAreExactAndUnknownOnesAreLinear) {
  const auto linear = particles::EasingByName::Lookup("linear");
  EXPECT_EQ(particles::EasingByName::Lookup(""), linear);
  EXPECT_EQ(particles::EasingByName::Lookup("EaseInQuad"), linear);
  EXPECT_EQ(particles::EasingByName::Lookup("bogus"), linear);
  EXPECT_NE(particles::EasingByName::Lookup("easeInQuad"), linear);
}

// The ends alone can't tell one curve from another, so these points lie between them. For
// easeInOutCubic at 0.25 the value is 4 * 0.25^3 = 0.0625; easeOutBack at 0.5 is about 1.088,
// already past its end value.
TEST(EasingByName, CurveValuesInTheMiddle) {
  struct Case {
    const char* name;
    float t;
    float expected;
  };
  // b 0, c 1, d 1.
  const Case cases[] = {
      {"easeInQuad", 0.5f, 0.25f},
      {"easeInOutCubic", 0.25f, 0.0625f},
      {"easeInSine", 0.5f, 1.0f - std::cos(0.5f * 1.5707964f)},
      {"easeInExpo", 0.5f, std::pow(2.0f, -5.0f)},
      {"easeOutBounce", 0.5f, 7.5625f * (0.5f - 1.5f / 2.75f) * (0.5f - 1.5f / 2.75f) + 0.75f},
      {"easeInBounce", 0.5f, 1.0f - (7.5625f * (0.5f - 1.5f / 2.75f) * (0.5f - 1.5f / 2.75f) + 0.75f)},
      // Elastic with period 0.3 d and phase p / 4: -(2^-5 sin((-0.5 - 0.075) 2 pi / 0.3)).
      {"easeInElastic", 0.5f, -(std::pow(2.0f, -5.0f) * std::sin((-0.5f - 0.075f) * 6.2831855f / 0.3f))},
      {"easeOutBack", 0.5f, 1.0f + 0.25f * (2.70158f * -0.5f + 1.70158f)},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(particles::EasingByName::Lookup(c.name)(c.t, 0.0f, 1.0f, 1.0f), c.expected, 1e-5f) << c.name;
}

// With a change of zero the swing has to vanish as well. The times lie inside the curve, where the
// sine term is at work, and a NaN from a zero amplitude would fail here because it equals nothing.
TEST(EasingByName, AnElasticCurveWithoutChangeHoldsItsStart) {
  for (const char* name : {"easeInElastic", "easeOutElastic", "easeInOutElastic"}) {
    for (float t : {0.1f, 0.5f, 0.9f})
      EXPECT_FLOAT_EQ(particles::EasingByName::Lookup(name)(t, 4.0f, 0.0f, 1.0f), 4.0f) << name;
  }
}

}  // namespace
