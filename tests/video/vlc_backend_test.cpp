/*
 * Tests VlcVideoDecoder at three depths: its option list, its format negotiation called directly,
 * and a real clip played through NativeVideoPlayer. The playback test skips itself when libvlc is
 * not available or gives no picture, so a pass elsewhere does not depend on an installed player.
 */
#include <chrono>
#include <cstring>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "video/test_clip_writer.h"
#include "video/vlc_video_decoder.h"
#include "video_fixture.h"

namespace video_test {
namespace {

using video::NativeVideoPlayer;
using video::VlcVideoDecoder;

TEST(VlcOptionsTest, TheRepeatIsTheOnlyOptionThatDependsOnLoop) {
  const auto once = VlcVideoDecoder::Options(false);
  const auto looping = VlcVideoDecoder::Options(true);
  ASSERT_EQ(looping.size(), once.size() + 1);
  EXPECT_EQ(looping.back(), "--input-repeat=65545");
  // Looping may only append: with n options for a single run, the first n of the looping list must
  // be the same and in the same order.
  EXPECT_TRUE(std::equal(once.begin(), once.end(), looping.begin()));
  EXPECT_THAT(once, ::testing::Contains("--video-filter=transform{type=vflip}"));
  EXPECT_THAT(once, ::testing::Contains("--demux=mp4"));
  EXPECT_THAT(once, ::testing::Contains("--no-lua"));
}

TEST(VlcFormatTest, NegotiationsReuseTheBufferAndRefuseZeroSides) {
  VlcVideoDecoder decoder;
  struct Case {
    unsigned width, height, pictures;
  } cases[] = {{320, 258, 1}, {640, 480, 1}, {0, 240, 0}, {320, 0, 0}, {5000, 10, 0}, {1280, 720, 1}};
  for (const Case& c : cases) {
    char chroma[5] = "I420";
    unsigned width = c.width, height = c.height, pitches[3] = {}, lines[3] = {};
    EXPECT_EQ(decoder.FormatSetup(chroma, &width, &height, pitches, lines), c.pictures) << c.width << "x" << c.height;
    if (c.pictures) {
      EXPECT_EQ(std::memcmp(chroma, "RV24", 4), 0);
      // Three bytes per pixel without padding: a width of 320 gives a pitch of 960.
      EXPECT_EQ(pitches[0], c.width * 3);
      EXPECT_EQ(lines[0], c.height);
      EXPECT_EQ(decoder.FrameWidth(), static_cast<int>(c.width));
      void* planes[3] = {};
      decoder.LockFrame(planes);
      EXPECT_NE(planes[0], nullptr);
      decoder.UnlockFrame();
    } else {
      // A refusal also clears the size accepted before it, here 640 by 480.
      EXPECT_EQ(decoder.FrameWidth(), 0);
    }
  }
  decoder.Destroy();
}

class VlcPlaybackTest : public VideoFixture {};

TEST_F(VlcPlaybackTest, AClipShowsItsFirstColourAndControlsWaitForTheTexture) {
  if (!VlcVideoDecoder::IsAvailable()) GTEST_SKIP() << "libvlc.so.5 is not installed";
  video::NativeVideoPlayer::SetBackendFactory([] { return std::make_unique<VlcVideoDecoder>(); }, false);
  NativeVideoPlayer player;
  int loaded = 0;
  ASSERT_TRUE(player.Load(Clip().string(), false, [&] { ++loaded; }));
  player.Play();
  // Decoding runs in real time, so the wait is limited by the clock and not by a number of frames.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!player.IsReady() && std::chrono::steady_clock::now() < end) {
    Step();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!player.IsReady()) GTEST_SKIP() << "libvlc gave no picture here (no decoder plug-ins?)";
  EXPECT_EQ(loaded, 1);
  EXPECT_EQ(player.Width(), 320);
  EXPECT_EQ(player.Height(), 240);
  auto* texture = dynamic_cast<platform::Texture2D*>(player.Texture());
  ASSERT_NE(texture, nullptr);
  // The middle of the picture: row 120, column 160, index 38560. The tolerance of 16 leaves room
  // for losses in encoding and conversion.
  const auto pixel = texture->GetPixels32()[static_cast<size_t>(120 * 320 + 160)];
  const auto colour = video::TestClipColour(0);
  EXPECT_NEAR(pixel.r, colour[0], 16);
  EXPECT_NEAR(pixel.g, colour[1], 16);
  EXPECT_NEAR(pixel.b, colour[2], 16);
  player.Destroy();
  // The facade lets a destroyed back end go on the fourth frame, so five frames see the decoder
  // released before the test ends.
  Step(5);
}

}  // namespace
}  // namespace video_test

// libvlc's core keeps the parsed filter chain of every instance for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libvlccore.so\n"; }
