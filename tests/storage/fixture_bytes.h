#pragma once

// Hand-made files for the tagged binary format tests. Fixtures are written from the byte layout
// alone, never by the serializer under test: hex pairs for bytes and 'quoted' ASCII for names.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "storage/binary_format.h"

namespace storage_test {

using Bytes = std::vector<std::byte>;

// "fa 03 'Ann'" -> fa 03 41 6e 6e. Whitespace separates nothing; a quote runs to the next quote.
Bytes Hex(std::string_view text);
std::string ToHex(std::span<const std::byte> bytes);

// A little-endian byte builder for fixtures too long to write out by hand.
class Builder {
 public:
  Builder& Hex(std::string_view text);
  Builder& U8(uint8_t v);
  Builder& U16(uint16_t v);
  Builder& U32(uint32_t v);
  Builder& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
  Builder& F32(float v);
  Builder& Leb(uint32_t v);
  Builder& Str(std::string_view text);  // LEB128 length, then the bytes
  Builder& Append(std::span<const std::byte> more);
  const Bytes& Data() const { return _data; }
  operator Bytes() const { return _data; }  // NOLINT: reads like a value

 private:
  Bytes _data;
};

uint32_t Crc32(std::span<const std::byte> bytes);
// Version-2 file around `payload`: its length and CRC-32 in the header, the body compressed with
// zlib (1) or raw deflate (2) at zlib's default level, or stored (0).
Bytes FileV2(std::span<const std::byte> payload, uint8_t compression = 0);
Bytes FileV1(std::span<const std::byte> payload);
// The payload of a version-2 file, inflated with zlib directly.
Bytes PayloadOf(std::span<const std::byte> file);

// Options whose onError keeps every message.
struct Messages {
  Messages() {
    options.onError = [this](const std::string& message) { list.push_back(message); };
  }
  Messages(const Messages&) = delete;
  Messages& operator=(const Messages&) = delete;

  storage::DeserializeOptions options;
  std::vector<std::string> list;
};

}  // namespace storage_test
