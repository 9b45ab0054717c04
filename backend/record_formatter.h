#pragma once

// The formatter of one record type and the resolver that finds formatters by type. Every record
// that crosses the wire has exactly one formatter; formatters are stateless after construction,
// so one instance per type serves every request.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "backend/formatter_error.h"
#include "backend/message_pack_reader.h"
#include "backend/message_pack_writer.h"

namespace backend {

struct DecodeOptions {
  // Levels of arrays and maps (records, lists, dictionaries and skipped values) a body may nest.
  int maxDepth = MessagePackReader::DefaultMaxDepth;
};

class IRecordResolver;

// What every formatter is, whatever its record type; resolvers keep them through it.
class FormatterBase {
 public:
  virtual ~FormatterBase() = default;
};

template <class T>
class IRecordFormatter : public FormatterBase {
 public:
  // Writes the value, or nil for none, at offset, enlarging the buffer when it is too short;
  // returns the number of bytes written.
  int32_t Serialize(std::vector<std::byte>& buffer, int32_t offset, const T* value, IRecordResolver& resolver) const {
    if (offset < 0) throw FormatterError("MessagePack: negative offset " + std::to_string(offset));
    MessagePackWriter writer(buffer, static_cast<size_t>(offset));
    Write(writer, value, resolver);
    return static_cast<int32_t>(writer.Position() - static_cast<size_t>(offset));
  }
  // Reads one value at offset: the record, or none for nil; readSize receives the bytes consumed.
  // Raises FormatterError, leaving readSize alone, when the bytes do not hold a valid value.
  std::optional<T> Deserialize(std::span<const std::byte> bytes, int32_t offset, IRecordResolver& resolver,
                               int32_t& readSize, const DecodeOptions& options = {}) const {
    if (offset < 0) throw FormatterError("MessagePack: negative offset " + std::to_string(offset));
    MessagePackReader reader(bytes, static_cast<size_t>(offset), options.maxDepth);
    std::optional<T> value = Read(reader, resolver);
    readSize = static_cast<int32_t>(reader.Position() - static_cast<size_t>(offset));
    return value;
  }

  // The same on a writer or reader that nested values share, so that depth counts across them.
  virtual void Write(MessagePackWriter& writer, const T* value, IRecordResolver& resolver) const = 0;
  std::optional<T> Read(MessagePackReader& reader, IRecordResolver& resolver) const {
    if (reader.TryReadNil()) return std::nullopt;
    std::optional<T> value(std::in_place);
    ReadInto(reader, resolver, *value);
    return value;
  }
  // Reads a value that is not nil into `fresh`, an object just made by T's constructor (list
  // elements are read in place this way). On a raise, `fresh` is left half read.
  virtual void ReadInto(MessagePackReader& reader, IRecordResolver& resolver, T& fresh) const = 0;
};

// A small number per C++ type, the same for the whole process; resolvers index their caches by it.
uint32_t NextFormatterTypeId();
template <class T>
uint32_t FormatterTypeId() {
  static const uint32_t id = NextFormatterTypeId();
  return id;
}

// What a resolver is asked for. The standard formatter (strings, numbers, lists, dictionaries)
// can only be made where the C++ type is known, so the request carries its factory.
struct FormatterRequest {
  uint32_t typeId;
  std::string (*typeName)();
  std::unique_ptr<FormatterBase> (*makeStandard)();  // null when the type has none
};

template <class T>
FormatterRequest RequestFor();  // defined in standard_formatters.h

class IRecordResolver {
 public:
  virtual ~IRecordResolver() = default;

  // The formatter of T, or null when this resolver does not answer for T.
  template <class T>
  const IRecordFormatter<T>* GetFormatter() {
    return static_cast<const IRecordFormatter<T>*>(Find(RequestFor<T>()));
  }
  // The same, raising FormatterError when nothing answers.
  template <class T>
  const IRecordFormatter<T>& RequireFormatter() {
    if (const IRecordFormatter<T>* formatter = GetFormatter<T>()) return *formatter;
    throw FormatterError("No formatter for " + RequestFor<T>().typeName());
  }

  // Answers only with a formatter made for request.typeId's type.
  virtual const FormatterBase* Find(const FormatterRequest& request) = 0;
};

}  // namespace backend
