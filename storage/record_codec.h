/*
 * Describes C++ types to the binary reader and writer through tables of functions, and adds an
 * inlined reading path beside those tables. OpsOf makes one table per type from its Codec, and
 * RecordTypeOf makes one description per record, with sorted members, and adds it to
 * RecordRegistry. Values are written through the count and write entries, which walk containers
 * and pointers down to what they hold. They are read by ReadValueAt, which turns to ReadContext
 * and the table for pairs of tag and type it does not handle itself. Tables and descriptions are
 * function-local statics, made on first use.
 */
#pragma once

// Builds the run-time descriptions (ValueOps, RecordType) of C++ types from their declarations.
// Supported member types: int32_t, float, std::string, bool, 8- and 16-bit integers, char16_t,
// declared enums, std::vector, std::map, std::optional, declared records by value, and
// std::unique_ptr / std::shared_ptr to declared records (nullable, may hold a derived type).
// 64-bit numbers, uint32_t and double are accepted when reading but cannot be written.

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "storage/binary_format.h"
#include "storage/record.h"
#include "storage/record_type.h"

namespace storage {

// Declared ahead because the codecs ask for the tables of their element, key and member types,
// while the definition needs the Codec specialisations below.
template <class T>
const ValueOps& OpsOf();
template <class T>
const RecordType& RecordTypeOf();

namespace detail {

// What a std::map node costs beyond its value: three links, a colour, the allocator's header.
inline constexpr size_t MapNodeOverhead = 48;

[[noreturn]] void ThrowUnsupported(std::string_view fullName);
[[noreturn]] void ThrowUnregistered(const std::type_info& type);
// Parses an enum text: names (any case), comma lists of names, or a decimal number. Raises a
// read error when a name matches no member.
int64_t ParseEnum(std::string_view text, const std::string_view* names, const int64_t* values, size_t count);
// The text an enum value is written as: its name, flag names joined by ", ", or its number.
std::string_view EnumText(WriteContext& context, int64_t value, const std::string_view* names, const int64_t* values,
                          size_t count, bool flags);
// Sorts the members in place. RecordTypeOf calls it before OrderForeseen, which compares the
// result with the order guessed at compile time.
void SortMembers(RecordType& type);
std::string_view ShortName(std::string_view fullName);

// The Fail functions are the defaults BaseOps installs. They leave the destination untouched and
// name the type found in the file, so a codec overrides just the conversions it supports.
inline ReadResult FailInt(void*, int32_t) { return ReadResult::Fail("Int32"); }
inline ReadResult FailFloat(void*, float) { return ReadResult::Fail("Single"); }
inline ReadResult FailString(void*, std::string_view) { return ReadResult::Fail("String"); }
// For types with no null of their own: a null in the file leaves an int32_t at the value it had
// and is not a failed cast.
inline ReadResult KeepOnNull(void*) { return ReadResult::Ok(); }
inline ReadResult FailRecord(void*, AnyRecord& instance) { return ReadResult::Fail(instance.Type()->shortName); }
// A null result tells the caller that the record cannot be built in the destination and must take
// another path.
inline void* NoInPlace(void*, const RecordType*) { return nullptr; }
inline void CountNothing(WriteContext&, const void*) {}

// Tables store the address of this function or of OpsPointer instead of calling them while being
// built. A record that holds a list of its own type would otherwise enter the initialisation of
// its own static again, which C++ leaves undefined.
template <class T>
const RecordType* RecordTypePointer() {
  return &RecordTypeOf<T>();
}
template <class T>
const ValueOps* OpsPointer() {
  return &OpsOf<T>();
}

// Starts a table that refuses each conversion, accepts null without a change and counts nothing.
// The write entry is not filled in here, so a codec has to set it; the sequence and dictionary
// readers stay null for types that are neither, which the optional codec tests for.
template <class T>
ValueOps BaseOps(ValueKind kind, std::string_view name, std::string_view fullName) {
  ValueOps ops{};
  ops.kind = kind;
  ops.name = name;
  ops.fullName = fullName;
  ops.fromInt = &FailInt;
  ops.fromFloat = &FailFloat;
  ops.fromString = &FailString;
  ops.fromNull = &KeepOnNull;
  ops.fromRecord = &FailRecord;
  ops.prepareInPlace = &NoInPlace;
  ops.count = &CountNothing;
  return ops;
}

// Integers, booleans and enums written as numbers share this form, so a file does not tell which
// of them a value was; the type of the destination decides when reading.
inline void WriteInt(WriteContext& context, int32_t value) {
  context.Out().U8(static_cast<uint8_t>(ValueTag::Int));
  context.Out().I32(value);
}

// Truncation toward zero; out of range and NaN give the smallest value, as the x86 conversion does.
inline int32_t TruncateToInt(float value) {
  // A cast of an out-of-range float is undefined in C++, hence the test first. The lower limit is
  // the next float below -2147483648, so that value itself still passes. The condition is negated
  // as a whole because NaN fails both comparisons and must take this branch. So 2.9 gives 2, -2.9
  // gives -2 and 3000000000 gives -2147483648.
  if (!(value > -2147483904.0f && value < 2147483648.0f)) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// The .NET names of the scalar types, used in tables and in error texts. There is no general
// definition, so a scalar codec for a type without an entry does not compile.
template <class T>
struct Names;
template <> struct Names<int32_t> { static constexpr std::string_view name = "Int32", full = "System.Int32"; };
template <> struct Names<float> { static constexpr std::string_view name = "Single", full = "System.Single"; };
template <> struct Names<bool> { static constexpr std::string_view name = "Boolean", full = "System.Boolean"; };
template <> struct Names<uint8_t> { static constexpr std::string_view name = "Byte", full = "System.Byte"; };
template <> struct Names<int8_t> { static constexpr std::string_view name = "SByte", full = "System.SByte"; };
template <> struct Names<int16_t> { static constexpr std::string_view name = "Int16", full = "System.Int16"; };
template <> struct Names<uint16_t> { static constexpr std::string_view name = "UInt16", full = "System.UInt16"; };
template <> struct Names<char16_t> { static constexpr std::string_view name = "Char", full = "System.Char"; };
template <> struct Names<int64_t> { static constexpr std::string_view name = "Int64", full = "System.Int64"; };
template <> struct Names<uint32_t> { static constexpr std::string_view name = "UInt32", full = "System.UInt32"; };
template <> struct Names<uint64_t> { static constexpr std::string_view name = "UInt64", full = "System.UInt64"; };
template <> struct Names<double> { static constexpr std::string_view name = "Double", full = "System.Double"; };

// Make is required of a specialisation. Static functions named FromInt, FromFloat, FromString,
// FromNull, ReadSequence, ReadDictionary and PrepareInPlace are found by ReadValueAt at compile
// time and used in place of the table entries, so each must behave as the entry of the same
// purpose. A type with no specialisation stops the build.
template <class T, class = void>
struct Codec;  // one specialisation per supported kind

// The scalar codecs keep their conversions in static functions (FromInt, FromFloat, FromString)
// that ReadValue below calls directly, so a member of a known type skips the table.
template <>
struct Codec<int32_t> {
  static ReadResult FromInt(void* d, int32_t v) {
    *static_cast<int32_t*>(d) = v;
    return ReadResult::Ok();
  }
  // A float is accepted for an integer member and loses its fraction, so a member changed from
  // float to int32_t can still read older values.
  static ReadResult FromFloat(void* d, float v) {
    *static_cast<int32_t*>(d) = TruncateToInt(v);
    return ReadResult::Ok();
  }
  static ValueOps Make() {
    ValueOps ops = BaseOps<int32_t>(ValueKind::Int32, Names<int32_t>::name, Names<int32_t>::full);
    ops.fromInt = &FromInt;
    ops.fromFloat = &FromFloat;
    ops.write = [](WriteContext& c, const void* v) { WriteInt(c, *static_cast<const int32_t*>(v)); };
    return ops;
  }
};

template <>
struct Codec<float> {
  static ReadResult FromFloat(void* d, float v) {
    *static_cast<float*>(d) = v;
    return ReadResult::Ok();
  }
  // Integers beyond 24 bits are rounded to the nearest float: 16777217 is stored as 16777216.
  static ReadResult FromInt(void* d, int32_t v) {  // a wider destination accepts the integer
    *static_cast<float*>(d) = static_cast<float>(v);
    return ReadResult::Ok();
  }
  static ValueOps Make() {
    ValueOps ops = BaseOps<float>(ValueKind::Float, Names<float>::name, Names<float>::full);
    ops.fromFloat = &FromFloat;
    ops.fromInt = &FromInt;
    ops.write = [](WriteContext& c, const void* v) {
      c.Out().U8(static_cast<uint8_t>(ValueTag::Float));
      c.Out().F32(*static_cast<const float*>(v));
    };
    return ops;
  }
};

template <>
struct Codec<bool> {
  // Positive numbers mean true, so 1 and 2 read as true while 0 and -1 read as false.
  static ReadResult FromInt(void* d, int32_t v) {
    *static_cast<bool*>(d) = v > 0;
    return ReadResult::Ok();
  }
  static ValueOps Make() {
    ValueOps ops = BaseOps<bool>(ValueKind::SmallInteger, Names<bool>::name, Names<bool>::full);
    ops.fromInt = &FromInt;
    ops.write = [](WriteContext& c, const void* v) { WriteInt(c, *static_cast<const bool*>(v) ? 1 : 0); };
    return ops;
  }
};

// 8- and 16-bit integers and characters: written widened; read back when the value fits.
template <class T>
struct Codec<T, std::enable_if_t<std::is_same_v<T, uint8_t> || std::is_same_v<T, int8_t> || std::is_same_v<T, int16_t> ||
                                 std::is_same_v<T, uint16_t> || std::is_same_v<T, char16_t>>> {
  // Both limits are compared as int32_t, which holds the full range of these types. For uint8_t,
  // 255 is stored, while 300 and -1 are reported as a failed cast and leave the destination as it
  // was.
  static ReadResult FromInt(void* d, int32_t v) {
    if (v < static_cast<int32_t>(std::numeric_limits<T>::min()) || v > static_cast<int32_t>(std::numeric_limits<T>::max()))
      return ReadResult::Fail("Int32");
    *static_cast<T*>(d) = static_cast<T>(v);
    return ReadResult::Ok();
  }
  static ValueOps Make() {
    ValueOps ops = BaseOps<T>(ValueKind::SmallInteger, Names<T>::name, Names<T>::full);
    ops.fromInt = &FromInt;
    ops.write = [](WriteContext& c, const void* v) { WriteInt(c, static_cast<int32_t>(*static_cast<const T*>(v))); };
    return ops;
  }
};

// Kinds the format cannot hold: readable from narrower values, refused by the writer.
template <class T>
struct Codec<T, std::enable_if_t<std::is_same_v<T, int64_t> || std::is_same_v<T, uint32_t> ||
                                 std::is_same_v<T, uint64_t> || std::is_same_v<T, double>>> {
  static ValueOps Make() {
    ValueOps ops = BaseOps<T>(ValueKind::Unsupported, Names<T>::name, Names<T>::full);
    // A negative number is refused for the unsigned types, where it would wrap: -1 would become
    // 4294967295 in a uint32_t. The signed and floating types take the full int32_t range without
    // loss.
    ops.fromInt = [](void* d, int32_t v) {
      if (std::is_unsigned_v<T> && v < 0) return ReadResult::Fail("Int32");
      *static_cast<T*>(d) = static_cast<T>(v);
      return ReadResult::Ok();
    };
    if constexpr (std::is_same_v<T, double>) {
      ops.fromFloat = [](void* d, float v) {
        *static_cast<double*>(d) = v;
        return ReadResult::Ok();
      };
    }
    // Counting raises the error as well as writing, so whichever walk meets such a value first
    // refuses it. An empty list or optional of these types never reaches either function and can
    // be written.
    ops.count = [](WriteContext&, const void*) { ThrowUnsupported(Names<T>::full); };
    ops.write = [](WriteContext&, const void*) { ThrowUnsupported(Names<T>::full); };
    return ops;
  }
};

template <>
struct Codec<std::string> {
  static ReadResult FromString(void* d, std::string_view v) {
    std::string& text = *static_cast<std::string*>(d);
    // Appending to the empty text of a new record skips assign's general case.
    if (text.empty()) {
      text.append(v);
    } else {
      text.assign(v);
    }
    return ReadResult::Ok();
  }
  static ValueOps Make() {
    ValueOps ops = BaseOps<std::string>(ValueKind::String, "String", "System.String");
    ops.fromString = &FromString;
    // Null and empty text cannot be told apart after reading into a plain string; a member that
    // needs the difference is declared as an optional string, whose codec empties the optional
    // instead.
    ops.fromNull = [](void* d) {
      static_cast<std::string*>(d)->clear();
      return ReadResult::Ok();
    };
    ops.count = [](WriteContext& c, const void* v) { c.CountString(*static_cast<const std::string*>(v)); };
    ops.write = [](WriteContext& c, const void* v) { c.WriteString(*static_cast<const std::string*>(v)); };
    return ops;
  }
};

// Splits the declared names of an enum into two parallel arrays, where equal indexes belong to the
// same member. The values are widened to 64 bits so that ParseEnum and EnumText need not be
// templates and can serve enums of different underlying types.
template <class E>
struct EnumTable {
  static constexpr size_t count = EnumInfo<E>::names.size();
  static constexpr std::array<std::string_view, count> names = [] {
    std::array<std::string_view, count> out{};
    for (size_t i = 0; i < count; ++i) out[i] = EnumInfo<E>::names[i].name;
    return out;
  }();
  static constexpr std::array<int64_t, count> values = [] {
    std::array<int64_t, count> out{};
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<int64_t>(EnumInfo<E>::names[i].value);
    return out;
  }();
  // A declaration that leaves out the flags entry counts as an enum without flags.
  static constexpr bool flags = [] {
    if constexpr (requires { EnumInfo<E>::flags; }) return static_cast<bool>(EnumInfo<E>::flags);
    return false;
  }();
};

template <class E>
struct Codec<E, std::enable_if_t<DeclaredEnum<E>>> {
  using Table = EnumTable<E>;
  // Shared by counting and writing, so both derive the same text from a value.
  static std::string_view Text(WriteContext& c, const void* v) {
    return EnumText(c, static_cast<int64_t>(*static_cast<const E*>(v)), Table::names.data(), Table::values.data(),
                    Table::count, Table::flags);
  }
  // A value the underlying type cannot hold would wrap into another member: refused.
  static ReadResult FromInt(void* d, int32_t v) {
    // For an enum stored in a uint8_t, 300 would wrap to 44. The range is the sole check made
    // here: a number that fits but names no member is stored as it is.
    if (!std::in_range<std::underlying_type_t<E>>(v)) return ReadResult::Fail("Int32");
    *static_cast<E*>(d) = static_cast<E>(v);
    return ReadResult::Ok();
  }
  static ReadResult FromString(void* d, std::string_view v) {
    const int64_t value = ParseEnum(v, Table::names.data(), Table::values.data(), Table::count);
    // The text may be a decimal number, so the range has to be checked here too. In this form a
    // value out of range raises a read error, whereas the integer form reports a failed cast.
    if (!std::in_range<std::underlying_type_t<E>>(value))
      throw BinaryReadError("Value '" + std::string(v) + "' is out of range for " + std::string(EnumInfo<E>::fullName));
    *static_cast<E*>(d) = static_cast<E>(value);
    return ReadResult::Ok();
  }
  static ValueOps Make() {
    ValueOps ops = BaseOps<E>(ValueKind::Enum, ShortName(EnumInfo<E>::fullName), EnumInfo<E>::fullName);
    ops.fromInt = &FromInt;
    ops.fromString = &FromString;
    ops.count = [](WriteContext& c, const void* v) {
      // Counting and writing test the same option: a text is counted exactly when one is going to
      // be written, and numbers need no count.
      if (c.Options().enumsAsStrings) c.CountString(Text(c, v));
    };
    ops.write = [](WriteContext& c, const void* v) {
      if (c.Options().enumsAsStrings) {
        c.WriteString(Text(c, v));
      } else {
        WriteInt(c, static_cast<int32_t>(*static_cast<const E*>(v)));
      }
    };
    return ops;
  }
};

// Marks the destinations whose record tags ReadValueAt handles itself: records by value and owning
// pointers to records. An optional record is not among them and goes through its table.
template <class T, class = void>
struct IsRecordValue : std::false_type {};
template <class T>
struct IsRecordValue<T, std::enable_if_t<Record<T>>> : std::true_type {};
template <class T>
struct IsRecordValue<std::unique_ptr<T>, std::enable_if_t<Record<T>>> : std::true_type {};
template <class T>
struct IsRecordValue<std::shared_ptr<T>, std::enable_if_t<Record<T>>> : std::true_type {};

// Declared ahead because the readers are mutually recursive: ReadValueAt reads a nested record
// with ReadAll, which reads the members through ReadMember and so through ReadValueAt again.
template <class T>
const std::byte* ReadAll(ReadContext& c, const RecordType& type, const std::byte* at, void* object);

// Reads one tagged value at `at` into `destination`, a V, and returns the position after it: what
// ReadContext::ReadInto does with OpsOf<V>(), with the common pairs of tag and type handled here
// without the table and without storing the position. `onResult` is given how the value was
// stored (a callable, so that the result stays in registers: copied through memory, its odd size
// makes the copy's load wait for the stores just made). `Fresh`: the destination was just made (a
// new list element), so a record read into it by value need not be reset first.
template <class V, bool Fresh = false, class OnResult>
[[gnu::always_inline]] inline const std::byte* ReadValueAt(ReadContext& c, const std::byte* at, void* destination,
                                                           OnResult&& onResult) {
  using C = Codec<V>;
  const std::byte* const end = c.End();
  // Even the tag may be missing in a file that was cut short, so the end is tested before the
  // first byte is taken.
  if (at == end) [[unlikely]] ByteReader::ThrowEnd();
  const auto tag = static_cast<uint8_t>(*at++);
  // Each case compiles its direct conversion only when V's codec has one. Otherwise it breaks out
  // to the table call at the end, with the position just past the tag and nothing else consumed. A
  // Float tag for a bool takes that way, since the bool codec converts integers only.
  switch (tag) {
    case static_cast<uint8_t>(ValueTag::Int):
      if constexpr (requires { C::FromInt(destination, 0); }) {
        int32_t value;
        at = ReadContext::Int32At(at, end, value);
        onResult(C::FromInt(destination, value));
        return at;
      }
      break;
    case static_cast<uint8_t>(ValueTag::Float):
      if constexpr (requires { C::FromFloat(destination, 0.0f); }) {
        float value;
        at = ReadContext::FloatAt(at, end, value);
        onResult(C::FromFloat(destination, value));
        return at;
      }
      break;
    case static_cast<uint8_t>(ValueTag::String):
      if constexpr (requires { C::FromString(destination, std::string_view()); }) {
        std::string_view text;
        at = ReadContext::StringAt(at, end, text);
        onResult(C::FromString(destination, text));
        return at;
      }
      break;
    case static_cast<uint8_t>(ValueTag::PooledString):
      if constexpr (requires { C::FromString(destination, std::string_view()); }) {
        std::string_view text;
        at = c.PooledAt(at, text);
        onResult(C::FromString(destination, text));
        return at;
      }
      break;
    case static_cast<uint8_t>(ValueTag::Sequence):
      if constexpr (requires { C::ReadSequence(c, destination, 0); }) {
        int32_t count;
        // List and dictionary readers continue from the position kept in the context, so it must
        // be stored before they start, and the new position is fetched from there afterwards.
        c.MoveTo(ReadContext::Int32At(at, end, count));
        // A named object, so that it lasts until the elements have been read; a temporary would be
        // gone before the first one.
        const ReadContext::Nested nested(c);
        onResult(C::ReadSequence(c, destination, count));
        return c.At();
      }
      break;
    case static_cast<uint8_t>(ValueTag::Map):
      if constexpr (requires { C::ReadDictionary(c, destination, 0); }) {
        int32_t count;
        c.MoveTo(ReadContext::Int32At(at, end, count));
        const ReadContext::Nested nested(c);
        onResult(C::ReadDictionary(c, destination, count));
        return c.At();
      }
      break;
    case static_cast<uint8_t>(ValueTag::Null):
      if constexpr (requires { C::FromNull(destination); }) {
        C::FromNull(destination);
        // Reported as nothing stored and not as a success, although the destination was reset.
        // Callers that need a real value, such as a dictionary checking its key, rely on the
        // difference.
        onResult(ReadResult::Nothing());
        return at;
      }
      break;
    default:
      if constexpr (IsRecordValue<V>::value) {
        // Values below the type count are indexes of the file's own type entries and not value
        // tags, so a record's type is found from its first byte.
        if (tag < c.TypeCount()) {
          // A record whose entry lists exactly its type's members: built and filled here.
          if (const RecordType* type = c.ReadsAll(tag)) {
            void* object;
            if constexpr (Record<V> && Fresh) {
              // A fresh element already holds the defaults, so it is used as it is when the file's
              // type is exactly V. With another type the object stays null and the general path
              // below decides.
              object = type == &RecordTypeOf<V>() ? destination : nullptr;
            } else {
              if constexpr (!Record<V>) c.Charge(type->objectSize);  // a pointer: a new object
              // By value this succeeds just for the exact type and resets the record. For a
              // pointer it makes a new object, which may be of a derived type, and stores it in
              // the pointer before its members are read.
              object = C::PrepareInPlace(destination, type);
            }
            if (object) {
              const ReadContext::Nested nested(c);
              // A record by value has been matched to V above, so its reader is known at compile
              // time. A pointer may hold a derived type, whose own reader must be used, with the
              // address of the whole object.
              if constexpr (Record<V>) {
                at = ReadAll<V>(c, *type, at, object);
              } else {
                at = type->readAll(c, *type, at, object);
              }
              onResult(ReadResult::Ok());
              return at;
            }
          }
          // Reached when the type's entry does not list exactly its members or the object could
          // not be built in place. No member has been consumed yet, so ReadRecordInto can start
          // from the first one.
          c.MoveTo(at);
          onResult(c.ReadRecordInto(tag, OpsOf<V>(), destination));
          return c.At();
        }
      }
      break;
  }
  // The table path for the remaining pairs, including those that end in a failed cast. The tag is
  // passed along because it has already been consumed.
  c.MoveTo(at);
  onResult(c.ReadInto(tag, OpsOf<V>(), destination));
  return c.At();
}

// T is the whole record and C the record that declares the member, possibly a base. The untyped
// address is turned into T first and then into C, because a base may lie at an offset inside T. A
// failed cast is reported and the member keeps its value; reading goes on with the next member.
template <class T, class C, auto Pointer>
[[gnu::always_inline]] inline const std::byte* ReadMember(ReadContext& c, const MemberOps& self, const std::byte* at,
                                                          void* object) {
  auto& member = static_cast<C*>(static_cast<T*>(object))->*Pointer;
  return ReadValueAt<std::remove_cvref_t<decltype(member)>>(c, at, &member, [&](ReadResult result) {
    if (result.status == ReadResult::Failed) [[unlikely]] c.ReportCast(result, self);
  });
}

template <class E>
struct Codec<std::vector<E>> {
  using List = std::vector<E>;
  static ValueOps Make() {
    ValueOps ops = BaseOps<List>(ValueKind::Sequence, "List`1", "System.Collections.Generic.List`1");
    ops.element = &OpsPointer<E>;
    ops.fromNull = [](void* d) {
      static_cast<List*>(d)->clear();
      return ReadResult::Ok();
    };
    ops.readSequence = &ReadSequence;
    ops.count = [](WriteContext& c, const void* v) {
      const ValueOps& element = OpsOf<E>();
      for (const auto& item : *static_cast<const List*>(v)) {
        // The items of a vector of bool are proxies without the address of a real bool. Booleans
        // have nothing to count, so the loop passes over them.
        if constexpr (std::is_same_v<E, bool>) {
          (void)item;
        } else {
          element.count(c, &item);
        }
      }
    };
    ops.write = [](WriteContext& c, const void* v) {
      const List& list = *static_cast<const List*>(v);
      const ValueOps& element = OpsOf<E>();
      c.Out().U8(static_cast<uint8_t>(ValueTag::Sequence));
      c.Out().I32(static_cast<int32_t>(list.size()));
      for (const auto& item : list) {
        if constexpr (std::is_same_v<E, bool>) {
          // The writer takes the address of a bool, so the packed bit is copied into a real one
          // first.
          const bool value = item;
          element.write(c, &value);
        } else {
          element.write(c, &item);
        }
      }
    };
    return ops;
  }
  static ReadResult ReadSequence(ReadContext& c, void* d, int32_t count) {
    List& list = *static_cast<List*>(d);
    const ValueOps& element = OpsOf<E>();
    list.clear();
    // A negative count leaves the list empty and consumes no elements.
    if (count < 0) {
      c.Message("Unable to instantiate array of type " + std::string(element.fullName));
      return ReadResult::Nothing();
    }
    // The count comes from the file, so it is checked before the resize reserves memory for it. An
    // element takes at least one byte, its tag.
    c.CheckElements(count, 1, sizeof(E));
    list.resize(static_cast<size_t>(count));
    const std::byte* at = c.At();
    const auto report = [&](ReadResult result) {
      if (result.status == ReadResult::Failed && c.HasMessages()) [[unlikely]]
        c.Message("Invalid cast: " + std::string(result.ValueType()) + " to " + std::string(element.name) + " in list");
    };
    // An element that does not fit keeps the default made by the resize, so those after it stay at
    // their indexes: the number 1, a text and the number 3 read into a list of int32_t give 1, 0,
    // 3.
    for (int32_t i = 0; i < count; ++i) {
      if constexpr (std::is_same_v<E, bool>) {
        bool value = false;
        at = ReadValueAt<bool>(c, at, &value, report);
        list[static_cast<size_t>(i)] = value;
      } else {
        // Elements were made by the resize just before, which is what lets them be read as fresh,
        // without another reset.
        at = ReadValueAt<E, true>(c, at, &list[static_cast<size_t>(i)], report);
      }
    }
    // The loop keeps its position in a local variable, and the caller takes it from the context,
    // so it has to be stored once at the end.
    c.MoveTo(at);
    return ReadResult::Ok();
  }
};

// A sorted set travels as a list of its elements in order, so files hold the same bytes as for
// the list and either reads the other; a list read into a set keeps each element once.
template <class E>
struct Codec<std::set<E>> {
  using Set = std::set<E>;
  static ValueOps Make() {
    ValueOps ops = BaseOps<Set>(ValueKind::Sequence, "SortedSet`1", "System.Collections.Generic.SortedSet`1");
    ops.element = &OpsPointer<E>;
    ops.fromNull = [](void* d) {
      static_cast<Set*>(d)->clear();
      return ReadResult::Ok();
    };
    ops.readSequence = &ReadSequence;
    ops.count = [](WriteContext& c, const void* v) {
      const ValueOps& element = OpsOf<E>();
      for (const E& item : *static_cast<const Set*>(v)) element.count(c, &item);
    };
    ops.write = [](WriteContext& c, const void* v) {
      const Set& set = *static_cast<const Set*>(v);
      const ValueOps& element = OpsOf<E>();
      c.Out().U8(static_cast<uint8_t>(ValueTag::Sequence));
      c.Out().I32(static_cast<int32_t>(set.size()));
      for (const E& item : set) element.write(c, &item);
    };
    return ops;
  }
  // An element that does not fit is reported and left out (a list keeps a default in its place).
  static ReadResult ReadSequence(ReadContext& c, void* d, int32_t count) {
    Set& set = *static_cast<Set*>(d);
    const ValueOps& element = OpsOf<E>();
    set.clear();
    if (count < 0) {
      c.Message("Unable to instantiate array of type " + std::string(element.fullName));
      return ReadResult::Nothing();
    }
    // A set allocates a node per element, so the cost of a node is added to the size of the
    // element.
    c.CheckElements(count, 1, sizeof(E) + MapNodeOverhead);
    const std::byte* at = c.At();
    for (int32_t i = 0; i < count; ++i) {
      // Made anew for each element: the previous one may have been moved into the set, and the
      // read below relies on a destination that holds the defaults.
      E item{};
      bool fits = true;
      at = ReadValueAt<E, true>(c, at, &item, [&](ReadResult result) {
        if (result.status != ReadResult::Failed) return;
        fits = false;
        if (c.HasMessages()) [[unlikely]]
          c.Message("Invalid cast: " + std::string(result.ValueType()) + " to " + std::string(element.name) + " in list");
      });
      // Repeated elements are dropped without a message, so 3, 1, 3 gives the set 1, 3.
      if (fits) set.insert(std::move(item));
    }
    c.MoveTo(at);
    return ReadResult::Ok();
  }
};

template <class K, class V>
struct Codec<std::map<K, V>> {
  using Map = std::map<K, V>;
  static ValueOps Make() {
    ValueOps ops = BaseOps<Map>(ValueKind::Dictionary, "Dictionary`2", "System.Collections.Generic.Dictionary`2");
    ops.element = &OpsPointer<V>;
    ops.key = &OpsPointer<K>;
    ops.fromNull = [](void* d) {
      static_cast<Map*>(d)->clear();
      return ReadResult::Ok();
    };
    ops.readDictionary = &ReadDictionary;
    ops.count = [](WriteContext& c, const void* v) {
      const ValueOps& keyOps = OpsOf<K>();
      const ValueOps& valueOps = OpsOf<V>();
      for (const auto& [key, value] : *static_cast<const Map*>(v)) {
        keyOps.count(c, &key);
        valueOps.count(c, &value);
      }
    };
    ops.write = &Write;
    return ops;
  }
  static ReadResult ReadDictionary(ReadContext& c, void* d, int32_t count) {
    Map& map = *static_cast<Map*>(d);
    map.clear();
    // Unlike a list, a dictionary with a negative count is simply left empty, with no message and
    // a successful result.
    if (count < 0) return ReadResult::Ok();
    // A pair takes at least two bytes, one tag for the key and one for the value.
    c.CheckElements(count, 2, sizeof(typename Map::value_type) + MapNodeOverhead);
    const ValueOps& valueOps = OpsOf<V>();
    for (int32_t i = 0; i < count; ++i) {
      K key{};
      V value{};
      ReadResult keyResult, valueResult;
      // Key and value are both read before either is judged. Skipping the value after a bad key
      // would leave the position in the middle of a pair and spoil those that follow.
      c.MoveTo(ReadValueAt<K>(c, c.At(), &key, [&](ReadResult result) { keyResult = result; }));
      c.MoveTo(ReadValueAt<V>(c, c.At(), &value, [&](ReadResult result) { valueResult = result; }));
      // The key must really have been stored, so a null key drops the pair. A null value is
      // accepted and leaves the value at its default.
      const bool fits = keyResult.status == ReadResult::Stored && valueResult.status != ReadResult::Failed;
      if (fits && map.try_emplace(std::move(key), std::move(value)).second) continue;
      // The first pair of a repeated key stays.
      if (c.HasMessages()) {
        // Names the type that did not fit, the key's before the value's. For a repeated key
        // neither failed and the value's own type is named, so a map to int32_t reports Int32 to
        // Int32.
        std::string_view type = valueResult.status == ReadResult::Failed ? valueResult.ValueType() : valueOps.name;
        if (keyResult.status == ReadResult::Failed) type = keyResult.ValueType();
        c.Message("Invalid cast: " + std::string(type) + " to " + std::string(valueOps.name) + " in dictionary");
      }
    }
    return ReadResult::Ok();
  }
  static void Write(WriteContext& c, const void* v) {
    const Map& map = *static_cast<const Map*>(v);
    const ValueOps& keyOps = OpsOf<K>();
    const ValueOps& valueOps = OpsOf<V>();
    c.Out().U8(static_cast<uint8_t>(ValueTag::Map));
    c.Out().I32(static_cast<int32_t>(map.size()));
    // The map is walked in key order, so equal maps are written as the same sequence of pairs,
    // however they were filled.
    for (const auto& [key, value] : map) {
      keyOps.write(c, &key);
      valueOps.write(c, &value);
    }
  }
};

template <class T>
struct Codec<std::optional<T>> {
  using Optional = std::optional<T>;
  // Stores through the inner type; an empty optional that could not take the value stays empty,
  // a full one keeps its value.
  template <class... A>
  static ReadResult Through(void* d, ReadResult (*ValueOps::*fn)(void*, A...), A... args) {
    Optional& optional = *static_cast<Optional*>(d);
    const bool wasEmpty = !optional;
    // The inner conversion needs an existing object to write into, so one is made first.
    // Remembering that it was made here allows it to be removed again after a failure: a text read
    // into an empty optional int32_t leaves it empty and not at 0.
    if (wasEmpty) optional.emplace();
    ReadResult result = (OpsOf<T>().*fn)(&*optional, args...);
    if (result.status != ReadResult::Stored && wasEmpty) optional.reset();
    return result;
  }
  // The same through the inner codec's own conversions, for ReadValueAt.
  template <class Convert>
  static ReadResult ThroughInner(void* d, Convert convert) {
    Optional& optional = *static_cast<Optional*>(d);
    const bool wasEmpty = !optional;
    if (wasEmpty) optional.emplace();
    ReadResult result = convert(&*optional);
    if (result.status != ReadResult::Stored && wasEmpty) optional.reset();
    return result;
  }
  // The constraints on these three functions make the optional codec offer just the conversions
  // its inner codec has. Without them ReadValueAt would find FromInt for an optional string too,
  // and the body would not compile.
  static ReadResult FromInt(void* d, int32_t v)
    requires requires(void* p) { Codec<T>::FromInt(p, 0); }
  {
    return ThroughInner(d, [v](void* inner) { return Codec<T>::FromInt(inner, v); });
  }
  static ReadResult FromFloat(void* d, float v)
    requires requires(void* p) { Codec<T>::FromFloat(p, 0.0f); }
  {
    return ThroughInner(d, [v](void* inner) { return Codec<T>::FromFloat(inner, v); });
  }
  static ReadResult FromString(void* d, std::string_view v)
    requires requires(void* p) { Codec<T>::FromString(p, std::string_view()); }
  {
    return ThroughInner(d, [v](void* inner) { return Codec<T>::FromString(inner, v); });
  }
  // Null empties an optional, while the plain type inside might keep its old value, as an int32_t
  // does.
  static ReadResult FromNull(void* d) {
    static_cast<Optional*>(d)->reset();
    return ReadResult::Ok();
  }
  static ValueOps Make() {
    const ValueOps& inner = OpsOf<T>();
    // Starts as a copy, so the names in error texts and the record description are those of the
    // inner type. The entries that take a destination or a value must then be replaced, because
    // they receive the optional and not the object in it; a new entry of that kind in ValueOps
    // needs a wrapper here as well.
    ValueOps ops = inner;
    ops.kind = ValueKind::Optional;
    ops.element = &OpsPointer<T>;
    ops.key = nullptr;
    ops.fromInt = [](void* d, int32_t v) { return Through<int32_t>(d, &ValueOps::fromInt, v); };
    ops.fromFloat = [](void* d, float v) { return Through<float>(d, &ValueOps::fromFloat, v); };
    ops.fromString = [](void* d, std::string_view v) { return Through<std::string_view>(d, &ValueOps::fromString, v); };
    ops.fromRecord = [](void* d, AnyRecord& v) { return Through<AnyRecord&>(d, &ValueOps::fromRecord, v); };
    ops.fromNull = &FromNull;
    ops.prepareInPlace = [](void* d, const RecordType* type) -> void* {
      Optional& optional = *static_cast<Optional*>(d);
      // The record is built in a new inner object, not in what the optional held, so no member
      // value carries over from the previous one.
      optional.emplace();
      void* object = OpsOf<T>().prepareInPlace(&*optional, type);
      if (!object) optional.reset();
      return object;
    };
    // The wrapper is installed only when the inner type reads lists, so a null entry keeps its
    // meaning for optional scalars. The same holds for dictionaries below.
    if (inner.readSequence) {
      ops.readSequence = [](ReadContext& c, void* d, int32_t count) {
        Optional& optional = *static_cast<Optional*>(d);
        optional.emplace();
        return OpsOf<T>().readSequence(c, &*optional, count);
      };
    }
    if (inner.readDictionary) {
      ops.readDictionary = [](ReadContext& c, void* d, int32_t count) {
        Optional& optional = *static_cast<Optional*>(d);
        optional.emplace();
        return OpsOf<T>().readDictionary(c, &*optional, count);
      };
    }
    ops.count = [](WriteContext& c, const void* v) {
      const Optional& optional = *static_cast<const Optional*>(v);
      if (optional) OpsOf<T>().count(c, &*optional);
    };
    ops.write = [](WriteContext& c, const void* v) {
      const Optional& optional = *static_cast<const Optional*>(v);
      if (optional) {
        OpsOf<T>().write(c, &*optional);
      } else {
        c.WriteNull();
      }
    };
    return ops;
  }
};


template <Record T>
struct Codec<T> {
  static void* PrepareInPlace(void* d, const RecordType* type) {
    // Compares addresses, which works because RecordTypeOf keeps one description per type. A
    // derived record is refused, since storing it by value would cut off its own members. The
    // reset after this line matters because a member that fails its cast keeps what it had, which
    // must then be the default and not a value from an earlier read.
    if (type != &RecordTypeOf<T>()) return nullptr;
    *static_cast<T*>(d) = T{};
    return d;
  }
  static ValueOps Make() {
    ValueOps ops = BaseOps<T>(ValueKind::Record, ShortName(RecordInfo<T>::fullName), RecordInfo<T>::fullName);
    ops.record = &RecordTypePointer<T>;
    // Moves the contents out of the instance, which goes on owning the emptied object. The pointer
    // codec takes over the object itself.
    ops.fromRecord = [](void* d, AnyRecord& instance) {
      if (instance.Type() != &RecordTypeOf<T>()) return ReadResult::Fail(instance.Type()->shortName);
      *static_cast<T*>(d) = std::move(*static_cast<T*>(instance.Object()));
      return ReadResult::Ok();
    };
    ops.prepareInPlace = &PrepareInPlace;
    ops.fromNull = [](void* d) {
      *static_cast<T*>(d) = T{};
      return ReadResult::Ok();
    };
    ops.count = [](WriteContext& c, const void* v) { c.CountRecord(&RecordTypeOf<T>(), v); };
    ops.write = [](WriteContext& c, const void* v) { c.WriteRecord(&RecordTypeOf<T>(), v); };
    return ops;
  }
};

// Owning pointers to records: the run-time type of the object decides what is written.
template <class Pointer, class T>
struct PointerCodec {
  // Finds the description of the object's run-time type and the address of the whole object, since
  // member addresses are computed from there and not from a base part. The pointer must not be
  // null; the callers test it first.
  static std::pair<const RecordType*, const void*> Dynamic(const T* object) {
    if constexpr (std::is_polymorphic_v<T>) {
      const RecordType* type = RecordRegistry::Find(std::type_index(typeid(*object)));
      if (!type) {
        // An object of exactly the declared type can still be described from T. For a derived type
        // there is no way from the pointer to its declaration, so it must be registered, for
        // example with RegisterRecords, before it is written.
        if (typeid(*object) == typeid(T)) return {&RecordTypeOf<T>(), object};
        ThrowUnregistered(typeid(*object));
      }
      return {type, dynamic_cast<const void*>(object)};
    } else {
      return {&RecordTypeOf<T>(), object};
    }
  }
  static void Store(Pointer& destination, T* object) {
    if constexpr (std::is_same_v<Pointer, std::shared_ptr<T>>) {
      destination = std::shared_ptr<T>(object);
    } else {
      destination.reset(object);
    }
  }
  // Builds the object that the pointer will own and returns the address of the whole object, while
  // the pointer itself holds the address of its T part. The two can differ when T is a base.
  static void* PrepareInPlace(void* d, const RecordType* type) {
    const RecordType* declared = &RecordTypeOf<T>();
    if constexpr (std::is_same_v<Pointer, std::shared_ptr<T>>) {
      // A derived type is accepted only when the declared one has a virtual destructor.
      if (type != declared && (!declared->polymorphic || !type->DerivesFrom(declared))) return nullptr;
      std::shared_ptr<void> owner = type->createShared();
      void* object = owner.get();
      // Finds the T part in the cheapest way that applies: the object itself, one conversion to
      // the direct base, or the walk up through several bases.
      void* base = type == declared         ? object
                   : type->base == declared ? type->toBase(object)
                                            : type->UpcastTo(object, declared);
      *static_cast<Pointer*>(d) = std::shared_ptr<T>(std::move(owner), static_cast<T*>(base));
      return object;
    }
    // Creates the object and converts it to its base in a single call through the table, where the
    // general way below needs two.
    if (type->base == declared && declared->polymorphic) {  // the common case, one level down
      const auto [object, base] = type->createWithBase();
      Store(*static_cast<Pointer*>(d), static_cast<T*>(base));
      return object;
    }
    if (type != declared && (!declared->polymorphic || !type->DerivesFrom(declared))) return nullptr;
    void* object = type->create();
    Store(*static_cast<Pointer*>(d), static_cast<T*>(type->UpcastTo(object, declared)));
    return object;
  }
  static ValueOps Make() {
    ValueOps ops = BaseOps<Pointer>(ValueKind::RecordPointer, ShortName(RecordInfo<T>::fullName), RecordInfo<T>::fullName);
    ops.record = &RecordTypePointer<T>;
    ops.fromNull = [](void* d) {
      static_cast<Pointer*>(d)->reset();
      return ReadResult::Ok();
    };
    ops.fromRecord = [](void* d, AnyRecord& instance) {
      const RecordType* declared = &RecordTypeOf<T>();
      if (instance.Type() != declared && !declared->polymorphic) return ReadResult::Fail(instance.Type()->shortName);
      void* base = instance.Type()->UpcastTo(instance.Object(), declared);
      // Tested before the release, so after a failure the instance still owns its object. Once
      // released, the object belongs to the pointer, which must take it at once.
      if (!base) return ReadResult::Fail(instance.Type()->shortName);
      instance.Release();
      Store(*static_cast<Pointer*>(d), static_cast<T*>(base));
      return ReadResult::Ok();
    };
    ops.prepareInPlace = &PrepareInPlace;
    ops.count = [](WriteContext& c, const void* v) {
      const Pointer& pointer = *static_cast<const Pointer*>(v);
      if (!pointer) return;
      auto [type, object] = Dynamic(pointer.get());
      c.CountRecord(type, object);
    };
    ops.write = [](WriteContext& c, const void* v) {
      const Pointer& pointer = *static_cast<const Pointer*>(v);
      if (!pointer) {
        c.WriteNull();
        return;
      }
      auto [type, object] = Dynamic(pointer.get());
      c.WriteRecord(type, object);
    };
    return ops;
  }
};

template <Record T>
struct Codec<std::unique_ptr<T>> : PointerCodec<std::unique_ptr<T>, T> {};
template <Record T>
struct Codec<std::shared_ptr<T>> : PointerCodec<std::shared_ptr<T>, T> {};

template <class T, class C, auto Pointer>
void* MemberAddress(void* object) {
  return &(static_cast<C*>(static_cast<T*>(object))->*Pointer);
}

// A member declaration with the record that declares it.
template <class C, class M>
struct Declared {
  using Owner = C;
  using Member = M;
  // Name and kind are kept as values for sorting. The member pointer needs no field, because it is
  // part of the Member type and can be used as a template argument from there.
  std::string_view name;
  MemberKind kind;
};

// Every member of C and of its bases, in the order AppendMembers lists them.
template <class C>
constexpr auto DeclaredMembers() {
  auto own = std::apply(
      [](const auto&... member) {
        return std::tuple{Declared<C, std::remove_cvref_t<decltype(member)>>{member.name, member.kind}...};
      },
      RecordInfo<C>::members);
  using Base = typename RecordBase<C>::type;
  if constexpr (std::is_void_v<Base>) {
    return own;
  } else {
    // Own members come before those of the base. The order matters, because members that compare
    // equal keep it in ForeseenOrder, and the run-time list starts from the same one.
    return std::tuple_cat(own, DeclaredMembers<Base>());
  }
}

// An ASCII guess at the root collation the members are sorted by (letters without regard to
// case, after digits and the underscore; lower case first between equals). Only a guess: the
// order it gives is used only where it matches the real one.
constexpr int CollationWeight(char c) {
  // Characters outside these groups weigh 0 and so come before the underscore.
  if (c >= 'a' && c <= 'z') return 100 + (c - 'a');
  if (c >= 'A' && c <= 'Z') return 100 + (c - 'A');
  if (c >= '0' && c <= '9') return 10 + (c - '0');
  return c == '_' ? 1 : 0;
}
// Weights decide first, then length, then case: id comes before id2, and item before Item, since
// those two differ in nothing but case. Equal names give false in both directions, which keeps the
// sort stable.
constexpr bool CollatesBefore(std::string_view a, std::string_view b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (CollationWeight(a[i]) != CollationWeight(b[i])) return CollationWeight(a[i]) < CollationWeight(b[i]);
  }
  if (a.size() != b.size()) return a.size() < b.size();
  for (size_t i = 0; i < a.size(); ++i) {
    const bool lowerA = a[i] >= 'a' && a[i] <= 'z', lowerB = b[i] >= 'a' && b[i] <= 'z';
    if (lowerA != lowerB) return lowerA;
  }
  return false;
}

// The member order of T foreseen at compile time: fields, then properties, each by the guess
// above, ties kept in declaration order.
template <class T>
constexpr auto ForeseenOrder() {
  // The result holds indexes into the declared members. PlaySettings declares mainVolume,
  // textBackgroundAlpha, autoModeSpeed and textAnimation, which gives 2, 0, 3, 1: autoModeSpeed
  // first, then mainVolume, textAnimation and textBackgroundAlpha.
  constexpr auto members = DeclaredMembers<T>();
  constexpr size_t count = std::tuple_size_v<decltype(members)>;
  std::array<std::pair<std::string_view, MemberKind>, count> keys{};
  std::apply([&](const auto&... member) {
    [[maybe_unused]] size_t i = 0;
    ((keys[i++] = {member.name, member.kind}), ...);
  }, members);
  std::array<size_t, count> order{};
  for (size_t i = 0; i < count; ++i) order[i] = i;
  for (size_t i = 1; i < count; ++i) {  // insertion sort: stable
    for (size_t j = i; j > 0; --j) {
      const auto& x = keys[order[j]];
      const auto& y = keys[order[j - 1]];
      // Kinds are compared before names, so a property never moves ahead of a field, whatever it
      // is called.
      const bool before = x.second != y.second ? x.second == MemberKind::Field : CollatesBefore(x.first, y.first);
      if (!before) break;
      std::swap(order[j], order[j - 1]);
    }
  }
  return order;
}

template <class T>
using DeclaredMembersOf = decltype(DeclaredMembers<T>());
template <class T, size_t I>
using DeclaredAt = std::tuple_element_t<ForeseenOrder<T>()[I], DeclaredMembersOf<T>>;

// Reads every member of T in the foreseen order, each reader inlined: what calling each
// member's `read` in turn does, without the calls.
template <class T, size_t... I>
[[gnu::always_inline]] inline const std::byte* ReadAllOf([[maybe_unused]] ReadContext& c,
                                                         [[maybe_unused]] const MemberOps* members, const std::byte* at,
                                                         [[maybe_unused]] void* object, std::index_sequence<I...>) {
  ((at = ReadMember<T, typename DeclaredAt<T, I>::Owner, DeclaredAt<T, I>::Member::pointer>(c, members[I], at,
                                                                                            object)),
   ...);
  // The fold over the comma operator runs from left to right, so each member is read from the
  // position where the one before it ended.
  return at;
}
// Valid only for data that holds the members of T in exactly the sorted order. The run-time list
// supplies the names for cast reports and must match the compile-time order index by index, which
// is why RecordTypeOf installs this reader only after OrderForeseen has confirmed it.
template <class T>
const std::byte* ReadAll(ReadContext& c, const RecordType& type, const std::byte* at, void* object) {
  return ReadAllOf<T>(c, type.members.data(), at, object,
                      std::make_index_sequence<std::tuple_size_v<DeclaredMembersOf<T>>>());
}

// Whether the members sorted at run time are in the foreseen order, reader for reader.
template <class T>
bool OrderForeseen(const RecordType& type) {
  constexpr size_t count = std::tuple_size_v<DeclaredMembersOf<T>>;
  if (type.members.size() != count) return false;
  return [&]<size_t... I>(std::index_sequence<I...>) {
    // Comparing the readers identifies the members, because whole record, owner and member pointer
    // are all arguments of the reader's template. A wrong guess is harmless to the data: readAll
    // is not set, and the sorted list at run time remains the order that counts.
    return ((type.members[I].read ==
             &ReadMember<T, typename DeclaredAt<T, I>::Owner, DeclaredAt<T, I>::Member::pointer>) &&
            ...);
  }(std::make_index_sequence<count>());
}

// Appends the members C declares, addressed from a T object, then those of C's bases.
template <class T, class C>
void AppendMembers(RecordType& type) {
  // T stays the same through the recursion while C moves up to the bases, so inherited members are
  // also addressed from the whole object. Asking for the table of each member type here builds
  // those tables along with the record.
  std::apply(
      [&](const auto&... member) {
        (type.members.push_back(MemberOps{member.name, member.kind,
                                          &OpsOf<typename std::remove_cvref_t<decltype(member)>::ValueType>(),
                                          &MemberAddress<T, C, std::remove_cvref_t<decltype(member)>::pointer>,
                                          &ReadMember<T, C, std::remove_cvref_t<decltype(member)>::pointer>}),
         ...);
      },
      RecordInfo<C>::members);
  using Base = typename RecordBase<C>::type;
  if constexpr (!std::is_void_v<Base>) AppendMembers<T, Base>(type);
}

}  // namespace detail

template <class T>
const ValueOps& OpsOf() {
  // Made once, on the first call, and kept at a fixed address, so references and pointers to it
  // can be stored. A const type shares the table of the plain one.
  static const ValueOps ops = detail::Codec<std::remove_cv_t<T>>::Make();
  return ops;
}

template <class T>
const RecordType& RecordTypeOf() {
  // Describing a record first describes its base, so a registered derived type always has its base
  // chain complete. A base does not refer to its derived types, so this recursion ends at the
  // root.
  static const RecordType* type = [] {
    auto* made = new RecordType();  // lives for the whole run, like the registry that points at it
    using Base = typename RecordBase<T>::type;
    made->fullName = RecordInfo<T>::fullName;
    made->shortName = detail::ShortName(RecordInfo<T>::fullName);
    made->cppType = std::type_index(typeid(T));
    // A pointer to a base may have to delete a derived object, which C++ defines only with a
    // virtual destructor. The pointer codec reads this flag and refuses derived types when it is
    // false.
    made->polymorphic = std::has_virtual_destructor_v<T>;
    if constexpr (requires { RecordInfo<T>::abstract; }) made->abstract = RecordInfo<T>::abstract;
    made->ops = &OpsOf<T>();
    made->objectSize = sizeof(T);
    made->create = []() -> void* { return new T(); };
    // Expects the address of the whole T as create returned it, not the address of a base part.
    made->destroy = [](void* object) { delete static_cast<T*>(object); };
    made->createShared = []() -> std::shared_ptr<void> { return std::make_shared<T>(); };
    if constexpr (!std::is_void_v<Base>) {
      static_assert(std::is_base_of_v<Base, T>, "a record's Base must be one of its base classes");
      made->base = &RecordTypeOf<Base>();
      made->toBase = [](void* object) -> void* { return static_cast<Base*>(static_cast<T*>(object)); };
      made->createWithBase = []() -> std::pair<void*, void*> {
        T* object = new T();
        return {object, static_cast<Base*>(object)};
      };
    }
    detail::AppendMembers<T, T>(*made);
    // Sorting has to come after the last member is appended and before the comparison with the
    // foreseen order, which would otherwise look at declaration order.
    detail::SortMembers(*made);
    if (detail::OrderForeseen<T>(*made)) made->readAll = &detail::ReadAll<T>;
    // Registered last, so a lookup finds the description complete.
    RecordRegistry::Add(made);
    return made;
  }();
  return *type;
}

template <class T>
AnyRecord AnyRecord::Make() {
  // The description and the new object must belong to the same type, because later steps cast the
  // untyped object by its description.
  return AnyRecord(&RecordTypeOf<T>(), new T());
}

// Registers record types so that files naming them can be read before any other use.
template <class... Ts>
void RegisterRecords() {
  (RecordTypeOf<Ts>(), ...);
}

}  // namespace storage
