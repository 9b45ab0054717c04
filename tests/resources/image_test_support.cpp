/*
 * Supplies image tests with bytes from disk, reference pixels and small encoded inputs built in
 * memory. ReadPng decodes through ReadBytes and libpng into a Picture, while TopRowFirst and
 * RawRows turn a loaded texture into the same form, so the two can be compared pixel by pixel.
 * Md5Hex reduces a whole decode to one string for the same purpose. Builder assembles binary data
 * through chained calls, and EncodePng and EncodeJpeg produce compressed files from plain colours.
 * Apart from the bytes inside a Builder, no state is kept between calls.
 */
#include "tests/resources/image_test_support.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include <jpeglib.h>
#include <png.h>

namespace image_test {

// The error_code overload keeps a missing path from throwing. A path that names a plain file also
// gives nullopt.
std::optional<std::filesystem::path> SharedFolder(std::string_view name) {
  std::filesystem::path folder = std::filesystem::path(NARRIO_SHARED_TESTDATA_DIR) / name;
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return std::nullopt;
  return folder;
}

// A file that cannot be opened gives an empty vector, the same result as an empty file.
Bytes ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Bytes bytes(chars.size());
  if (!chars.empty()) std::memcpy(bytes.data(), chars.data(), chars.size());
  return bytes;
}

namespace {

// Read cursor handed to libpng. It borrows the bytes, which must outlive the decode; position
// never passes their size.
struct PngInput {
  const Bytes* bytes;
  size_t position;
};

void ReadPngBytes(png_structp png, png_bytep out, size_t count) {
  auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
  // The comparison is made against the bytes left, which cannot wrap because position stays within
  // the size. png_error does not return: it jumps back to the setjmp in ReadPngInto.
  if (count > input->bytes->size() - input->position) png_error(png, "short");
  std::memcpy(out, input->bytes->data() + input->position, count);
  input->position += count;
}

// Stored values only: no gamma or colour-space handling, 16-bit samples rounded to 8 bits.
bool ReadPngInto(const Bytes& bytes, Picture& picture, std::vector<png_bytep>& rows) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  PngInput input{&bytes, 0};
  // A libpng error lands here a second time with a nonzero value. The jump runs no destructors,
  // which is why the vectors that grow during the decode belong to the caller and come in by
  // reference.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &input, ReadPngBytes);
  png_read_info(png, info);
  // Together these transforms bring palette, grey, low-bit and 16-bit images to four 8-bit
  // channels, with alpha 255 where the file has no transparency. The row pointers below rely on
  // that layout matching Color32. They must be set before png_read_update_info, which applies them
  // to the info.
  png_set_expand(png);
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  picture.width = static_cast<int>(png_get_image_width(png, info));
  picture.height = static_cast<int>(png_get_image_height(png, info));
  picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height);
  rows.resize(static_cast<size_t>(picture.height));
  for (int y = 0; y < picture.height; ++y) {
    // Rows point straight into the pixel vector, so it must not be resized until png_read_image
    // has finished.
    rows[y] = reinterpret_cast<png_bytep>(picture.pixels.data() + static_cast<size_t>(y) * picture.width);
  }
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

std::optional<Picture> ReadPng(const std::filesystem::path& path) {
  const Bytes bytes = ReadBytes(path);
  Picture picture;
  std::vector<png_bytep> rows;
  // A partly decoded picture is dropped here. An empty or missing file also ends this way, since
  // the first read already finds too few bytes.
  if (!ReadPngInto(bytes, picture, rows)) return std::nullopt;
  return picture;
}

// Flips the rows: with a height of 3, source row 0 goes to row 2, row 1 stays and row 2 goes to
// row 0. When the texture yields no pixels, the picture keeps its size but has an empty pixel
// vector, so At must not be called on it.
Picture TopRowFirst(const platform::Texture2D& texture) {
  Picture picture;
  picture.width = texture.Width();
  picture.height = texture.Height();
  const std::vector<platform::Color32> bottomFirst = texture.GetPixels32();
  if (bottomFirst.empty()) return picture;
  picture.pixels.resize(bottomFirst.size());
  for (int y = 0; y < picture.height; ++y) {
    std::copy_n(bottomFirst.begin() + static_cast<std::ptrdiff_t>(y) * picture.width, picture.width,
                picture.pixels.begin() + static_cast<std::ptrdiff_t>(picture.height - 1 - y) * picture.width);
  }
  return picture;
}

// No row flip happens here. bytesPerPixel must be 1, 3 or 4, because the default case reads four
// bytes per pixel.
Picture RawRows(const platform::Texture2D& texture, int bytesPerPixel) {
  Picture picture;
  picture.width = texture.Width();
  picture.height = texture.Height();
  const auto data = texture.RawTextureData();
  const size_t count = static_cast<size_t>(picture.width) * picture.height;
  // Too little data gives a picture with its size set and no pixels. Extra data is accepted and
  // ignored, so smaller mip levels may follow the first.
  if (data.size() < count * bytesPerPixel) return picture;
  picture.pixels.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const auto b = [&](int k) { return std::to_integer<uint8_t>(data[i * bytesPerPixel + k]); };
    switch (bytesPerPixel) {
      // One channel is spread over red, green and blue, so it compares equal to a grey PNG from
      // ReadPng.
      case 1: picture.pixels[i] = {b(0), b(0), b(0), 255}; break;
      case 3: picture.pixels[i] = {b(0), b(1), b(2), 255}; break;
      default: picture.pixels[i] = {b(0), b(1), b(2), b(3)}; break;
    }
  }
  return picture;
}

// MD5 (RFC 1321), enough to compare decodes with published digests.
std::string Md5Hex(std::span<const std::byte> data) {
  static constexpr std::array<uint32_t, 64> K = [] {
    std::array<uint32_t, 64> k{};
    const uint32_t table[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
        0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
        0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
        0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
        0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
        0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
        0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
    for (int i = 0; i < 64; ++i) k[i] = table[i];
    return k;
  }();
  static constexpr int S[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 5, 9,  14, 20, 5, 9,
                                14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                4, 11, 16, 23, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
  std::vector<uint8_t> message(data.size());
  if (!data.empty()) std::memcpy(message.data(), data.data(), data.size());
  const uint64_t bitLength = static_cast<uint64_t>(data.size()) * 8;
  // Padding is one 0x80 byte, zeros up to 56 modulo 64, then the bit length in eight little-endian
  // bytes. Three bytes of input become one 64-byte block; 56 bytes no longer leave room for the
  // length and become two.
  message.push_back(0x80);
  while (message.size() % 64 != 56) message.push_back(0);
  for (int i = 0; i < 8; ++i) message.push_back(static_cast<uint8_t>(bitLength >> (8 * i)));
  uint32_t a0 = 0x67452301, b0 = 0xefcdab89, c0 = 0x98badcfe, d0 = 0x10325476;
  for (size_t chunk = 0; chunk < message.size(); chunk += 64) {
    uint32_t m[16];
    for (int i = 0; i < 16; ++i) {
      const uint8_t* p = &message[chunk + 4 * i];
      // The top byte is widened before its shift, since shifting a promoted int by 24 could reach
      // the sign bit.
      m[i] = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
    }
    uint32_t a = a0, b = b0, c = c0, d = d0;
    for (int i = 0; i < 64; ++i) {
      uint32_t f;
      int g;
      if (i < 16) {
        f = (b & c) | (~b & d);
        g = i;
      } else if (i < 32) {
        f = (d & b) | (~d & c);
        // Each later round visits the 16 words in another order: this one starts 1, 6, 11, the
        // next 5, 8, 11 and the last 0, 7, 14.
        g = (5 * i + 1) % 16;
      } else if (i < 48) {
        f = b ^ c ^ d;
        g = (3 * i + 5) % 16;
      } else {
        f = c ^ (b | ~d);
        g = (7 * i) % 16;
      }
      f = f + a + K[i] + m[g];
      // The order matters: each variable takes its neighbour's old value, and b changes last
      // because c still needs it.
      a = d;
      d = c;
      c = b;
      // Rotates left. The amounts in S lie between 4 and 23, so neither shift reaches the full
      // word width of 32.
      b = b + ((f << S[i]) | (f >> (32 - S[i])));
    }
    a0 += a;
    b0 += b;
    c0 += c;
    d0 += d;
  }
  std::string hex;
  for (uint32_t word : {a0, b0, c0, d0}) {
    for (int i = 0; i < 4; ++i) {
      char digits[3];
      // The lowest byte is printed first, so a word of 0x67452301 would come out as 01234567. The
      // buffer holds two digits and the terminator.
      std::snprintf(digits, sizeof digits, "%02x", (word >> (8 * i)) & 0xFFu);
      hex += digits;
    }
  }
  return hex;
}

// Keeps only the low eight bits, which lets the wider writers pass shifted values without masking
// them first.
Builder& Builder::U8(unsigned v) {
  _bytes.push_back(static_cast<std::byte>(v & 0xFFu));
  return *this;
}
// U16(0x1234) appends 34 12, while U16BE appends 12 34.
Builder& Builder::U16(unsigned v) { return U8(v).U8(v >> 8); }
Builder& Builder::U32(uint32_t v) { return U16(v & 0xFFFFu).U16(v >> 16); }
Builder& Builder::U16BE(unsigned v) { return U8(v >> 8).U8(v); }
Builder& Builder::U32BE(uint32_t v) { return U16BE(v >> 16).U16BE(v & 0xFFFFu); }
// Writes the characters alone, with no length and no terminator.
Builder& Builder::Text(std::string_view text) {
  for (char c : text) U8(static_cast<unsigned char>(c));
  return *this;
}
Builder& Builder::Fill(size_t count, unsigned value) {
  _bytes.insert(_bytes.end(), count, static_cast<std::byte>(value & 0xFFu));
  return *this;
}
// The data must not be a view of this builder's own bytes, as the insert may move them.
Builder& Builder::Append(std::span<const std::byte> data) {
  _bytes.insert(_bytes.end(), data.begin(), data.end());
  return *this;
}
// Replaces bytes already written and never grows the vector; at() throws when the four bytes would
// run past the end.
Builder& Builder::PatchU32(size_t offset, uint32_t v) {
  for (int i = 0; i < 4; ++i) _bytes.at(offset + i) = static_cast<std::byte>((v >> (8 * i)) & 0xFFu);
  return *this;
}
Builder& Builder::PatchU32BE(size_t offset, uint32_t v) {
  for (int i = 0; i < 4; ++i) _bytes.at(offset + i) = static_cast<std::byte>((v >> (8 * (3 - i))) & 0xFFu);
  return *this;
}

// Needs width times height pixels. An empty result means libpng refused the image.
Bytes EncodePng(int width, int height, std::span<const platform::Color32> topRowFirst) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<uint32_t>(width);
  image.height = static_cast<uint32_t>(height);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With a null buffer, this call only reports the size needed; the second one writes. The row
  // stride of 0 tells libpng that rows are tightly packed.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, topRowFirst.data(), 0, nullptr)) return {};
  Bytes bytes(size);
  if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, topRowFirst.data(), 0, nullptr)) return {};
  bytes.resize(size);
  return bytes;
}

// Makes a picture of a single colour; alpha is dropped. The standard error handler ends the
// process on a fatal libjpeg error, so there is no failure result.
Bytes EncodeJpeg(int width, int height, platform::Color32 colour, int quality) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr error;
  cinfo.err = jpeg_std_error(&error);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Given a null buffer, libjpeg allocates one itself. The pointer and size are final only after
  // jpeg_finish_compress.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space, so that must be set first, and the quality
  // afterwards.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
  for (int x = 0; x < width; ++x) {
    row[3 * x] = colour.r;
    row[3 * x + 1] = colour.g;
    row[3 * x + 2] = colour.b;
  }
  while (cinfo.next_scanline < cinfo.image_height) {
    // The same row is sent for each scanline; libjpeg advances next_scanline.
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes bytes(size);
  std::memcpy(bytes.data(), buffer, size);
  // jpeg_destroy_compress does not release the output buffer, so it is freed here after the copy.
  std::free(buffer);
  return bytes;
}

}  // namespace image_test
