#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace resources {

// Raised by the image readers for data that cannot be a picture: it ends early, a size does not
// fit the bytes present or the limits, the texture layer refuses the pixels. TextureLoader turns
// it into "no texture"; direct callers of a reader catch it themselves.
class ImageReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What an image file may ask of memory, checked before anything is allocated. Main thread.
struct ImageLimits {
  // The largest width or height accepted from any image file; a larger one is a read error.
  static inline int32_t maxDimension = 16384;
  // The most memory the pixels decoded from one file may take, at four bytes a pixel: a few
  // hundred bytes of run-length, WebP or JPEG data can describe a picture of a gigabyte.
  static inline size_t maxDecodedBytes = size_t{64} << 20;
};

}  // namespace resources
