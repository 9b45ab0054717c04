/*
 * Converts text between UTF-8, UTF-16 and UTF-32 and lower-cases UTF-8 by code point. The routines
 * that write UTF-8 share PutUtf8, which expects a valid code point, so each caller replaces or
 * rejects bad values first. The two decoders treat bad input differently: Utf8ToUtf16 substitutes
 * U+FFFD and carries on, while DecodeStrict reports length 0 so that ToLowerInvariant can copy the
 * byte unchanged. No state is kept between calls.
 */
#include "platform/unicode.h"

#include <unicode/uchar.h>

#include <utility>

namespace platform {
namespace {

constexpr char32_t Replacement = 0xFFFD;

// Does no checking of its own: a surrogate or a value past U+10FFFF would be written as ill-formed
// UTF-8.
void PutUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string Utf32ToUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) PutUtf8(c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) ? Replacement : c, out);
  return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char b = p[i];
    char32_t c;
    size_t length;
    if (b < 0x80) {
      c = b;
      length = 1;
    } else if (b >= 0xC2 && b < 0xE0) {
      c = b & 0x1F;
      length = 2;
    } else if (b >= 0xE0 && b < 0xF0) {
      c = b & 0x0F;
      length = 3;
    } else if (b >= 0xF0 && b < 0xF5) {
      c = b & 0x07;
      length = 4;
    } else {
      // Stray continuation bytes, C0 and C1 (which could only begin overlong forms) and F5 to FF
      // cannot start a sequence; each gives one replacement.
      out += static_cast<char16_t>(Replacement);
      ++i;
      continue;
    }
    size_t j = 1;
    // Stops at the first byte that is not a continuation, leaving j as the number of bytes that
    // belonged together. For E2 82 41, j ends at 2, one U+FFFD is written and decoding resumes at
    // 41, so the 'A' survives.
    for (; j < length && i + j < n && (p[i + j] & 0xC0) == 0x80; ++j) c = (c << 6) | (p[i + j] & 0x3F);
    // A two-byte overlong form needs no test here, since the lead byte check already excludes C0
    // and C1.
    const bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
    if (j < length || overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out += static_cast<char16_t>(Replacement);
      i += j;
      continue;
    }
    if (c >= 0x10000) {
      // U+1F600 becomes 0xF600 here; its top ten bits, 0x3D, give D83D and its low ten, 0x200,
      // give DE00.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
    i += length;
  }
  return out;
}

void AppendUtf16AsUtf8(std::u16string_view text, std::string& out) {
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // The reverse of the split in Utf8ToUtf16: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
      // 0x1F600. The extra ++i skips the low half, which would otherwise be read again as a lone
      // surrogate.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = Replacement;
    }
    PutUtf8(c, out);
  }
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendUtf16AsUtf8(text, out);
  return out;
}

namespace {

// The code point of the well-formed UTF-8 sequence at text[i] and its length, or length 0.
std::pair<char32_t, size_t> DecodeStrict(std::string_view text, size_t i) {
  const auto at = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = at(i);
  size_t length = 0;
  char32_t c = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, c = lead & 0x07;
  } else {
    return {0, 0};
  }
  // Checked before the continuation bytes are read, so a sequence cut off by the end of the text
  // is never read past it.
  if (i + length > text.size()) return {0, 0};
  for (size_t k = 1; k < length; ++k) {
    if ((at(i + k) & 0xC0) != 0x80) return {0, 0};
    c = (c << 6) | (at(i + k) & 0x3F);
  }
  const bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
  if (overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {0, 0};
  return {c, length};
}

}  // namespace

std::string ToLowerInvariant(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      out += (byte >= 'A' && byte <= 'Z') ? static_cast<char>(byte | 0x20) : static_cast<char>(byte);
      ++i;
      continue;
    }
    const auto [c, length] = DecodeStrict(text, i);
    if (length == 0) {
      // Only the one byte is copied and decoding restarts at the next, so valid text after a bad
      // byte is still lower-cased.
      out += static_cast<char>(byte);
      ++i;
      continue;
    }
    // The lower-case form may take a different number of bytes, so the input advances by the
    // decoded length, not by what was written.
    PutUtf8(static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))), out);
    i += length;
  }
  return out;
}

}  // namespace platform
