#pragma once

// JSON for the tagged binary object format, as the data tool shows and takes it.
//
// A record is an object whose first key is "$type" (the record's full name), then its members in
// file order. A dictionary is a plain object when its keys are texts and cannot be mistaken for
// anything else, otherwise {"$map": [[key, value], ...]}. Integers are JSON integers; floats
// always carry a fraction or an exponent, and the floats JSON cannot spell are
// {"$float": "NaN" | "Infinity" | "-Infinity"}. Texts must be UTF-8.

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "storage/binary_format.h"
#include "storage/value.h"

namespace tools {

using Json = nlohmann::ordered_json;

// What is wrong with a JSON document or a tree, with the JSON pointer of the place.
class DataJsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The untyped tree as JSON. A map counts as a record when it spells one of `types` ("$type" and
// the entry's members in order); without `types`, whenever its first key is "$type". Raises
// DataJsonError for a record that lists a member twice.
Json ToJson(const storage::Value& value, const std::vector<storage::TypeEntry>* types = nullptr);

// Parses a JSON text; raises DataJsonError with the position of a syntax error, or naming a key
// that an object repeats (the second would silently win).
Json ParseJson(std::string_view text);

// Called for every record before it is encoded: its full name, its member names and its JSON
// pointer. May raise DataJsonError to refuse it.
using RecordCheck =
    std::function<void(const std::string& typeName, const std::vector<std::string>& members, const std::string& path)>;

// An uncompressed file of the binary format holding `json` exactly as written: types with the
// members the JSON lists, in its order. Raises DataJsonError for JSON that no file can hold.
std::vector<std::byte> EncodeUntyped(const Json& json, const RecordCheck& check = {});

}  // namespace tools
