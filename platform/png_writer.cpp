/*
 * Encodes pixels to PNG in memory with libpng, then writes the file in one step. libpng hands its
 * output piece by piece to Append, which gathers it in the vector given as io pointer. An error
 * goes through OnError back to the setjmp in EncodePng, which drops the partial output, so
 * WritePng can take an empty result as failure.
 */
#include "platform/png_writer.h"

#include <png.h>

#include <string>

#include "platform/file_io.h"
#include "platform/log.h"

namespace platform {
namespace {

void Append(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::byte>*>(png_get_io_ptr(png));
  const auto* bytes = reinterpret_cast<const std::byte*>(data);
  out->insert(out->end(), bytes, bytes + length);
}

// Nothing is buffered here, but with a null function libpng would flush the io pointer as a FILE.
void Flush(png_structp) {}

void OnError(png_structp png, png_const_charp message) {
  // The joined string is destroyed at the end of this statement, before the jump, which would skip
  // its destructor.
  Log::Error("platform", std::string("PNG encoding failed: ") + message);
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

}  // namespace

std::vector<std::byte> EncodePng(int width, int height, std::span<const uint8_t> rgba) {
  std::vector<std::byte> out;
  if (width < 1 || height < 1 || rgba.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
    Log::Error("platform", "PNG encoding needs width x height x 4 bytes");
    return out;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
  if (!png) return out;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return out;
  }
  std::vector<png_const_bytep> rows(static_cast<size_t>(height));
  // Rows point into the caller's pixels without a copy: at width 3, row 2 starts at byte 24.
  for (size_t y = 0; y < rows.size(); ++y) rows[y] = rgba.data() + y * static_cast<size_t>(width) * 4;
  // libpng reports errors by longjmp; nothing with a destructor is made between here and the end.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    out.clear();
    return out;
  }
  png_set_write_fn(png, &out, Append, Flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_rows(png, const_cast<png_bytepp>(rows.data()), static_cast<png_uint_32>(height));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

bool WritePng(const std::filesystem::path& path, int width, int height, std::span<const uint8_t> rgba) {
  const std::vector<std::byte> encoded = EncodePng(width, height, rgba);
  if (encoded.empty()) return false;
  if (!WriteFileAtomic(path, encoded)) {
    Log::Error("platform", "Cannot write " + path.string());
    return false;
  }
  return true;
}

}  // namespace platform
