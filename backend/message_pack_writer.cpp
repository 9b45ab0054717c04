#include "backend/message_pack_writer.h"

#include <algorithm>

namespace backend {

void MessagePackWriter::Grow(size_t count) {
  const size_t needed = _position + count;
  _buffer.resize(std::max({needed, _buffer.size() * 2, size_t{256}}));
  _data = reinterpret_cast<uint8_t*>(_buffer.data());
  _capacity = _buffer.size();
}

}  // namespace backend
