#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

namespace backend {

// Raised by a read past the end of a stream's bytes.
class EndOfStreamError : public std::runtime_error {
 public:
  EndOfStreamError() : std::runtime_error("unexpected end of stream") {}
};

// A little-endian reader over bytes it only views, seekable anywhere in them. Reads that would
// pass the end raise EndOfStreamError and move nothing; a position past the end is allowed and
// simply has nothing left to read.
class LittleEndianReader {
 public:
  explicit LittleEndianReader(std::span<const std::byte> bytes) : _bytes(bytes) {}

  size_t Position() const { return _pos; }
  size_t Size() const { return _bytes.size(); }
  size_t Remaining() const { return _pos < _bytes.size() ? _bytes.size() - _pos : 0; }
  void Seek(size_t position) { _pos = position; }

  void Require(size_t count) const {
    if (count > Remaining()) throw EndOfStreamError();
  }
  uint8_t U8() {
    Require(1);
    return std::to_integer<uint8_t>(_bytes[_pos++]);
  }
  uint16_t U16() {
    Require(2);
    const auto value = static_cast<uint16_t>(At(0) | At(1) << 8);
    _pos += 2;
    return value;
  }
  uint32_t U32() {
    Require(4);
    const uint32_t value = At(0) | At(1) << 8 | At(2) << 16 | At(3) << 24;
    _pos += 4;
    return value;
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  void Skip(size_t count) {
    Require(count);
    _pos += count;
  }
  // The next `count` bytes, viewed in place.
  std::span<const std::byte> Bytes(size_t count) {
    Require(count);
    const auto view = _bytes.subspan(_pos, count);
    _pos += count;
    return view;
  }

 private:
  uint32_t At(size_t offset) const { return std::to_integer<uint32_t>(_bytes[_pos + offset]); }

  std::span<const std::byte> _bytes;
  size_t _pos = 0;
};

// Single bits over a little-endian byte stream, most significant bit of each byte first. It
// shares the stream with its owner, who may read whole bytes in between after a Flush.
class BitStreamReader {
 public:
  explicit BitStreamReader(LittleEndianReader& reader) : _reader(reader) {}

  // The next `count` bits (1 to 32) as an unsigned number, the first bit read the most
  // significant. A count outside 1..32 raises std::out_of_range; running out of bytes raises the
  // stream's EndOfStreamError.
  uint32_t ReadBits(int count);
  // Drops the unread bits of the current byte, so that the next read starts on a new byte.
  void Flush() { _bitsLeft = 0; }

 private:
  LittleEndianReader& _reader;
  uint8_t _current = 0;
  int _bitsLeft = 0;
};

}  // namespace backend
