#pragma once

#include <string>
#include <string_view>

namespace platform {

// UTF-8 <-> UTF-16 conversion. Malformed input (bad bytes, lone surrogates) becomes U+FFFD
// rather than failing: texts come from downloaded data.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
// Appends to `out` instead of returning a new string (for per-frame use).
void AppendUtf16AsUtf8(std::u16string_view text, std::string& out);
// Code points to UTF-8 (a surrogate or a value past U+10FFFF becomes U+FFFD).
std::string Utf32ToUtf8(std::u32string_view text);

// Lower case by Unicode's simple (one to one) mapping, the same on every machine whatever the
// locale: keys made on one device must match lookups on another. Bytes that are not valid UTF-8
// are kept as they are, so names in other encodings still compare byte for byte.
std::string ToLowerInvariant(std::string_view text);

}  // namespace platform
