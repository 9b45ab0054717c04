#pragma once

// A frame that narrio wrote as a PNG, read back as RGBA, rows from the top.

#include <png.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

namespace e2e {

struct Frame {
  unsigned width = 0, height = 0;
  std::vector<unsigned char> pixels;
  const unsigned char* At(unsigned x, unsigned y) const { return &pixels[(static_cast<size_t>(y) * width + x) * 4]; }
};

// None for a file that does not read whole (a frame still being written, say).
inline std::optional<Frame> ReadFrame(const std::filesystem::path& file) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) return std::nullopt;
  image.format = PNG_FORMAT_RGBA;
  Frame frame{image.width, image.height, std::vector<unsigned char>(PNG_IMAGE_SIZE(image))};
  if (!png_image_finish_read(&image, nullptr, frame.pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  return frame;
}

inline bool Near(const unsigned char* pixel, int r, int g, int b, int tolerance = 8) {
  return std::abs(pixel[0] - r) <= tolerance && std::abs(pixel[1] - g) <= tolerance &&
         std::abs(pixel[2] - b) <= tolerance;
}

}  // namespace e2e
