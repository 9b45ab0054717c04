#include "backend/message_pack_reader.h"

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "backend/formatter_error.h"

namespace backend {
namespace {

std::string_view TypeName(MessagePackType type) {
  switch (type) {
    case MessagePackType::Nil: return "nil";
    case MessagePackType::Boolean: return "a boolean";
    case MessagePackType::Integer: return "an integer";
    case MessagePackType::Float: return "a float";
    case MessagePackType::String: return "a string";
    case MessagePackType::Binary: return "a binary";
    case MessagePackType::Array: return "an array";
    case MessagePackType::Map: return "a map";
    case MessagePackType::Extension: return "an extension";
    case MessagePackType::NeverUsed: return "the never-used byte 0xC1";
  }
  return "an unknown value";
}

MessagePackType TypeOf(uint8_t marker) {
  if (marker <= 0x7F || marker >= 0xE0) return MessagePackType::Integer;
  if (marker <= 0x8F) return MessagePackType::Map;
  if (marker <= 0x9F) return MessagePackType::Array;
  if (marker <= 0xBF) return MessagePackType::String;
  switch (marker) {
    case 0xC0: return MessagePackType::Nil;
    case 0xC1: return MessagePackType::NeverUsed;
    case 0xC2:
    case 0xC3: return MessagePackType::Boolean;
    case 0xC4:
    case 0xC5:
    case 0xC6: return MessagePackType::Binary;
    case 0xC7:
    case 0xC8:
    case 0xC9: return MessagePackType::Extension;
    case 0xCA:
    case 0xCB: return MessagePackType::Float;
    case 0xD9:
    case 0xDA:
    case 0xDB: return MessagePackType::String;
    case 0xDC:
    case 0xDD: return MessagePackType::Array;
    case 0xDE:
    case 0xDF: return MessagePackType::Map;
    default: break;
  }
  if (marker >= 0xD4 && marker <= 0xD8) return MessagePackType::Extension;
  return MessagePackType::Integer;  // 0xCC..0xCF, 0xD0..0xD3
}

// Open containers of a skip and the values each still holds; small skips stay on the stack.
class SkipStack {
 public:
  bool Empty() const { return _size == 0; }
  size_t Size() const { return _size; }
  uint64_t& Top() { return _size <= Inline ? _inline[_size - 1] : _spill[_size - 1 - Inline]; }
  void Push(uint64_t count) {
    if (_size < Inline) {
      _inline[_size] = count;
    } else {
      _spill.push_back(count);
    }
    ++_size;
  }
  void Pop() {
    if (_size > Inline) _spill.pop_back();
    --_size;
  }

 private:
  static constexpr size_t Inline = 64;
  uint64_t _inline[Inline];
  std::vector<uint64_t> _spill;
  size_t _size = 0;
};

}  // namespace

MessagePackReader::MessagePackReader(std::span<const std::byte> bytes, size_t offset, int maxDepth)
    : _data(reinterpret_cast<const uint8_t*>(bytes.data())), _size(bytes.size()), _position(offset), _maxDepth(maxDepth) {
  if (offset > bytes.size()) {
    throw FormatterError("MessagePack: offset " + std::to_string(offset) + " is past the end of " +
                         std::to_string(bytes.size()) + " bytes");
  }
}

uint8_t MessagePackReader::Marker() const {
  if (_position >= _size) FailEnd(1);
  return _data[_position];
}

const uint8_t* MessagePackReader::Take(size_t count) {
  if (_size - _position < count) FailEnd(count);
  const uint8_t* at = _data + _position;
  _position += count;
  return at;
}

template <class U>
U MessagePackReader::Big() {
  const uint8_t* bytes = Take(sizeof(U));
  U value = 0;
  for (size_t i = 0; i < sizeof(U); ++i) value = static_cast<U>((value << 8) | bytes[i]);
  return value;
}

MessagePackType MessagePackReader::NextType() const { return TypeOf(Marker()); }

bool MessagePackReader::ReadBool() {
  const uint8_t marker = Marker();
  if (marker == 0xC2 || marker == 0xC3) {
    ++_position;
    return marker == 0xC3;
  }
  FailType("a boolean");
}

int64_t MessagePackReader::ReadInt64() {
  const uint8_t marker = Marker();
  if (marker <= 0x7F) {
    ++_position;
    return marker;
  }
  if (marker >= 0xE0) {
    ++_position;
    return static_cast<int8_t>(marker);
  }
  const size_t start = _position;
  switch (marker) {
    case 0xCC: ++_position; return Big<uint8_t>();
    case 0xCD: ++_position; return Big<uint16_t>();
    case 0xCE: ++_position; return Big<uint32_t>();
    case 0xCF: {
      ++_position;
      const uint64_t value = Big<uint64_t>();
      if (value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        _position = start;
        FailRange("Int64", std::to_string(value));
      }
      return static_cast<int64_t>(value);
    }
    case 0xD0: ++_position; return static_cast<int8_t>(Big<uint8_t>());
    case 0xD1: ++_position; return static_cast<int16_t>(Big<uint16_t>());
    case 0xD2: ++_position; return static_cast<int32_t>(Big<uint32_t>());
    case 0xD3: ++_position; return static_cast<int64_t>(Big<uint64_t>());
    default: FailType("an integer");
  }
}

uint64_t MessagePackReader::ReadUInt64() {
  if (Marker() == 0xCF) {
    ++_position;
    return Big<uint64_t>();
  }
  const size_t start = _position;
  const int64_t value = ReadInt64();
  if (value < 0) {
    _position = start;
    FailRange("UInt64", std::to_string(value));
  }
  return static_cast<uint64_t>(value);
}

int32_t MessagePackReader::ReadInt32Slow() {
  const size_t start = _position;
  if (Marker() == 0xCF) {
    ++_position;
    const uint64_t value = Big<uint64_t>();
    if (value <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return static_cast<int32_t>(value);
    _position = start;
    FailRange("Int32", std::to_string(value));
  }
  const int64_t value = ReadInt64();
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
    _position = start;
    FailRange("Int32", std::to_string(value));
  }
  return static_cast<int32_t>(value);
}

double MessagePackReader::ReadDouble() {
  const uint8_t marker = Marker();
  if (marker == 0xCA) {
    ++_position;
    const uint32_t bits = Big<uint32_t>();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  if (marker == 0xCB) {
    ++_position;
    const uint64_t bits = Big<uint64_t>();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  FailType("a float");
}

uint32_t MessagePackReader::Length(uint8_t marker, uint8_t marker8, std::string_view what) {
  const size_t start = _position;
  ++_position;
  uint32_t length;
  if (marker == marker8) {
    length = Big<uint8_t>();
  } else if (marker == marker8 + 1) {
    length = Big<uint16_t>();
  } else {
    length = Big<uint32_t>();
  }
  if (length > Remaining()) FailCount(what, length, start);
  return length;
}

std::string_view MessagePackReader::ReadStringSlow() {
  const uint8_t marker = Marker();
  uint32_t length;
  if ((marker & 0xE0) == 0xA0) {
    ++_position;
    length = marker & 0x1F;
    if (length > Remaining()) FailEnd(length);
  } else if (marker >= 0xD9 && marker <= 0xDB) {
    length = Length(marker, 0xD9, "string");
  } else {
    FailType("a string");
  }
  const char* text = reinterpret_cast<const char*>(_data + _position);
  _position += length;
  return {text, length};
}

std::span<const std::byte> MessagePackReader::ReadBinary() {
  const uint8_t marker = Marker();
  if (marker < 0xC4 || marker > 0xC6) FailType("a binary");
  const uint32_t length = Length(marker, 0xC4, "binary");
  const auto* bytes = reinterpret_cast<const std::byte*>(_data + _position);
  _position += length;
  return {bytes, length};
}

MessagePackReader::Extension MessagePackReader::ReadExtension() {
  const uint8_t marker = Marker();
  uint32_t length;
  if (marker >= 0xD4 && marker <= 0xD8) {
    ++_position;
    length = 1u << (marker - 0xD4);
  } else if (marker >= 0xC7 && marker <= 0xC9) {
    length = Length(marker, 0xC7, "extension");
  } else {
    FailType("an extension");
  }
  const int8_t type = static_cast<int8_t>(*Take(1));
  const auto* bytes = reinterpret_cast<const std::byte*>(Take(length));
  return {type, {bytes, length}};
}

uint32_t MessagePackReader::Count(uint8_t fixBase, uint8_t marker16, uint8_t marker32, size_t bytesPerItem,
                                  std::string_view what) {
  const size_t start = _position;
  const uint8_t marker = Marker();
  uint32_t count;
  if ((marker & 0xF0) == fixBase) {
    ++_position;
    count = marker & 0x0F;
  } else if (marker == marker16) {
    ++_position;
    count = Big<uint16_t>();
  } else if (marker == marker32) {
    ++_position;
    count = Big<uint32_t>();
  } else {
    FailType(what == "map" ? "a map" : "an array");
  }
  if (count > Remaining() / bytesPerItem) FailCount(what, count, start);
  return count;
}

uint32_t MessagePackReader::ReadArrayHeader() { return Count(0x90, 0xDC, 0xDD, 1, "array"); }
uint32_t MessagePackReader::ReadMapHeader() { return Count(0x80, 0xDE, 0xDF, 2, "map"); }

uint64_t MessagePackReader::SkipHead() {
  const uint8_t marker = Marker();
  switch (TypeOf(marker)) {
    case MessagePackType::Nil:
    case MessagePackType::Boolean: ++_position; return 0;
    case MessagePackType::Integer:
      ++_position;
      if (marker >= 0xCC && marker <= 0xD3) Take(size_t{1} << (marker & 0x03));
      return 0;
    case MessagePackType::Float:
      ++_position;
      Take(marker == 0xCA ? 4 : 8);
      return 0;
    case MessagePackType::String: (void)ReadString(); return 0;
    case MessagePackType::Binary: (void)ReadBinary(); return 0;
    case MessagePackType::Extension: (void)ReadExtension(); return 0;
    case MessagePackType::Array: return ReadArrayHeader();
    case MessagePackType::Map: return uint64_t{ReadMapHeader()} * 2;
    case MessagePackType::NeverUsed: break;
  }
  FailType("a MessagePack value");
}

void MessagePackReader::Skip() {
  SkipStack open;
  for (;;) {
    const uint64_t children = SkipHead();
    if (children > 0) {
      if (_depth + static_cast<int64_t>(open.Size()) + 1 > _maxDepth) FailDepth();
      open.Push(children);
      continue;
    }
    // One value is complete; close every container it completes.
    for (;;) {
      if (open.Empty()) return;
      if (--open.Top() > 0) break;
      open.Pop();
    }
  }
}

void MessagePackReader::FailEnd(size_t needed) const {
  throw FormatterError("MessagePack: data ends at byte " + std::to_string(_size) + ", " + std::to_string(needed) +
                       " more needed at byte " + std::to_string(_position));
}

void MessagePackReader::FailType(std::string_view expected) const {
  if (_position >= _size) FailEnd(1);
  throw FormatterError("MessagePack: expected " + std::string(expected) + ", found " +
                       std::string(TypeName(TypeOf(_data[_position]))) + " at byte " + std::to_string(_position));
}

void MessagePackReader::FailDepth() const {
  throw FormatterError("MessagePack: nesting deeper than " + std::to_string(_maxDepth) + " levels at byte " +
                       std::to_string(_position));
}

void MessagePackReader::FailRange(std::string_view target, std::string_view value) const {
  throw FormatterError("MessagePack: integer " + std::string(value) + " at byte " + std::to_string(_position) +
                       " does not fit " + std::string(target));
}

void MessagePackReader::FailCount(std::string_view what, uint64_t count, size_t start) const {
  throw FormatterError("MessagePack: " + std::string(what) + " at byte " + std::to_string(start) + " claims " +
                       std::to_string(count) + " items, more than the " + std::to_string(_size - _position) +
                       " bytes left can hold");
}

}  // namespace backend
