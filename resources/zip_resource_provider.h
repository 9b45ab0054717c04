#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "resources/resource_provider.h"

struct zip;
struct zip_source;

namespace resources {

// Resources from one zip archive, opened from a file or from bytes. Entries are found by their
// names lower-cased (the same lower-casing as the catalogue's), the first of equal names wins;
// a load decompresses one entry, checked against its recorded size and CRC. Names are read as
// the archive stores them; names that could point outside a folder (rooted, "..", backslashes,
// drive letters, NUL) and names flagged UTF-8 that are not are left out, never the archive.
// Make it with std::make_shared.
class ZipResourceProvider : public ResourceProvider {
 public:
  // The largest entry a load extracts; a zip bomb's recorded size is refused before any work.
  static inline int64_t maxEntryBytes = 64LL * 1024 * 1024;
  // The most entries an archive may list; more are refused before the directory is read.
  static inline int64_t maxEntries = 100000;

  explicit ZipResourceProvider(const std::string& path);
  explicit ZipResourceProvider(Bytes bytes);
  ~ZipResourceProvider() override;

  bool IsOpen() const { return _archive != nullptr; }
  // Keys in archive order.
  const std::vector<std::string>& Keys() const { return _keys; }

  void LoadDataImplementation(std::string_view name, BytesCallback onLoaded) override;
  // Keys that begin with the lower-cased sub-path, with it cut off; always true.
  bool ListImplementation(std::string_view subPath, ListCallback onReady) override;

  // False for a name that is rooted or holds "..", "\", a drive prefix or NUL.
  static bool IsSafeName(std::string_view name);

  // What the central directory says of one member, read from its bytes.
  struct Member {
    std::string name;  // the stored bytes, unconverted
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t crc = 0;
    uint64_t compressedSize = 0;
    uint64_t size = 0;
    uint64_t localOffset = 0;
    uint64_t recordOffset = 0;  // of its central directory record
    uint64_t index = 0;         // in archive order
  };
  class Archive;

 private:
  void Open(const std::string& errorPrefix);
  void BuildEntryIndex(const std::vector<Member>& members);

  std::unique_ptr<Archive> _source;  // the archive's bytes, read again on every load
  ::zip* _archive = nullptr;
  std::vector<std::string> _keys;
  std::unordered_map<std::string, Member> _entries;  // key -> the member
};

}  // namespace resources
