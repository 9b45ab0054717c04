// Feeds any bytes to the typed reader (a chapter-like record family) and to the untyped reader.
// Either may give nothing or raise BinaryReadError, and nothing else may happen. A typed read
// that gives a chapter must write back, and that file must read and write again to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <span>

#include "storage/binary_serializer.h"
#include "tests/storage/chapter_records.h"

namespace {

using storage::BinaryReadError;
using storage::BinarySerializer;

void CheckWritesBack(const chapter_records::Chapter& chapter) {
  storage::SerializeOptions options;
  options.compression = storage::Compression::None;
  const auto first = BinarySerializer::Serialize(chapter, &options);
  if (!first) {
    std::fprintf(stderr, "a chapter that was read cannot be written\n");
    std::abort();
  }
  const auto again = BinarySerializer::Deserialize<chapter_records::Chapter>(*first);
  if (!again) {
    std::fprintf(stderr, "a written chapter does not read back\n");
    std::abort();
  }
  if (BinarySerializer::Serialize(*again, &options) != first) {
    std::fprintf(stderr, "a chapter read back writes other bytes\n");
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = (chapter_records::RegisterChapterRecords(), true);
  (void)registered;
  const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);

  storage::DeserializeOptions options;
  options.onError = [](const std::string&) {};
  // Files may name a type the program lacks; this one the factory makes.
  options.typeFactory = [](std::string_view name) {
    return name == "Narrio.Tests.Made" ? storage::AnyRecord::Make<chapter_records::Text>() : storage::AnyRecord();
  };

  try {
    if (const auto chapter = BinarySerializer::Deserialize<chapter_records::Chapter>(bytes, &options))
      CheckWritesBack(*chapter);
  } catch (const BinaryReadError&) {
  }
  try {
    (void)BinarySerializer::Deserialize(bytes, &options);
  } catch (const BinaryReadError&) {
  }
  return 0;
}
