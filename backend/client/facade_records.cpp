#include "backend/client/facade_records.h"

#include <charconv>
#include <cmath>
#include <type_traits>

#include "backend/response_status.h"

namespace backend::client {
namespace {

std::optional<float> ParseFloat(std::string_view text) {
  float value = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
  if (error != std::errc() || at != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

template <auto Pointer>
void Fill(AppConstants& constants, const std::map<std::string, std::string>& table, ConstantKey<Pointer> entry) {
  const auto found = table.find(std::string(entry.key));
  if (found == table.end()) return;
  auto& member = constants.*Pointer;
  using Value = std::remove_reference_t<decltype(member)>;
  if constexpr (std::is_same_v<Value, int32_t>) {
    if (const auto value = ParseDecimalInt32(found->second)) member = *value;
  } else if constexpr (std::is_same_v<Value, float>) {
    if (const auto value = ParseFloat(found->second)) member = *value;
  } else {
    member = found->second;
  }
}

}  // namespace

AppConstants AppConstants::From(const std::map<std::string, std::string>* table) {
  AppConstants constants;
  if (!table) return constants;
  std::apply([&](const auto&... entry) { (Fill(constants, *table, entry), ...); }, AppConstantKeys);
  return constants;
}

QueryStringBuilder& QueryStringBuilder::Add(const std::optional<std::string>& key,
                                            const std::optional<std::string>& value) {
  if (!key || !value) return *this;
  _text += '&';
  _text += *key;
  _text += '=';
  _text += Escape(*value);
  return *this;
}

std::string QueryStringBuilder::Escape(std::string_view text) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '-' ||
        byte == '_' || byte == '.' || byte == '~') {
      out += c;
    } else {
      out += '%';
      out += Digits[byte >> 4];
      out += Digits[byte & 0x0F];
    }
  }
  return out;
}

}  // namespace backend::client
