#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "storage/byte_reader.h"
#include "storage/record_type.h"

namespace storage {

enum class Compression : int32_t { None = 0, Zlib = 1, Deflate = 2 };

enum class ValueTag : uint8_t {
  Int = 248,
  Float = 249,
  String = 250,
  PooledString = 251,
  Sequence = 252,
  Map = 253,
  Reserved = 254,
  Null = 255,
};

// Raised by Serialize for a value of a kind the format cannot hold.
class SerializationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct SerializeOptions {
  bool enumsAsStrings = false;
  Compression compression = Compression::Zlib;
};

// Makes an instance for a type name that no registered record has; an empty result means none.
using TypeFactory = std::function<AnyRecord(std::string_view typeName)>;

struct DeserializeOptions {
  TypeFactory typeFactory;
  std::function<void(const std::string& message)> onError;
  // Guards against hostile files: a compressed body may not inflate beyond this many bytes,
  // and values may not nest deeper than this.
  size_t maxInflatedSize = size_t{64} << 20;
  int maxDepth = 256;
  // Every reference to a pooled string is a copy of it, so a few bytes of references to one long
  // string would otherwise make gigabytes of text: the texts taken from the pool in one read may
  // add up to at most this many bytes.
  size_t maxPooledText = size_t{64} << 20;
};

struct TypeEntry {
  uint8_t index = 0;
  std::string name;
  std::vector<std::string> memberNames;
};

// One Deserialize call's state; the record codecs call back into it.
class ReadContext {
 public:
  ReadContext(ByteReader& reader, const DeserializeOptions* options)
      : _in(reader),
        _options(options),
        _pooledTextLeft(options ? options->maxPooledText : DeserializeOptions{}.maxPooledText),
        _maxDepth(options ? options->maxDepth : DeserializeOptions{}.maxDepth) {}

  ByteReader& In() { return _in; }
  void Message(const std::string& text) const;
  bool HasMessages() const { return _options && _options->onError; }

  void Begin(std::vector<TypeEntry> types, std::vector<std::string> pool);
  uint8_t Tag() { return _in.U8(); }
  // Reads the value that follows `tag` into an object of the type `target` describes. The scalar
  // tags are inline: they are most of every file.
  ReadResult ReadInto(uint8_t tag, const ValueOps& target, void* destination) {
    switch (tag) {
      case static_cast<uint8_t>(ValueTag::Int): return target.fromInt(destination, _in.I32());
      case static_cast<uint8_t>(ValueTag::Float): return target.fromFloat(destination, _in.F32());
      case static_cast<uint8_t>(ValueTag::String): return target.fromString(destination, _in.String());
      case static_cast<uint8_t>(ValueTag::PooledString): return target.fromString(destination, Pooled());
      default: return ReadOther(tag, target, destination);
    }
  }
  // Reads and drops `count` values (records among them are still built, as their messages matter).
  void Discard(int64_t count);
  // Raises unless `count` items of at least `bytesEach` bytes can follow.
  void CheckCount(int64_t count, size_t bytesEach) const;

  size_t TypeCount() const { return _entries.size(); }
  // The text after a String or PooledString tag.
  std::string_view ReadString(uint8_t tag) {
    return tag == static_cast<uint8_t>(ValueTag::String) ? _in.String() : Pooled();
  }

  // Untyped reading lives in binary_serializer.cpp.
  friend class UntypedReader;

 private:
  struct Entry {
    const TypeEntry* type = nullptr;
    const RecordType* record = nullptr;  // registered type of that name
    std::vector<const MemberOps*> members;  // resolved against `record`
  };

  ReadResult ReadOther(uint8_t tag, const ValueOps& target, void* destination);
  ReadResult ReadRecord(uint8_t tag, const ValueOps* target, void* destination);
  void Fill(const Entry& entry, const RecordType* type, void* object);
  void DiscardTagged(uint8_t tag);
  // A pool index in the width the pool's size gives.
  std::string_view Pooled() {
    uint32_t index;
    switch (_poolWidth) {
      case 1: index = _in.U8(); break;
      case 2: index = _in.U16(); break;
      default: index = _in.U32(); break;
    }
    if (index >= _pool.size()) [[unlikely]] ThrowNotPooled(index);
    const std::string& text = _pool[index];
    if (text.size() > _pooledTextLeft) [[unlikely]] ThrowTooMuchPooledText();
    _pooledTextLeft -= text.size();
    return text;
  }
  [[noreturn]] static void ThrowNotPooled(uint32_t index);
  [[noreturn]] void ThrowTooMuchPooledText() const;
  void ReportCast(const ReadResult& result, const MemberOps& member) const;

  ByteReader& _in;
  const DeserializeOptions* _options;
  std::vector<TypeEntry> _types;
  std::vector<Entry> _entries;
  std::vector<std::string> _pool;
  int _poolWidth = 1;
  size_t _pooledTextLeft;
  int _maxDepth;
  int _depth = 0;
};

// One Serialize call's state.
class WriteContext {
 public:
  explicit WriteContext(const SerializeOptions& options) : _options(options) {}

  const SerializeOptions& Options() const { return _options; }
  ByteWriter& Out() { return _out; }

  // Counting walk.
  void CountString(std::string_view text);
  void CountRecord(const RecordType* type, const void* object);
  // Writing walk.
  void WriteString(std::string_view text);
  void WriteRecord(const RecordType* type, const void* object);
  void WriteNull() { _out.U8(static_cast<uint8_t>(ValueTag::Null)); }

  // Keeps a generated text (an enum value no member names) alive for the whole call.
  std::string_view Keep(std::string text);

  size_t TypeCount() const { return _types.size(); }
  void FinishCounting();
  void WriteTables();
  std::vector<std::byte> TakePayload() { return std::move(_out.Bytes()); }

 private:
  [[noreturn]] static void ThrowUnsupported(const RecordType* type);

  const SerializeOptions& _options;
  ByteWriter _out;
  std::vector<const RecordType*> _types;
  std::unordered_map<const RecordType*, uint8_t> _typeIndex;
  std::vector<std::string_view> _firstMet;
  std::vector<uint32_t> _counts;  // parallel to _firstMet
  struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::vector<std::unique_ptr<std::string>> _kept;
  // Text -> index into _firstMet while counting, then -> pool index (or npos) while writing.
  std::unordered_map<std::string_view, uint32_t, StringHash, std::equal_to<>> _strings;
  std::vector<std::string_view> _pool;
  int _poolWidth = 1;
};

}  // namespace storage
