// Test tool: decodes a PNG completely and checks its size, and optionally the colour of some
// pixels: each further group of five numbers X Y R G B asks that the pixel X columns from the
// left and Y rows from the bottom be within 8 of (R, G, B). Exit 0 when everything holds.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 4 || (argc - 4) % 5 != 0) {
    std::fprintf(stderr, "usage: png_check FILE WIDTH HEIGHT [X Y R G B]...\n");
    return 2;
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, argv[1])) {
    std::fprintf(stderr, "png_check: %s: %s\n", argv[1], image.message);
    return 1;
  }
  image.format = PNG_FORMAT_RGBA;
  std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    std::fprintf(stderr, "png_check: %s: %s\n", argv[1], image.message);
    return 1;
  }
  const unsigned long width = std::strtoul(argv[2], nullptr, 10);
  const unsigned long height = std::strtoul(argv[3], nullptr, 10);
  if (image.width != width || image.height != height) {
    std::fprintf(stderr, "png_check: %s is %ux%u, expected %lux%lu\n", argv[1], image.width, image.height, width,
                 height);
    return 1;
  }
  std::printf("%s: valid %ux%u PNG\n", argv[1], image.width, image.height);
  int failures = 0;
  // The screen is shown opaque, so a capture of it must be too.
  for (size_t i = 3; i < pixels.size(); i += 4) {
    if (pixels[i] != 255) {
      std::fprintf(stderr, "png_check: pixel %zu has alpha %d, expected an opaque capture\n", i / 4, pixels[i]);
      ++failures;
      break;
    }
  }
  for (int i = 4; i + 4 < argc; i += 5) {
    const long x = std::strtol(argv[i], nullptr, 10);
    const long y = std::strtol(argv[i + 1], nullptr, 10);
    if (x < 0 || y < 0 || x >= static_cast<long>(width) || y >= static_cast<long>(height)) {
      std::fprintf(stderr, "png_check: pixel (%ld, %ld) is outside the image\n", x, y);
      return 2;
    }
    const size_t row = height - 1 - static_cast<size_t>(y);
    const unsigned char* p = &pixels[(row * width + static_cast<size_t>(x)) * 4];
    bool near = true;
    for (int c = 0; c < 3; ++c)
      if (std::abs(static_cast<int>(p[c]) - static_cast<int>(std::strtol(argv[i + 2 + c], nullptr, 10))) > 8) near = false;
    if (!near) {
      std::fprintf(stderr, "png_check: pixel (%ld, %ld) is (%d, %d, %d), expected (%s, %s, %s)\n", x, y, p[0], p[1], p[2],
                   argv[i + 2], argv[i + 3], argv[i + 4]);
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
