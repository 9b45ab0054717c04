#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace backend {

enum class MessagePackType : uint8_t { Nil, Boolean, Integer, Float, String, Binary, Array, Map, Extension, NeverUsed };

// Reads MessagePack values from a byte span, raising FormatterError on anything cut short, of the
// wrong kind or out of bounds. Hostile input cannot make it allocate or recurse: every count and
// length is checked against the bytes left before it is used, and nesting (records, lists, maps
// and skipped values alike) stops at maxDepth levels.
class MessagePackReader {
 public:
  static constexpr int DefaultMaxDepth = 64;

  explicit MessagePackReader(std::span<const std::byte> bytes, size_t offset = 0, int maxDepth = DefaultMaxDepth);
  // The reader keeps a view: bytes that die with the statement are refused.
  explicit MessagePackReader(std::vector<std::byte>&& bytes, size_t offset = 0, int maxDepth = DefaultMaxDepth) = delete;

  size_t Position() const { return _position; }
  size_t Remaining() const { return _size - _position; }
  int MaxDepth() const { return _maxDepth; }

  // The kind of the next value, and its first byte; both raise at the end of the data.
  MessagePackType NextType() const;
  uint8_t PeekMarker() const { return Marker(); }
  // Consumes a nil and answers true, or leaves any other value in place.
  bool TryReadNil() {
    if (_position < _size && _data[_position] == 0xC0) {
      ++_position;
      return true;
    }
    return false;
  }

  // Only 0xC2 and 0xC3.
  bool ReadBool();
  // Any integer form whose value fits.
  int32_t ReadInt32() {
    if (_position < _size) {
      const uint8_t marker = _data[_position];
      if (marker <= 0x7F) {
        ++_position;
        return marker;
      }
      if (marker >= 0xE0) {
        ++_position;
        return static_cast<int8_t>(marker);
      }
    }
    return ReadInt32Slow();
  }
  int64_t ReadInt64();
  uint64_t ReadUInt64();
  // float 32 or float 64.
  double ReadDouble();
  // Any string form, as its raw bytes (not checked as UTF-8); valid until the data goes.
  std::string_view ReadString() {
    if (_position < _size) {
      const uint8_t marker = _data[_position];
      if ((marker & 0xE0) == 0xA0) {
        const size_t length = marker & 0x1F;
        if (length < _size - _position) {
          const char* text = reinterpret_cast<const char*>(_data + _position + 1);
          _position += 1 + length;
          return {text, length};
        }
      }
    }
    return ReadStringSlow();
  }
  std::span<const std::byte> ReadBinary();
  struct Extension {
    int8_t type;
    std::span<const std::byte> data;
  };
  Extension ReadExtension();

  // Element and entry counts, no larger than the bytes left could hold.
  uint32_t ReadArrayHeader();
  uint32_t ReadMapHeader();

  // Skips one whole value, however deeply nested (within maxDepth), without recursion.
  void Skip();

  // Holds one level of nesting while it lives; raises when that passes maxDepth.
  class Nesting {
   public:
    explicit Nesting(MessagePackReader& reader) : _reader(reader) {
      if (++_reader._depth > _reader._maxDepth) _reader.FailDepth();
    }
    ~Nesting() { --_reader._depth; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;

   private:
    MessagePackReader& _reader;
  };
  [[nodiscard]] Nesting Nest() { return Nesting(*this); }

 private:
  int32_t ReadInt32Slow();
  std::string_view ReadStringSlow();
  uint8_t Marker() const;
  const uint8_t* Take(size_t count);
  template <class U>
  U Big();
  uint32_t Length(uint8_t marker, uint8_t marker8, std::string_view what);
  uint32_t Count(uint8_t fixBase, uint8_t marker16, uint8_t marker32, size_t bytesPerItem, std::string_view what);
  // Skips the head of one value and answers how many values it contains (2 per map entry).
  uint64_t SkipHead();

  [[noreturn]] void FailEnd(size_t needed) const;
  [[noreturn]] void FailType(std::string_view expected) const;
  [[noreturn]] void FailDepth() const;
  [[noreturn]] void FailRange(std::string_view target, std::string_view value) const;
  [[noreturn]] void FailCount(std::string_view what, uint64_t count, size_t start) const;

  const uint8_t* _data;
  size_t _size;
  size_t _position;
  int _depth = 0;
  int _maxDepth;
};

}  // namespace backend
