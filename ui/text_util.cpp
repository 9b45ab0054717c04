/*
 * Works on raw UTF-8 bytes without decoding them: one function swaps plain spaces for two-byte
 * no-break spaces, the other recognises white space by its byte sequences.
 */
#include "ui/text_util.h"

namespace ui {

std::string TextUtil::NoBreakSpaces(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == ' ') {
      out += "\xC2\xA0";
    } else {
      out += c;
    }
  }
  return out;
}

bool TextUtil::IsBlank(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == ' ' || (c >= '\t' && c <= '\r')) continue;
    // U+00A0, U+3000 and the general-punctuation spaces count as white space too.
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xA0) {
      ++i;
      continue;
    }
    // substr stops at the end of the text, so a sequence cut short compares unequal and counts as
    // text.
    if (c == 0xE3 && text.substr(i, 3) == "\xE3\x80\x80") {
      i += 2;
      continue;
    }
    // These spaces share the lead bytes E2 80, so the third byte decides: 8A (U+200A) is skipped,
    // 8B (U+200B) is text.
    if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) <= 0x8A || static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
         static_cast<unsigned char>(text[i + 2]) == 0xA9 || static_cast<unsigned char>(text[i + 2]) == 0xAF)) {
      i += 2;
      continue;
    }
    return false;
  }
  return true;
}

}  // namespace ui
