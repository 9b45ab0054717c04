// A decoded picture as the engine player puts it on the screen, against FFmpeg's own conversion
// of the same picture to RGB.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "platform/display.h"
#include "platform/game_object.h"
#include "platform/graphics.h"
#include "platform/stream_texture.h"
#include "platform/world.h"
#include "video/test_clip_writer.h"
#include "video/video_player_component.h"

namespace video_test {
namespace {

constexpr int Width = 200;  // rows that are not a multiple of the decoder's alignment
constexpr int Height = 150;

// The first picture of a clip, converted by swscale with the matrix and range it is tagged with:
// RGBA (swscale treats chroma at the rows where it changes differently for RGB24), top row first.
std::vector<uint8_t> FfmpegFirstPicture(const std::string& path) {
  std::vector<uint8_t> rgb;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return rgb;
  avformat_find_stream_info(format, nullptr);
  const AVCodec* codec = nullptr;
  const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  AVCodecContext* context = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(context, format->streams[stream]->codecpar);
  avcodec_open2(context, codec, nullptr);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  bool got = false;
  while (!got && av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == stream) avcodec_send_packet(context, packet);
    av_packet_unref(packet);
    got = avcodec_receive_frame(context, frame) == 0;
  }
  if (!got) {
    avcodec_send_packet(context, nullptr);
    got = avcodec_receive_frame(context, frame) == 0;
  }
  if (got) {
    SwsContext* scaler = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                        frame->width, frame->height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr,
                                        nullptr);
    int *inverse = nullptr, *table = nullptr;
    int sourceFull = 0, targetFull = 0, brightness = 0, contrast = 0, saturation = 0;
    sws_getColorspaceDetails(scaler, &inverse, &sourceFull, &table, &targetFull, &brightness, &contrast, &saturation);
    const int* matrix = sws_getCoefficients(frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT);
    sws_setColorspaceDetails(scaler, matrix, frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0, table, targetFull,
                             brightness, contrast, saturation);
    rgb.resize(static_cast<size_t>(frame->width) * frame->height * 4);
    uint8_t* planes[4] = {rgb.data(), nullptr, nullptr, nullptr};
    int pitches[4] = {frame->width * 4, 0, 0, 0};
    sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, pitches);
    sws_freeContext(scaler);
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&context);
  avformat_close_input(&format);
  return rgb;
}

struct ColourCase {
  const char* name;
  bool bt709FullRange;
};

class FrameOnScreenTest : public ::testing::TestWithParam<ColourCase> {};

TEST_P(FrameOnScreenTest, MatchesFfmpegsOwnConversion) {
  platform::Display::Options options;
  options.width = Width;
  options.height = Height;
  auto display = platform::Display::Open(options);
  if (!display) GTEST_SKIP() << "no GL context here";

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
  const std::vector<uint8_t> expected = FfmpegFirstPicture(clip.string());
  ASSERT_EQ(expected.size(), static_cast<size_t>(Width) * Height * 4);

  {
    platform::World world;
    platform::GameObject* holder = world.CreateObject("VideoPlayer");
    auto* player = holder->AddComponent<video::VideoPlayerComponent>();
    player->SetSource(clip.string());
    player->SetClock([] { return 0.0; });
    player->Prepare();
    for (int i = 0; i < 5000 && !player->OutputTexture(); ++i) {
      world.Step(0.0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_NE(player->OutputTexture(), nullptr);
    EXPECT_NE(dynamic_cast<platform::StreamTexture*>(player->OutputTexture()), nullptr)
        << "with a context the frames go straight to the GPU";
    platform::Graphics::Blit(player->OutputTexture(), nullptr);
    const std::vector<uint8_t> screen = display->ReadScreen();  // RGBA, top row first
    ASSERT_EQ(screen.size(), static_cast<size_t>(Width) * Height * 4);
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
    EXPECT_TRUE(near(Width / 4, Height / 4, video::TestClipColour(0)));
    EXPECT_TRUE(near(Width / 4, Height * 7 / 8, video::TestClipStripeColour(0)));
    EXPECT_TRUE(near(Width * 3 / 4, Height / 2, {video::TestClipAlpha, video::TestClipAlpha, video::TestClipAlpha}));
    world.Destroy(holder);
    world.Step(0.0);
  }
  std::filesystem::remove(clip);
}

INSTANTIATE_TEST_SUITE_P(Colours, FrameOnScreenTest,
                         ::testing::Values(ColourCase{"Bt601Limited", false}, ColourCase{"Bt709Full", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace video_test
