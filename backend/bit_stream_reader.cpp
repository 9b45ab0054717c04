#include "backend/bit_stream_reader.h"

namespace backend {

uint32_t BitStreamReader::ReadBits(int count) {
  if (count < 1 || count > 32) throw std::out_of_range("aCount must be between 1 and 32 inclusive");
  uint32_t value = 0;
  while (count > 0) {
    if (_bitsLeft == 0) {
      _current = _reader.U8();
      _bitsLeft = 8;
    }
    // Take as many bits of the current byte as are wanted, from its top unread bit down.
    const int take = count < _bitsLeft ? count : _bitsLeft;
    const auto bits = static_cast<uint32_t>(_current >> (_bitsLeft - take)) & ((1u << take) - 1u);
    value = (value << take) | bits;
    _bitsLeft -= take;
    count -= take;
  }
  return value;
}

}  // namespace backend
