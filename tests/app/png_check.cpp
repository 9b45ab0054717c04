// Test tool: decodes a PNG completely and checks its size. Exit 0 when it is a valid PNG of
// the expected width and height.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: png_check FILE WIDTH HEIGHT\n");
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
  return 0;
}
