#pragma once

// Whole bodies: a value to exactly its bytes, and the first complete value of a body back.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "backend/record_resolver.h"

namespace backend {

// The bytes of `value` (nil for null). Raises FormatterError when no formatter answers a type
// the value holds.
template <class T>
std::vector<std::byte> Encode(const T* value, IRecordResolver& resolver = DefaultResolver()) {
  std::vector<std::byte> buffer;
  const int32_t written = resolver.RequireFormatter<T>().Serialize(buffer, 0, value, resolver);
  buffer.resize(static_cast<size_t>(written));
  return buffer;
}
template <class T>
std::vector<std::byte> Encode(const T& value, IRecordResolver& resolver = DefaultResolver()) {
  return Encode(&value, resolver);
}

// The first value of `body` (none for nil); bytes after it are not looked at. Raises
// FormatterError for a body that is not a valid T.
template <class T>
std::optional<T> Decode(std::span<const std::byte> body, IRecordResolver& resolver = DefaultResolver(),
                        const DecodeOptions& options = {}) {
  int32_t readSize = 0;
  return resolver.RequireFormatter<T>().Deserialize(body, 0, resolver, readSize, options);
}

// The same without raising: true and `out` set, or false with the error's message and `out` as
// it was.
template <class T>
bool TryDecode(std::span<const std::byte> body, std::optional<T>& out, std::string& error,
               IRecordResolver& resolver = DefaultResolver(), const DecodeOptions& options = {}) {
  try {
    out = Decode<T>(body, resolver, options);
    return true;
  } catch (const FormatterError& failure) {
    error = failure.what();
    return false;
  }
}

}  // namespace backend
