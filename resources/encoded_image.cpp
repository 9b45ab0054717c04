#include "resources/encoded_image_internal.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include "resources/image_reading.h"
#include "resources/image_reading_internal.h"

namespace resources::image {
namespace {

// Decoded pixels, kept outside the frames that libjpeg and libpng jump out of, so that a jump
// never skips a destructor or leaves a local in doubt.
struct Decoded {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<std::byte> rgba;  // bottom row first
  std::vector<uint8_t*> rows;
  std::vector<uint8_t> scratch;
};

bool WithinLimits(uint64_t width, uint64_t height) {
  const auto limit = static_cast<uint64_t>(ImageLimits::maxDimension);
  return width >= 1 && height >= 1 && width <= limit && height <= limit && FitsDecodedBudget(width, height);
}

void PointRowsBottomUp(Decoded& out) {
  out.rgba.resize(static_cast<size_t>(out.width) * out.height * 4);
  out.rows.resize(out.height);
  const size_t stride = static_cast<size_t>(out.width) * 4;
  for (uint32_t i = 0; i < out.height; ++i) {
    out.rows[i] = reinterpret_cast<uint8_t*>(out.rgba.data()) + (out.height - 1 - i) * stride;
  }
}

// --- PNG ---

struct PngInput {
  const uint8_t* data;
  size_t size;
  size_t position;
};

void PngRead(png_structp png, png_bytep out, size_t count) {
  auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
  if (count > input->size - input->position) png_error(png, "PNG data ends early");
  std::memcpy(out, input->data + input->position, count);
  input->position += count;
}

void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

bool DecodePng(std::span<const std::byte> bytes, Decoded& out) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  PngInput input{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0};
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &input, PngRead);
  png_set_user_limits(png, static_cast<uint32_t>(ImageLimits::maxDimension),
                      static_cast<uint32_t>(ImageLimits::maxDimension));
  png_read_info(png, info);
  const uint32_t width = png_get_image_width(png, info);
  const uint32_t height = png_get_image_height(png, info);
  const int bitDepth = png_get_bit_depth(png, info);
  const int channels = png_get_channels(png, info);
  // Deflate never packs more than about 1032 bytes into one: a header that asks for more rows
  // than the file could hold is refused before the picture's memory is taken.
  const uint64_t rawBytes = static_cast<uint64_t>(height) *
                            (1 + (static_cast<uint64_t>(width) * static_cast<uint64_t>(channels * bitDepth) + 7) / 8);
  if (!WithinLimits(width, height) || rawBytes > static_cast<uint64_t>(bytes.size()) * 1100 + 4096) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  out.width = width;
  out.height = height;
  PointRowsBottomUp(out);
  png_read_image(png, out.rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// --- JPEG ---

struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

constexpr int MaxJpegScans = 1000;

void JpegErrorExit(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1); }

void JpegMessage(j_common_ptr cinfo, int level) {
  // A file cut short, or whose scan stops at a marker, would decode with a grey rest: refuse it.
  if (level < 0 && (cinfo->err->msg_code == JWRN_JPEG_EOF || cinfo->err->msg_code == JWRN_HIT_MARKER))
    JpegErrorExit(cinfo);
}

// Huffman coding spends at least one bit on every 8x8 block's DC value: a header that asks for
// more blocks than the data has bits is refused before the picture's memory is taken.
bool JpegDataCanHoldBlocks(const jpeg_decompress_struct& cinfo, size_t bytes) {
  if (cinfo.arith_code) return true;
  const uint64_t blocks = (static_cast<uint64_t>(cinfo.image_width) + 7) / 8 * ((cinfo.image_height + 7) / 8);
  return blocks / 8 <= bytes;
}

// A progressive file of endless tiny scans would keep the decoder busy for minutes.
void JpegProgress(j_common_ptr cinfo) {
  if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > MaxJpegScans) {
    JpegErrorExit(cinfo);
  }
}

bool DecodeJpeg(std::span<const std::byte> bytes, Decoded& out) {
  jpeg_decompress_struct cinfo;
  JpegError error;
  jpeg_progress_mgr progress;
  cinfo.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = JpegErrorExit;
  error.manager.emit_message = JpegMessage;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  progress.progress_monitor = JpegProgress;
  cinfo.progress = &progress;
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK || !WithinLimits(cinfo.image_width, cinfo.image_height) ||
      !JpegDataCanHoldBlocks(cinfo, bytes.size())) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_start_decompress(&cinfo);
  out.width = cinfo.output_width;
  out.height = cinfo.output_height;
  if (!WithinLimits(out.width, out.height) || cinfo.output_components != 4) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  PointRowsBottomUp(out);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out.rows[cinfo.output_scanline];
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  if (cmyk) {
    // Adobe writes inverted CMYK: each stored value is already 255 minus the ink.
    auto* p = reinterpret_cast<uint8_t*>(out.rgba.data());
    for (size_t i = 0, n = out.rgba.size(); i < n; i += 4) {
      const unsigned k = p[i + 3];
      p[i] = static_cast<uint8_t>(p[i] * k / 255);
      p[i + 1] = static_cast<uint8_t>(p[i + 1] * k / 255);
      p[i + 2] = static_cast<uint8_t>(p[i + 2] * k / 255);
      p[i + 3] = 255;
    }
  }
  return true;
}

bool StartsWith(std::span<const std::byte> bytes, std::initializer_list<uint8_t> prefix) {
  if (bytes.size() < prefix.size()) return false;
  size_t i = 0;
  for (uint8_t b : prefix) {
    if (std::to_integer<uint8_t>(bytes[i++]) != b) return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<platform::Texture2D> DecodeEncodedImage(std::span<const std::byte> bytes) {
  Decoded decoded;
  bool ok = false;
  if (StartsWith(bytes, {0xFF, 0xD8, 0xFF})) {
    ok = DecodeJpeg(bytes, decoded);
  } else if (StartsWith(bytes, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) {
    ok = DecodePng(bytes, decoded);
  }
  if (!ok) return nullptr;
  auto texture = platform::Texture2D::CreateWithRawData(static_cast<int>(decoded.width), static_cast<int>(decoded.height),
                                                        platform::TextureFormat::RGBA32, false, std::move(decoded.rgba));
  if (texture) texture->Apply(false);
  return texture;
}

}  // namespace resources::image
