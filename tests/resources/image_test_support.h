#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/color.h"
#include "platform/texture.h"

namespace image_test {

using Bytes = std::vector<std::byte>;

// A public suite folder under the shared test data, or none when it is absent here.
std::optional<std::filesystem::path> SharedFolder(std::string_view name);
Bytes ReadBytes(const std::filesystem::path& path);

// Pixels with the top row first, as reference images store them.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<platform::Color32> pixels;

  const platform::Color32& At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// A PNG read with libpng alone (stored values, no gamma handling), as RGBA.
std::optional<Picture> ReadPng(const std::filesystem::path& path);
// The level-0 pixels of a texture, top row first (textures store the bottom row first).
Picture TopRowFirst(const platform::Texture2D& texture);
// The first level of raw texture data as pixels of `bytesPerPixel` bytes, rows in data order.
Picture RawRows(const platform::Texture2D& texture, int bytesPerPixel);

std::string Md5Hex(std::span<const std::byte> data);

// Appends little- and big-endian numbers and text to a byte vector.
class Builder {
 public:
  Builder& U8(unsigned v);
  Builder& U16(unsigned v);
  Builder& U32(uint32_t v);
  Builder& U16BE(unsigned v);
  Builder& U32BE(uint32_t v);
  Builder& Text(std::string_view text);
  Builder& Fill(size_t count, unsigned value = 0);
  Builder& Append(std::span<const std::byte> data);
  // Overwrites four bytes at `offset`, little-endian.
  Builder& PatchU32(size_t offset, uint32_t v);
  Builder& PatchU32BE(size_t offset, uint32_t v);
  size_t Size() const { return _bytes.size(); }
  const Bytes& Get() const { return _bytes; }
  Bytes Take() { return std::move(_bytes); }

 private:
  Bytes _bytes;
};

// Small encoded pictures made on the fly with libpng and libjpeg.
Bytes EncodePng(int width, int height, std::span<const platform::Color32> topRowFirst);
Bytes EncodeJpeg(int width, int height, platform::Color32 colour, int quality = 95);

}  // namespace image_test

// Skips the test, saying why, when a shared suite folder is missing.
#define NARRIO_REQUIRE_SHARED(variable, name)                                                    \
  const auto variable##Folder = ::image_test::SharedFolder(name);                               \
  if (!variable##Folder) GTEST_SKIP() << "shared test data folder '" << (name) << "' is absent"; \
  const std::filesystem::path& variable = *variable##Folder
