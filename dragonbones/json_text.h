#pragma once

// Reading JSON text with the bounds that keep memory to what a file can honestly hold.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "dragonbones/data.h"

namespace dragonbones {

constexpr size_t kMaxSkeletonBytes = 16u << 20;
constexpr size_t kMaxAtlasBytes = 1u << 20;
constexpr int kMaxJsonDepth = 64;

// An object parsed from text, or none with the reason in error: text over maxBytes, nested deeper
// than kMaxJsonDepth, not JSON, or not an object at the top.
std::optional<Json> ParseJsonObject(std::string_view text, size_t maxBytes, std::string* error);

}  // namespace dragonbones
