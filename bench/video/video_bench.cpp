// Decoding a 1280x720 H.264 clip: the player's whole path per frame (decoding on its thread, then
// on this one the upload of the planes, or conversion to RGBA and its upload, and the draw with the
// video node's shader, the GPU work finished), against FFmpeg decoding the same frames alone.
// The conversion and the upload are timed alone too, for their shares.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "bench/common/process_cpu.h"
#include "platform/display.h"
#include "platform/game_object.h"
#include "platform/graphics.h"
#include "platform/material.h"
#include "platform/stream_texture.h"
#include "platform/texture.h"
#include "platform/world.h"
#include "scene/video_node.h"
#include "video/frame_converter.h"
#include "video/planar_frame.h"
#include "video/test_clip_writer.h"
#include "video/video_decoder_internal.h"
#include "video/video_player_component.h"

namespace {

// Each process writes a clip of its own: one shared name was rewritten under a run that was
// reading it whenever two runs overlapped, and the reader's decoder then failed.
const std::string& Clip() {
  static const std::string path = [] {
    const auto file =
        std::filesystem::temp_directory_path() / ("narrio-bench-720p-" + std::to_string(::getpid()) + ".mp4");
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove(std::filesystem::temp_directory_path() /
                                  ("narrio-bench-720p-" + std::to_string(::getpid()) + ".mp4"),
                              ignored);
    });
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
    // The picture's own size: the player case draws it whole, one fragment per pixel.
    options.width = 1280;
    options.height = 720;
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
  const bench_cpu::ProcessCpu processCpu(state);
  for (auto _ : state) {
    AVFrame* frame = decoder.Next();
    benchmark::DoNotOptimize(frame->data[0][0]);
    av_frame_unref(frame);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FfmpegDecodeAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

// The conversion alone, for its share of the player's time: to RGBA (what the player makes for
// the GPU) and to RGB24 (what it keeps on the CPU without a context).
void BM_SwscaleConvert(benchmark::State& state) {
  if (Clip().empty()) return state.SkipWithError("cannot write the clip");
  const bool rgba = state.range(0) == 1;
  const int pitch = 1280 * (rgba ? 4 : 3);
  PlainDecoder decoder(Clip());
  AVFrame* frame = decoder.Next();
  SwsContext* scaler = sws_getContext(1280, 720, static_cast<AVPixelFormat>(frame->format), 1280, 720,
                                      rgba ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr,
                                      nullptr);
  std::vector<uint8_t> pixels(static_cast<size_t>(pitch) * 720 + video::FrameConverter::ScaleOverrun);
  for (auto _ : state) {
    uint8_t* planes[4] = {pixels.data(), nullptr, nullptr, nullptr};
    int pitches[4] = {pitch, 0, 0, 0};
    sws_scale(scaler, frame->data, frame->linesize, 0, 720, planes, pitches);
    benchmark::DoNotOptimize(pixels[0]);
  }
  sws_freeContext(scaler);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SwscaleConvert)->ArgName("rgba")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The upload alone, one frame: RGBA into the player's stream texture, and, for comparison, RGB24
// through a plain texture (a copy, then widened to RGBA by the driver).
void BM_UploadFrame(benchmark::State& state) {
  if (!Screen()) return state.SkipWithError("no GL context");
  const bool rgba = state.range(0) == 1;
  std::vector<uint8_t> pixels(1280 * 720 * (rgba ? 4 : 3), 0x80);
  auto stream = platform::StreamTexture::Create(1280, 720, platform::StreamTexture::Channels::Rgba);
  auto plain = platform::Texture2D::Create(1280, 720, platform::TextureFormat::RGB24);
  for (auto _ : state) {
    if (rgba) {
      stream->Update(pixels.data(), 1280 * 4);
      benchmark::DoNotOptimize(stream->PrepareForSampling());
    } else {
      plain->LoadRawTextureData(std::as_bytes(std::span(pixels)));
      plain->Apply(false);
      benchmark::DoNotOptimize(plain->PrepareForSampling());
    }
    Screen()->Present();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UploadFrame)->ArgName("rgba")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The player's work on the main thread for one picture: conversion and upload.
void BM_ConvertUploadFrame(benchmark::State& state) {
  if (Clip().empty()) return state.SkipWithError("cannot write the clip");
  if (!Screen()) return state.SkipWithError("no GL context");
  PlainDecoder decoder(Clip());
  AVFrame* frame = decoder.Next();
  auto texture = platform::StreamTexture::Create(1280, 720, platform::StreamTexture::Channels::Rgba);
  video::FrameConverter converter;
  for (auto _ : state) {
    if (!converter.ToTexture(*frame, *texture)) return state.SkipWithError("conversion failed");
    Screen()->Present();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConvertUploadFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The player: every picture decoded on its thread, taken in order by the clock on this thread,
// sent to the GPU (as its planes, or converted to RGBA first) and drawn over the whole screen with
// the video node's material, as the scene does; Present waits for the GPU.
// Without the draw (draw:0) the same for the upload's share.
void BM_PlayerDecodeUploadDraw(benchmark::State& state) {
  const bool planar = state.range(0) != 0;
  const bool draw = state.range(1) != 0;
  if (Clip().empty()) return state.SkipWithError("cannot write the clip");
  if (!Screen()) return state.SkipWithError("no GL context");
  platform::World world;
  platform::GameObject* holder = world.CreateObject("VideoPlayer");
  auto* player = holder->AddComponent<video::VideoPlayerComponent>();
  int64_t frame = 0;
  // Each step moves the clock on by exactly one picture, so that every one is shown.
  player->SetClock([&frame] { return (static_cast<double>(frame) + 0.5) / 30.0; });
  player->SetSource(Clip());
  player->SetLooping(true);
  player->SetPlanarOutput(planar);
  player->Prepare();
  player->Play();
  // A player that fails says so; the benchmark never waits on it for good.
  const auto waitFor = [&](const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (player->HasFailed() || std::chrono::steady_clock::now() > deadline) return false;
      world.Step(0.0);
      std::this_thread::yield();
    }
    return true;
  };
  std::string failure = "the player gave no picture within 30 s";
  player->AddErrorHandler([&failure](const std::string& message) { failure = message; });
  if (!waitFor([&] { return player->OutputTexture() != nullptr; })) return state.SkipWithError(failure.c_str());
  if (!dynamic_cast<platform::StreamTexture*>(player->OutputTexture()))
    return state.SkipWithError("the player did not take the GPU path");
  if (planar != (player->Planes() != nullptr)) return state.SkipWithError("the player did not take the planes");
  platform::Material material(scene::VideoShader());
  if (planar) player->Planes()->ApplyTo(material);
  const bench_cpu::ProcessCpu processCpu(state);
  for (auto _ : state) {
    ++frame;
    const int64_t shown = player->FramesShown();
    // Waiting for the decoder leaves the CPU to it, as a frame loop paced by the display would.
    if (!waitFor([&] { return player->FramesShown() != shown; })) return state.SkipWithError(failure.c_str());
    if (draw) platform::Graphics::Blit(player->OutputTexture(), nullptr, &material);
    Screen()->Present();
  }
  if (player->FramesShown() != frame + 1) state.SkipWithError("pictures were skipped");
  world.Destroy(holder);
  world.Step(0.0);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlayerDecodeUploadDraw)
    ->ArgNames({"planes", "draw"})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The draw alone, one picture over the whole screen with the video node's shader: from the planes,
// or from the RGBA texture.
void BM_DrawFrame(benchmark::State& state) {
  if (Clip().empty()) return state.SkipWithError("cannot write the clip");
  if (!Screen()) return state.SkipWithError("no GL context");
  const bool planar = state.range(0) != 0;
  PlainDecoder decoder(Clip());
  AVFrame* frame = decoder.Next();
  using platform::StreamTexture;
  auto rgba = StreamTexture::Create(1280, 720, StreamTexture::Channels::Rgba);
  auto luma = StreamTexture::Create(1280, 720, StreamTexture::Channels::One);
  auto cb = StreamTexture::Create(640, 360, StreamTexture::Channels::One);
  auto cr = StreamTexture::Create(640, 360, StreamTexture::Channels::One);
  cb->SetFilterMode(platform::FilterMode::Point);
  cr->SetFilterMode(platform::FilterMode::Point);
  video::FrameConverter converter;
  if (!converter.ToTexture(*frame, *rgba) || !luma->Update(frame->data[0], frame->linesize[0]) ||
      !cb->Update(frame->data[1], frame->linesize[1]) || !cr->Update(frame->data[2], frame->linesize[2]))
    return state.SkipWithError("upload failed");
  platform::Material material(scene::VideoShader());
  video::PlanarFrame planes;
  planes.luma = luma.get();
  planes.cb = cb.get();
  planes.cr = cr.get();
  if (planar) planes.ApplyTo(material);
  for (auto _ : state) {
    platform::Graphics::Blit(planar ? luma.get() : rgba.get(), nullptr, &material);
    Screen()->Present();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawFrame)->ArgName("planes")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
