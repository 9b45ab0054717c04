/*
 * Turns hex text and strings into bytes, prints bytes as hex, and builds the one resolver chain
 * that the tests share.
 */
#include "tests/backend/test_support.h"

#include <cctype>
#include <stdexcept>

namespace backend_test {

std::vector<std::byte> Hex(std::string_view text) {
  std::vector<std::byte> bytes;
  // Holds the first digit of an unfinished pair, or -1: "92" gives 9 * 16 + 2 = 146.
  int high = -1;
  for (char c : text) {
    // Separators may even split a pair, so "9-2" is one byte.
    if (!std::isxdigit(static_cast<unsigned char>(c))) continue;
    const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(static_cast<std::byte>(high * 16 + digit));
      high = -1;
    }
  }
  if (high >= 0) throw std::invalid_argument("odd number of hex digits");
  return bytes;
}

std::string ToHex(const std::vector<std::byte>& bytes) {
  static constexpr char Digits[] = "0123456789abcdef";
  std::string text;
  for (std::byte b : bytes) {
    if (!text.empty()) text += ' ';
    text += Digits[static_cast<uint8_t>(b) >> 4];
    text += Digits[static_cast<uint8_t>(b) & 15];
  }
  return text;
}

std::vector<std::byte> Concat(std::initializer_list<std::vector<std::byte>> parts) {
  std::vector<std::byte> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::vector<std::byte> Str(std::string_view text) {
  // The length shares the header byte with the 0xA0 tag, so text must stay below 32 bytes; "id"
  // starts with 0xA2.
  std::vector<std::byte> bytes{static_cast<std::byte>(0xA0 | text.size())};
  for (char c : text) bytes.push_back(static_cast<std::byte>(c));
  return bytes;
}

backend::IRecordResolver& TestResolver() {
  // Statics keep the resolvers alive after return, since the chain takes their addresses.
  static const backend::FormatterTable table = backend::FormatterTable::Of(
      backend::TypeList<Sample, Inner, Triple, Empty, std::vector<std::string>, std::map<std::string, int32_t>>{});
  static backend::TableResolver records(table);
  static backend::StandardResolver standard;
  static backend::CompositeResolver chain({&records, &standard});
  return chain;
}

}  // namespace backend_test
