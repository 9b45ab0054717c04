/*
 * Checks how an atlas record becomes a quad and how a run of quads plays as an animation.
 * MakeFrame builds a complete record, SpriteFrameQuad::Build turns it and an anchor into corners,
 * extents, picture pixels and a frame rect, and the tests compare these with values worked out by
 * hand. The animation tests feed FourQuads to SpriteFrameAnimation and ask it for frames by age.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "particles/frame_source.h"

namespace {

using particles::Corners;
using particles::Frame;
using particles::SpriteFrameAnimation;
using particles::SpriteFrameQuad;

// The source offset is 5, 7 rather than zero, so the expected corners and extents also show that
// the offset is left out.
Frame MakeFrame(particles::PosSize rect, float w, float h, bool rotated = false, particles::Pos pivot = {0.5f, 0.5f}) {
  Frame f;
  f.frame = rect;
  f.spriteSourceSize = particles::PosSize{5, 7, w, h};
  f.pivot = pivot;
  f.rotated = rotated;
  return f;
}

void ExpectCorners(const Corners& actual, const Corners& expected) {
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(actual[i].x, expected[i].x) << "corner " << i;
    EXPECT_FLOAT_EQ(actual[i].y, expected[i].y) << "corner " << i;
  }
}

// Corners run top left, top right, bottom right, bottom left, with y upwards. Extents hold half
// the size, then the centre: 40 by 20 about its bottom left corner gives (20, 10, 20, 10).
TEST(SpriteFrameQuad, CornersAboutTheAnchor) {
  const Frame f = MakeFrame({0, 0, 40, 20}, 40, 20);
  auto centred = SpriteFrameQuad::Build(f, {0.5f, 0.5f});
  ASSERT_TRUE(centred);
  ExpectCorners(centred->GetVertices(), {glm::vec2{-20, 10}, {20, 10}, {20, -10}, {-20, -10}});
  EXPECT_EQ(centred->GetExtents(), glm::vec4(20, 10, 0, 0));
  auto corner = SpriteFrameQuad::Build(f, {0.0f, 0.0f});
  ExpectCorners(corner->GetVertices(), {glm::vec2{0, 20}, {40, 20}, {40, 0}, {0, 0}});
  EXPECT_EQ(corner->GetExtents(), glm::vec4(20, 10, 20, 10));
  // The atlas's own pivot adds to the anchor.
  auto shifted = SpriteFrameQuad::Build(MakeFrame({0, 0, 40, 20}, 40, 20, false, {0.0f, 1.0f}), {0.5f, 0.5f});
  // The pivot counts from 0.5: x starts at -(0.5 + 0 - 0.5) * 40 = 0 and y at -(0.5 + 1 - 0.5) *
  // 20 = -20.
  ExpectCorners(shifted->GetVertices(), {glm::vec2{0, 0}, {40, 0}, {40, -20}, {0, -20}});
}

TEST(SpriteFrameQuad, PicturePixelsOfPlainAndRotatedFrames) {
  auto plain = SpriteFrameQuad::Build(MakeFrame({10, 20, 30, 40}, 30, 40), {0.5f, 0.5f});
  ExpectCorners(plain->GetUVs(0.0f), {glm::vec2{10, 60}, {40, 60}, {40, 20}, {10, 20}});
  // Starts as true to show that GetFrameRect writes the flag for a plain frame too.
  bool rotated = true;
  EXPECT_EQ(plain->GetFrameRect(3.0f, rotated), glm::vec4(30, 40, 10, 20));
  EXPECT_FALSE(rotated);
  auto turned = SpriteFrameQuad::Build(MakeFrame({10, 20, 30, 40}, 40, 30, true), {0.5f, 0.5f});
  // A turned frame takes the plain list of pixel corners shifted by one place, while its rect
  // stays as the atlas stores it.
  ExpectCorners(turned->GetUVs(0.0f), {glm::vec2{40, 60}, {40, 20}, {10, 20}, {10, 60}});
  EXPECT_EQ(turned->GetFrameRect(0.0f, rotated), glm::vec4(30, 40, 10, 20));
  EXPECT_TRUE(rotated);
}

TEST(SpriteFrameQuad, TrimOffsetsMoveNothingAndMissingRecordsBuildNothing) {
  auto trimmed = SpriteFrameQuad::Build(MakeFrame({0, 0, 30, 40}, 30, 40), {0.5f, 0.5f});
  EXPECT_EQ(trimmed->GetExtents(), glm::vec4(15, 20, 0, 0));
  Frame noPivot = MakeFrame({0, 0, 1, 1}, 1, 1);
  noPivot.pivot.reset();
  EXPECT_FALSE(SpriteFrameQuad::Build(noPivot, {0.5f, 0.5f}));
  Frame noSize = MakeFrame({0, 0, 1, 1}, 1, 1);
  noSize.spriteSourceSize.reset();
  EXPECT_FALSE(SpriteFrameQuad::Build(noSize, {0.5f, 0.5f}));
  Frame noRect = MakeFrame({0, 0, 1, 1}, 1, 1);
  noRect.frame.reset();
  EXPECT_FALSE(SpriteFrameQuad::Build(noRect, {0.5f, 0.5f}));
}

// The quads differ in rect x (0 to 30) and in width (10 to 13), so a test can tell which one an
// answer came from.
std::vector<SpriteFrameQuad> FourQuads() {
  std::vector<SpriteFrameQuad> quads;
  for (int i = 0; i < 4; ++i)
    quads.push_back(*SpriteFrameQuad::Build(MakeFrame({10.0f * i, 0, 10, 10}, 10.0f + i, 10), {0.5f, 0.5f}));
  return quads;
}

TEST(SpriteFrameAnimation, FrameIndexByAge) {
  const std::vector<SpriteFrameQuad> quads = FourQuads();
  struct Case {
    float speed;
    bool loop;
    float age;
    int32_t frame;
  };
  // The index is age over speed, rounded down: 0.15 / 0.1 gives 1, and 0.45 / 0.1 gives 4, which
  // loops to 0. A speed of zero or less holds frame 0.
  const Case cases[] = {
      {0.1f, false, 0.0f, 0}, {0.1f, false, 0.05f, 0}, {0.1f, false, 0.15f, 1}, {0.1f, false, 0.35f, 3},
      {0.1f, false, 5.0f, 3}, {0.1f, true, 0.45f, 0},  {0.1f, true, 0.55f, 1},  {0.0f, true, 9.0f, 0},
      {-1.0f, false, 9.0f, 0},
      // Beyond 32 bits the index saturates: a held animation shows its last frame, a loop the
      // largest int modulo 4.
      {1e-9f, false, 1e30f, 3}, {1e-9f, true, 1e30f, std::numeric_limits<int32_t>::max() % 4},
      {0.1f, true, std::numeric_limits<float>::infinity(), std::numeric_limits<int32_t>::max() % 4},
      {0.1f, false, std::numeric_limits<float>::quiet_NaN(), 3},
  };
  for (const Case& c : cases) {
    SpriteFrameAnimation animation(quads, c.speed, c.loop);
    EXPECT_EQ(animation.FrameIndex(c.age), c.frame) << "speed " << c.speed << " age " << c.age;
  }
}

TEST(SpriteFrameAnimation, LaterFramesAreDrawnInTheFirstFramesQuad) {
  const std::vector<SpriteFrameQuad> quads = FourQuads();
  SpriteFrameAnimation animation(quads, 0.1f, false);
  EXPECT_EQ(animation.GetExtents(), quads[0].GetExtents());
  ExpectCorners(animation.GetVertices(), quads[0].GetVertices());
  // Age 0.25 at 0.1 a frame picks quad 2, but for pixels and rect alone; its width of 12 must not
  // reach the corners.
  ExpectCorners(animation.GetUVs(0.25f), quads[2].GetUVs(0.0f));
  bool rotated = true;
  EXPECT_EQ(animation.GetFrameRect(0.25f, rotated), glm::vec4(10, 10, 20, 0));
  EXPECT_FALSE(rotated);
}

}  // namespace
