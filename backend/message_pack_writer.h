#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

namespace backend {

// Writes MessagePack in the forms the app sends, straight into one growing buffer, starting at
// an offset. The buffer's size serves as its capacity: the writer enlarges it (at least doubling)
// when it is too short, so a caller that wants exactly the written bytes trims it to Position().
class MessagePackWriter {
 public:
  MessagePackWriter(std::vector<std::byte>& buffer, size_t offset) : _buffer(buffer), _position(offset) {
    if (_position > _buffer.size()) _buffer.resize(_position);
    _data = reinterpret_cast<uint8_t*>(_buffer.data());
    _capacity = _buffer.size();
  }

  size_t Position() const { return _position; }

  void WriteNil() { *Take(1) = 0xC0; }
  void WriteBool(bool value) { *Take(1) = value ? 0xC3 : 0xC2; }

  // The shortest form; values from 0 up use the unsigned forms.
  void WriteInt32(int32_t value) {
    if (value >= 0) {
      WriteUInt64(static_cast<uint64_t>(value));
    } else if (value >= -32) {
      *Take(1) = static_cast<uint8_t>(value);
    } else if (value >= -128) {
      uint8_t* out = Take(2);
      out[0] = 0xD0;
      out[1] = static_cast<uint8_t>(value);
    } else if (value >= -32768) {
      Put(0xD1, static_cast<uint16_t>(value));
    } else {
      Put(0xD2, static_cast<uint32_t>(value));
    }
  }
  void WriteInt64(int64_t value) {
    if (value >= 0) {
      WriteUInt64(static_cast<uint64_t>(value));
    } else if (value >= INT32_MIN) {
      WriteInt32(static_cast<int32_t>(value));
    } else {
      Put(0xD3, static_cast<uint64_t>(value));
    }
  }
  void WriteUInt64(uint64_t value) {
    if (value <= 0x7F) {
      *Take(1) = static_cast<uint8_t>(value);
    } else if (value <= 0xFF) {
      uint8_t* out = Take(2);
      out[0] = 0xCC;
      out[1] = static_cast<uint8_t>(value);
    } else if (value <= 0xFFFF) {
      Put(0xCD, static_cast<uint16_t>(value));
    } else if (value <= 0xFFFFFFFF) {
      Put(0xCE, static_cast<uint32_t>(value));
    } else {
      Put(0xCF, value);
    }
  }

  // The shortest string form for the UTF-8 byte length, then the bytes as they are.
  void WriteString(std::string_view utf8) {
    const size_t length = utf8.size();
    uint8_t* out;
    if (length <= 31) {
      out = Take(1 + length);
      *out++ = static_cast<uint8_t>(0xA0 | length);
    } else if (length <= 0xFF) {
      out = Take(2 + length);
      *out++ = 0xD9;
      *out++ = static_cast<uint8_t>(length);
    } else if (length <= 0xFFFF) {
      out = Take(3 + length);
      *out++ = 0xDA;
      out = Store(out, static_cast<uint16_t>(length));
    } else {
      out = Take(5 + length);
      *out++ = 0xDB;
      out = Store(out, static_cast<uint32_t>(length));
    }
    if (length) std::memcpy(out, utf8.data(), length);
  }

  void WriteMapHeader(uint32_t count) { Header(0x80, 0xDE, 0xDF, count); }
  void WriteArrayHeader(uint32_t count) { Header(0x90, 0xDC, 0xDD, count); }

  // Bytes that already are complete MessagePack (a pre-encoded key, say).
  void WriteRaw(const std::byte* bytes, size_t count) {
    if (count) std::memcpy(Take(count), bytes, count);
  }
  // The same for at most 32 bytes kept in a 32-byte block: copied whole, which compiles to a
  // couple of moves instead of a call.
  void WriteSmallRaw(const std::byte (&block)[32], size_t count) {
    if (_capacity - _position >= 32) {
      std::memcpy(_data + _position, block, 32);
      _position += count;
    } else {
      WriteRaw(block, count);
    }
  }

 private:
  uint8_t* Take(size_t count) {
    if (_capacity - _position < count) Grow(count);
    uint8_t* out = _data + _position;
    _position += count;
    return out;
  }
  void Grow(size_t count);

  template <class U>
  static uint8_t* Store(uint8_t* out, U value) {
    for (size_t i = sizeof(U); i-- > 0;) *out++ = static_cast<uint8_t>(value >> (8 * i));
    return out;
  }
  template <class U>
  void Put(uint8_t marker, U value) {
    uint8_t* out = Take(1 + sizeof(U));
    *out++ = marker;
    Store(out, value);
  }
  void Header(uint8_t fix, uint8_t marker16, uint8_t marker32, uint32_t count) {
    if (count <= 15) {
      *Take(1) = static_cast<uint8_t>(fix | count);
    } else if (count <= 0xFFFF) {
      Put(marker16, static_cast<uint16_t>(count));
    } else {
      Put(marker32, count);
    }
  }

  std::vector<std::byte>& _buffer;
  uint8_t* _data;  // the buffer's bytes and size, kept here between growths
  size_t _capacity;
  size_t _position;
};

}  // namespace backend
