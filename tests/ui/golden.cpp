/*
 * Compares raw RGBA screen bytes with a PNG kept in the test data directory, and hands out one
 * display that is opened on first use and then shared. A comparison can first rewrite the PNG from
 * the bytes it was given. It then reads the picture back and measures the difference only once
 * size and length agree, and a screen that is too different is saved to the temporary directory.
 */
#include "golden.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/png_writer.h"

namespace ui_testing {
namespace {

// A failed read gives an empty vector and leaves width and height as the caller set them, so the
// zeroes passed in fail the size check.
std::vector<uint8_t> ReadPng(const std::filesystem::path& path, int& width, int& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  return pixels;
}

}  // namespace

platform::Display* GoldenDisplay() {
  static std::unique_ptr<platform::Display> display = [] {
    platform::Display::Options options;
    options.width = GoldenWidth;
    options.height = GoldenHeight;
    return platform::Display::Open(options);
  }();
  return display.get();
}

void ExpectMatchesGolden(const std::vector<uint8_t>& shown, const char* golden) {
  const std::filesystem::path path = std::filesystem::path(NARRIO_TEST_DATA_DIR) / golden;
  if (std::getenv("NARRIO_UPDATE_GOLDEN")) {
    ASSERT_TRUE(platform::WritePng(path.string(), GoldenWidth, GoldenHeight, shown));
  }
  int width = 0;
  int height = 0;
  const std::vector<uint8_t> expected = ReadPng(path, width, height);
  ASSERT_EQ(width, GoldenWidth) << golden;
  ASSERT_EQ(height, GoldenHeight) << golden;
  ASSERT_EQ(expected.size(), shown.size()) << golden;
  size_t differing = 0;
  double total = 0.0;
  for (size_t i = 0; i < shown.size(); ++i) {
    const int d = std::abs(static_cast<int>(shown[i]) - static_cast<int>(expected[i]));
    total += d;
    if (d > 24) ++differing;
  }
  const std::string out = (std::filesystem::temp_directory_path() / (std::string("narrio-") + golden)).string();
  // With 1280 x 720 x 4 = 3686400 bytes, fewer than 7372 may be off by more than 24, and the mean
  // difference must stay below 0.5.
  const bool close = total / static_cast<double>(shown.size()) < 0.5 && differing < shown.size() / 500;
  EXPECT_LT(total / static_cast<double>(shown.size()), 0.5) << golden << " written to " << out;
  EXPECT_LT(differing, shown.size() / 500) << golden << " written to " << out;
  if (!close) (void)platform::WritePng(out, GoldenWidth, GoldenHeight, shown);
}

}  // namespace ui_testing
