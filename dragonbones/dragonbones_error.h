#pragma once

#include <stdexcept>

namespace dragonbones {

// Skeleton or atlas data that cannot be read.
class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A name the registry or an armature does not have.
class ArgumentError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

}  // namespace dragonbones
