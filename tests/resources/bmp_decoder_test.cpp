/*
 * Checks the bitmap decoder on small files built in memory, on random ones, and on the BMP Suite
 * with its reference pictures. Three outcomes are kept apart throughout: a picture, an empty
 * result for a kind of bitmap that is not read, and an ImageReadError for data that is broken or
 * asks too much. Decoded pixels are compared in stored order, the bottom row first in an ordinary
 * file, and ToTexture puts top-down files into that same order. DecodeToTexture is held to the
 * same results as Decode followed by ToTexture, and one test measures that the loader's decode
 * needs no second copy of the pixels.
 */
#include "resources/bmp_decoder.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "resources/image_reading.h"
#include "resources/texture_loader.h"
#include "tests/resources/image_test_support.h"

namespace {

using image_test::Builder;
using image_test::Bytes;
using platform::Color32;
using resources::BmpDecoder;
using resources::BmpPicture;
using resources::ImageReadError;

// A bitmap with a 40-byte header; `table` colour entries (BGRx) and `pixels` follow.
Bytes Bitmap(int32_t width, int32_t height, int bits, int compression, const Bytes& table, const Bytes& pixels,
             uint32_t coloursUsed = 0, const Bytes& masks = {}) {
  Builder b;
  // Pixels start after the 14-byte file header, the 40-byte info header, the masks and the table.
  // One pixel with two table entries thus starts at 14 + 40 + 8 = 62.
  const uint32_t offset = static_cast<uint32_t>(14 + 40 + masks.size() + table.size());
  b.Text("BM").U32(offset + static_cast<uint32_t>(pixels.size())).U32(0).U32(offset);
  // The casts keep the bit pattern of negative sizes, so a height of -2, which marks a top-down
  // file, is stored as 0xFFFFFFFE.
  b.U32(40).U32(static_cast<uint32_t>(width)).U32(static_cast<uint32_t>(height)).U16(1).U16(bits);
  b.U32(static_cast<uint32_t>(compression)).U32(static_cast<uint32_t>(pixels.size())).U32(2835).U32(2835);
  // Nothing here is checked or padded: callers supply the fill bytes of each row, and
  // `coloursUsed` may claim more entries than the table holds, which the tests of broken headers
  // rely on.
  b.U32(coloursUsed).U32(0).Append(masks).Append(table).Append(pixels);
  return b.Take();
}

Bytes Table(std::initializer_list<Color32> colours) {
  Builder b;
  // Entries are stored blue first. The fourth byte is the spare one that becomes alpha when the
  // decoder is asked for it.
  for (const Color32& c : colours) b.U8(c.b).U8(c.g).U8(c.r).U8(c.a);
  return b.Take();
}

Bytes Of(std::initializer_list<unsigned> values) {
  Builder b;
  for (unsigned v : values) b.U8(v);
  return b.Take();
}

BmpPicture Decode(const Bytes& bytes, bool spareBits = false) {
  BmpDecoder decoder;
  // Off unless a test asks for it; the fourth byte of a pixel or table entry is then ignored and
  // alpha is 255.
  decoder.alphaFromSpareBits = spareBits;
  auto picture = decoder.Decode(bytes);
  EXPECT_TRUE(picture);
  // An empty picture lets the caller's comparison fail normally after the failure reported above,
  // instead of reading an empty optional.
  return picture ? std::move(*picture) : BmpPicture{};
}

// Clear is what a pixel holds when the data never reached it.
constexpr Color32 Red{255, 0, 0, 255}, Green{0, 255, 0, 255}, Blue{0, 0, 255, 255}, Clear{0, 0, 0, 0};

TEST(BmpDecoder, TwentyFourBitRowsArePaddedAndTheFirstStoredRowIsTheBottom) {
  // One pixel wide, two rows: 3 pixel bytes and 1 fill byte each.
  const Bytes bottomUp = Bitmap(1, 2, 24, 0, {}, Of({0, 0, 255, 0, 255, 0, 0, 0}));
  BmpPicture picture = Decode(bottomUp);
  // Bytes 0, 0, 255 are blue, green, red, hence Red, and the fourth is fill. The second row gives
  // Blue the same way.
  EXPECT_EQ(picture.pixels, (std::vector<Color32>{Red, Blue}));
  const auto texture = picture.ToTexture();
  ASSERT_NE(texture, nullptr);
  EXPECT_TRUE(texture->IsReadable());
  // A picture of 1x2 has a second level of 1x1.
  EXPECT_EQ(texture->MipmapCount(), 2);
  EXPECT_EQ(texture->GetPixels32(), (std::vector<Color32>{Red, Blue})) << "first stored row at the bottom";

  // The negative height makes the first stored row, Blue, the top one, so the texture must again
  // hold Red below Blue.
  const Bytes topDown = Bitmap(1, -2, 24, 0, {}, Of({255, 0, 0, 0, 0, 0, 255, 0}));
  BmpPicture flipped = Decode(topDown);
  const auto same = flipped.ToTexture();
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(same->GetPixels32(), texture->GetPixels32());
  EXPECT_EQ(flipped.infoHeader.height, 2) << "flipped once, stored as bottom-up";
  // A second conversion must give the same rows; if the height were still negative after the
  // first, it would turn them over again.
  EXPECT_EQ(flipped.ToTexture()->GetPixels32(), texture->GetPixels32());
}

TEST(BmpDecoder, SpareBitsBecomeAlphaOnlyWhenAsked) {
  const Bytes bytes = Bitmap(2, 1, 32, 0, {}, Of({10, 20, 30, 0, 40, 50, 60, 0}));
  EXPECT_EQ(Decode(bytes).pixels, (std::vector<Color32>{{30, 20, 10, 255}, {60, 50, 40, 255}}));
  EXPECT_EQ(Decode(bytes, true).pixels, (std::vector<Color32>{{30, 20, 10, 0}, {60, 50, 40, 0}}));

  // Indexed files take the spare byte from the table entry. The last two of the four pixel bytes
  // only fill the row.
  const Bytes indexed = Bitmap(2, 1, 8, 0, Table({{1, 2, 3, 0}, {4, 5, 6, 0}}), Of({0, 1, 0, 0}), 2);
  EXPECT_EQ(Decode(indexed).pixels, (std::vector<Color32>{{1, 2, 3, 255}, {4, 5, 6, 255}}));
  EXPECT_EQ(Decode(indexed, true).pixels, (std::vector<Color32>{{1, 2, 3, 0}, {4, 5, 6, 0}}));

  // What the texture loader shows: it asks for the spare bits.
  const auto texture = resources::TextureLoader::Decode("x.bmp", bytes);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->GetPixels32()[0].a, 0);
}

TEST(BmpDecoder, MasksOfOtherWidthsAreScaledToFullRange) {
  // 5-5-5 by default for 16 bits: 0x7FFF is white, 0x0421 is 1/31 of each channel.
  const Bytes bytes = Bitmap(2, 1, 16, 0, {}, Of({0xFF, 0x7F, 0x21, 0x04}));
  // One step of a five-bit channel is 255 / 31 = 8.2, which gives 8, and the full value 31 gives
  // exactly 255.
  EXPECT_EQ(Decode(bytes).pixels, (std::vector<Color32>{{255, 255, 255, 255}, {8, 8, 8, 255}}));
  Builder masks;
  // Red, green and blue masks of 5, 6 and 5 bits, which compression 3 reads from behind the
  // header. The pixel 0x07E0 sets all the green bits and no others.
  masks.U32(0xF800).U32(0x07E0).U32(0x001F);
  const Bytes rgb565 = Bitmap(1, 1, 16, 3, {}, Of({0xE0, 0x07, 0, 0}), 0, masks.Get());
  EXPECT_EQ(Decode(rgb565).pixels, (std::vector<Color32>{Green}));
}

TEST(BmpDecoder, OneBitRowsStartWithTheTopBitAndOnFourByteBoundaries) {
  // The top bits 1, 0, 1 read as Blue, Red, Blue, and 0, 1, 1 in the next row as Red, Blue, Blue.
  // The 0xFF fill bytes would show up as Blue if they were taken for pixels.
  const Bytes bytes = Bitmap(3, 2, 1, 0, Table({Red, Blue}), Of({0b1010'0000, 0xFF, 0xFF, 0xFF, 0b0110'0000, 0, 0, 0}));
  EXPECT_EQ(Decode(bytes).pixels, (std::vector<Color32>{Blue, Red, Blue, Red, Blue, Blue}));
}

TEST(BmpDecoder, AnIndexOutsideTheTableStopsButKeepsThePicture) {
  // Index 7 is outside the two entries. Decoding ends there without an error, so the valid index 1
  // behind it is not drawn either.
  const Bytes bytes = Bitmap(4, 1, 8, 0, Table({Red, Green}), Of({1, 0, 7, 1}), 2);
  EXPECT_EQ(Decode(bytes).pixels, (std::vector<Color32>{Green, Red, Clear, Clear}));
}

// One run-length stream and the pixels it must give, in stored order, so the first `width` entries
// are the bottom row.
struct RunLengthCase {
  const char* name;
  int bits;
  int width;
  int height;
  Bytes stream;
  std::vector<Color32> expected;
};

TEST(BmpDecoder, RunLengthStreams) {
  const Color32 W{255, 255, 255, 255};
  // Table indexes 0 to 3 are Red, Green, Blue and W. A pair is a count and a value; a count of 0
  // starts a command: 0 ends the row, 1 ends the picture, 2 moves, and 3 or more is a literal run.
  // In the move case one Blue leaves the position at x = 1, the move by (3, 1) goes to x = 4 in
  // the second row, and Green lands at index 5 + 4 = 9. Literals are padded to an even number of
  // bytes, hence the skipped 0xEE.
  const std::vector<RunLengthCase> cases = {
      {"runs and end of row", 8, 3, 2, Of({2, 1, 0, 0, 3, 2, 0, 1}), {Green, Green, Clear, Blue, Blue, Blue}},
      {"no end of picture stops when bytes run out", 8, 2, 2, Of({2, 1, 0, 0, 1}), {Green, Green, Clear, Clear}},
      {"move of (3, 1)", 8, 5, 2, Of({1, 2, 0, 2, 3, 1, 1, 1, 0, 1}), {Blue, Clear, Clear, Clear, Clear,
                                                                     Clear, Clear, Clear, Clear, Green}},
      {"literal run of 3 skips a byte", 8, 4, 1, Of({0, 3, 2, 1, 3, 0xEE, 1, 0, 0, 1}), {Blue, Green, W, Red}},
      {"four-bit runs alternate nibbles", 4, 4, 1, Of({4, 0x12, 0, 1}), {Green, Blue, Green, Blue}},
      {"four-bit literal of 3 takes 2 bytes, none skipped", 4, 4, 1, Of({0, 3, 0x12, 0x30, 1, 0, 0, 1}),
       {Green, Blue, W, Red}},
  };
  for (const RunLengthCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Compression 1 goes with 8-bit runs and 2 with 4-bit runs; the decoder refuses a mismatch.
    const Bytes bytes = Bitmap(c.width, c.height, c.bits, c.bits == 8 ? 1 : 2, Table({Red, Green, Blue, W}), c.stream, 4);
    EXPECT_EQ(Decode(bytes).pixels, c.expected);
  }
}

TEST(BmpDecoder, BrokenRunLengthStreamsRaise) {
  // The picture has 4 pixels and 2 colours. A run of 5 does not fit, index 9 has no entry, a
  // literal of 6 finds 2 bytes, and a move finds one of its two. A stream that just stops after a
  // lone count byte is accepted, unlike these.
  const std::pair<const char*, Bytes> cases[] = {
      {"writes past the picture", Of({5, 1, 0, 1})},
      {"index outside the table", Of({1, 9, 0, 1})},
      {"literal past the data", Of({0, 6, 1, 1})},
      {"move past the data", Of({0, 2, 1})},
  };
  for (const auto& [name, stream] : cases) {
    SCOPED_TRACE(name);
    const Bytes bytes = Bitmap(2, 2, 8, 1, Table({Red, Green}), stream, 2);
    EXPECT_THROW((void)BmpDecoder().Decode(bytes), ImageReadError);
  }
}

// Refusal means an empty result, not an exception: the data may be sound but is of a kind the
// decoder does not handle.
TEST(BmpDecoder, RefusesWhatItDoesNotRead) {
  EXPECT_FALSE(BmpDecoder().Decode(Bitmap(1, 1, 24, 4, {}, Of({0xFF, 0xD8, 0xFF, 0}))));  // BI_JPEG
  EXPECT_FALSE(BmpDecoder().Decode(Bitmap(1, 1, 24, 5, {}, Of({0x89, 'P', 'N', 'G'}))));  // BI_PNG
  // Compression 2 is the four-bit run-length form, which does not fit 8 bits per pixel.
  EXPECT_FALSE(BmpDecoder().Decode(Bitmap(1, 1, 8, 1 + 1, Table({Red}), Of({1, 0, 0, 1}), 1))) << "RLE4 at 8 bits";
  EXPECT_FALSE(BmpDecoder().Decode(Bitmap(1, 1, 64, 0, {}, Of({0, 0, 0, 0, 0, 0, 0, 0}))));
  Bytes os2 = Bitmap(1, 1, 24, 0, {}, Of({0, 0, 0, 0}));
  // The low byte of the info header's size, right behind the 14-byte file header: 40 becomes 12.
  os2[14] = std::byte{12};
  EXPECT_FALSE(BmpDecoder().Decode(os2));
  Bytes notBmp = Bitmap(1, 1, 24, 0, {}, Of({0, 0, 0, 0}));
  notBmp[1] = std::byte{'A'};
  EXPECT_FALSE(BmpDecoder().Decode(notBmp));
}

TEST(BmpDecoder, DataShorterThanItsRowsIsAReadError) {
  // The rows need 8 bytes; one is missing. Refused before any pixel memory is taken.
  const Bytes bytes = Bitmap(1, 2, 24, 0, {}, Of({0, 0, 255, 0, 255, 0, 0}));
  EXPECT_THROW((void)BmpDecoder().Decode(bytes), ImageReadError);
  // The loader turns the read error into a null texture, so its callers see no exception.
  EXPECT_EQ(resources::TextureLoader::Decode("short.bmp", bytes), nullptr);
}

TEST(BmpDecoder, HeadersThatAskTooMuchAreReadErrors) {
  struct Case {
    const char* name;
    Bytes bytes;
  };
  Bytes cutTable = Bitmap(1, 1, 8, 0, Table({Red, Green}), Of({0, 0, 0, 0}), 2);
  // Leaves 5 of the 8 bytes that two table entries need.
  cutTable.resize(14 + 40 + 5);
  Bytes cutHeader = Bitmap(1, 1, 24, 0, {}, Of({0, 0, 0, 0}));
  // Ends 16 bytes into the 40-byte info header.
  cutHeader.resize(30);
  // These sizes break careless arithmetic. INT_MIN has no positive counterpart in an int, 100000 x
  // 100000 pixels exceed 32 bits, and 0x40000000 entries of 4 bytes wrap to 0 in 32 bits.
  // Run-length data may rightly be far shorter than its picture, so the huge one cannot be refused
  // for its length alone.
  const Case cases[] = {
      {"width INT_MIN", Bitmap(INT_MIN, 1, 24, 0, {}, Of({0, 0, 0, 0}))},
      {"height INT_MIN", Bitmap(1, INT_MIN, 8, 1, Table({Red}), Of({0, 1}), 1)},
      {"huge run-length picture", Bitmap(100000, 100000, 8, 1, Table({Red}), Of({0, 1}), 1)},
      {"colours used past the data", Bitmap(1, 1, 8, 0, Table({Red}), Of({0, 0, 0, 0}), 0x40000000)},
      {"colour table cut short", cutTable},
      {"header cut short", cutHeader},
      {"zero bits per pixel", Bitmap(2, 1, 0, 0, Table({Red}), Of({0, 0, 0, 0}), 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW((void)BmpDecoder().Decode(c.bytes), ImageReadError);
  }
}

// --- Straight into the texture ---

// DecodeToTexture against Decode then ToTexture: the same outcome and the same texture.
void ExpectSameTexture(const Bytes& bytes, bool spareBits, const std::string& name) {
  SCOPED_TRACE(name + (spareBits ? " (spare bits)" : ""));
  BmpDecoder decoder;
  decoder.alphaFromSpareBits = spareBits;
  // Whether an outcome is a null result or an exception is part of what must agree, so the two are
  // kept apart.
  enum class Kind { Texture, Nothing, Error };
  std::unique_ptr<platform::Texture2D> plain;
  Kind plainKind = Kind::Nothing;
  try {
    std::optional<BmpPicture> picture = decoder.Decode(bytes);
    if (picture) plain = picture->ToTexture();
    plainKind = plain ? Kind::Texture : Kind::Nothing;
  } catch (const ImageReadError&) {
    plainKind = Kind::Error;
  }
  std::unique_ptr<platform::Texture2D> direct;
  Kind directKind = Kind::Nothing;
  try {
    direct = decoder.DecodeToTexture(bytes);
    directKind = direct ? Kind::Texture : Kind::Nothing;
  } catch (const ImageReadError&) {
    directKind = Kind::Error;
  }
  // A mismatch returns from this helper at once. Past this check, a texture in `plain` means there
  // is one in `direct` too.
  ASSERT_EQ(directKind, plainKind);
  if (!plain) return;
  EXPECT_EQ(direct->Width(), plain->Width());
  EXPECT_EQ(direct->Height(), plain->Height());
  EXPECT_EQ(direct->Format(), plain->Format());
  EXPECT_EQ(direct->MipmapCount(), plain->MipmapCount());
  EXPECT_EQ(direct->IsReadable(), plain->IsReadable());
  const auto a = plain->RawTextureData();
  const auto b = direct->RawTextureData();
  // Covers the mip levels as well as the base picture, and the form with both ends also fails on
  // different lengths.
  EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end()));
}

TEST(BmpDecoder, DecodingStraightIntoTheTextureGivesWhatThePictureGives) {
  const Color32 W{255, 255, 255, 255};
  // The second entry has a spare byte of 7, so the runs with and without spare bits give different
  // alpha.
  const Bytes table = Table({Red, {0, 255, 0, 7}, Blue, W});
  const std::pair<const char*, Bytes> fixed[] = {
      {"24-bit bottom-up", Bitmap(1, 2, 24, 0, {}, Of({0, 0, 255, 0, 255, 0, 0, 0}))},
      {"24-bit top-down", Bitmap(2, -3, 24, 0, {}, Of({1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0, 13, 14, 15, 16, 17, 18, 0, 0}))},
      {"32-bit with a spare byte", Bitmap(2, 1, 32, 0, {}, Of({30, 20, 10, 0, 60, 50, 40, 9}))},
      {"run-length 8 top-down", Bitmap(3, -2, 8, 1, table, Of({2, 1, 0, 0, 3, 2, 0, 1}), 4)},
      {"run-length 4", Bitmap(4, 1, 4, 2, table, Of({4, 0x12, 0, 1}), 4)},
      {"indexed, stopped by an index outside the table", Bitmap(4, 1, 8, 0, Table({Red, Green}), Of({1, 0, 7, 1}), 2)},
      {"rows cut short", Bitmap(1, 2, 24, 0, {}, Of({0, 0, 255, 0, 255, 0, 0}))},
      {"run-length past the picture", Bitmap(2, 2, 8, 1, Table({Red, Green}), Of({5, 1, 0, 1}), 2)},
      {"not read here", Bitmap(1, 1, 24, 4, {}, Of({0xFF, 0xD8, 0xFF, 0}))},
  };
  for (const auto& [name, bytes] : fixed) {
    for (bool spareBits : {false, true}) ExpectSameTexture(bytes, spareBits, name);
  }
  // Random small bitmaps of every depth and compression, valid or not.
  std::mt19937 random(39);
  const int depths[] = {1, 2, 4, 8, 16, 24, 32};
  for (int i = 0; i < 400; ++i) {
    const int bits = depths[random() % std::size(depths)];
    // Values from 0 to 6 are paired with any depth, so many combinations are ones the decoder must
    // refuse, and both paths have to refuse them alike.
    const int compression = static_cast<int>(random() % 7);
    const int width = 1 + static_cast<int>(random() % 9);
    const int height = (1 + static_cast<int>(random() % 9)) * (random() % 2 ? 1 : -1);
    Builder colours;
    // Indexed depths get 1 to 2^bits entries, so some indexes fall outside the table. Deeper ones
    // get up to 2 entries they do not need.
    const uint32_t entries = bits <= 8 ? 1u + random() % (1u << bits) : random() % 3;
    for (uint32_t e = 0; e < entries * 4; ++e) colours.U8(random() % 256);
    Builder pixels;
    // Up to 159 bytes. A 9x9 picture of 32 bits needs 324, so rows cut short come up as well.
    const size_t size = random() % 160;
    // A quarter of the bytes are drawn from 0 to 2 to make run-length commands frequent; evenly
    // spread bytes would seldom hit them.
    for (size_t b = 0; b < size; ++b) pixels.U8(random() % 4 == 0 ? random() % 3 : random() % 256);
    Builder masks;
    // Compression 3 is followed by three masks and 6 by a fourth for alpha.
    if (compression == 3 || compression == 6) masks.U32(0xFF0000).U32(0xFF00).U32(0xFF);
    if (compression == 6) masks.U32(0xFF000000);
    const Bytes bytes = Bitmap(width, height, bits, compression, colours.Get(), pixels.Get(), entries, masks.Get());
    ExpectSameTexture(bytes, random() % 2 == 0, "random " + std::to_string(i));
  }
}

// Resident memory right now and at its peak since the last reset, in bytes.
struct Resident {
  static size_t Field(const char* name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
      // The value follows the name in kilobytes. stoull skips the blanks before the number and
      // stops at the unit.
      if (line.rfind(name, 0) == 0) return std::stoull(line.substr(std::strlen(name))) * 1024;
    }
    // Also the result where the status file cannot be opened; the test takes a peak of 0 as a
    // reason to skip.
    return 0;
  }
  static size_t Now() { return Field("VmRSS:"); }
  static size_t Peak() { return Field("VmHWM:"); }
  // On Linux, writing 5 here sets the peak back to the current resident size.
  static bool ResetPeak() { return static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5"); }
};

// A run-length file of about a kilobyte may claim the whole pixel budget (4000x4000 is 64 MB of
// RGBA). The loader's texture holds those pixels and its mip chain; the decode must not hold a
// copy of its own beside them.
TEST(BmpDecoder, AKilobyteClaimingTheWholeBudgetCostsTheTextureAndNoSecondCopy) {
  ASSERT_EQ(resources::ImageLimits::maxDecodedBytes, size_t{64} << 20) << "the shipped budget";
  Builder stream;
  // Each row is a run of 255 pixels and an end-of-row command, 4 bytes together, so the loop stops
  // after 250 rows with 1000 bytes. Rows alternate between Red and Blue.
  for (int row = 0; row < 4000 && stream.Size() < 1000; ++row) stream.U8(255).U8(row % 2).U8(0).U8(0);
  stream.U8(0).U8(1);
  const Bytes bytes = Bitmap(4000, 4000, 8, 1, Table({Red, Blue}), stream.Get(), 2);
  ASSERT_LT(bytes.size(), 1200u);
  if (!Resident::ResetPeak() || Resident::Peak() == 0) GTEST_SKIP() << "no peak resident size to read here";
  // Taken after the peak was reset and before the decode, so the difference below counts what the
  // decode adds.
  const size_t before = Resident::Now();
  const auto texture = resources::TextureLoader::Decode("huge.bmp", bytes);
  const size_t grown = Resident::Peak() - before;
  ASSERT_NE(texture, nullptr);
  ASSERT_EQ(texture->Width(), 4000);
  const size_t textureBytes = platform::Texture2D::DataSize(platform::TextureFormat::RGBA32, 4000, 4000, texture->MipmapCount());
  EXPECT_EQ(texture->RawTextureData().size(), textureBytes);
  // A run of 255 covers x from 0 to 254, so this is its last pixel and x = 255 is the first one
  // left clear.
  EXPECT_EQ(texture->GetPixel(254, 0).r, 1.0f) << "the first stored row is the bottom one, red";
  EXPECT_EQ(texture->GetPixel(254, 1).b, 1.0f);
  EXPECT_EQ(texture->GetPixel(255, 1).a, 0.0f) << "past the run";
  // The texture's own data, plus room for the allocator and the sanitizers' shadow; a second
  // copy of the pixels would be another 64 MB.
  EXPECT_LT(grown, textureBytes + resources::ImageLimits::maxDecodedBytes / 2)
      << "peak grew by " << grown / (1 << 20) << " MB for a texture of " << textureBytes / (1 << 20) << " MB";
}

// --- The BMP Suite ---

// Reference pictures by file; files not listed have none of their own pixels (rgb24prof2 shows its
// colour profile applied, which is not done here).
const std::map<std::string, std::vector<std::string>>& References() {
  // Keyed by file name without its extension. Where several references are given, matching one is
  // enough: for example, rgb32fakealpha may show its fourth byte as alpha or ignore it.
  static const std::map<std::string, std::vector<std::string>> references = {
      {"pal1", {"pal1"}}, {"pal1wb", {"pal1"}}, {"pal1bg", {"pal1bg"}}, {"pal4", {"pal4"}}, {"pal4gs", {"pal4gs"}},
      {"pal4rle", {"pal4"}}, {"pal8", {"pal8"}}, {"pal8-0", {"pal8"}}, {"pal8gs", {"pal8gs"}}, {"pal8rle", {"pal8"}},
      {"pal8w124", {"pal8w124"}}, {"pal8w125", {"pal8w125"}}, {"pal8w126", {"pal8w126"}}, {"pal8topdown", {"pal8"}},
      {"pal8nonsquare", {"pal8nonsquare-e", "pal8nonsquare-v"}}, {"pal8os2", {"pal8"}}, {"pal8v4", {"pal8"}},
      {"pal8v5", {"pal8"}}, {"rgb16", {"rgb16"}}, {"rgb16bfdef", {"rgb16"}}, {"rgb16-565", {"rgb16-565"}},
      {"rgb16-565pal", {"rgb16-565"}}, {"rgb24", {"rgb24"}}, {"rgb24pal", {"rgb24"}}, {"rgb32", {"rgb24"}},
      {"rgb32bf", {"rgb24"}}, {"rgb32bfdef", {"rgb24"}},
      // Questionable files.
      {"pal1p1", {"pal1p1"}}, {"pal2", {"pal2"}}, {"pal2color", {"pal2color"}},
      {"pal4rlecut", {"pal4rlecut", "pal4rlecut-0", "pal4rlecut-b"}},
      {"pal4rletrns", {"pal4rletrns", "pal4rletrns-0", "pal4rletrns-b"}},
      {"pal8rlecut", {"pal8rlecut", "pal8rlecut-0", "pal8rlecut-b"}},
      {"pal8rletrns", {"pal8rletrns", "pal8rletrns-0", "pal8rletrns-b"}}, {"pal8offs", {"pal8"}},
      {"pal8oversizepal", {"pal8"}}, {"rgb16-231", {"rgb16-231"}}, {"rgb16-3103", {"rgb16-3103"}},
      {"rgb16faketrns", {"rgb16faketrns", "rgb16"}}, {"rgba16-1924", {"rgba16-1924"}},
      {"rgba16-4444", {"rgba16-4444"}}, {"rgba16-5551", {"rgba16-5551"}}, {"rgb24largepal", {"rgb24"}},
      {"rgb24prof", {"rgb24"}}, {"rgb24lprof", {"rgb24"}}, {"rgb32h52", {"rgb24"}},
      {"rgb32-xbgr", {"rgb24"}}, {"rgb32fakealpha", {"fakealpha", "rgb24"}}, {"rgb32-7187", {"rgb32-7187"}},
      {"rgba32-1", {"rgba32"}}, {"rgba32-2", {"rgba32"}}, {"rgba32abf", {"rgba32"}}, {"rgba32h56", {"rgba32"}},
      {"rgba32-1010102", {"rgba32-1010102"}}, {"rgba32-61754", {"rgba32-61754"}}, {"rgba32-81284", {"rgba32-81284"}},
  };
  return references;
}

// Refused covers both an empty result and a read error. NoReference is a file that decoded but is
// not in the table.
enum class Outcome { Matches, Differs, Refused, NoReference };

// Decodes with both settings the program uses and compares with every candidate reference.
Outcome Check(const std::filesystem::path& suite, const std::filesystem::path& file, std::string& detail) {
  const Bytes bytes = image_test::ReadBytes(file);
  const auto found = References().find(file.stem().string());
  // Stays true once either setting has given a picture, so a file that decodes but matches nothing
  // ends as Differs, not as Refused.
  bool decodedAny = false;
  for (bool spareBits : {false, true}) {
    BmpDecoder decoder;
    decoder.alphaFromSpareBits = spareBits;
    std::optional<BmpPicture> picture;
    try {
      picture = decoder.Decode(bytes);
    } catch (const ImageReadError& error) {
      detail = error.what();
      // An error under one setting does not settle the result; the other is still tried.
      continue;
    }
    if (!picture) continue;
    decodedAny = true;
    const auto texture = picture->ToTexture();
    if (!texture) continue;
    if (found == References().end()) return Outcome::NoReference;
    // Textures hold the bottom row first, so the rows are turned to line up with the reference.
    const image_test::Picture decoded = image_test::TopRowFirst(*texture);
    for (const std::string& name : found->second) {
      const auto reference = image_test::ReadPng(suite / "reference" / (name + ".png"));
      // A reference that cannot be read or has another size is passed over, and a file with no
      // usable one ends as Differs.
      if (!reference || reference->width != decoded.width || reference->height != decoded.height) continue;
      size_t differing = 0;
      std::string first;
      for (size_t i = 0; i < decoded.pixels.size(); ++i) {
        // A fully transparent pixel has no colour to compare.
        const bool bothClear = decoded.pixels[i].a == 0 && reference->pixels[i].a == 0;
        if (bothClear || decoded.pixels[i] == reference->pixels[i]) continue;
        if (differing++ == 0) {
          const auto text = [](platform::Color32 c) {
            return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," + std::to_string(c.a);
          };
          first = " (first at " + std::to_string(i) + ": " + text(decoded.pixels[i]) + " for " +
                  text(reference->pixels[i]) + ")";
        }
      }
      // The first exact match under either setting settles it. Otherwise `detail` keeps the last
      // mismatch for the failure message.
      if (differing == 0) return Outcome::Matches;
      detail = name + ": " + std::to_string(differing) + " pixels differ" + first;
    }
  }
  return decodedAny ? Outcome::Differs : Outcome::Refused;
}

TEST(BmpSuite, GoodFilesMatchTheirReferencesPixelForPixel) {
  NARRIO_REQUIRE_SHARED(suite, "bmpsuite");
  int matched = 0;
  for (const auto& entry : std::filesystem::directory_iterator(suite / "g")) {
    std::string detail;
    const Outcome outcome = Check(suite, entry.path(), detail);
    const std::string name = entry.path().filename().string();
    // OS/2 headers of 12 bytes are not read here.
    if (name == "pal8os2.bmp") {
      // The file has a reference in the table, so support for this header would make this check
      // fail rather than go unnoticed.
      EXPECT_EQ(outcome, Outcome::Refused);
      continue;
    }
    EXPECT_EQ(outcome, Outcome::Matches) << name << " " << detail;
    matched += outcome == Outcome::Matches;
  }
  // Keeps the test from passing on an empty or incomplete folder, where the loop would have little
  // or nothing to compare.
  EXPECT_GE(matched, 26);
}

TEST(BmpSuite, QuestionableFilesMatchOrAreRefusedCleanly) {
  NARRIO_REQUIRE_SHARED(suite, "bmpsuite");
  for (const auto& entry : std::filesystem::directory_iterator(suite / "q")) {
    std::string detail;
    const Outcome outcome = Check(suite, entry.path(), detail);
    // Only a picture that decodes to the wrong pixels fails here; a refusal is an accepted answer
    // for these files.
    EXPECT_TRUE(outcome == Outcome::Matches || outcome == Outcome::Refused || outcome == Outcome::NoReference)
        << entry.path().filename().string() << " " << detail;
  }
}

TEST(BmpSuite, BadAndRelatedFilesNeverCrashTheLoader) {
  NARRIO_REQUIRE_SHARED(suite, "bmpsuite");
  for (const char* folder : {"b", "x"}) {
    for (const auto& entry : std::filesystem::directory_iterator(suite / folder)) {
      SCOPED_TRACE(entry.path().filename().string());
      const Bytes bytes = image_test::ReadBytes(entry.path());
      // Either a null result or a texture is accepted. An exception that got out of the loader
      // would fail the test.
      const auto texture = resources::TextureLoader::Decode(entry.path().filename().string(), bytes);
      if (texture) {
        EXPECT_GE(texture->Width(), 1);
        // A broken header must not lead to a texture wider than the loader's own limit.
        EXPECT_LE(texture->Width(), resources::ImageLimits::maxDimension);
      }
    }
  }
}

}  // namespace
