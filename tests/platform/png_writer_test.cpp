/*
 * Writes small RGBA images with the platform's PNG writer and checks the file on disk: once by
 * decoding it with libpng, once by making a second write to the same path fail.
 */
#include "platform/png_writer.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>

#include "platform/file_io.h"
#include "tests/common/log_capture.h"
#include "tests/common/temp_dir.h"

namespace {

TEST(PngWriter, WritesWhatLibpngReadsBack) {
  // Six pixels of four bytes, 3 x 2 x 4 = 24. The alphas vary, and the blue pixel has alpha 0, so
  // a writer that premultiplied or dropped alpha would fail the comparison.
  const uint8_t pixels[] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 9, 8, 7, 6, 1, 2, 3, 4, 5, 6, 7, 8};
  testing_support::TempDir dir;
  const auto path = dir / "out.png";
  ASSERT_TRUE(platform::WritePng(path, 3, 2, pixels));
  auto bytes = platform::ReadFile(path);
  ASSERT_TRUE(bytes);
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&image, bytes->data(), bytes->size()));
  EXPECT_EQ(image.width, 3u);
  EXPECT_EQ(image.height, 2u);
  // Set after the header is read, because that call fills in the format; PNG_IMAGE_SIZE below
  // depends on it.
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> decoded(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, decoded.data(), 0, nullptr));
  EXPECT_EQ(decoded, std::vector<uint8_t>(std::begin(pixels), std::end(pixels)));
}

TEST(PngWriter, RefusesMismatchedSizesAndKeepsTheOldFile) {
  testing_support::LogCapture log;
  testing_support::TempDir dir;
  const auto path = dir / "out.png";
  const uint8_t pixel[] = {1, 2, 3, 4};
  ASSERT_TRUE(platform::WritePng(path, 1, 1, pixel));
  // 2 x 1 needs 8 bytes and gets 4.
  EXPECT_FALSE(platform::WritePng(path, 2, 1, pixel));
  EXPECT_TRUE(log.Contains("PNG encoding needs width x height x 4 bytes"));
  auto bytes = platform::ReadFile(path);
  ASSERT_TRUE(bytes);
  // A PNG signature alone is 8 bytes, so the file still holds more than that.
  EXPECT_GT(bytes->size(), 8u);
}

}  // namespace
