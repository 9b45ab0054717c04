#pragma once

#include <string_view>

namespace backend {

// True when no array or object of the JSON text nests deeper than `limit` (strings skipped). A
// cheap look before parsing text from outside, whose reader would otherwise recurse per level.
bool JsonDepthWithin(std::string_view text, int limit);

}  // namespace backend
