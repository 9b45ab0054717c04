#pragma once

#include <stdexcept>

namespace backend {

// Raised by the MessagePack reader and the record formatters: bytes that are not valid for the
// expected shape, limits exceeded, or a type no resolver answers. The API client catches it and
// reports its message as the request's decode failure.
class FormatterError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace backend
