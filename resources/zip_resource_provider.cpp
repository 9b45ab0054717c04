#include "resources/zip_resource_provider.h"

#include <zip.h>

#include <cstring>
#include <fstream>

#include "platform/log.h"
#include "platform/unicode.h"

namespace resources {

namespace {

constexpr const char* Tag = "resources";

uint64_t Little(const unsigned char* p, int bytes) {
  uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

// The entry count the archive's end record declares, or none when there is no end record.
// Read before libzip, which would load the whole central directory, however long.
std::optional<uint64_t> DeclaredEntries(const unsigned char* data, size_t size) {
  if (size < 22) return std::nullopt;
  const size_t lowest = size > 65557 ? size - 65557 : 0;
  for (size_t at = size - 22 + 1; at-- > lowest;) {
    const unsigned char* end = data + at;
    if (Little(end, 4) != 0x06054b50) continue;
    uint64_t count = Little(end + 10, 2);
    if (count == 0xFFFF && at >= 20 && Little(end - 20, 4) == 0x07064b50) {
      const uint64_t offset = Little(end - 20 + 8, 8);
      if (offset + 56 <= size && Little(data + offset, 4) == 0x06064b50) count = Little(data + offset + 32, 8);
    }
    return count;
  }
  return std::nullopt;
}

std::string ZipError(zip_error_t* error) {
  const char* text = zip_error_strerror(error);
  return text ? text : "unknown error";
}

}  // namespace

bool ZipResourceProvider::IsSafeName(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos) return false;
  if (name.find('\0') != std::string_view::npos) return false;
  if (name.size() >= 2 && name[1] == ':' && ((name[0] | 0x20) >= 'a' && (name[0] | 0x20) <= 'z')) return false;
  size_t start = 0;
  while (start <= name.size()) {
    const size_t slash = name.find('/', start);
    const std::string_view segment = name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (segment == "..") return false;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return true;
}

ZipResourceProvider::ZipResourceProvider(const std::string& path) {
  const std::string prefix = "Unable to read zip file " + path + " error: ";
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) {
    platform::Log::Error(Tag, prefix + "the file cannot be opened");
    return;
  }
  // Only the tail, for the declared entry count.
  const auto size = static_cast<int64_t>(in.tellg());
  const int64_t tail = std::min<int64_t>(size, 65557 + 56);
  std::vector<unsigned char> end(static_cast<size_t>(tail));
  in.seekg(size - tail);
  in.read(reinterpret_cast<char*>(end.data()), tail);
  if (const auto count = DeclaredEntries(end.data(), end.size()); count && static_cast<int64_t>(*count) > maxEntries) {
    platform::Log::Error(Tag, prefix + "it lists " + std::to_string(*count) + " entries, more than allowed");
    return;
  }
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_file_create(path.c_str(), 0, -1, &error);
  if (!source) {
    platform::Log::Error(Tag, prefix + ZipError(&error));
    zip_error_fini(&error);
    return;
  }
  zip_error_fini(&error);
  Open(source, prefix);
}

ZipResourceProvider::ZipResourceProvider(Bytes bytes) : _bytes(std::move(bytes)) {
  const std::string prefix = "Unable to read zip, error: ";
  const auto* data = reinterpret_cast<const unsigned char*>(_bytes.data());
  if (const auto count = DeclaredEntries(data, _bytes.size()); count && static_cast<int64_t>(*count) > maxEntries) {
    platform::Log::Error(Tag, prefix + "it lists " + std::to_string(*count) + " entries, more than allowed");
    return;
  }
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(_bytes.empty() ? "" : static_cast<const void*>(_bytes.data()),
                                                  _bytes.size(), 0, &error);
  if (!source) {
    platform::Log::Error(Tag, prefix + ZipError(&error));
    zip_error_fini(&error);
    return;
  }
  zip_error_fini(&error);
  Open(source, prefix);
}

ZipResourceProvider::~ZipResourceProvider() {
  if (_archive) zip_discard(_archive);
}

void ZipResourceProvider::Open(zip_source_t* source, const std::string& errorPrefix) {
  zip_error_t error;
  zip_error_init(&error);
  _archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (!_archive) {
    platform::Log::Error(Tag, errorPrefix + ZipError(&error));
    zip_source_free(source);
    zip_error_fini(&error);
    return;
  }
  zip_error_fini(&error);
  BuildEntryIndex();
}

void ZipResourceProvider::BuildEntryIndex() {
  const zip_int64_t count = zip_get_num_entries(_archive, 0);
  size_t unsafe = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    // Names as stored: a name that is not UTF-8 is kept byte for byte.
    if (zip_stat_index(_archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &stat) != 0 ||
        !(stat.valid & ZIP_STAT_NAME)) {
      continue;
    }
    const std::string_view name(stat.name);
    if (name.empty() || name.back() == '/') continue;  // a folder
    if (!IsSafeName(name)) {
      ++unsafe;
      continue;
    }
    std::string key = platform::ToLowerInvariant(name);
    if (_entries.contains(key)) continue;
    _entries.emplace(key, static_cast<uint64_t>(i));
    _keys.push_back(std::move(key));
  }
  if (unsafe > 0) {
    platform::Log::Warning(Tag, "Zip entries whose names point outside their folder were left out: " + std::to_string(unsafe));
  }
}

void ZipResourceProvider::LoadDataImplementation(std::string_view name, BytesCallback onLoaded) {
  if (name.empty() || !_archive) {
    onLoaded(std::nullopt);
    return;
  }
  const auto found = _entries.find(platform::ToLowerInvariant(name));
  if (found == _entries.end()) {
    onLoaded(std::nullopt);
    return;
  }
  const auto fail = [&](const std::string& why) {
    platform::Log::Error(Tag, "Unable to extract zip entry " + found->first + ": " + why);
    onLoaded(std::nullopt);
  };
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(_archive, found->second, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) return fail("no size");
  if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE) return fail("encrypted");
  if (static_cast<int64_t>(stat.size) > maxEntryBytes) return fail("larger than allowed");
  zip_file_t* file = zip_fopen_index(_archive, found->second, 0);
  if (!file) return fail(zip_strerror(_archive));
  Bytes bytes(static_cast<size_t>(stat.size));
  size_t done = 0;
  bool broken = false;
  while (done < bytes.size()) {
    const zip_int64_t got = zip_fread(file, bytes.data() + done, bytes.size() - done);
    if (got <= 0) {
      broken = true;
      break;
    }
    done += static_cast<size_t>(got);
  }
  // One more byte: data past the recorded size means the record lied. Reading to the end also
  // makes libzip check the CRC.
  std::byte extra;
  const zip_int64_t more = broken ? -1 : zip_fread(file, &extra, 1);
  std::string why = broken ? zip_file_strerror(file) : more < 0 ? zip_file_strerror(file) : "";
  if (more > 0) why = "longer than its recorded size";
  zip_fclose(file);
  if (broken || more != 0) return fail(why);
  onLoaded(std::move(bytes));
}

bool ZipResourceProvider::ListImplementation(std::string_view subPath, ListCallback onReady) {
  std::vector<std::string> names;
  if (subPath.empty()) {
    names = _keys;
  } else {
    const std::string prefix = platform::ToLowerInvariant(subPath);
    for (const std::string& key : _keys) {
      if (key.starts_with(prefix)) names.push_back(key.substr(prefix.size()));
    }
  }
  onReady(std::move(names));
  return true;
}

}  // namespace resources
