#pragma once

#include <stdexcept>
#include <string>

namespace spine {

// A skeleton or atlas text that cannot be read.
class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A name or index the skeleton does not have (a skin, a slot).
class ArgumentError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

}  // namespace spine
