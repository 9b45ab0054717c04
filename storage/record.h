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

  constexpr explicit Member(std::string_view memberName) : name(memberName) {}
  constexpr Member AsProperty() const {
    Member copy = *this;
    copy.kind = MemberKind::Property;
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
