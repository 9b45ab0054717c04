#pragma once

#include <cstdint>
#include <memory>

#include "platform/texture.h"

namespace platform {

// A texture that a stream of pictures rewrites, such as the frames of a video. The GPU copy is
// allocated once; each update goes straight from the caller's rows (any row pitch) into it, with
// no CPU copy kept and nothing allocated. Rows go in the order given: v = 0 samples the first row
// passed. Main thread; holds nothing without a GL context.
class StreamTexture final : public Texture {
 public:
  // Rgba: 8-bit red, green, blue, alpha. One: one 8-bit channel, sampled as (value, 0, 0, 1).
  enum class Channels : uint8_t { Rgba, One };

  // None (with a log line) for a side outside 1..16384.
  static std::unique_ptr<StreamTexture> Create(int width, int height, Channels channels);

  Channels GetChannels() const { return _channels; }
  int BytesPerPixel() const { return _channels == Channels::Rgba ? 4 : 1; }

  // Sends height rows of width pixels, `pitch` bytes apart (at least a row, a whole number of
  // pixels). False without a context, for a bad pitch, or when the device refuses the data.
  bool Update(const uint8_t* rows, int pitch) { return UpdateRows(0, _height, rows, pitch); }
  // The same for `count` rows from row `first`; false for rows outside the texture.
  bool UpdateRows(int first, int count, const uint8_t* rows, int pitch);

  uint32_t PrepareForSampling() override;

 private:
  StreamTexture(int width, int height, Channels channels);
  bool Allocate();
  Channels _channels;
  bool _refused = false;
};

}  // namespace platform
