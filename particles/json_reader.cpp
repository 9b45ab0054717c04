/*
 * Reads typed members out of a JSON tree and collects problems as lines of text instead of
 * throwing. After Parse, the typed getters find a member through Member and leave their output
 * alone when it is absent or of the wrong type, so defaults must be in place before the call.
 * Warnings go to the caller's list, and those of the getters carry a key path that Enter,
 * EnterIndex and Leave keep as a stack; these calls must balance for the paths to be right.
 */
#include "particles/json_reader.h"

#include <cmath>
#include <limits>

namespace particles::detail {

std::optional<nlohmann::json> JsonReader::Parse(std::string_view text, std::string_view what) {
  if (text.size() > MaxDocumentBytes) {
    _warnings.push_back(std::string(what) + ": the text is over 4 MiB (" + std::to_string(text.size()) +
                        " bytes) and is refused");
    return std::nullopt;
  }
  // The last argument turns exceptions off: a syntax error comes back as a discarded value, which
  // the next test catches.
  nlohmann::json document = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (document.is_discarded()) {
    _warnings.push_back(std::string(what) + ": the text is no JSON");
    return std::nullopt;
  }
  if (document.is_null()) {
    _warnings.push_back(std::string(what) + ": the document is null");
    return std::nullopt;
  }
  if (!document.is_object()) {
    _warnings.push_back(std::string(what) + ": the document is no object");
    return nlohmann::json::object();
  }
  return document;
}

// A parent that is no object counts as lacking the key. The pointer refers into the caller's
// document and is good only as long as that stays unchanged.
const nlohmann::json* JsonReader::Member(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// With the path at `emitters[2]`, a bad `speed` gives `emitters[2].speed: expected a number`; an
// empty key makes the warning name the record itself.
void JsonReader::Warn(std::string_view key, std::string_view problem) {
  std::string line = _path;
  if (!key.empty()) {
    if (!line.empty()) line += '.';
    line += key;
  }
  line += ": ";
  line += problem;
  _warnings.push_back(std::move(line));
}

void JsonReader::Float(const nlohmann::json& object, const char* key, float& out) {
  const nlohmann::json* value = Member(object, key);
  if (!value) return;
  if (!value->is_number()) {
    Warn(key, "expected a number");
    return;
  }
  const double wide = value->get<double>();
  // Both widths are tested below because 1e39 is finite as a double but not as a float.
  const auto narrow = static_cast<float>(wide);
  if (!std::isfinite(wide) || !std::isfinite(narrow)) {
    Warn(key, "the number is not finite as a float; read as 0");
    out = 0.0f;
    return;
  }
  out = narrow;
}

void JsonReader::Int(const nlohmann::json& object, const char* key, int32_t& out) {
  const nlohmann::json* value = Member(object, key);
  if (!value) return;
  // The library counts unsigned numbers as integers too, so they are taken first. 3000000000 fails
  // the range test here and falls to the last warning, as does a fraction such as 1.5; `out` keeps
  // its value in both cases.
  if (value->is_number_unsigned()) {
    const auto v = value->get<uint64_t>();
    if (v <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
      out = static_cast<int32_t>(v);
      return;
    }
  } else if (value->is_number_integer()) {
    const auto v = value->get<int64_t>();
    if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max()) {
      out = static_cast<int32_t>(v);
      return;
    }
  } else if (!value->is_number()) {
    Warn(key, "expected an integer");
    return;
  }
  Warn(key, "expected a 32-bit integer");
}

void JsonReader::UInt(const nlohmann::json& object, const char* key, uint32_t& out) {
  const nlohmann::json* value = Member(object, key);
  if (!value) return;
  if (value->is_number_unsigned() && value->get<uint64_t>() <= std::numeric_limits<uint32_t>::max()) {
    out = static_cast<uint32_t>(value->get<uint64_t>());
    return;
  }
  Warn(key, "expected an unsigned 32-bit integer");
}

void JsonReader::Bool(const nlohmann::json& object, const char* key, bool& out) {
  const nlohmann::json* value = Member(object, key);
  if (!value) return;
  if (!value->is_boolean()) {
    Warn(key, "expected true or false");
    return;
  }
  out = value->get<bool>();
}

// A null counts as absent and gives no warning, unlike a null given for a number or a boolean.
void JsonReader::String(const nlohmann::json& object, const char* key, std::string& out) {
  const nlohmann::json* value = Member(object, key);
  if (!value || value->is_null()) return;
  if (!value->is_string()) {
    Warn(key, "expected a string");
    return;
  }
  out = value->get<std::string>();
}

const nlohmann::json* JsonReader::Object(const nlohmann::json& object, const char* key) {
  const nlohmann::json* value = Member(object, key);
  if (!value || value->is_null()) return nullptr;
  if (!value->is_object()) {
    Warn(key, "expected an object");
    return nullptr;
  }
  return value;
}

const nlohmann::json* JsonReader::Array(const nlohmann::json& object, const char* key) {
  const nlohmann::json* value = Member(object, key);
  if (!value || value->is_null()) return nullptr;
  if (!value->is_array()) {
    Warn(key, "expected an array");
    return nullptr;
  }
  return value;
}

void JsonReader::Enter(std::string_view key) {
  _marks.push_back(_path.size());
  if (!_path.empty()) _path += '.';
  _path += key;
}

void JsonReader::EnterIndex(size_t index) {
  _marks.push_back(_path.size());
  _path += '[';
  _path += std::to_string(index);
  _path += ']';
}

// Needs an open Enter or EnterIndex, since it reads the last mark. Leaving `emitters[2]` cuts the
// path back to the 8 characters it had before the index, `emitters`.
void JsonReader::Leave() {
  _path.resize(_marks.back());
  _marks.pop_back();
}

}  // namespace particles::detail
