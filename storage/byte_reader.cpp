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

uint32_t ByteReader::Leb128() {
  uint32_t value = 0;
  for (int i = 0; i < 5; ++i) {
    const uint8_t byte = U8();
    if (i == 4 && (byte & 0xF0)) throw BinaryReadError("string length does not fit 32 bits");
    value |= static_cast<uint32_t>(byte & 0x7F) << (7 * i);
    if (!(byte & 0x80)) return value;
  }
  throw BinaryReadError("string length longer than five bytes");
}

}  // namespace storage
