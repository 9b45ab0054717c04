/*
 * Turns a value tree of the binary format into JSON, and JSON back into an uncompressed binary
 * file. ToJson recurses through ToJsonAt, while EncodeUntyped hands parsed JSON to an Encoder that
 * walks it twice, first to gather tables and then to write. Both directions share three reserved
 * keys, and the tests that choose a spelling in IsPlainTextKeyed must agree with those in
 * Encoder::Object, or printed data would read back as something else. A JSON pointer travels along
 * each recursion so that an error can name its place.
 */
#include "tools/data_json.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <unordered_map>
#include <utility>

#include "storage/binary_format.h"
#include "storage/binary_serializer.h"
#include "storage/byte_reader.h"

namespace tools {

namespace {

constexpr std::string_view TypeKey = "$type";
constexpr std::string_view MapKey = "$map";
constexpr std::string_view FloatKey = "$float";

// JSON pointer escaping of one key.
std::string PointerToken(std::string_view key) {
  // The '~' needs escaping as well as the '/', or a key holding "~1" would look like one holding a
  // slash: "a/b~" gives "a~1b~0".
  std::string out;
  for (char c : key) {
    if (c == '~') {
      out += "~0";
    } else if (c == '/') {
      out += "~1";
    } else {
      out += c;
    }
  }
  return out;
}

std::string Where(const std::string& path) { return path.empty() ? "at the root" : "at " + path; }

// The float as the shortest decimal that reads back to it, held in a double JSON prints as such.
Json FloatToJson(float value) {
  // A NaN keeps neither its sign nor its payload bits: Encoder::Object turns the word back into
  // the standard quiet NaN.
  if (std::isnan(value)) return Json::object({{FloatKey, "NaN"}});
  if (std::isinf(value)) return Json::object({{FloatKey, value > 0 ? "Infinity" : "-Infinity"}});
  char text[32];
  // For 0.1f the text is "0.1", and the double nearest to that prints as 0.1 again; widening the
  // float directly would print 0.10000000149011612.
  const auto written = std::to_chars(text, text + sizeof text, value);
  double shortest = 0;
  std::from_chars(text, written.ptr, shortest);
  // Rounding through the double may land on a neighbour; the exact double always reads back.
  if (static_cast<float>(shortest) != value) shortest = static_cast<double>(value);
  return Json(shortest);
}

bool IsPlainTextKeyed(const storage::Value::Map& map) {
  for (const auto& [key, value] : map) {
    if (!key.AsString()) return false;
  }
  // An empty map prints as {}. This test has to come before front() is used.
  if (map.empty()) return true;
  const std::string& first = *map.front().first.AsString();
  // Spelled plainly, these would read back as a record or as one of the special forms.
  if (first == TypeKey) return false;
  // With two or more entries these keys are ordinary, since Encoder::Object also asks for a size
  // of 1 before it sees a special form.
  if (map.size() == 1 && (first == MapKey || first == FloatKey)) return false;
  return true;
}

// The record shapes of a file's type table, as "name\0member\0member...".
using Shapes = std::set<std::string, std::less<>>;

// Builds the text that a map is looked up by in Shapes: {"$type": "T", "a": 1, "b": 2} gives
// "T\0a\0b". The caller must have checked that the first entry exists and holds a text. The zero
// bytes keep type "T" with member "ab" apart from type "Ta" with member "b".
std::string ShapeOf(const storage::Value::Map& map) {
  std::string shape = *map.front().second.AsString();
  for (size_t i = 1; i < map.size(); ++i) {
    const std::string* name = map[i].first.AsString();
    if (!name) return {};
    shape += '\0';
    shape += *name;
  }
  return shape;
}

// Tries each kind of value in turn, so that what is left at the end is a map. `path` serves the
// error messages only.
Json ToJsonAt(const storage::Value& value, const std::string& path, const Shapes* shapes) {
  if (value.IsNull()) return Json(nullptr);
  if (const int32_t* i = value.AsInt()) return Json(*i);
  if (const float* f = value.AsFloat()) return FloatToJson(*f);
  if (const std::string* s = value.AsString()) return Json(*s);
  if (const storage::Value::List* list = value.AsList()) {
    Json out = Json::array();
    for (size_t i = 0; i < list->size(); ++i)
      out.push_back(ToJsonAt((*list)[i], path + "/" + std::to_string(i), shapes));
    return out;
  }
  const storage::Value::Map& map = *value.AsMap();
  // The tests depend on their order, as ShapeOf reads the first entry without checking it. A
  // dictionary that starts with "$type" but spells no known shape fails the last test and comes
  // out as a "$map" list, so it does not read back as a record.
  const bool record = !map.empty() && map.front().first.AsString() && *map.front().first.AsString() == TypeKey &&
                      map.front().second.AsString() && (!shapes || shapes->contains(ShapeOf(map)));
  if (record) {
    Json out = Json::object();
    out[std::string(TypeKey)] = *map.front().second.AsString();
    for (size_t i = 1; i < map.size(); ++i) {
      const std::string& name = *map[i].first.AsString();
      // `out` already holds "$type", so a member of that name is refused here too.
      if (out.contains(name)) {
        throw DataJsonError("record " + *map.front().second.AsString() + " " + Where(path) + " lists the member \"" +
                            name + "\" twice; JSON cannot show that");
      }
      out[name] = ToJsonAt(map[i].second, path + "/" + PointerToken(name), shapes);
    }
    return out;
  }
  if (IsPlainTextKeyed(map)) {
    Json out = Json::object();
    for (const auto& [key, item] : map)
      out[*key.AsString()] = ToJsonAt(item, path + "/" + PointerToken(*key.AsString()), shapes);
    return out;
  }
  // A map from 1 to "a" becomes {"$map": [[1, "a"]]}. The key's path ends in /0 and the value's in
  // /1, the same pointers the Encoder builds on the way back.
  Json pairs = Json::array();
  for (size_t i = 0; i < map.size(); ++i) {
    const std::string at = path + "/$map/" + std::to_string(i);
    pairs.push_back(
        Json::array({ToJsonAt(map[i].first, at + "/0", shapes), ToJsonAt(map[i].second, at + "/1", shapes)}));
  }
  return Json::object({{MapKey, std::move(pairs)}});
}

// Two walks over the JSON with the same classification: the first collects the record types
// and counts the texts, the second writes.
class Encoder {
 public:
  // Only a reference is kept, so the callable must outlive the Encoder. It may be empty; Object
  // tests for that.
  explicit Encoder(const RecordCheck& check) : _check(check) {}

  // The type table and the text pool stand before the values in the payload, but their content is
  // known only after a full walk. The members are not reset afterwards, so an Encoder serves a
  // single call.
  std::vector<std::byte> Encode(const Json& json) {
    std::string path;
    Walk(json, path, false);
    ByteWriter& out = _payload;
    out.I32(static_cast<int32_t>(_types.size()));
    for (const Type& type : _types) {
      out.String(type.name);
      out.U8(static_cast<uint8_t>(type.members.size()));
      for (const std::string& member : type.members) out.String(member);
    }
    // Only texts met more than once are pooled. Both loops follow the order of first meeting, so
    // the index given here equals the text's position in the written pool.
    uint32_t next = 0;
    for (const std::string* text : _firstMet) {
      if (_strings.at(*text) > 1) _poolIndex.emplace(*text, next++);
    }
    out.I32(static_cast<int32_t>(next));
    for (const std::string* text : _firstMet) {
      if (_strings.at(*text) > 1) out.String(*text);
    }
    // The width follows from the pool's size: 256 texts have indices 0 to 255 but already take two
    // bytes, and 65536 take four. It must be set before the writing walk, where Text uses it.
    _poolWidth = next < 256 ? 1 : next < 65536 ? 2 : 4;
    Walk(json, path, true);

    ByteWriter file;
    for (std::byte b : storage::BinarySerializer::Signature) file.U8(static_cast<uint8_t>(b));
    file.U8(storage::BinarySerializer::FormatVersion);
    file.U8(static_cast<uint8_t>(storage::Compression::None));
    // The header carries the payload's length, so it can be built only once the payload is
    // complete.
    file.I32(static_cast<int32_t>(_payload.Bytes().size()));
    file.U32(0);  // the reader does not check the CRC, and this file is never stored
    file.Bytes().insert(file.Bytes().end(), _payload.Bytes().begin(), _payload.Bytes().end());
    return std::move(file.Bytes());
  }

 private:
  using ByteWriter = storage::ByteWriter;
  struct Type {
    std::string name;
    std::vector<std::string> members;
  };

  // Handles string values and the keys of plain dictionaries. The collecting walk counts them; the
  // writing walk puts out a pool index, or the text itself when it was met once.
  void Text(const std::string& text, bool writing) {
    if (!writing) {
      auto [it, added] = _strings.try_emplace(text, 0);
      // Growing an unordered_map does not move its elements, so these pointers to keys stay valid
      // while more texts are added.
      if (added) _firstMet.push_back(&it->first);
      ++it->second;
      return;
    }
    auto pooled = _poolIndex.find(text);
    if (pooled == _poolIndex.end()) {
      _payload.U8(static_cast<uint8_t>(storage::ValueTag::String));
      _payload.String(text);
      return;
    }
    _payload.U8(static_cast<uint8_t>(storage::ValueTag::PooledString));
    switch (_poolWidth) {
      case 1: _payload.U8(static_cast<uint8_t>(pooled->second)); break;
      case 2: _payload.U16(static_cast<uint16_t>(pooled->second)); break;
      default: _payload.U32(pooled->second); break;
    }
  }

  void Float(float value, bool writing) {
    if (!writing) return;
    _payload.U8(static_cast<uint8_t>(storage::ValueTag::Float));
    _payload.F32(value);
  }

  void Int(int32_t value, bool writing) {
    if (!writing) return;
    _payload.U8(static_cast<uint8_t>(storage::ValueTag::Int));
    _payload.I32(value);
  }

  static float ToFloat(double value, const std::string& path) {
    constexpr double Max = std::numeric_limits<float>::max();
    // Up to half a unit above the largest float still rounds to it.
    static const double Limit =
        Max + 0.5 * (Max - static_cast<double>(std::nextafter(std::numeric_limits<float>::max(), 0.0f)));
    // Limit itself is refused, since a tie there rounds away from the largest float to infinity.
    if (!std::isfinite(value) || std::fabs(value) >= Limit)
      throw DataJsonError("the number " + Where(path) + " is too large for a 32-bit float");
    // C++ does not define a cast from beyond the float's range, so the rounding is spelled out.
    // 3.4028235e38 lies just above the largest float and becomes that float.
    if (std::fabs(value) > Max)
      return value > 0 ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max();
    return static_cast<float>(value);
  }

  // Finds or adds the table entry for a name together with its ordered member list, so one record
  // type written with two different lists takes two entries. The writing walk meets the same
  // records again and gets the same indices.
  uint8_t TypeIndex(const std::string& name, std::vector<std::string> members, const std::string& path) {
    std::string key = name;
    for (const std::string& member : members) {
      key += '\0';
      key += member;
    }
    auto found = _typeIndex.find(key);
    if (found != _typeIndex.end()) return found->second;
    if (_types.size() == 127)
      throw DataJsonError("more than 127 record types (or member lists of one type) " + Where(path));
    if (members.size() > 255) throw DataJsonError("record " + name + " " + Where(path) + " has more than 255 members");
    // The index also serves as the value's tag byte in the payload, and the 127 entries allowed
    // use 0 to 126.
    const auto index = static_cast<uint8_t>(_types.size());
    _types.push_back({name, std::move(members)});
    _typeIndex.emplace(std::move(key), index);
    return index;
  }

  void Walk(const Json& json, std::string& path, bool writing) {
    // The reader refuses deeper files anyway; the limit also keeps this recursion off the stack's end.
    if (++_depth > MaxDepth)
      throw DataJsonError("values nest deeper than " + std::to_string(MaxDepth) + " levels " + Where(path));
    // Lowers the depth again on each way out of Walk, be it an early return or an exception.
    struct Leave {
      int& depth;
      ~Leave() { --depth; }
    } leave{_depth};
    // `path` is one string shared by the whole recursion: each child appends its token, and
    // cutting back to this length restores it for the next.
    const size_t mark = path.size();
    switch (json.type()) {
      case Json::value_t::null:
        if (writing) _payload.U8(static_cast<uint8_t>(storage::ValueTag::Null));
        return;
      // The format's values have no boolean here, so true is written as 1 and reads back as an
      // integer.
      case Json::value_t::boolean: Int(json.get<bool>() ? 1 : 0, writing); return;
      case Json::value_t::number_integer: {
        const int64_t value = json.get<int64_t>();
        if (!std::in_range<int32_t>(value))
          throw DataJsonError("the integer " + std::to_string(value) + " " + Where(path) + " does not fit 32 bits");
        Int(static_cast<int32_t>(value), writing);
        return;
      }
      // The parser gives non-negative integers as unsigned and negative ones as signed, hence two
      // cases with one rule: 2147483647 passes, 2147483648 does not.
      case Json::value_t::number_unsigned: {
        const uint64_t value = json.get<uint64_t>();
        if (!std::in_range<int32_t>(value))
          throw DataJsonError("the integer " + std::to_string(value) + " " + Where(path) + " does not fit 32 bits");
        Int(static_cast<int32_t>(value), writing);
        return;
      }
      // ToFloat runs in the collecting walk as well, so a number out of range is refused before
      // anything is written.
      case Json::value_t::number_float: Float(ToFloat(json.get<double>(), path), writing); return;
      case Json::value_t::string: Text(json.get_ref<const std::string&>(), writing); return;
      case Json::value_t::array: {
        if (writing) {
          _payload.U8(static_cast<uint8_t>(storage::ValueTag::Sequence));
          _payload.I32(static_cast<int32_t>(json.size()));
        }
        for (size_t i = 0; i < json.size(); ++i) {
          path += '/';
          path += std::to_string(i);
          Walk(json[i], path, writing);
          path.resize(mark);
        }
        return;
      }
      case Json::value_t::object: Object(json, path, writing); return;
      default: throw DataJsonError("a value " + Where(path) + " that the format cannot hold");
    }
  }

  void Object(const Json& json, std::string& path, bool writing) {
    const size_t mark = path.size();
    if (json.contains(TypeKey)) {
      const Json& typeName = json.begin().value();
      // Key order counts because Json keeps the order of the text.
      if (json.begin().key() != TypeKey)
        throw DataJsonError("\"$type\" must be the first key of the record " + Where(path));
      if (!typeName.is_string()) throw DataJsonError("\"$type\" " + Where(path) + " must be a text");
      std::vector<std::string> members;
      for (const auto& item : json.items()) {
        if (item.key() != TypeKey) members.push_back(item.key());
      }
      // Called in the collecting walk only, so the check sees each record once. It has to precede
      // the next line, which moves `members` away.
      if (!writing && _check) _check(typeName.get<std::string>(), members, path);
      const uint8_t index = TypeIndex(typeName.get<std::string>(), std::move(members), path);
      // A record is its type index followed by bare values; the names stand in the type table, so
      // the values must follow in the same order as `members`.
      if (writing) _payload.U8(index);
      for (const auto& item : json.items()) {
        if (item.key() == TypeKey) continue;
        path += '/';
        path += PointerToken(item.key());
        Walk(item.value(), path, writing);
        path.resize(mark);
      }
      return;
    }
    if (json.size() == 1 && json.contains(FloatKey)) {
      const Json& spelled = json[std::string(FloatKey)];
      // A value that is no text matches none of the three words and is refused below.
      const std::string text = spelled.is_string() ? spelled.get<std::string>() : "";
      float value;
      if (text == "NaN") {
        value = std::numeric_limits<float>::quiet_NaN();
      } else if (text == "Infinity") {
        value = std::numeric_limits<float>::infinity();
      } else if (text == "-Infinity") {
        value = -std::numeric_limits<float>::infinity();
      } else {
        throw DataJsonError("\"$float\" " + Where(path) + " must be \"NaN\", \"Infinity\" or \"-Infinity\"");
      }
      Float(value, writing);
      return;
    }
    if (json.size() == 1 && json.contains(MapKey)) {
      const Json& pairs = json[std::string(MapKey)];
      if (!pairs.is_array()) throw DataJsonError("\"$map\" " + Where(path) + " must be a list of [key, value] pairs");
      if (writing) {
        _payload.U8(static_cast<uint8_t>(storage::ValueTag::Map));
        _payload.I32(static_cast<int32_t>(pairs.size()));
      }
      for (size_t i = 0; i < pairs.size(); ++i) {
        path += "/$map/";
        path += std::to_string(i);
        if (!pairs[i].is_array() || pairs[i].size() != 2)
          throw DataJsonError("the entry " + Where(path) + " must be a [key, value] pair");
        path += "/0";
        Walk(pairs[i][0], path, writing);
        // Turns the trailing "/0" of the key's path into "/1" for the value.
        path.back() = '1';
        Walk(pairs[i][1], path, writing);
        path.resize(mark);
      }
      return;
    }
    if (writing) {
      _payload.U8(static_cast<uint8_t>(storage::ValueTag::Map));
      _payload.I32(static_cast<int32_t>(json.size()));
    }
    for (const auto& item : json.items()) {
      path += '/';
      path += PointerToken(item.key());
      // The key goes out as a tagged text like a value, so repeated keys share the pool.
      Text(item.key(), writing);
      Walk(item.value(), path, writing);
      path.resize(mark);
    }
  }

  static constexpr int MaxDepth = 256;  // the reader's default

  const RecordCheck& _check;
  int _depth = 0;
  ByteWriter _payload;
  std::vector<Type> _types;
  std::unordered_map<std::string, uint8_t> _typeIndex;
  std::unordered_map<std::string, uint32_t> _strings;  // counts
  std::vector<const std::string*> _firstMet;
  std::unordered_map<std::string, uint32_t> _poolIndex;
  int _poolWidth = 1;
};

}  // namespace

Json ToJson(const storage::Value& value, const std::vector<storage::TypeEntry>* types) {
  if (!types) return ToJsonAt(value, "", nullptr);
  Shapes shapes;
  // Must join the parts just as ShapeOf does, or no map would be found to be a record.
  for (const storage::TypeEntry& type : *types) {
    std::string shape = type.name;
    for (const std::string& member : type.memberNames) {
      shape += '\0';
      shape += member;
    }
    shapes.insert(std::move(shape));
  }
  return ToJsonAt(value, "", &shapes);
}

Json ParseJson(std::string_view text) {
  // One set of keys for each object still open, the innermost last. The same key in a nested or
  // neighbouring object is therefore no repeat, while {"a": 1, "a": 2} is.
  std::vector<std::set<std::string>> open;
  std::string repeated;
  Json::parser_callback_t noteKeys = [&](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start: open.emplace_back(); break;
      case Json::parse_event_t::object_end:
        if (!open.empty()) open.pop_back();
        break;
      case Json::parse_event_t::key:
        if (!open.empty() && !open.back().insert(parsed.get<std::string>()).second && repeated.empty())
          repeated = parsed.get<std::string>();
        break;
      default: break;
    }
    // Returning true keeps the parsed element; the callback only watches.
    return true;
  };
  Json json;
  try {
    json = Json::parse(text, noteKeys);
  } catch (const Json::exception& error) {
    throw DataJsonError(std::string("not valid JSON: ") + error.what());
  }
  // Thrown after the parse, so a syntax error takes precedence. With several repeats the first one
  // met is named.
  if (!repeated.empty()) throw DataJsonError("an object repeats the key \"" + repeated + "\"");
  return json;
}

std::vector<std::byte> EncodeUntyped(const Json& json, const RecordCheck& check) { return Encoder(check).Encode(json); }

}  // namespace tools
