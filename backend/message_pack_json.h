#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "backend/record_formatter.h"

namespace backend {

// The first MessagePack value of `body` as compact JSON text, for the request log; the empty
// text for an empty body. Maps keep their order; a key that is not a string becomes the JSON
// text of that key (cut to its
// first 256 bytes); binaries and extensions become {"bytes":[...],"subtype":...} (the
// extension's type as subtype); texts that are not valid UTF-8 get U+FFFD in place of the bad
// bytes. Raises FormatterError for bytes that are not MessagePack.
std::string MessagePackToJson(std::span<const std::byte> body, const DecodeOptions& options = {});

}  // namespace backend
