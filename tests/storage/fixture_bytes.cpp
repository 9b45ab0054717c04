/*
 * Builds and takes apart binary test files without the serializer under test. Hex turns readable
 * text into bytes, and Builder appends little-endian numbers and strings to a growing buffer.
 * FileV2 and FileV1 put a header in front of a payload, and PayloadOf reverses FileV2. Compression
 * and checksums come straight from zlib, and bad fixtures or zlib failures throw.
 */
#include "tests/storage/fixture_bytes.h"

#include <zlib.h>

#include <cstring>
#include <stdexcept>

namespace storage_test {

Bytes Hex(std::string_view text) {
  Bytes out;
  // Holds the first digit of a pair until the second arrives, and -1 when none is waiting. For
  // "fa" it holds 15, then 15 * 16 + 10 gives 250.
  int high = -1;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\'') {
      const size_t end = text.find('\'', i + 1);
      if (end == std::string_view::npos) throw std::invalid_argument("unclosed quote in fixture");
      for (size_t j = i + 1; j < end; ++j) out.push_back(static_cast<std::byte>(text[j]));
      // Moves to the closing quote, and the loop's own increment then steps past it.
      i = end;
      continue;
    }
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) {
      if (c == ' ' || c == '\n' || c == '\t') continue;
      throw std::invalid_argument(std::string("bad character in fixture: ") + c);
    }
    if (high < 0) {
      high = digit;
    } else {
      out.push_back(static_cast<std::byte>(high * 16 + digit));
      high = -1;
    }
  }
  if (high >= 0) throw std::invalid_argument("odd number of hex digits in fixture");
  return out;
}

std::string ToHex(std::span<const std::byte> bytes) {
  static constexpr char Digits[] = "0123456789abcdef";
  std::string out;
  for (std::byte b : bytes) {
    if (!out.empty()) out += ' ';
    out += Digits[static_cast<unsigned>(b) >> 4];
    out += Digits[static_cast<unsigned>(b) & 15];
  }
  return out;
}

// The qualified name is needed because plain Hex would find this member function first.
Builder& Builder::Hex(std::string_view text) { return Append(storage_test::Hex(text)); }

Builder& Builder::U8(uint8_t v) {
  _data.push_back(static_cast<std::byte>(v));
  return *this;
}

// The low byte goes first, so 0x1234 becomes 34 12.
Builder& Builder::U16(uint16_t v) { return U8(static_cast<uint8_t>(v)).U8(static_cast<uint8_t>(v >> 8)); }

Builder& Builder::U32(uint32_t v) {
  for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
  return *this;
}

Builder& Builder::F32(float v) {
  uint32_t bits;
  // Copies the bit pattern instead of converting the value, so 1.0f is written as 00 00 80 3f.
  std::memcpy(&bits, &v, 4);
  return U32(bits);
}

Builder& Builder::Leb(uint32_t v) {
  // Writes seven bits per byte, lowest first, with the top bit set while more follow. 300 becomes
  // ac 02, and 0 still writes one byte.
  while (v >= 0x80) {
    U8(static_cast<uint8_t>(v | 0x80));
    v >>= 7;
  }
  return U8(static_cast<uint8_t>(v));
}

Builder& Builder::Str(std::string_view text) {
  Leb(static_cast<uint32_t>(text.size()));
  for (char c : text) U8(static_cast<uint8_t>(c));
  return *this;
}

Builder& Builder::Append(std::span<const std::byte> more) {
  _data.insert(_data.end(), more.begin(), more.end());
  return *this;
}

uint32_t Crc32(std::span<const std::byte> bytes) {
  return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

namespace {

// windowBits picks the wrapping: 15 gives a zlib stream with header and checksum, -15 gives raw
// deflate data.
Bytes Deflate(std::span<const std::byte> payload, int windowBits) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2 failed");
  // deflateBound gives room for the worst case, so a single call with Z_FINISH can complete the
  // stream and a status other than Z_STREAM_END is an error.
  Bytes out(deflateBound(&stream, static_cast<uLong>(payload.size())));
  stream.next_in = const_cast<Bytef*>(reinterpret_cast<const Bytef*>(payload.data()));
  stream.avail_in = static_cast<uInt>(payload.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (status != Z_STREAM_END) throw std::runtime_error("deflate failed");
  return out;
}

}  // namespace

Bytes FileV2(std::span<const std::byte> payload, uint8_t compression) {
  Builder file;
  // The header takes 14 bytes: four for the name, then one for the version, one for the
  // compression, four for the length and four for the CRC. Length and CRC describe the payload
  // before compression.
  file.Hex("'TBSD' 02").U8(compression).I32(static_cast<int32_t>(payload.size())).U32(Crc32(payload));
  if (compression == 1) return file.Append(Deflate(payload, 15));
  if (compression == 2) return file.Append(Deflate(payload, -15));
  // Values other than 1 and 2 also end here, with the value kept in the header and the payload
  // stored as it is.
  return file.Append(payload);
}

Bytes FileV1(std::span<const std::byte> payload) { return Builder().Hex("'TBSD' 01").Append(payload); }

Bytes PayloadOf(std::span<const std::byte> file) {
  if (file.size() < 14) throw std::invalid_argument("not a version-2 file");
  // Byte 5 follows the four name bytes and the version byte. The name and version are not checked,
  // so the caller must pass a version-2 file.
  const auto compression = static_cast<uint8_t>(file[5]);
  const std::span<const std::byte> body = file.subspan(14);
  if (compression == 0) return Bytes(body.begin(), body.end());
  z_stream stream{};
  if (inflateInit2(&stream, compression == 1 ? 15 : -15) != Z_OK) throw std::runtime_error("inflateInit2 failed");
  Bytes out;
  stream.next_in = const_cast<Bytef*>(reinterpret_cast<const Bytef*>(body.data()));
  stream.avail_in = static_cast<uInt>(body.size());
  int status = Z_OK;
  // Grows the output by 4096 bytes a round and trims it to what inflate produced. The output
  // pointer is taken anew each time because resize may move the buffer. A stream cut short stops
  // making progress, which ends the loop with an error status.
  while (status == Z_OK) {
    const size_t at = out.size();
    out.resize(at + 4096);
    stream.next_out = reinterpret_cast<Bytef*>(out.data() + at);
    stream.avail_out = 4096;
    status = inflate(&stream, Z_NO_FLUSH);
    out.resize(at + 4096 - stream.avail_out);
  }
  inflateEnd(&stream);
  if (status != Z_STREAM_END) throw std::runtime_error("inflate failed");
  return out;
}

}  // namespace storage_test
