/*
 * Encodes synthetic clips with FFmpeg, and decodes the first picture of a clip again as a
 * reference. The writing function opens the encoders, writes the header, then alternates one
 * picture with the sound that fits before that picture's end, and flushes both encoders last. A
 * local Writer owns the FFmpeg objects, so an early return releases them, and its destructor
 * completes a file whose header was written. Colours depend on the frame number alone, so a test
 * can work out what a given frame shows.
 */
#include "video/test_clip_writer.h"

#include "video/frame_converter.h"

#include <cmath>
#include <memory>
#include <vector>
#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace video {

namespace {

// Neighbouring entries, the last and the first included, differ by 160 in at least one channel,
// which keeps a change of colour visible after lossy encoding.
constexpr std::array<std::array<uint8_t, 3>, 6> Palette{{
    {{200, 40, 40}}, {{40, 200, 40}}, {{40, 40, 200}}, {{200, 200, 40}}, {{40, 200, 200}}, {{200, 40, 200}}}};

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// Members start null because FFmpeg's free functions accept null: a failure at any step can return
// at once and leave the rest unset.
struct Writer {
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  AVFrame* frame = nullptr;
  AVFrame* sound = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* scaler = nullptr;
  // Set only once avformat_write_header has succeeded, as a trailer must not be written without a
  // header.
  bool headerWritten = false;

  ~Writer() {
    // Comes first because it still needs the streams and the open output. An MP4 gets its index
    // here, so the file is playable only after the Writer is gone.
    if (headerWritten) av_write_trailer(format);
    sws_freeContext(scaler);
    av_packet_free(&packet);
    av_frame_free(&frame);
    av_frame_free(&sound);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    // The format context does not close a file opened with avio_open, so that is done by hand
    // before the context is freed.
    if (format && !(format->oformat->flags & AVFMT_NOFILE)) avio_closep(&format->pb);
    avformat_free_context(format);
  }

  // Moves finished packets from an encoder to the file. EAGAIN (it wants more input) and EOF (it
  // was flushed) both end the loop as success.
  bool Drain(AVCodecContext* context, AVStream* stream, std::string& error) {
    while (true) {
      int result = avcodec_receive_packet(context, packet);
      if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
      if (result < 0) {
        error = "encoding failed: " + AvError(result);
        return false;
      }
      // The encoder counts in its own time base, but writing the header may have given the stream
      // another. With 1/30 and 1/15360, picture 3 goes from 3 to 1536, both 0.1 seconds.
      av_packet_rescale_ts(packet, context->time_base, stream->time_base);
      packet->stream_index = stream->index;
      // This call takes over the packet's reference and leaves the packet blank, so the loop needs
      // no unref.
      if ((result = av_interleaved_write_frame(format, packet)) < 0) {
        error = "cannot write: " + AvError(result);
        return false;
      }
    }
  }
};

}  // namespace

// Integer division holds each entry for ten frames: 0 to 9 give entry 0, 50 to 59 entry 5, and 60
// entry 0 again. Expects a frame number of 0 or more.
std::array<uint8_t, 3> TestClipColour(int frame) { return Palette[static_cast<size_t>(frame / 10) % Palette.size()]; }
std::array<uint8_t, 3> TestClipStripeColour(int frame) { return TestClipColour(frame + 10); }

std::string TestClipVideoEncoder() {
  // The order is the preference: the first name this FFmpeg knows is returned, and mpeg4 stands
  // last because it is not H.264.
  for (const char* name : {"libx264", "libopenh264", "h264_vaapi", "mpeg4"})
    if (avcodec_find_encoder_by_name(name)) return name;
  return {};
}

bool WriteTestClip(const std::string& path, const TestClipOptions& options, std::string& error) {
  av_log_set_level(AV_LOG_ERROR);
  // 4:2:0 keeps one chroma sample for each 2x2 block, so both sides have to divide by two.
  if (options.width < 2 || options.height < 2 || options.width % 2 || options.height % 2) {
    error = "the sides must be even and at least 2";
    return false;
  }
  Writer w;
  int result = avformat_alloc_output_context2(&w.format, nullptr, "mp4", path.c_str());
  if (result < 0 || !w.format) {
    error = "cannot make an MP4 file: " + AvError(result);
    return false;
  }
  const AVCodec* videoCodec = avcodec_find_encoder_by_name(TestClipVideoEncoder().c_str());
  if (!videoCodec) {
    error = "no video encoder";
    return false;
  }
  w.video = avcodec_alloc_context3(videoCodec);
  w.video->width = options.width;
  w.video->height = options.height;
  // One tick is one picture, which lets the loop below use the picture's index as its time stamp.
  w.video->time_base = AVRational{1, options.framesPerSecond};
  w.video->framerate = AVRational{options.framesPerSecond, 1};
  w.video->pix_fmt = AV_PIX_FMT_YUV420P;
  w.video->gop_size = 10;
  // Without B-frames the packets leave the encoder in display order.
  w.video->max_b_frames = 0;
  // These only tag the stream. The scaler further down converts the samples to match, so the two
  // places must change together.
  if (options.bt709FullRange) {
    w.video->colorspace = AVCOL_SPC_BT709;
    w.video->color_range = AVCOL_RANGE_JPEG;
    w.video->color_primaries = AVCOL_PRI_BT709;
    w.video->color_trc = AVCOL_TRC_BT709;
  }
  // MP4 keeps the codec's parameter sets in the file header instead of the packets. The flag has
  // to be set before the encoder is opened, as that is when it produces them.
  if (w.format->oformat->flags & AVFMT_GLOBALHEADER) w.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* videoOptions = nullptr;
  // Options that an encoder does not know stay in the dictionary and do not fail the open, so the
  // same two can be offered to whichever encoder was chosen.
  av_dict_set(&videoOptions, "preset", "veryfast", 0);
  av_dict_set(&videoOptions, "crf", "18", 0);
  result = avcodec_open2(w.video, videoCodec, &videoOptions);
  av_dict_free(&videoOptions);
  if (result < 0) {
    error = "cannot open the video encoder: " + AvError(result);
    return false;
  }
  w.videoStream = avformat_new_stream(w.format, nullptr);
  // Has to follow avcodec_open2, which fills in the extra data copied here.
  avcodec_parameters_from_context(w.videoStream->codecpar, w.video);
  w.videoStream->time_base = w.video->time_base;

  if (options.sound) {
    const AVCodec* audioCodec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!audioCodec) {
      error = "no AAC encoder";
      return false;
    }
    w.audio = avcodec_alloc_context3(audioCodec);
    w.audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
    w.audio->sample_rate = 44100;
    w.audio->bit_rate = 128000;
    av_channel_layout_default(&w.audio->ch_layout, 2);
    w.audio->time_base = AVRational{1, 44100};
    if (w.format->oformat->flags & AVFMT_GLOBALHEADER) w.audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((result = avcodec_open2(w.audio, audioCodec, nullptr)) < 0) {
      error = "cannot open the AAC encoder: " + AvError(result);
      return false;
    }
    w.audioStream = avformat_new_stream(w.format, nullptr);
    avcodec_parameters_from_context(w.audioStream->codecpar, w.audio);
    w.audioStream->time_base = w.audio->time_base;
  }

  if ((result = avio_open(&w.format->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0) {
    error = "cannot write " + path + ": " + AvError(result);
    return false;
  }
  if ((result = avformat_write_header(w.format, nullptr)) < 0) {
    error = "cannot write the header: " + AvError(result);
    return false;
  }
  w.headerWritten = true;
  w.packet = av_packet_alloc();
  w.frame = av_frame_alloc();
  w.frame->format = AV_PIX_FMT_YUV420P;
  w.frame->width = options.width;
  w.frame->height = options.height;
  av_frame_get_buffer(w.frame, 0);
  w.scaler = sws_getContext(options.width, options.height, AV_PIX_FMT_RGB24, options.width, options.height,
                            AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (options.bt709FullRange) {
    w.frame->colorspace = AVCOL_SPC_BT709;
    w.frame->color_range = AVCOL_RANGE_JPEG;
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    // The two ones mark source and target as full range. Brightness stays 0, and 1 << 16 is 1.0 in
    // 16.16 fixed point for contrast and saturation.
    sws_setColorspaceDetails(w.scaler, bt709, 1, bt709, 1, 0, 1 << 16, 1 << 16);
  }
  std::vector<uint8_t> rgb(static_cast<size_t>(options.width) * options.height * 3);
  const int colourWidth = options.alphaRight ? options.width / 2 : options.width;

  int64_t samplesWritten = 0;
  // The 60 default frames at 30 a second give 88200 samples. The cast makes the product 64 bits
  // wide, so long clips do not overflow it.
  const int64_t totalSamples = static_cast<int64_t>(options.frames) * 44100 / options.framesPerSecond;
  if (w.audio) {
    w.sound = av_frame_alloc();
    w.sound->format = AV_SAMPLE_FMT_FLTP;
    w.sound->sample_rate = 44100;
    av_channel_layout_copy(&w.sound->ch_layout, &w.audio->ch_layout);
    // The AAC encoder takes blocks of a fixed length, which it reports once opened; 1024 serves an
    // encoder that reports none.
    w.sound->nb_samples = w.audio->frame_size > 0 ? w.audio->frame_size : 1024;
    av_frame_get_buffer(w.sound, 0);
  }

  for (int index = 0; index < options.frames; ++index) {
    // At a height of 240 the stripe starts at row 180. Without a stripe the limit is the height
    // itself, which no row reaches.
    const int stripeFrom = options.stripe ? options.height * 3 / 4 : options.height;
    for (int y = 0; y < options.height; ++y)
      for (int x = 0; x < options.width; ++x) {
        uint8_t* pixel = &rgb[(static_cast<size_t>(y) * options.width + x) * 3];
        const auto colour = y < stripeFrom ? TestClipColour(index) : TestClipStripeColour(index);
        if (x < colourWidth) {
          pixel[0] = colour[0], pixel[1] = colour[1], pixel[2] = colour[2];
        } else {
          pixel[0] = pixel[1] = pixel[2] = TestClipAlpha;
        }
      }
    // The encoder may still hold a reference to the previous picture's buffer. This gives the
    // frame a buffer of its own in that case, so that pictures waiting inside the encoder do not
    // change.
    av_frame_make_writable(w.frame);
    const uint8_t* source[1] = {rgb.data()};
    const int pitch[1] = {options.width * 3};
    sws_scale(w.scaler, source, pitch, 0, options.height, w.frame->data, w.frame->linesize);
    w.frame->pts = index;
    if ((result = avcodec_send_frame(w.video, w.frame)) < 0) {
      error = "encoding failed: " + AvError(result);
      return false;
    }
    if (!w.Drain(w.video, w.videoStream, error)) return false;

    // Sound up to the end of this picture.
    const int64_t soundEnd = static_cast<int64_t>(index + 1) * 44100 / options.framesPerSecond;
    // Only whole blocks are written. With 1024 samples at 30 pictures a second, the first picture
    // ends at sample 1470 and gets one block, the second at 2940 and gets one, the third at 4410
    // and gets two.
    while (w.audio && samplesWritten + w.sound->nb_samples <= std::max(soundEnd, int64_t{0}) &&
           samplesWritten < totalSamples) {
      av_frame_make_writable(w.sound);
      for (int i = 0; i < w.sound->nb_samples; ++i) {
        // The phase comes from the running sample count, so the tone goes on without a jump from
        // block to block.
        const float value =
            0.5f * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * static_cast<double>(samplesWritten + i) / 44100.0));
        reinterpret_cast<float*>(w.sound->data[0])[i] = value;
        reinterpret_cast<float*>(w.sound->data[1])[i] = value;
      }
      w.sound->pts = samplesWritten;
      samplesWritten += w.sound->nb_samples;
      if ((result = avcodec_send_frame(w.audio, w.sound)) < 0) {
        error = "encoding failed: " + AvError(result);
        return false;
      }
      if (!w.Drain(w.audio, w.audioStream, error)) return false;
    }
  }
  // A null frame starts the flush; without it the pictures and sound still held by the encoders
  // would be missing from the file.
  avcodec_send_frame(w.video, nullptr);
  if (!w.Drain(w.video, w.videoStream, error)) return false;
  if (w.audio) {
    avcodec_send_frame(w.audio, nullptr);
    if (!w.Drain(w.audio, w.audioStream, error)) return false;
  }
  return true;
}

std::vector<uint8_t> ReferenceFirstPictureRgba(const std::string& path) {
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
  // A decoder may need several packets before it gives its first picture, so one is asked for
  // after each packet read.
  while (!got && av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == stream) avcodec_send_packet(context, packet);
    av_packet_unref(packet);
    got = avcodec_receive_frame(context, frame) == 0;
  }
  // In a very short clip the picture can still sit in the decoder when the file ends; the null
  // packet brings it out.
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
    // Reads the current settings so that only the source's matrix and range are replaced below and
    // the target's are handed back unchanged.
    sws_getColorspaceDetails(scaler, &inverse, &sourceFull, &table, &targetFull, &brightness, &contrast, &saturation);
    const int* matrix = sws_getCoefficients(frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT);
    sws_setColorspaceDetails(scaler, matrix, frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0, table, targetFull,
                             brightness, contrast, saturation);
    const size_t size = static_cast<size_t>(frame->width) * frame->height * 4;
    // swscale can write past the last pixel, so the buffer is longer during the conversion and cut
    // to the picture afterwards.
    rgb.resize(size + FrameConverter::ScaleOverrun);
    uint8_t* planes[4] = {rgb.data(), nullptr, nullptr, nullptr};
    int pitches[4] = {frame->width * 4, 0, 0, 0};
    sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, pitches);
    rgb.resize(size);
    sws_freeContext(scaler);
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&context);
  avformat_close_input(&format);
  return rgb;
}

}  // namespace video
