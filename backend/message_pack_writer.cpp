#include "backend/message_pack_writer.h"

#include <algorithm>

namespace backend {

void MessagePackWriter::Grow(size_t count) {
  const size_t needed = _position + count;
  _buffer.resize(std::max({needed, _buffer.size() * 2, size_t{256}}));
}

}  // namespace backend
