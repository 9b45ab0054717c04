#pragma once

// The one declaration of a record type, read by every format (the tagged binary object format
// here; MessagePack and JSON formatters elsewhere). Declare it next to the struct:
//
//   struct Text : Command { std::string speaker; std::string text; };
//   template <> struct storage::RecordInfo<Text> {
//     static constexpr std::string_view fullName = "Narrio.Player.Commands.UI.Text";
//     using Base = Command;  // void for a root record
//     static constexpr auto members = std::tuple{Member<&Text::speaker>("speaker"),
//                                                Member<&Text::text>("text")};
//   };
//
// The full name is written out as files spell it ("." between namespaces, "+" before a nested
// type), never derived from the C++ name. Members are listed in declaration order; formats that
// need another order sort them themselves.
//
// Facts that only one format needs are tags on the same entries, ignored by the others: the
// backend's MessagePack formatters read `shape` (a map keyed by member name, the default, or an
// array), `.Key(i)` (the element index in an array-shaped record, by default the member's
// position) and `.ReadOnly()` (written, but a decoded value is dropped):
//
//   template <> struct storage::RecordInfo<Params> {
//     static constexpr std::string_view fullName = "Narrio.Backend.Params";
//     static constexpr RecordShape shape = RecordShape::Map;
//     static constexpr auto members = std::tuple{Member<&Params::id>("id").ReadOnly(),
//                                                Member<&Params::name>("name")};
//   };

#include <array>
#include <concepts>
#include <cstdint>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace storage {

template <class T>
struct RecordInfo;  // specialised once per record type

template <class T>
concept Record = requires {
  { RecordInfo<T>::fullName } -> std::convertible_to<std::string_view>;
  RecordInfo<T>::members;
};

// The declared Base of a record, void when it has none.
template <class T, class = void>
struct RecordBase {
  using type = void;
};
template <class T>
struct RecordBase<T, std::void_t<typename RecordInfo<T>::Base>> {
  using type = typename RecordInfo<T>::Base;
};

// How a record is laid out where a format offers a choice; see ShapeOf.
enum class RecordShape : uint8_t {
  Map,    // members by name
  Array,  // members by index
  // An array whose members are not on the wire: written as an empty array, any array read by
  // skipping its elements, leaving the members as the constructor made them.
  OpaqueArray,
};

// The declared shape of a record, Map when its declaration names none.
template <class T>
constexpr RecordShape ShapeOf() {
  if constexpr (requires { RecordInfo<T>::shape; }) {
    return RecordInfo<T>::shape;
  } else {
    return RecordShape::Map;
  }
}

enum class MemberKind : uint8_t {
  Field,     // sorted among the fields
  Property,  // sorted among the properties, after every field
};

template <auto Pointer>
struct Member;

template <class Class, class Type, Type Class::*Pointer>
struct Member<Pointer> {
  using Owner = Class;
  using ValueType = Type;
  static constexpr auto pointer = Pointer;

  std::string_view name;
  MemberKind kind = MemberKind::Field;
  int key = -1;           // element index in array-shaped records; -1: the member's position
  bool readOnly = false;  // written, but a decoded value is dropped

  constexpr explicit Member(std::string_view memberName) : name(memberName) {}
  constexpr Member AsProperty() const {
    Member copy = *this;
    copy.kind = MemberKind::Property;
    return copy;
  }
  constexpr Member Key(int index) const {
    Member copy = *this;
    copy.key = index;
    return copy;
  }
  constexpr Member ReadOnly() const {
    Member copy = *this;
    copy.readOnly = true;
    return copy;
  }
};

// Names of an enumeration, as files spell them:
//   template <> struct storage::EnumInfo<Easing> {
//     static constexpr std::string_view fullName = "Narrio.Player.Easing";
//     static constexpr bool flags = false;
//     static constexpr std::array names = {EnumName<Easing>{"Linear", Easing::Linear}, ...};
//   };
template <class E>
struct EnumName {
  std::string_view name;
  E value;
};

template <class E>
struct EnumInfo;

template <class E>
concept DeclaredEnum = std::is_enum_v<E> && requires {
  { EnumInfo<E>::fullName } -> std::convertible_to<std::string_view>;
  EnumInfo<E>::names;
};

}  // namespace storage
