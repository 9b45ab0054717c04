#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "storage/binary_format.h"
#include "storage/byte_reader.h"
#include "storage/record_codec.h"
#include "storage/value.h"

namespace storage {

// The tagged binary object format ("TBSD"): records, lists, maps, texts and numbers to bytes and
// back. Keeps no state between calls; safe from any thread. Messages go to onError; structural
// damage raises BinaryReadError; Serialize raises SerializationError for values it cannot hold.
class BinarySerializer {
 public:
  static constexpr std::byte Signature[4] = {std::byte{0x54}, std::byte{0x42}, std::byte{0x53}, std::byte{0x44}};
  static constexpr uint8_t FormatVersion = 2;

  // The file for `value`, or none (more than 127 record types, an unknown compression, or a
  // zlib compression that failed).
  template <class T>
  static std::optional<std::vector<std::byte>> Serialize(const T& value, const SerializeOptions* options = nullptr) {
    const SerializeOptions defaults;
    const SerializeOptions& used = options ? *options : defaults;
    WriteContext context(used);
    const ValueOps& ops = OpsOf<T>();
    ops.count(context, &value);
    if (context.TypeCount() > 127) return std::nullopt;
    context.FinishCounting();
    context.WriteTables();
    ops.write(context, &value);
    return Finish(context, used);
  }
  // A file whose root is null.
  static std::optional<std::vector<std::byte>> SerializeNull(const SerializeOptions* options = nullptr);

  // The root as a T, or none. Data with a null pointer counts as absent.
  template <class T>
  static std::optional<T> Deserialize(std::span<const std::byte> data, const DeserializeOptions* options = nullptr) {
    if (data.data() == nullptr) return std::nullopt;
    const ValueOps& ops = OpsOf<T>();
    // The file finds records by name: T's own record types must be known before the first read.
    static const bool reachable = (RecordRegistry::AddReachable(ops), true);
    (void)reachable;
    std::optional<ByteReader> reader = CreateReadStream(data, options);
    if (!reader) return std::nullopt;
    ReadContext context(*reader, options);
    if (!BeginTyped(context)) return std::nullopt;
    T result{};
    const ReadResult read = context.ReadInto(context.Tag(), ops, &result);
    if (read.status == ReadResult::Null) return std::nullopt;
    if (read.status == ReadResult::Failed) {
      context.Message("Invalid cast: " + std::string(read.ValueType()) + " to " + std::string(ops.name));
      return std::nullopt;
    }
    return result;
  }

  // The untyped read: the root as a value tree, or none.
  static std::optional<Value> Deserialize(std::span<const std::byte> data, const DeserializeOptions* options = nullptr);

  // Checks the header and undoes the compression; the reader starts at the payload.
  static std::optional<ByteReader> CreateReadStream(std::span<const std::byte> data,
                                                    const DeserializeOptions* options = nullptr);
  static bool HasSignature(std::span<const std::byte> data);
  // The tables after the header; raise BinaryReadError when they would take more memory than
  // `maxAllocation` bytes.
  static std::vector<TypeEntry> ReadTypeTable(ByteReader& reader,
                                              size_t maxAllocation = DeserializeOptions{}.maxAllocation);
  static std::vector<std::string> ReadStringPool(ByteReader& reader,
                                                 size_t maxAllocation = DeserializeOptions{}.maxAllocation);

 private:
  static std::optional<std::vector<std::byte>> Finish(WriteContext& context, const SerializeOptions& options);
  static bool BeginTyped(ReadContext& context);
};

}  // namespace storage
