#pragma once

// Reading the particle bundle and atlas records from JSON. A value of the wrong JSON type keeps
// its field's default and adds one warning naming its key path; a non-finite number reads as 0
// with a warning. Internal to the particle system.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace particles::detail {

// Texts longer than this are refused before they are parsed.
inline constexpr size_t MaxDocumentBytes = 4u * 1024u * 1024u;

class JsonReader {
 public:
  explicit JsonReader(std::vector<std::string>& warnings) : _warnings(warnings) {}

  // The document as an object; none (with a warning) for text that is too long, is no JSON, or
  // is null. Another top-level type warns and reads as an empty object.
  std::optional<nlohmann::json> Parse(std::string_view text, std::string_view what);

  void Float(const nlohmann::json& object, const char* key, float& out);
  void Int(const nlohmann::json& object, const char* key, int32_t& out);
  void UInt(const nlohmann::json& object, const char* key, uint32_t& out);
  void Bool(const nlohmann::json& object, const char* key, bool& out);
  void String(const nlohmann::json& object, const char* key, std::string& out);
  // The member when it is an object; null when absent, or of another type (with a warning).
  const nlohmann::json* Object(const nlohmann::json& object, const char* key);
  const nlohmann::json* Array(const nlohmann::json& object, const char* key);

  // Key paths: Enter before reading a nested record, Leave after.
  void Enter(std::string_view key);
  void EnterIndex(size_t index);
  void Leave();
  void Warn(std::string_view key, std::string_view problem);

 private:
  const nlohmann::json* Member(const nlohmann::json& object, const char* key);

  std::vector<std::string>& _warnings;
  std::vector<size_t> _marks;
  std::string _path;
};

}  // namespace particles::detail
