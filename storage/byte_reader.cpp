#include "storage/byte_reader.h"

namespace storage {

ByteReader::ByteReader(ByteReader&& other) noexcept
    : _owned(std::move(other._owned)), _data(other._data), _size(other._size), _pos(other._pos) {
  other._data = nullptr;
  other._size = other._pos = 0;
}

ByteReader& ByteReader::operator=(ByteReader&& other) noexcept {
  if (this != &other) {
    _owned = std::move(other._owned);
    _data = other._data;
    _size = other._size;
    _pos = other._pos;
    other._data = nullptr;
    other._size = other._pos = 0;
  }
  return *this;
}

void ByteReader::ThrowEnd() { throw BinaryReadError("unexpected end of data"); }

const std::byte* ByteReader::LongLeb128At(const std::byte* at, const std::byte* end, uint32_t& value) {
  value = 0;
  for (int i = 0; i < 5; ++i) {
    if (at == end) ThrowEnd();
    const auto byte = static_cast<uint8_t>(*at++);
    if (i == 4 && (byte & 0xF0)) throw BinaryReadError("string length does not fit 32 bits");
    value |= static_cast<uint32_t>(byte & 0x7F) << (7 * i);
    if (!(byte & 0x80)) return at;
  }
  throw BinaryReadError("string length longer than five bytes");
}

}  // namespace storage
