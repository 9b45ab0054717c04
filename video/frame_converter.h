#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct AVFrame;
struct SwsContext;

namespace platform {
class StreamTexture;
}

namespace video {

// Turns a decoded picture into RGB with the matrix (BT.601 or BT.709) and the range that the
// stream names, rows bottom row first (the order textures take). Its buffer and scaler are made
// once and reused while the pictures keep their size and layout.
class FrameConverter {
 public:
  // Bytes swscale may store past the end of a tightly packed picture.
  static constexpr size_t ScaleOverrun = 64;

  FrameConverter() = default;
  ~FrameConverter();
  FrameConverter(const FrameConverter&) = delete;
  FrameConverter& operator=(const FrameConverter&) = delete;

  // Into an RGBA stream texture of the frame's size; false when the picture's layout cannot be
  // converted or the texture refuses the rows.
  bool ToTexture(const AVFrame& frame, platform::StreamTexture& texture);
  // Tight RGB24 rows into `rgb`, which is resized to fit.
  bool ToRgb24(const AVFrame& frame, std::vector<uint8_t>& rgb);

 private:
  bool Convert(const AVFrame& frame, int format, int pixelBytes, std::vector<uint8_t>& out);

  SwsContext* _scaler = nullptr;
  int _colorspace = -1;  // what the scaler's matrix was set from
  int _range = -1;
  std::vector<uint8_t> _pixels;
};

}  // namespace video
