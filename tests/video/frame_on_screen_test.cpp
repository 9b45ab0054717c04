// A decoded picture as the engine player puts it on the screen, against FFmpeg's own conversion
// of the same picture to RGB.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "platform/display.h"
#include "platform/game_object.h"
#include "platform/graphics.h"
#include "platform/material.h"
#include "platform/shader.h"
#include "platform/stream_texture.h"
#include "platform/world.h"
#include "video/planar_frame.h"
#include "video/test_clip_writer.h"
#include "video/video_player_component.h"

namespace video_test {
namespace {

constexpr int Width = 200;  // rows that are not a multiple of the decoder's alignment
constexpr int Height = 150;

// One way to tag and draw the clip. The name becomes part of a file name and of the test's name,
// so it must keep to letters and digits.
struct ColourCase {
  const char* name;
  bool bt709FullRange;
  bool planar;  // the planes go to the GPU and the draw converts them
};

// The frame as a draw sees it: the RGBA texture, or with the planes' keyword the planes.
const platform::Shader* FrameShader() {
  // Registered on first use and kept for the process, so the four cases share one shader.
  static const platform::Shader* shader = [] {
    platform::ShaderSource source;
    source.name = "Test/VideoFrame";
    source.vertex = platform::Shader::UnlitVertexSource();
    source.fragment = std::string(video::FrameSamplingGlsl()) + R"(
in vec2 uv;
in vec4 tint;
out vec4 fragColor;
void main() { fragColor = SampleFrame(uv); }
)";
    source.keywords = {video::PlanarKeyword};
    source.defaults = {{"_MainTex", {}, "white"}, {"_CbTex", {}, "white"}, {"_CrTex", {}, "white"}};
    return platform::Shader::Register(std::move(source));
  }();
  return shader;
}

class FrameOnScreenTest : public ::testing::TestWithParam<ColourCase> {};

// Writes a clip, lets the player decode its first picture, draws that with the test shader and
// compares the screen with FFmpeg's result byte by byte. A second check against the clip's source
// colours guards against both sides being wrong in the same way.
TEST_P(FrameOnScreenTest, MatchesFfmpegsOwnConversion) {
  platform::Display::Options options;
  options.width = Width;
  options.height = Height;
  auto display = platform::Display::Open(options);
  if (!display) GTEST_SKIP() << "no GL context here";

  // The process id and the case name keep test processes that run side by side from writing the
  // same file.
  const auto clip = std::filesystem::temp_directory_path() /
                    ("narrio-video-screen-" + std::to_string(::getpid()) + "-" + GetParam().name + ".mp4");
  video::TestClipOptions clipOptions;
  clipOptions.width = Width;
  clipOptions.height = Height;
  clipOptions.frames = 10;
  clipOptions.sound = false;
  clipOptions.alphaRight = true;  // left and right differ
  clipOptions.stripe = true;      // top and bottom differ
  clipOptions.bt709FullRange = GetParam().bt709FullRange;
  std::string error;
  ASSERT_TRUE(video::WriteTestClip(clip.string(), clipOptions, error)) << error;
  // Taken from the encoded file and not from the source colours, so what the encoder loses is the
  // same on both sides and the limit below can be tight.
  const std::vector<uint8_t> expected = video::ReferenceFirstPictureRgba(clip.string());
  ASSERT_EQ(expected.size(), static_cast<size_t>(Width) * Height * 4);

  {
    // The inner block ends the world before the clip is removed, while display outside it lives on
    // until after both.
    platform::World world;
    platform::GameObject* holder = world.CreateObject("VideoPlayer");
    auto* player = holder->AddComponent<video::VideoPlayerComponent>();
    player->SetSource(clip.string());
    // A clock that stands at 0 keeps the player on the first picture, the one that expected holds.
    player->SetClock([] { return 0.0; });
    player->SetPlanarOutput(GetParam().planar);
    player->Prepare();
    // Decoding takes real time, so each of at most 5000 rounds sleeps a millisecond; the wait is
    // thus about five seconds or somewhat more.
    for (int i = 0; i < 5000 && !player->OutputTexture(); ++i) {
      world.Step(0.0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_NE(player->OutputTexture(), nullptr);
    auto* output = dynamic_cast<platform::StreamTexture*>(player->OutputTexture());
    ASSERT_NE(output, nullptr) << "with a context the frames go straight to the GPU";
    platform::Material material(FrameShader());
    if (GetParam().planar) {
      const video::PlanarFrame* planes = player->Planes();
      ASSERT_NE(planes, nullptr);
      EXPECT_EQ(output->GetChannels(), platform::StreamTexture::Channels::One);
      EXPECT_EQ(planes->luma, output);
      ASSERT_NE(planes->cb, nullptr);
      // Chroma has half the size in both directions: 100 wide and 75 high for a picture of 200 by
      // 150.
      EXPECT_EQ(planes->cb->Width(), Width / 2);
      EXPECT_EQ(planes->cr->Height(), Height / 2);
      // Matrix and range are switched by one flag in these cases, so both are compared with it.
      EXPECT_EQ(planes->bt709, GetParam().bt709FullRange);
      EXPECT_EQ(planes->fullRange, GetParam().bt709FullRange);
      // The planes must be on the material before the Blit, which itself is handed just the luma
      // texture.
      planes->ApplyTo(material);
    } else {
      EXPECT_EQ(player->Planes(), nullptr);
      EXPECT_EQ(output->GetChannels(), platform::StreamTexture::Channels::Rgba);
    }
    platform::Graphics::Blit(output, nullptr, &material);
    const std::vector<uint8_t> screen = display->ReadScreen();  // RGBA, top row first
    ASSERT_EQ(screen.size(), static_cast<size_t>(Width) * Height * 4);
    // The search covers red, green and blue; alpha is skipped. For x = 10, y = 2 the pixel index
    // is 2 * 200 + 10 = 410 and its red byte is 1640. A difference of up to 2 is allowed for
    // rounding.
    int worst = 0;
    int worstX = 0, worstY = 0;
    for (int y = 0; y < Height; ++y)
      for (int x = 0; x < Width; ++x)
        for (int c = 0; c < 3; ++c) {
          const size_t at = static_cast<size_t>(y) * Width + x;
          const int difference = std::abs(screen[at * 4 + c] - expected[at * 4 + c]);
          if (difference > worst) worst = difference, worstX = x, worstY = y;
        }
    EXPECT_LE(worst, 2) << "at " << worstX << "," << worstY;
    // The tags were read: the colours are those the clip was made from (less what the encoder loses).
    const auto near = [&](int x, int y, std::array<uint8_t, 3> colour) {
      const size_t at = (static_cast<size_t>(y) * Width + x) * 4;
      for (int c = 0; c < 3; ++c)
        if (std::abs(screen[at + c] - colour[c]) > 10) return false;
      return true;
    };
    // The three points are (50, 37) in the left half, (50, 131) in the stripe near the bottom and
    // (150, 75) in the right half, so a flipped or mirrored picture fails too.
    EXPECT_TRUE(near(Width / 4, Height / 4, video::TestClipColour(0)));
    EXPECT_TRUE(near(Width / 4, Height * 7 / 8, video::TestClipStripeColour(0)));
    EXPECT_TRUE(near(Width * 3 / 4, Height / 2, {video::TestClipAlpha, video::TestClipAlpha, video::TestClipAlpha}));
    world.Destroy(holder);
    world.Step(0.0);
  }
  std::filesystem::remove(clip);
}

INSTANTIATE_TEST_SUITE_P(Colours, FrameOnScreenTest,
                         ::testing::Values(ColourCase{"Bt601Limited", false, false},
                                           ColourCase{"Bt709Full", true, false},
                                           ColourCase{"PlanesBt601Limited", false, true},
                                           ColourCase{"PlanesBt709Full", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace video_test
