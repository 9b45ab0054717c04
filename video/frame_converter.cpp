#include "video/frame_converter.h"

extern "C" {
#include <libavutil/common.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "platform/stream_texture.h"

namespace video {

FrameConverter::~FrameConverter() { sws_freeContext(_scaler); }

bool FrameConverter::Convert(const AVFrame& frame, int format, int pixelBytes, std::vector<uint8_t>& out) {
  if (frame.width < 1 || frame.height < 1) return false;
  SwsContext* before = _scaler;
  _scaler = sws_getCachedContext(_scaler, frame.width, frame.height, static_cast<AVPixelFormat>(frame.format),
                                 frame.width, frame.height, static_cast<AVPixelFormat>(format), SWS_BILINEAR, nullptr,
                                 nullptr, nullptr);
  if (!_scaler) return false;
  if (_scaler != before || _colorspace != frame.colorspace || _range != frame.color_range) {
    _colorspace = frame.colorspace;
    _range = frame.color_range;
    int* inverse = nullptr;
    int* table = nullptr;
    int sourceFull = 0, targetFull = 0, brightness = 0, contrast = 0, saturation = 0;
    if (sws_getColorspaceDetails(_scaler, &inverse, &sourceFull, &table, &targetFull, &brightness, &contrast,
                                 &saturation) >= 0) {
      // Streams that name no matrix get BT.601, as FFmpeg's own conversion gives them.
      const int matrix = frame.colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT;
      if (frame.color_range == AVCOL_RANGE_JPEG) sourceFull = 1;
      else if (frame.color_range == AVCOL_RANGE_MPEG) sourceFull = 0;
      sws_setColorspaceDetails(_scaler, sws_getCoefficients(matrix), sourceFull, table, targetFull, brightness,
                               contrast, saturation);
    }
  }
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
  if (!descriptor || (descriptor->flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM)))
    return false;
  // Bottom row first. The source is read upside down rather than the output written so: with a
  // reversed output swscale pairs luma rows with the wrong chroma row where the colour changes.
  const uint8_t* source[4] = {};
  int sourcePitches[4] = {};
  for (int i = 0; i < 4 && frame.data[i]; ++i) {
    const bool chroma = (i == 1 || i == 2) && !(descriptor->flags & AV_PIX_FMT_FLAG_RGB);
    const int rows = chroma ? AV_CEIL_RSHIFT(frame.height, descriptor->log2_chroma_h) : frame.height;
    source[i] = frame.data[i] + static_cast<ptrdiff_t>(frame.linesize[i]) * (rows - 1);
    sourcePitches[i] = -frame.linesize[i];
  }
  const int pitch = frame.width * pixelBytes;
  const size_t size = static_cast<size_t>(pitch) * static_cast<size_t>(frame.height);
  // swscale's vector code stores whole registers, a few bytes past the last pixel: the buffer
  // holds that much more while it writes (allocated on the first picture only).
  out.resize(size + ScaleOverrun);
  uint8_t* target[4] = {out.data(), nullptr, nullptr, nullptr};
  int pitches[4] = {pitch, 0, 0, 0};
  const bool done = sws_scale(_scaler, source, sourcePitches, 0, frame.height, target, pitches) == frame.height;
  out.resize(size);
  return done;
}

bool FrameConverter::ToTexture(const AVFrame& frame, platform::StreamTexture& texture) {
  if (frame.width != texture.Width() || frame.height != texture.Height() ||
      texture.GetChannels() != platform::StreamTexture::Channels::Rgba)
    return false;
  return Convert(frame, AV_PIX_FMT_RGBA, 4, _pixels) && texture.Update(_pixels.data(), frame.width * 4);
}

bool FrameConverter::ToRgb24(const AVFrame& frame, std::vector<uint8_t>& rgb) {
  return Convert(frame, AV_PIX_FMT_RGB24, 3, rgb);
}

}  // namespace video
