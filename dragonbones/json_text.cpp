/*
 * Turns text into a JSON object after checking its size and nesting, so that the parser never
 * starts on text past either bound. Failures come back as an empty optional with a reason, not as
 * exceptions.
 */
#include "dragonbones/json_text.h"

namespace dragonbones {

namespace {

// Deepest nesting of arrays and objects outside strings, stopping once past the bound.
int NestingDepth(std::string_view text) {
  int depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (const char c : text) {
    if (inString) {
      // The character after a backslash is passed over, so an escaped quote doesn't end the string
      // and brackets inside strings don't count.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
      // Stops at the 65th open level; the caller needs to know only that the bound was passed.
      if (deepest > kMaxJsonDepth) return deepest;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

std::optional<Json> ParseJsonObject(std::string_view text, size_t maxBytes, std::string* error) {
  const auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  if (text.empty()) return fail("empty text");
  if (text.size() > maxBytes) {
    return fail("text of " + std::to_string(text.size()) + " bytes is over the limit of " + std::to_string(maxBytes));
  }
  if (NestingDepth(text) > kMaxJsonDepth) return fail("nested deeper than " + std::to_string(kMaxJsonDepth));
  // With exceptions turned off, a syntax error yields a discarded value, which the next line
  // tests.
  Json json = Json::parse(text, nullptr, false);
  if (json.is_discarded()) return fail("not JSON text");
  if (!json.is_object()) return fail("the top level is not an object");
  return json;
}

}  // namespace dragonbones
