// Test tool: compares a PNG with a golden one of the same size. Passes (exit 0) when the mean
// difference per channel is at most MEAN and no more than a thousandth of the pixels differ by
// more than PEAK in any channel: rasterisers may round an edge differently, not move a shape.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

bool Read(const char* path, png_image& image, std::vector<unsigned char>& pixels) {
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) {
    std::fprintf(stderr, "png_compare: %s: %s\n", path, image.message);
    return false;
  }
  image.format = PNG_FORMAT_RGBA;
  pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    std::fprintf(stderr, "png_compare: %s: %s\n", path, image.message);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: png_compare FILE GOLDEN MEAN PEAK\n");
    return 2;
  }
  png_image a, b;
  std::vector<unsigned char> pa, pb;
  if (!Read(argv[1], a, pa) || !Read(argv[2], b, pb)) return 1;
  if (a.width != b.width || a.height != b.height) {
    std::fprintf(stderr, "png_compare: %s is %ux%u, the golden %ux%u\n", argv[1], a.width, a.height, b.width, b.height);
    return 1;
  }
  const double mean = std::strtod(argv[3], nullptr);
  const int peak = std::atoi(argv[4]);
  double total = 0;
  size_t off = 0;
  const size_t count = static_cast<size_t>(a.width) * a.height;
  for (size_t i = 0; i < count; ++i) {
    int worst = 0;
    for (int c = 0; c < 3; ++c) {
      const int d = std::abs(pa[i * 4 + c] - pb[i * 4 + c]);
      total += d;
      if (d > worst) worst = d;
    }
    if (worst > peak) ++off;
  }
  const double meanSeen = total / (3.0 * static_cast<double>(count));
  std::printf("%s: mean difference %.3f, %zu pixels beyond %d\n", argv[1], meanSeen, off, peak);
  return meanSeen <= mean && off * 1000 <= count ? 0 : 1;
}
