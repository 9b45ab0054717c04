// Decoding a 1280x720 H.264 clip: the player's whole path (decoder thread, conversion to RGB24,
// upload into a texture) per frame, against FFmpeg decoding the same frames alone.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "platform/display.h"
#include "platform/texture.h"
#include "video/test_clip_writer.h"
#include "video/video_decoder_internal.h"

namespace {

const std::string& Clip() {
  static const std::string path = [] {
    const auto file = std::filesystem::temp_directory_path() / "narrio-bench-720p.mp4";
    video::TestClipOptions options;
    options.width = 1280;
    options.height = 720;
    options.frames = 120;
    options.sound = false;
    std::string error;
    if (!video::WriteTestClip(file.string(), options, error)) return std::string();
    return file.string();
  }();
  return path;
}

platform::Display* Screen() {
  static std::unique_ptr<platform::Display> display = [] {
    platform::Display::Options options;
    options.width = 64;
    options.height = 64;
    return platform::Display::Open(options);
  }();
  return display.get();
}

// FFmpeg alone: demux and decode, with the player's decoder settings.
struct PlainDecoder {
  AVFormatContext* format = nullptr;
  AVCodecContext* context = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  int stream = -1;

  explicit PlainDecoder(const std::string& path) {
    avformat_open_input(&format, path.c_str(), nullptr, nullptr);
    avformat_find_stream_info(format, nullptr);
    const AVCodec* codec = nullptr;
    stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, format->streams[stream]->codecpar);
    context->thread_count = 2;
    avcodec_open2(context, codec, nullptr);
  }
  ~PlainDecoder() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    avformat_close_input(&format);
  }
  // The next picture, from the start again after the last.
  AVFrame* Next() {
    while (true) {
      const int result = avcodec_receive_frame(context, frame);
      if (result == 0) return frame;
      if (result == AVERROR_EOF) {
        av_seek_frame(format, stream, 0, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(context);
        continue;
      }
      if (av_read_frame(format, packet) < 0) {
        avcodec_send_packet(context, nullptr);
        continue;
      }
      if (packet->stream_index == stream) avcodec_send_packet(context, packet);
      av_packet_unref(packet);
    }
  }
};

void BM_FfmpegDecodeAlone(benchmark::State& state) {
  if (Clip().empty()) return state.SkipWithError("cannot write the clip");
  PlainDecoder decoder(Clip());
  for (auto _ : state) {
    AVFrame* frame = decoder.Next();
    benchmark::DoNotOptimize(frame->data[0][0]);
    av_frame_unref(frame);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FfmpegDecodeAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

// The conversion alone, for its share of the player's time.
void BM_SwscaleToRgb24(benchmark::State& state) {
  if (Clip().empty()) return state.SkipWithError("cannot write the clip");
  PlainDecoder decoder(Clip());
  AVFrame* frame = decoder.Next();
  SwsContext* scaler = sws_getContext(1280, 720, static_cast<AVPixelFormat>(frame->format), 1280, 720,
                                      AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr);
  std::vector<uint8_t> rgb(1280 * 720 * 3);
  for (auto _ : state) {
    uint8_t* planes[4] = {rgb.data() + 1280 * 3 * 719, nullptr, nullptr, nullptr};
    int pitches[4] = {-1280 * 3, 0, 0, 0};
    sws_scale(scaler, frame->data, frame->linesize, 0, 720, planes, pitches);
    benchmark::DoNotOptimize(rgb[0]);
  }
  sws_freeContext(scaler);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SwscaleToRgb24)->Unit(benchmark::kMillisecond)->UseRealTime();

// The player: every picture decoded on its thread, converted, taken in order on this thread and
// sent to the GPU.
void BM_PlayerDecodeConvertUpload(benchmark::State& state) {
  if (Clip().empty()) return state.SkipWithError("cannot write the clip");
  if (!Screen()) return state.SkipWithError("no GL context");
  video::VideoDecoder decoder(Clip(), true);
  decoder.Start();
  auto texture = platform::Texture2D::Create(1280, 720, platform::TextureFormat::RGB24);
  for (auto _ : state) {
    int index = -1;
    while ((index = decoder.Take(0.0, true)) < 0) {
      if (decoder.HasError()) return state.SkipWithError(decoder.Error().c_str());
    }
    texture->LoadRawTextureData(std::as_bytes(std::span(decoder.SlotAt(index).rgb)));
    decoder.Release(index);
    texture->Apply(false);
    benchmark::DoNotOptimize(texture->PrepareForSampling());
  }
  decoder.Stop();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlayerDecodeConvertUpload)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
