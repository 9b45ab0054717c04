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
// a load decompresses one entry, checked against its recorded size and CRC. Names that could
// point outside a folder (rooted, "..", backslashes, drive letters, NUL) are left out. Make it
// with std::make_shared.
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

 private:
  void Open(::zip_source* source, const std::string& errorPrefix);
  void BuildEntryIndex();

  Bytes _bytes;  // the archive opened from bytes; libzip reads it on every load
  ::zip* _archive = nullptr;
  std::vector<std::string> _keys;
  std::unordered_map<std::string, uint64_t> _entries;  // key -> index in the archive
};

}  // namespace resources
