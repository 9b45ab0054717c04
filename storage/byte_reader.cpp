/*
 * Supplies the reader's payload memory, its transfer between readers and the longer LEB128
 * numbers. Each buffer's deleter holds the mapped length, so a buffer itself knows whether it goes
 * back to the system or the heap. Damaged input ends in a BinaryReadError.
 */
#include "storage/byte_reader.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace storage {
namespace {
#if defined(__SANITIZE_ADDRESS__)
#define STORAGE_ADDRESS_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define STORAGE_ADDRESS_CHECKED 1
#endif
#endif
#ifdef STORAGE_ADDRESS_CHECKED
constexpr size_t MappedFrom = SIZE_MAX;  // the address checker watches heap blocks only
#else
constexpr size_t MappedFrom = 128 * 1024;
#endif
}  // namespace

void PayloadFree::operator()(std::byte* bytes) const noexcept {
  if (mapped) {
    munmap(bytes, mapped);
  } else {
    delete[] bytes;
  }
}

PayloadBuffer AllocatePayload(size_t size) {
  if (size >= MappedFrom) {
    // Populated in one go: the inflater writes it whole, in order, right away (the size is at most
    // what the body can inflate to, under the read's inflate cap).
    void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    return PayloadBuffer(static_cast<std::byte*>(mapped), PayloadFree{size});
  }
  // The default deleter has `mapped` 0, which selects delete[]. An empty payload still gets one
  // byte.
  return PayloadBuffer(new std::byte[size > 0 ? size : 1], PayloadFree{});
}

ByteReader::ByteReader(ByteReader&& other) noexcept
    : _owned(std::move(other._owned)), _data(other._data), _size(other._size), _pos(other._pos) {
  // The copied pointer stays valid because moving the buffer does not move its bytes. The emptied
  // source has nothing remaining, so reading from it raises.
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

// Seven bits per byte, lowest first: AC 02 gives 0x2C | 2 << 7 = 300.
const std::byte* ByteReader::LongLeb128At(const std::byte* at, const std::byte* end, uint32_t& value) {
  value = 0;
  for (int i = 0; i < 5; ++i) {
    if (at == end) ThrowEnd();
    const auto byte = static_cast<uint8_t>(*at++);
    // The fifth byte lands at bit 28, where only four bits are left, so 0x0F is its largest value.
    if (i == 4 && (byte & 0xF0)) throw BinaryReadError("string length does not fit 32 bits");
    value |= static_cast<uint32_t>(byte & 0x7F) << (7 * i);
    if (!(byte & 0x80)) return at;
  }
  throw BinaryReadError("string length longer than five bytes");
}

}  // namespace storage
