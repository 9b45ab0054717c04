#pragma once

// How each member type is written and read, and the standard formatters of the types that are
// not records: Int32, Boolean, String, enumerations, lists and dictionaries. Numbers, flags,
// texts and enumerations are written in place; lists, dictionaries and records go through the
// formatter that the resolver gives for their type.

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "backend/record_formatter.h"
#include "storage/ordered_map.h"
#include "storage/record.h"

namespace backend {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsList : std::false_type {};
template <class T>
struct IsList<std::vector<T>> : std::true_type {};
template <class T>
struct IsDictionary : std::false_type {};
template <class K, class V>
struct IsDictionary<std::map<K, V>> : std::true_type {};
// Text keys in insertion order, for params maps whose key order is part of the wire form.
template <class T>
struct IsOrderedDictionary : std::false_type {};
template <class V>
struct IsOrderedDictionary<storage::OrderedMap<V>> : std::true_type {};
template <class V>
struct IsDictionary<storage::OrderedMap<V>> : std::true_type {};

// Written in place, without a formatter.
template <class T>
concept InlineValue = std::is_same_v<T, int32_t> || std::is_same_v<T, bool> || std::is_same_v<T, std::string> ||
                      (std::is_enum_v<T> && sizeof(T) <= sizeof(int32_t));
// Reached through the resolver.
template <class T>
concept ResolvedValue = storage::Record<T> || IsList<T>::value || IsDictionary<T>::value;

template <class T>
std::string TypeNameOf() {
  if constexpr (std::is_same_v<T, int32_t>) {
    return "Int32";
  } else if constexpr (std::is_same_v<T, bool>) {
    return "Boolean";
  } else if constexpr (std::is_same_v<T, std::string>) {
    return "String";
  } else if constexpr (storage::Record<T>) {
    return std::string(storage::RecordInfo<T>::fullName);
  } else if constexpr (storage::DeclaredEnum<T>) {
    return std::string(storage::EnumInfo<T>::fullName);
  } else if constexpr (IsOptional<T>::value) {
    return TypeNameOf<typename T::value_type>() + "?";
  } else if constexpr (IsList<T>::value) {
    return "List<" + TypeNameOf<typename T::value_type>() + ">";
  } else if constexpr (IsOrderedDictionary<T>::value) {
    return "OrderedDictionary<String, " + TypeNameOf<typename T::Entry::second_type>() + ">";
  } else if constexpr (IsDictionary<T>::value) {
    return "Dictionary<" + TypeNameOf<typename T::key_type>() + ", " + TypeNameOf<typename T::mapped_type>() + ">";
  } else {
    return typeid(T).name();
  }
}

// Writes and reads one member or element of type T.
template <class T>
struct ValueCodec {
  static_assert(InlineValue<T> || ResolvedValue<T>, "no MessagePack form for this member type");

  static void Write(MessagePackWriter& writer, const T& value, IRecordResolver& resolver) {
    if constexpr (std::is_same_v<T, int32_t>) {
      writer.WriteInt32(value);
    } else if constexpr (std::is_same_v<T, bool>) {
      writer.WriteBool(value);
    } else if constexpr (std::is_same_v<T, std::string>) {
      writer.WriteString(value);
    } else if constexpr (std::is_enum_v<T>) {
      writer.WriteInt32(static_cast<int32_t>(value));
    } else {
      resolver.RequireFormatter<T>().Write(writer, &value, resolver);
    }
  }

  // A String that cannot be null reads nil as the empty text, a list or dictionary as empty; a
  // record that cannot be null refuses it.
  static void Read(MessagePackReader& reader, IRecordResolver& resolver, T& out) {
    if constexpr (std::is_same_v<T, int32_t>) {
      out = reader.ReadInt32();
    } else if constexpr (std::is_same_v<T, bool>) {
      out = reader.ReadBool();
    } else if constexpr (std::is_same_v<T, std::string>) {
      if (reader.TryReadNil()) {
        out.clear();
      } else {
        out.assign(reader.ReadString());
      }
    } else if constexpr (std::is_enum_v<T>) {
      out = static_cast<T>(reader.ReadInt32());
    } else {
      if (reader.TryReadNil()) {
        if constexpr (storage::Record<T>) {
          throw FormatterError("MessagePack: nil for " + TypeNameOf<T>() + ", which cannot be null, at byte " +
                               std::to_string(reader.Position() - 1));
        } else {
          out.clear();
          return;
        }
      }
      out = T{};
      resolver.RequireFormatter<T>().ReadInto(reader, resolver, out);
    }
  }
};

// Null is nil, both ways.
template <class T>
struct ValueCodec<std::optional<T>> {
  static void Write(MessagePackWriter& writer, const std::optional<T>& value, IRecordResolver& resolver) {
    if (value) {
      ValueCodec<T>::Write(writer, *value, resolver);
    } else {
      writer.WriteNil();
    }
  }
  static void Read(MessagePackReader& reader, IRecordResolver& resolver, std::optional<T>& out) {
    if (reader.TryReadNil()) {
      out.reset();
      return;
    }
    if constexpr (ResolvedValue<T>) {
      const IRecordFormatter<T>& formatter = resolver.RequireFormatter<T>();
      out.emplace();
      formatter.ReadInto(reader, resolver, *out);
    } else {
      if (!out) out.emplace();
      ValueCodec<T>::Read(reader, resolver, *out);
    }
  }
};

// Numbers, flags, texts and enumerations as values of their own (a response under a code that is
// a single value, or the default resolver asked for them directly).
template <InlineValue T>
class InlineFormatter final : public IRecordFormatter<T> {
 public:
  void Write(MessagePackWriter& writer, const T* value, IRecordResolver& resolver) const override {
    if (value) {
      ValueCodec<T>::Write(writer, *value, resolver);
    } else {
      writer.WriteNil();
    }
  }
  void ReadInto(MessagePackReader& reader, IRecordResolver& resolver, T& fresh) const override {
    ValueCodec<T>::Read(reader, resolver, fresh);
  }
};

// A record with no members on the wire, in the record's own shape: an empty map or array.
template <storage::Record T>
std::span<const std::byte> EmptyRecordBytes() {
  static constexpr std::byte EmptyMap[] = {std::byte{0x80}};
  static constexpr std::byte EmptyArray[] = {std::byte{0x90}};
  if constexpr (storage::ShapeOf<T>() == storage::RecordShape::Map) {
    return EmptyMap;
  } else {
    return EmptyArray;
  }
}

// Lists: nil for null, else any array form; the header written is the shortest. A nil element
// of a list of records is the record as an empty map or array gives it.
template <class E>
class ListFormatter final : public IRecordFormatter<std::vector<E>> {
 public:
  using List = std::vector<E>;

  void Write(MessagePackWriter& writer, const List* list, IRecordResolver& resolver) const override {
    if (!list) {
      writer.WriteNil();
      return;
    }
    writer.WriteArrayHeader(static_cast<uint32_t>(list->size()));
    if constexpr (ResolvedValue<E>) {
      const IRecordFormatter<E>& element = resolver.RequireFormatter<E>();
      for (const E& item : *list) element.Write(writer, &item, resolver);
    } else if constexpr (std::is_same_v<E, bool>) {
      for (const bool item : *list) writer.WriteBool(item);
    } else {
      for (const E& item : *list) ValueCodec<E>::Write(writer, item, resolver);
    }
  }

  void ReadInto(MessagePackReader& reader, IRecordResolver& resolver, List& fresh) const override {
    auto nesting = reader.Nest();
    const uint32_t count = reader.ReadArrayHeader();
    // The count is already bounded by the bytes left; a cap on the first allocation keeps a
    // short body of nils from reserving room for large elements it never fills.
    fresh.clear();
    fresh.reserve(std::min<uint32_t>(count, 4096));
    if constexpr (ResolvedValue<E>) {
      const IRecordFormatter<E>* element = nullptr;
      for (uint32_t i = 0; i < count; ++i) {
        if (reader.TryReadNil()) {
          if constexpr (storage::Record<E>) {
            // A null record in the list: the element reads as a record with no members given,
            // so that one empty entry keeps its place and the rest of the answer stands.
            if (!element) element = &resolver.RequireFormatter<E>();
            MessagePackReader empty(EmptyRecordBytes<E>());
            element->ReadInto(empty, resolver, fresh.emplace_back());
          } else {
            fresh.emplace_back();
          }
          continue;
        }
        if (!element) element = &resolver.RequireFormatter<E>();
        element->ReadInto(reader, resolver, fresh.emplace_back());
      }
    } else if constexpr (std::is_same_v<E, bool>) {
      for (uint32_t i = 0; i < count; ++i) fresh.push_back(reader.ReadBool());
    } else {
      for (uint32_t i = 0; i < count; ++i) ValueCodec<E>::Read(reader, resolver, fresh.emplace_back());
    }
  }
};

// Dictionaries: nil for null, else any map form. Entries are written in key order; a key that
// comes twice keeps its later value.
template <class K, class V>
class DictionaryFormatter final : public IRecordFormatter<std::map<K, V>> {
 public:
  using Map = std::map<K, V>;

  void Write(MessagePackWriter& writer, const Map* map, IRecordResolver& resolver) const override {
    if (!map) {
      writer.WriteNil();
      return;
    }
    writer.WriteMapHeader(static_cast<uint32_t>(map->size()));
    for (const auto& [key, value] : *map) {
      ValueCodec<K>::Write(writer, key, resolver);
      ValueCodec<V>::Write(writer, value, resolver);
    }
  }

  void ReadInto(MessagePackReader& reader, IRecordResolver& resolver, Map& fresh) const override {
    auto nesting = reader.Nest();
    const uint32_t count = reader.ReadMapHeader();
    fresh.clear();
    for (uint32_t i = 0; i < count; ++i) {
      K key{};
      if constexpr (std::is_same_v<K, std::string>) {
        if (reader.NextType() != MessagePackType::String) {
          throw FormatterError("MessagePack: dictionary key at byte " + std::to_string(reader.Position()) +
                               " is not a string");
        }
      }
      ValueCodec<K>::Read(reader, resolver, key);
      ValueCodec<V>::Read(reader, resolver, fresh[std::move(key)]);
    }
  }
};

// Insertion-ordered dictionaries: entries written in their order; a key read twice keeps its
// first place and its later value.
template <class V>
class OrderedDictionaryFormatter final : public IRecordFormatter<storage::OrderedMap<V>> {
 public:
  using Map = storage::OrderedMap<V>;

  void Write(MessagePackWriter& writer, const Map* map, IRecordResolver& resolver) const override {
    if (!map) {
      writer.WriteNil();
      return;
    }
    writer.WriteMapHeader(static_cast<uint32_t>(map->size()));
    for (const auto& [key, value] : *map) {
      writer.WriteString(key);
      ValueCodec<V>::Write(writer, value, resolver);
    }
  }

  void ReadInto(MessagePackReader& reader, IRecordResolver& resolver, Map& fresh) const override {
    auto nesting = reader.Nest();
    const uint32_t count = reader.ReadMapHeader();
    fresh.clear();
    for (uint32_t i = 0; i < count; ++i) {
      if (reader.NextType() != MessagePackType::String) {
        throw FormatterError("MessagePack: dictionary key at byte " + std::to_string(reader.Position()) +
                             " is not a string");
      }
      std::string key(reader.ReadString());
      V value{};
      ValueCodec<V>::Read(reader, resolver, value);
      fresh.Set(std::move(key), std::move(value));
    }
  }
};

template <class T>
constexpr bool HasStandardFormatter = InlineValue<T> || IsList<T>::value || IsDictionary<T>::value;

template <class T>
std::unique_ptr<FormatterBase> MakeStandardFormatter() {
  if constexpr (InlineValue<T>) {
    return std::make_unique<InlineFormatter<T>>();
  } else if constexpr (IsList<T>::value) {
    return std::make_unique<ListFormatter<typename T::value_type>>();
  } else if constexpr (IsOrderedDictionary<T>::value) {
    return std::make_unique<OrderedDictionaryFormatter<typename T::Entry::second_type>>();
  } else {
    return std::make_unique<DictionaryFormatter<typename T::key_type, typename T::mapped_type>>();
  }
}

template <class T>
FormatterRequest RequestFor() {
  if constexpr (HasStandardFormatter<T>) {
    return {FormatterTypeId<T>(), &TypeNameOf<T>, &MakeStandardFormatter<T>};
  } else {
    return {FormatterTypeId<T>(), &TypeNameOf<T>, nullptr};
  }
}

}  // namespace backend
