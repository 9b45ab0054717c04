/*
 * Compares saves by four optional texts, settling absence first and then folding case one UTF-8
 * code point at a time.
 */
#include "storage/save_data.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace storage {
namespace {

bool Same(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (!a || !b) return !a && !b;
  return EqualsOrdinalIgnoreCase(*a, *b);
}

}  // namespace

bool EqualsOrdinalIgnoreCase(std::string_view a, std::string_view b) {
  const auto* left = reinterpret_cast<const uint8_t*>(a.data());
  const auto* right = reinterpret_cast<const uint8_t*>(b.data());
  const int32_t leftSize = static_cast<int32_t>(a.size());
  const int32_t rightSize = static_cast<int32_t>(b.size());
  int32_t i = 0;
  int32_t j = 0;
  // Each side has its own index, because two cases of a letter can differ in byte length: the
  // two-byte U+0131 matches the one-byte "I". Unequal sizes therefore do not settle the answer.
  while (i < leftSize && j < rightSize) {
    const int32_t leftStart = i;
    const int32_t rightStart = j;
    UChar32 x = 0;
    UChar32 y = 0;
    U8_NEXT(left, i, leftSize, x);
    U8_NEXT(right, j, rightSize, y);
    if (x < 0 || y < 0) {
      // Malformed bytes compare as bytes.
      if (a.substr(static_cast<size_t>(leftStart), static_cast<size_t>(i - leftStart)) !=
          b.substr(static_cast<size_t>(rightStart), static_cast<size_t>(j - rightStart)))
        return false;
      continue;
    }
    if (x != y && u_toupper(x) != u_toupper(y)) return false;
  }
  // Both texts must be used up: "ab" against "abc" stops with j at 2 of 3 and gives false.
  return i == leftSize && j == rightSize;
}

bool SaveData::Compare(const SaveData* other) const {
  return other != nullptr && Same(commandId, other->commandId) && Same(chapterId, other->chapterId) &&
         Same(episodeId, other->episodeId) && Same(nickName, other->nickName);
}

}  // namespace storage
