#pragma once

#include <optional>

namespace backend::detail {

// The element a setter fills: the constructor creates it; a caller that dropped it gets a fresh one.
template <class Params>
Params& Element(std::optional<Params>& element) {
  if (!element) element.emplace();
  return *element;
}

}  // namespace backend::detail
