// The backlog's tag stripping and chunking at a capacity taken from the input: every character
// of the stripped text that is not white space lands in exactly one chunk, in order.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/ui/text_layout.h"
#include "ui/backlog_ui.h"

namespace {

bool IsSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::u32string NonSpace(std::string_view text) {
  std::u32string out;
  for (char32_t c : platform::ui::DecodeUtf8(text)) {
    if (!IsSpace(c)) out.push_back(c);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int32_t capacity = static_cast<int32_t>(data[0]) - 8;  // zero and below included
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string stripped = ui::DynamicVScrollText::StripTags(input);
  const auto chunks = ui::DynamicVScrollText::Chunk(stripped, capacity);
  std::u32string joined;
  const size_t limit = static_cast<size_t>(capacity < 1 ? 1 : capacity);
  for (const std::string& chunk : chunks) {
    const std::u32string points = platform::ui::DecodeUtf8(chunk);
    if (points.empty() || points.size() > limit || IsSpace(points.front())) std::abort();
    joined += NonSpace(chunk);
  }
  if (joined != NonSpace(stripped)) std::abort();
  return 0;
}
