#pragma once

// Run-time descriptions of record types and of every value kind a record may hold, built once
// per C++ type from its RecordInfo / EnumInfo declaration (see record_codec.h), and the registry
// that finds record types by the full name files use.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include "storage/record.h"

namespace storage {

struct ValueOps;
class RecordType;
class ReadContext;
class WriteContext;

// Outcome of storing one read value into a destination; small enough to come back in registers,
// as it is returned for every value read.
struct ReadResult {
  enum Status : uint8_t { Stored, Null, Failed };
  const char* typeData = nullptr;  // what was read, for "Invalid cast" messages when Failed
  uint32_t typeSize = 0;
  Status status = Stored;

  std::string_view ValueType() const { return {typeData, typeSize}; }
  static ReadResult Ok() { return {}; }
  static ReadResult Nothing() { return {nullptr, 0, Null}; }
  static ReadResult Fail(std::string_view type) { return {type.data(), static_cast<uint32_t>(type.size()), Failed}; }
};

struct MemberOps {
  std::string_view name;
  MemberKind kind = MemberKind::Field;
  const ValueOps* type = nullptr;
  // The member inside an object of the record type (its most-derived pointer).
  void* (*address)(void* object) = nullptr;
  // Reads one tagged value at `at` into this member of `object`, reports a value that does not
  // fit, and returns the position after it. The member's type is known at compile time inside,
  // and the position travels in registers: one call per member and no trip through memory.
  const std::byte* (*read)(ReadContext& context, const MemberOps& self, const std::byte* at, void* object) = nullptr;
};

class RecordType {
 public:
  std::string_view fullName;
  std::string_view shortName;  // after the last "." or "+"
  const RecordType* base = nullptr;
  std::type_index cppType = typeid(void);
  bool polymorphic = false;  // has a virtual destructor: may be held through a base pointer
  // Only a base of other records: a file naming it reads as a type this build does not know.
  bool abstract = false;
  const ValueOps* ops = nullptr;

  size_t objectSize = 0;                     // sizeof the C++ type, for the read's allocation budget
  void* (*create)() = nullptr;               // new instance with default members
  void (*destroy)(void* object) = nullptr;
  void* (*toBase)(void* object) = nullptr;   // this type's pointer to its base's pointer
  // A new instance as create() makes it, with its pointer as its base's pointer too: a record
  // read into a pointer to its base (a list of commands) needs both, in one call.
  std::pair<void*, void*> (*createWithBase)() = nullptr;
  // A new instance owned by a shared pointer whose count lives in the same allocation: records
  // read into shared pointers (every command of a chapter) cost one allocation, not two.
  std::shared_ptr<void> (*createShared)() = nullptr;

  // Every member, inherited ones included: fields sorted by name, then properties sorted by
  // name, in the root collation. This is the order values follow in files.
  std::vector<MemberOps> members;
  // Indexes into members in the order the writer's counting walk visits them: the fields, then
  // the properties, each in declaration order (own members first, then the base's).
  std::vector<uint16_t> declarationOrder;
  // Reads values for all of `members`, in their order, into `object` at once, each member's
  // reader inlined; null when the order could not be foreseen at compile time. A file whose type
  // entry lists exactly these members (the usual case) is read through it.
  const std::byte* (*readAll)(ReadContext& context, const RecordType& self, const std::byte* at,
                              void* object) = nullptr;

  const MemberOps* FindMember(std::string_view name) const;
  bool DerivesFrom(const RecordType* other) const {
    for (const RecordType* t = this; t; t = t->base) {
      if (t == other) return true;
    }
    return false;
  }
  // Converts a pointer to an object of this type into a pointer to its `target` base; null when
  // `target` is not this type or one of its bases. Inline: every record read through a base
  // pointer passes here.
  void* UpcastTo(void* object, const RecordType* target) const {
    for (const RecordType* t = this; t; t = t->base) {
      if (t == target) return object;
      if (!t->toBase) return nullptr;
      object = t->toBase(object);
    }
    return nullptr;
  }
};

// An owned record instance of any registered type.
class AnyRecord {
 public:
  AnyRecord() = default;
  AnyRecord(const RecordType* type, void* object) : _type(type), _object(object) {}
  template <class T>
  static AnyRecord Make();
  AnyRecord(AnyRecord&& other) noexcept
      : _type(std::exchange(other._type, nullptr)), _object(std::exchange(other._object, nullptr)) {}
  AnyRecord& operator=(AnyRecord&& other) noexcept {
    std::swap(_type, other._type);
    std::swap(_object, other._object);
    return *this;
  }
  ~AnyRecord() {
    if (_object) _type->destroy(_object);
  }

  explicit operator bool() const { return _object != nullptr; }
  const RecordType* Type() const { return _type; }
  void* Object() const { return _object; }
  void* Release() {
    _type = nullptr;
    return std::exchange(_object, nullptr);
  }

 private:
  const RecordType* _type = nullptr;
  void* _object = nullptr;
};

enum class ValueKind : uint8_t {
  Int32,
  Float,
  String,
  SmallInteger,  // bool, 8- and 16-bit integers, characters: written widened under the int tag
  Enum,
  Unsupported,   // 64-bit numbers and the like: read when widened, never written
  Sequence,
  Dictionary,
  Record,         // a record held by value
  RecordPointer,  // a record held by an owning pointer: nullable, may be a derived type
  Optional,
};

// What the reader and writer need of one C++ type. Every function receives a pointer to an
// object of that type.
struct ValueOps {
  ValueKind kind;
  std::string_view name;      // short type name used in messages ("Int32", "List`1", "Text")
  std::string_view fullName;  // "System.Int32", a record's full name
  // Record and RecordPointer kinds: the declared type. A function, so that a record may hold
  // pointers to its own type without its description depending on itself.
  const RecordType* (*record)() = nullptr;

  ReadResult (*fromInt)(void* destination, int32_t value);
  ReadResult (*fromFloat)(void* destination, float value);
  ReadResult (*fromString)(void* destination, std::string_view value);  // enum: may raise
  ReadResult (*fromNull)(void* destination);
  // Takes the instance when it fits the destination.
  ReadResult (*fromRecord)(void* destination, AnyRecord& instance);
  // Record kinds: resets the destination to a fresh value of exactly `type` and returns the
  // object to fill, or null when it must be built apart and stored with fromRecord.
  void* (*prepareInPlace)(void* destination, const RecordType* type);
  // Sequence and Dictionary kinds only (null otherwise); the count has been read.
  ReadResult (*readSequence)(ReadContext& context, void* destination, int32_t count);
  ReadResult (*readDictionary)(ReadContext& context, void* destination, int32_t count);
  // Sequence and Optional kinds: the element type; Dictionary: the value type and the key type.
  // Functions for the same reason as `record`.
  const ValueOps* (*element)() = nullptr;
  const ValueOps* (*key)() = nullptr;

  void (*count)(WriteContext& context, const void* value);
  void (*write)(WriteContext& context, const void* value);
};

// Record types by full name and by C++ type. Registration is safe from any thread; every type
// registers itself when its description is first built, and folders register their polymorphic
// families explicitly (RegisterRecords) so that derived types named only in files are found.
class RecordRegistry {
 public:
  static void Add(const RecordType* type);
  static const RecordType* Find(std::string_view fullName);
  static const RecordType* Find(std::type_index cppType);
  static std::vector<const RecordType*> All();
  // Registers every record type a value of `ops` can hold by its declared types, so that a file
  // naming them reads before any of them was used otherwise.
  static void AddReachable(const ValueOps& ops);
};

}  // namespace storage
