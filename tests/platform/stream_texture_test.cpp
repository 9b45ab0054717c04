/*
 * Uploads rows of bytes to a StreamTexture, blits it to the screen and compares single pixels read
 * back. The drawn textures are as large as the screen, so one texel lands on one pixel. Each test
 * first skips itself if there is no shared display, since creating and drawing need a GL context.
 */
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "platform/graphics.h"
#include "platform/stream_texture.h"
#include "render_fixture.h"

namespace {

using platform::StreamTexture;

class StreamTextureTest : public testing_support::RenderTest {
 protected:
  // The screen pixel at (x, y), y counted from the bottom as textures count rows.
  std::array<uint8_t, 4> ScreenAt(int x, int y) {
    const std::vector<uint8_t> screen = SharedDisplay()->ReadScreen();  // top row first
    // Turns the bottom-up y into a top-down row: y 0 is the last row of the buffer and y Size - 1
    // the first. Each pixel takes four bytes.
    const size_t at = (static_cast<size_t>(Size - 1 - y) * Size + x) * 4;
    return {screen[at], screen[at + 1], screen[at + 2], screen[at + 3]};
  }
};

TEST_F(StreamTextureTest, RowsWithTheirOwnPitchRewriteTheTextureInPlace) {
  if (!SharedDisplay()) GTEST_SKIP() << "no GL context here";
  auto texture = StreamTexture::Create(Size, Size, StreamTexture::Channels::Rgba);
  ASSERT_NE(texture, nullptr);
  // Padded rows: only the first Size pixels of each count.
  const int pitch = Size * 4 + 12;
  // The 12 padding bytes of each row stay zero, so a pixel wrongly read from them would come out
  // black and not red.
  std::vector<uint8_t> red(static_cast<size_t>(pitch) * Size, 0);
  for (int y = 0; y < Size; ++y)
    for (int x = 0; x < Size; ++x) {
      uint8_t* p = &red[static_cast<size_t>(y) * pitch + x * 4];
      p[0] = 220, p[1] = 10, p[2] = 30, p[3] = 255;
    }
  ASSERT_TRUE(texture->Update(red.data(), pitch));
  // Then the lower half only, in another colour.
  std::vector<uint8_t> blue(static_cast<size_t>(Size) * 4 * (Size / 2));
  for (size_t i = 0; i < blue.size(); i += 4) blue[i] = 5, blue[i + 1] = 40, blue[i + 2] = 210, blue[i + 3] = 255;
  // Covers rows 0 to Size / 2 - 1; the rows above must keep their red.
  ASSERT_TRUE(texture->UpdateRows(0, Size / 2, blue.data(), Size * 4));
  platform::Graphics::Blit(texture.get(), nullptr);
  EXPECT_EQ(ScreenAt(10, Size - 3), (std::array<uint8_t, 4>{220, 10, 30, 255})) << "the first rows are the bottom";
  // This check and the next sit on either side of the border between the two uploads, in the last
  // column, where a slipped pitch would show.
  EXPECT_EQ(ScreenAt(Size - 1, Size / 2), (std::array<uint8_t, 4>{220, 10, 30, 255}));
  EXPECT_EQ(ScreenAt(Size - 1, Size / 2 - 1), (std::array<uint8_t, 4>{5, 40, 210, 255}));
  EXPECT_EQ(ScreenAt(0, 0), (std::array<uint8_t, 4>{5, 40, 210, 255}));
}

TEST_F(StreamTextureTest, OneChannelSamplesAsRed) {
  if (!SharedDisplay()) GTEST_SKIP() << "no GL context here";
  auto texture = StreamTexture::Create(Size, Size, StreamTexture::Channels::One);
  ASSERT_NE(texture, nullptr);
  const int pitch = Size + 3;  // odd pitches are fine for one byte a pixel
  std::vector<uint8_t> rows(static_cast<size_t>(pitch) * Size, 200);
  ASSERT_TRUE(texture->Update(rows.data(), pitch));
  platform::Graphics::Blit(texture.get(), nullptr);
  // The byte 200 arrives as red; green and blue read as 0 and alpha as full.
  EXPECT_EQ(ScreenAt(Size / 2, Size / 2), (std::array<uint8_t, 4>{200, 0, 0, 255}));
}

TEST_F(StreamTextureTest, BadRowsAreRefused) {
  if (!SharedDisplay()) GTEST_SKIP() << "no GL context here";
  auto texture = StreamTexture::Create(8, 8, StreamTexture::Channels::Rgba);
  ASSERT_NE(texture, nullptr);
  // Holds 320 bytes where a full upload needs 256, so none of the refusals below can be put down
  // to a short buffer.
  std::vector<uint8_t> rows(8 * 4 * 8 + 64, 7);
  struct Case {
    const char* what;
    int first, count, pitch;
  };
  // A row takes 32 bytes: 28 is too short, and 34 is no multiple of the four-byte pixel. Rows 4 to
  // 8 pass the top, as the last row is 7.
  for (const Case& c : {Case{"a pitch shorter than a row", 0, 8, 8 * 4 - 4}, Case{"a pitch between pixels", 0, 8, 8 * 4 + 2},
                        Case{"rows past the top", 4, 5, 8 * 4}, Case{"a negative first row", -1, 2, 8 * 4},
                        Case{"no rows", 0, 0, 8 * 4}})
    EXPECT_FALSE(texture->UpdateRows(c.first, c.count, rows.data(), c.pitch)) << c.what;
  EXPECT_FALSE(texture->Update(nullptr, 8 * 4));
  // The same buffer is accepted with a proper pitch, so it was the arguments that failed before.
  EXPECT_TRUE(texture->Update(rows.data(), 8 * 4));
  EXPECT_EQ(StreamTexture::Create(0, 8, StreamTexture::Channels::Rgba), nullptr);
  EXPECT_EQ(StreamTexture::Create(8, 16385, StreamTexture::Channels::One), nullptr);
}

}  // namespace
