/*
 * Builds, at compile time, a list of a record's members, and from it the names, wire indexes and
 * per-member functions that the map and array formatters work from. A member's position in that
 * list identifies it throughout: the same number picks its key, its reader and its writer. On
 * reading, an incoming key or element index is turned into a position, and the function at that
 * position decodes the value into the object. MakeFormatter picks the class from the declared
 * shape, and static_asserts reject records whose header or keys would not fit.
 */
#pragma once

// The formatters of declared records, generated from their storage::RecordInfo declaration: a
// map-shaped record is a map keyed by member name, an array-shaped one an array indexed by
// member (the member's `.Key(i)`, else its position). Members are the record's own, then its
// bases'. Reading starts from the record's constructor, resets every writable member to zero
// or null, then reads each entry into its member: an absent key leaves zero or null, a
// `.ReadOnly()` member keeps the constructor's value, unknown keys and surplus elements are
// skipped whole, and the same key twice keeps the later value.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "backend/key_dictionary.h"
#include "backend/standard_formatters.h"
#include "storage/record.h"

namespace backend {
namespace detail {

// Recurses up the chain of bases until RecordBase gives void. Own members come first, so a member
// added to a derived record shifts the positions of its bases' members, and with them the wire
// index of a base member without a key.
template <class T>
constexpr auto AllMembers() {
  using Base = typename storage::RecordBase<T>::type;
  if constexpr (std::is_void_v<Base>) {
    return storage::RecordInfo<T>::members;
  } else {
    return std::tuple_cat(storage::RecordInfo<T>::members, AllMembers<Base>());
  }
}

template <class T>
inline constexpr auto MembersOf = AllMembers<T>();
template <class T>
inline constexpr size_t MemberCount = std::tuple_size_v<std::remove_cv_t<decltype(MembersOf<T>)>>;
template <class T, size_t I>
using MemberAt = std::remove_cvref_t<decltype(std::get<I>(MembersOf<T>))>;

template <class T, size_t... I>
constexpr std::array<std::string_view, sizeof...(I)> NamesOf(std::index_sequence<I...>) {
  return {std::get<I>(MembersOf<T>).name...};
}
template <class T>
inline constexpr auto MemberNames = NamesOf<T>(std::make_index_sequence<MemberCount<T>>{});

// A negative key stands for none and gives way to the position. Two members without keys get {0,
// 1}; if the second has Key(0) instead, the result is {0, 0} and the static_assert in
// ArrayRecordFormatter stops the build.
template <class T, size_t... I>
constexpr std::array<int, sizeof...(I)> IndexesOf(std::index_sequence<I...>) {
  return {(std::get<I>(MembersOf<T>).key >= 0 ? std::get<I>(MembersOf<T>).key : static_cast<int>(I))...};
}
template <class T>
inline constexpr auto MemberIndexes = IndexesOf<T>(std::make_index_sequence<MemberCount<T>>{});

template <size_t N>
constexpr bool AllDistinct(const std::array<std::string_view, N>& names) {
  for (size_t i = 0; i < N; ++i)
    for (size_t j = i + 1; j < N; ++j)
      if (names[i] == names[j]) return false;
  return true;
}
template <size_t N>
constexpr bool AllDistinct(const std::array<int, N>& indexes) {
  for (size_t i = 0; i < N; ++i)
    for (size_t j = i + 1; j < N; ++j)
      if (indexes[i] == indexes[j]) return false;
  return true;
}
template <size_t N>
constexpr bool AllShort(const std::array<std::string_view, N>& names) {
  for (std::string_view name : names)
    if (name.size() > 31) return false;
  return true;
}

// A pointer to a base's member applies to a derived object as well, so inherited members need no
// cast.
template <class T, size_t I>
auto& MemberOf(T& object) {
  return object.*MemberAt<T, I>::pointer;
}
template <class T, size_t I>
const auto& MemberOf(const T& object) {
  return object.*MemberAt<T, I>::pointer;
}

template <class T, size_t I>
void ReadMember(T& object, MessagePackReader& reader, IRecordResolver& resolver) {
  using Value = typename MemberAt<T, I>::ValueType;
  if constexpr (std::get<I>(MembersOf<T>).readOnly) {
    // The value is still decoded, into a local that is discarded, because the reader has to move
    // past it before the next key or element.
    Value dropped{};
    ValueCodec<Value>::Read(reader, resolver, dropped);
  } else {
    ValueCodec<Value>::Read(reader, resolver, MemberOf<T, I>(object));
  }
}

template <class T, size_t I>
void WriteMember(const T& object, MessagePackWriter& writer, IRecordResolver& resolver) {
  using Value = typename MemberAt<T, I>::ValueType;
  ValueCodec<Value>::Write(writer, MemberOf<T, I>(object), resolver);
}

// One lambda per member, so that if constexpr can drop the assignment for a read-only one. This
// also undoes default member initializers: the params of an AiChatRequest start filled, are
// emptied here, and come back only if the input carries them.
template <class T, size_t... I>
void ResetWritable(T& object, std::index_sequence<I...>) {
  (
      [&] {
        if constexpr (!std::get<I>(MembersOf<T>).readOnly) {
          MemberOf<T, I>(object) = typename MemberAt<T, I>::ValueType{};
        }
      }(),
      ...);
}

// One signature whatever the member's value type, which lets a position found at run time select
// the function from an array.
template <class T>
using MemberReader = void (*)(T&, MessagePackReader&, IRecordResolver&);
template <class T>
using MemberWriter = void (*)(const T&, MessagePackWriter&, IRecordResolver&);

template <class T, size_t... I>
constexpr std::array<MemberReader<T>, sizeof...(I)> ReadersOf(std::index_sequence<I...>) {
  return {&ReadMember<T, I>...};
}
template <class T, size_t... I>
constexpr std::array<MemberWriter<T>, sizeof...(I)> WritersOf(std::index_sequence<I...>) {
  return {&WriteMember<T, I>...};
}

}  // namespace detail

template <class T>
class MapRecordFormatter final : public IRecordFormatter<T> {
  static constexpr size_t Count = detail::MemberCount<T>;
  static_assert(Count <= 15, "a record's header is one byte: at most 15 members");
  static_assert(detail::AllShort(detail::MemberNames<T>), "every key is a fixstr: at most 31 bytes");
  static_assert(detail::AllDistinct(detail::MemberNames<T>), "two members share a key");

 public:
  // Encodes each key once, so that Write just hands over finished bytes. A name of n bytes becomes
  // 0xA0 | n followed by the name: "id" gives A2 69 64 with size 3. AllShort keeps n within the
  // five length bits and the whole key within the 32-byte buffer.
  MapRecordFormatter() : _dictionary(detail::MemberNames<T>) {
    for (size_t i = 0; i < Count; ++i) {
      const std::string_view name = detail::MemberNames<T>[i];
      EncodedKey& key = _keys[i];
      key.size = static_cast<uint8_t>(1 + name.size());
      key.bytes[0] = static_cast<std::byte>(0xA0 | name.size());
      for (size_t b = 0; b < name.size(); ++b) key.bytes[1 + b] = static_cast<std::byte>(name[b]);
    }
  }

  void Write(MessagePackWriter& writer, const T* value, IRecordResolver& resolver) const override {
    if (!value) {
      writer.WriteNil();
      return;
    }
    writer.WriteMapHeader(static_cast<uint32_t>(Count));
    WriteAll(writer, *value, resolver, std::make_index_sequence<Count>{});
  }

  void ReadInto(MessagePackReader& reader, IRecordResolver& resolver, T& fresh) const override {
    auto nesting = reader.Nest();
    const uint32_t entries = reader.ReadMapHeader();
    // Has to come before the loop; run later, it would wipe values already read.
    detail::ResetWritable(fresh, std::make_index_sequence<Count>{});
    if constexpr (Count == 0) {
      // A record without members takes any map: every key and value is skipped.
      for (uint32_t i = 0; i < entries; ++i) {
        reader.Skip();
        reader.Skip();
      }
    } else {
      static constexpr auto readers = detail::ReadersOf<T>(std::make_index_sequence<Count>{});
      // Passed to Find as the position to expect next: one past the last match, so 1 after member
      // 0. After the last member it equals Count, which is no member's position. An unknown key
      // leaves it unchanged.
      size_t expected = 0;
      for (uint32_t i = 0; i < entries; ++i) {
        const int index = _dictionary.Find(reader.ReadString(), expected);
        if (index < 0) {
          reader.Skip();
          continue;
        }
        readers[static_cast<size_t>(index)](fresh, reader, resolver);
        expected = static_cast<size_t>(index) + 1;
      }
    }
  }

 private:
  struct EncodedKey {
    uint8_t size = 0;
    std::byte bytes[32] = {};
  };

  // The comma fold runs left to right, giving key, value, key, value in list order, as many pairs
  // as the map header announced.
  template <size_t... I>
  void WriteAll(MessagePackWriter& writer, const T& value, IRecordResolver& resolver, std::index_sequence<I...>) const {
    ((writer.WriteSmallRaw(_keys[I].bytes, _keys[I].size), detail::WriteMember<T, I>(value, writer, resolver)), ...);
  }

  std::array<EncodedKey, Count> _keys;  // the key table: each key as a complete MessagePack string
  KeyDictionary _dictionary;
};

template <class T>
class ArrayRecordFormatter final : public IRecordFormatter<T> {
  static constexpr size_t Count = detail::MemberCount<T>;
  static_assert(detail::AllDistinct(detail::MemberIndexes<T>), "two members share an index");
  // Highest index plus one, or 0 without members. Keys 0 and 3 give 4, with two unused slots
  // between them. The cast holds because IndexesOf leaves no negative index.
  static constexpr size_t Length = [] {
    size_t length = 0;
    for (int index : detail::MemberIndexes<T>) length = std::max(length, static_cast<size_t>(index) + 1);
    return length;
  }();
  static_assert(Length <= 15, "a record's header is one byte: at most 15 elements");
  // The member at each element index; -1 for an index no member holds, written as nil.
  static constexpr std::array<int, Length> MemberAtIndex = [] {
    // Filled with -1 first because 0 is a valid member position. Indexes {2, 0} turn into {1, -1,
    // 0}: element 0 belongs to member 1.
    std::array<int, Length> at{};
    for (int& member : at) member = -1;
    for (size_t i = 0; i < Count; ++i) at[static_cast<size_t>(detail::MemberIndexes<T>[i])] = static_cast<int>(i);
    return at;
  }();

 public:
  void Write(MessagePackWriter& writer, const T* value, IRecordResolver& resolver) const override {
    if (!value) {
      writer.WriteNil();
      return;
    }
    static constexpr auto writers = detail::WritersOf<T>(std::make_index_sequence<Count>{});
    writer.WriteArrayHeader(static_cast<uint32_t>(Length));
    for (const int member : MemberAtIndex) {
      if (member < 0) {
        writer.WriteNil();
      } else {
        writers[static_cast<size_t>(member)](*value, writer, resolver);
      }
    }
  }

  void ReadInto(MessagePackReader& reader, IRecordResolver& resolver, T& fresh) const override {
    static constexpr auto readers = detail::ReadersOf<T>(std::make_index_sequence<Count>{});
    auto nesting = reader.Nest();
    const uint32_t elements = reader.ReadArrayHeader();
    detail::ResetWritable(fresh, std::make_index_sequence<Count>{});
    for (uint32_t i = 0; i < elements; ++i) {
      // The bound is tested first, since MemberAtIndex has no entry at Length or beyond. With
      // Length 2, an input of 5 elements has its last 3 skipped, and an input of 1 leaves the
      // second member as it was before the loop.
      if (i < Length && MemberAtIndex[i] >= 0) {
        readers[static_cast<size_t>(MemberAtIndex[i])](fresh, reader, resolver);
      } else {
        reader.Skip();
      }
    }
  }
};

// A record whose members are not on the wire: an empty array out, any array in, every element
// skipped and the members left as the constructor made them.
template <class T>
class OpaqueArrayFormatter final : public IRecordFormatter<T> {
 public:
  void Write(MessagePackWriter& writer, const T* value, IRecordResolver&) const override {
    if (!value) {
      writer.WriteNil();
      return;
    }
    writer.WriteArrayHeader(0);
  }
  void ReadInto(MessagePackReader& reader, IRecordResolver&, T&) const override {
    auto nesting = reader.Nest();
    const uint32_t elements = reader.ReadArrayHeader();
    for (uint32_t i = 0; i < elements; ++i) reader.Skip();
  }
};

// conditional_t names the formatter classes without instantiating them, so the static_asserts of a
// class apply just to records of its shape. A shape other than the two tested gets the map
// formatter.
template <storage::Record T>
using RecordFormatter = std::conditional_t<
    storage::ShapeOf<T>() == storage::RecordShape::Array, ArrayRecordFormatter<T>,
    std::conditional_t<storage::ShapeOf<T>() == storage::RecordShape::OpaqueArray, OpaqueArrayFormatter<T>,
                       MapRecordFormatter<T>>>;

// The formatter of any type a formatter table may list: a declared record, or a standard type.
template <class T>
std::unique_ptr<FormatterBase> MakeFormatter() {
  // FormatterTable::Of takes the address of this function for every type it is given, so the
  // layout checks run in the build even for a record that is never requested.
  if constexpr (storage::Record<T>) {
    return std::make_unique<RecordFormatter<T>>();
  } else {
    static_assert(HasStandardFormatter<T>, "neither a declared record nor a standard type");
    return MakeStandardFormatter<T>();
  }
}

}  // namespace backend
