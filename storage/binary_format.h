#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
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
  // A count costs a byte of file but up to tens of bytes of memory once read: the lists, maps and
  // records one read builds may take at most this many bytes, whatever their counts claim.
  size_t maxAllocation = size_t{256} << 20;
};

struct TypeEntry {
  uint8_t index = 0;
  std::string name;
  std::vector<std::string> memberNames;
};

// One Deserialize call's state; the record codecs call back into it. The tables are read through
// the ByteReader (In); from Begin on, the payload is read through the context's own position,
// which the hot paths (ReadValueAt in record_codec.h) carry in a register and hand back.
class ReadContext {
 public:
  ReadContext(ByteReader& reader, const DeserializeOptions* options)
      : _in(reader),
        _options(options),
        _pooledTextLeft(options ? options->maxPooledText : DeserializeOptions{}.maxPooledText),
        _allocationLeft(options ? options->maxAllocation : DeserializeOptions{}.maxAllocation),
        _maxDepth(options ? options->maxDepth : DeserializeOptions{}.maxDepth) {}

  ByteReader& In() { return _in; }
  void Message(const std::string& text) const;
  bool HasMessages() const { return _options && _options->onError; }

  void Begin(std::vector<TypeEntry> types, std::vector<std::string> pool);

  // The payload position. Code that reads through the context (every call below) expects it
  // current: a caller that read ahead with a position of its own stores it back with MoveTo.
  const std::byte* At() const { return _at; }
  const std::byte* End() const { return _end; }
  void MoveTo(const std::byte* at) { _at = at; }
  size_t Remaining() const { return static_cast<size_t>(_end - _at); }

  uint8_t Tag() {
    if (_at == _end) [[unlikely]] ByteReader::ThrowEnd();
    return static_cast<uint8_t>(*_at++);
  }
  int32_t I32() {
    int32_t v;
    _at = Int32At(_at, _end, v);
    return v;
  }
  float F32() {
    float v;
    _at = FloatAt(_at, _end, v);
    return v;
  }
  std::string_view String() {
    std::string_view text;
    _at = StringAt(_at, _end, text);
    return text;
  }
  void Skip(size_t count) {
    if (count > Remaining()) [[unlikely]] ByteReader::ThrowEnd();
    _at += count;
  }

  // The same reads over a position held by the caller; each returns the position after.
  static const std::byte* Int32At(const std::byte* at, const std::byte* end, int32_t& value) {
    if (end - at < 4) [[unlikely]] ByteReader::ThrowEnd();
    std::memcpy(&value, at, 4);  // little-endian host
    return at + 4;
  }
  static const std::byte* FloatAt(const std::byte* at, const std::byte* end, float& value) {
    if (end - at < 4) [[unlikely]] ByteReader::ThrowEnd();
    std::memcpy(&value, at, 4);
    return at + 4;
  }
  [[gnu::always_inline]] static const std::byte* StringAt(const std::byte* at, const std::byte* end,
                                                          std::string_view& text) {
    uint32_t length;
    at = ByteReader::Leb128At(at, end, length);
    if (length > static_cast<size_t>(end - at)) [[unlikely]] ByteReader::ThrowEnd();
    text = std::string_view(reinterpret_cast<const char*>(at), length);
    return at + length;
  }
  // A pool index in the width the pool's size gives, and its text.
  [[gnu::always_inline]] const std::byte* PooledAt(const std::byte* at, std::string_view& text) {
    uint32_t index;
    switch (_poolWidth) {
      case 1:
        if (at == _end) [[unlikely]] ByteReader::ThrowEnd();
        index = static_cast<uint8_t>(*at);
        at += 1;
        break;
      case 2:
        if (_end - at < 2) [[unlikely]] ByteReader::ThrowEnd();
        index = static_cast<uint32_t>(static_cast<uint8_t>(at[0]) | static_cast<uint8_t>(at[1]) << 8);
        at += 2;
        break;
      default: {
        int32_t wide;
        at = Int32At(at, _end, wide);
        index = static_cast<uint32_t>(wide);
        break;
      }
    }
    if (index >= _pool.size()) [[unlikely]] ThrowNotPooled(index);
    const std::string_view pooled = _pool[index];
    if (pooled.size() > _pooledTextLeft) [[unlikely]] ThrowTooMuchPooledText();
    _pooledTextLeft -= pooled.size();
    text = pooled;
    return at;
  }
  std::string_view PooledString() {
    std::string_view text;
    _at = PooledAt(_at, text);
    return text;
  }

  // Reads the value that follows `tag` into an object of the type `target` describes. The scalar
  // tags are inline: they are most of every file.
  ReadResult ReadInto(uint8_t tag, const ValueOps& target, void* destination) {
    switch (tag) {
      case static_cast<uint8_t>(ValueTag::Int): return target.fromInt(destination, I32());
      case static_cast<uint8_t>(ValueTag::Float): return target.fromFloat(destination, F32());
      case static_cast<uint8_t>(ValueTag::String): return target.fromString(destination, String());
      case static_cast<uint8_t>(ValueTag::PooledString): return target.fromString(destination, PooledString());
      default: return ReadOther(tag, target, destination);
    }
  }
  // A record tag read into a destination of a record kind.
  ReadResult ReadRecordInto(uint8_t tag, const ValueOps& target, void* destination) {
    return ReadRecord(tag, &target, destination);
  }
  // Reads and drops `count` values (records among them are still built, as their messages matter).
  void Discard(int64_t count);
  // Raises unless `count` items of at least `bytesEach` bytes can follow.
  void CheckCount(int64_t count, size_t bytesEach) const;
  // Counts `bytes` of memory against the read's allocation budget; raises once it is spent.
  void Charge(size_t bytes) {
    if (bytes > _allocationLeft) [[unlikely]] ThrowOverBudget();
    _allocationLeft -= bytes;
  }
  size_t AllocationLeft() const { return _allocationLeft; }
  // CheckCount, then charges `count` elements of `elementSize` bytes: before a list is sized.
  void CheckElements(int64_t count, size_t bytesEach, size_t elementSize) {
    CheckCount(count, bytesEach);
    if (count > 0) Charge(static_cast<size_t>(count) * elementSize);
  }
  // The "Invalid cast" message for a value that did not fit `member`.
  void ReportCast(const ReadResult& result, const MemberOps& member) const;

  size_t TypeCount() const { return _typeCount; }
  // The registered type of record entry `tag` when its members are exactly that type's, in its
  // order (RecordType::readAll reads them); otherwise null.
  const RecordType* ReadsAll(uint8_t tag) const {
    const Entry& entry = _entries[tag];
    return entry.readAll ? entry.record : nullptr;
  }
  // One level deeper for as long as it lives; raises beyond the nesting limit.
  class Nested {
   public:
    explicit Nested(ReadContext& context) : _context(context) {
      if (++_context._depth > _context._maxDepth) [[unlikely]] _context.ThrowTooDeep();
    }
    ~Nested() { --_context._depth; }
    Nested(const Nested&) = delete;
    Nested& operator=(const Nested&) = delete;

   private:
    ReadContext& _context;
  };
  // The text after a String or PooledString tag.
  std::string_view ReadString(uint8_t tag) {
    return tag == static_cast<uint8_t>(ValueTag::String) ? String() : PooledString();
  }

  // Untyped reading lives in binary_serializer.cpp.
  friend class UntypedReader;

 private:
  struct Entry {
    const TypeEntry* type = nullptr;
    const RecordType* record = nullptr;  // registered type of that name
    std::vector<const MemberOps*> members;  // resolved against `record`
    bool readAll = false;  // members are exactly record's, in its order: record->readAll reads them
  };

  ReadResult ReadOther(uint8_t tag, const ValueOps& target, void* destination);
  ReadResult ReadRecord(uint8_t tag, const ValueOps* target, void* destination);
  void Fill(const Entry& entry, const RecordType* type, void* object);
  void DiscardTagged(uint8_t tag);
  [[noreturn]] static void ThrowNotPooled(uint32_t index);
  [[noreturn]] void ThrowTooMuchPooledText() const;
  [[noreturn]] void ThrowTooDeep() const;
  [[noreturn]] void ThrowOverBudget() const;

  ByteReader& _in;
  const DeserializeOptions* _options;
  const std::byte* _at = nullptr;
  const std::byte* _end = nullptr;
  std::vector<TypeEntry> _types;
  std::vector<Entry> _entries;
  size_t _typeCount = 0;  // _entries.size(), asked for every value read
  std::vector<std::string> _pool;
  int _poolWidth = 1;
  size_t _pooledTextLeft;
  size_t _allocationLeft;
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
