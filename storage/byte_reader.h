#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace storage {

// Raised when a tagged binary file is structurally damaged: it ends early, a count or length
// exceeds what is left, it nests too deep or inflates too large. No partial value survives it.
class BinaryReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Room for an inflated payload. A large one is mapped from the system rather than cut from the
// heap the records of a read come from: freed, a block that size would make the allocator merge
// and trim that heap, so that the next read finds it cold again.
struct PayloadFree {
  size_t mapped = 0;  // bytes mapped; 0 for a heap block
  void operator()(std::byte* bytes) const noexcept;
};
using PayloadBuffer = std::unique_ptr<std::byte[], PayloadFree>;
// Uninitialised room for `size` bytes; raises std::bad_alloc when there is none.
PayloadBuffer AllocatePayload(size_t size);

// A little-endian reader over bytes it may own (an inflated payload) or only view.
class ByteReader {
 public:
  explicit ByteReader(std::span<const std::byte> view) : _data(view.data()), _size(view.size()) {}
  ByteReader(PayloadBuffer owned, size_t size)
      : _owned(std::move(owned)), _data(_owned.get()), _size(size) {}
  ByteReader(ByteReader&& other) noexcept;
  ByteReader& operator=(ByteReader&& other) noexcept;
  ByteReader(const ByteReader&) = delete;
  ByteReader& operator=(const ByteReader&) = delete;

  size_t Position() const { return _pos; }
  const std::byte* Current() const { return _data + _pos; }
  const std::byte* End() const { return _data + _size; }
  size_t Remaining() const { return _size - _pos; }
  size_t Size() const { return _size; }

  void Require(size_t count) const {
    if (count > _size - _pos) [[unlikely]] ThrowEnd();
  }
  uint8_t U8() {
    Require(1);
    return static_cast<uint8_t>(_data[_pos++]);
  }
  uint16_t U16() {
    Require(2);
    uint16_t v = static_cast<uint16_t>(static_cast<uint16_t>(_data[_pos]) | static_cast<uint16_t>(_data[_pos + 1]) << 8);
    _pos += 2;
    return v;
  }
  uint32_t U32() {
    Require(4);
    uint32_t v;
    std::memcpy(&v, _data + _pos, 4);  // little-endian host
    _pos += 4;
    return v;
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  float F32() {
    uint32_t bits = U32();
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
  }
  // Unsigned LEB128 of at most five bytes.
  uint32_t Leb128() {
    uint32_t value;
    _pos = static_cast<size_t>(Leb128At(_data + _pos, _data + _size, value) - _data);
    return value;
  }
  // The same over bare pointers, for readers that keep their position in a register: reads the
  // number at `at` (raising at `end`) and returns the position after it.
  static const std::byte* Leb128At(const std::byte* at, const std::byte* end, uint32_t& value) {
    if (at != end && static_cast<uint8_t>(*at) < 0x80) [[likely]] {
      value = static_cast<uint8_t>(*at);
      return at + 1;
    }
    return LongLeb128At(at, end, value);
  }
  [[noreturn]] static void ThrowEnd();
  // A LEB128 length and that many bytes; the view lives as long as the reader's bytes.
  std::string_view String() {
    const uint32_t length = Leb128();
    Require(length);
    std::string_view text(reinterpret_cast<const char*>(_data + _pos), length);
    _pos += length;
    return text;
  }
  void Skip(size_t count) {
    Require(count);
    _pos += count;
  }

 private:
  static const std::byte* LongLeb128At(const std::byte* at, const std::byte* end, uint32_t& value);

  PayloadBuffer _owned;
  const std::byte* _data = nullptr;
  size_t _size = 0;
  size_t _pos = 0;
};

// Append-only little-endian writer.
class ByteWriter {
 public:
  std::vector<std::byte>& Bytes() { return _bytes; }
  void U8(uint8_t v) { _bytes.push_back(static_cast<std::byte>(v)); }
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    const size_t at = _bytes.size();
    _bytes.resize(at + 4);
    std::memcpy(_bytes.data() + at, &v, 4);
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void F32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    U32(bits);
  }
  void Leb128(uint32_t v) {
    do {
      uint8_t byte = v & 0x7F;
      v >>= 7;
      if (v) byte |= 0x80;
      U8(byte);
    } while (v);
  }
  void String(std::string_view text) {
    Leb128(static_cast<uint32_t>(text.size()));
    const auto* p = reinterpret_cast<const std::byte*>(text.data());
    _bytes.insert(_bytes.end(), p, p + text.size());
  }

 private:
  std::vector<std::byte> _bytes;
};

}  // namespace storage
