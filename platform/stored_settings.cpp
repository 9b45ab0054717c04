/*
 * Holds the values in a map and moves them to and from a small binary file as a whole. The
 * constructor calls Reload, which checks the magic and checksum before a Reader walks the entries.
 * Save builds the same layout in a buffer and writes it in one go. Setters and deletes change just
 * the map, so they reach the file with the next Save.
 */
#include "platform/stored_settings.h"

#include <zlib.h>

#include <cstring>
#include <vector>

#include "platform/application.h"
#include "platform/file_io.h"
#include "platform/log.h"

namespace platform {
namespace {

// Layout: "NSET", u32 version, u32 count, entries, u32 CRC-32 of everything before it.
// Entry: u8 kind (0 integer, 1 text), u32 key length, key, then i32 or u32 length + text.
constexpr char Magic[4] = {'N', 'S', 'E', 'T'};
constexpr uint32_t Version = 1;

// Low byte first whatever the machine's own order: 0x01020304 goes out as 04 03 02 01, and
// Reader::U32 puts it together again.
void PutU32(std::vector<std::byte>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::byte>((v >> (8 * i)) & 0xFF));
}

void PutBytes(std::vector<std::byte>& out, std::string_view s) {
  PutU32(out, static_cast<uint32_t>(s.size()));
  const auto* p = reinterpret_cast<const std::byte*>(s.data());
  out.insert(out.end(), p, p + s.size());
}

uint32_t Crc(const std::byte* data, size_t size) {
  return static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(size)));
}

// Walks bytes it does not own. Each read checks how many are left before it moves, so `_pos` never
// passes `_size` and the subtraction cannot wrap.
class Reader {
 public:
  Reader(const std::byte* data, size_t size) : _data(data), _size(size) {}
  bool U32(uint32_t& v) {
    if (_size - _pos < 4) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(_data[_pos + static_cast<size_t>(i)]) << (8 * i);
    _pos += 4;
    return true;
  }
  bool U8(uint8_t& v) {
    if (_pos >= _size) return false;
    v = static_cast<uint8_t>(_data[_pos++]);
    return true;
  }
  bool Text(std::string& s) {
    uint32_t length;
    if (!U32(length) || _size - _pos < length) return false;
    s.assign(reinterpret_cast<const char*>(_data + _pos), length);
    _pos += length;
    return true;
  }
  bool AtEnd() const { return _pos == _size; }

 private:
  const std::byte* _data;
  size_t _size;
  size_t _pos = 0;
};

}  // namespace

StoredSettings::StoredSettings(std::filesystem::path file) : _file(std::move(file)) { Reload(); }

StoredSettings& StoredSettings::Default() {
  static StoredSettings settings(Application::PersistentDataPath() / FileName);
  return settings;
}

void StoredSettings::Reload() {
  _values.clear();
  auto bytes = ReadFile(_file);
  if (!bytes) return;
  const std::byte* data = bytes->data();
  const size_t size = bytes->size();
  // 16 bytes is a file without entries: magic, version, count and checksum, 4 each. The size is
  // tested first because the code below subtracts from it.
  bool ok = size >= 16 && std::memcmp(data, Magic, 4) == 0;
  if (ok) {
    Reader crcReader(data + size - 4, 4);
    uint32_t stored = 0;
    ok = crcReader.U32(stored) && stored == Crc(data, size - 4);
  }
  // Filled apart from `_values`, so that a file failing half way leaves none of its entries
  // behind.
  std::map<std::string, Value, std::less<>> values;
  if (ok) {
    // Skips the magic in front and leaves out the checksum behind, 8 bytes together.
    Reader reader(data + 4, size - 8);
    uint32_t version = 0, count = 0;
    ok = reader.U32(version) && version == Version && reader.U32(count);
    for (uint32_t i = 0; ok && i < count; ++i) {
      uint8_t kind = 0;
      std::string key;
      ok = reader.U8(kind) && reader.Text(key);
      if (!ok) break;
      if (kind == 0) {
        uint32_t raw = 0;
        ok = reader.U32(raw);
        values[key] = static_cast<int32_t>(raw);
      } else if (kind == 1) {
        std::string text;
        ok = reader.Text(text);
        values[key] = std::move(text);
      } else {
        ok = false;
      }
    }
    // Bytes left over after the last entry count as damage too.
    ok = ok && reader.AtEnd();
  }
  // A file with another version number also ends up here.
  if (!ok) {
    std::filesystem::path aside = _file;
    aside += ".bad";
    // With an error code, a rename that fails does not throw; the settings start empty either way.
    std::error_code error;
    std::filesystem::rename(_file, aside, error);
    Log::Warning("platform", "Stored settings in " + _file.string() + " are damaged; set aside as " + aside.string());
    return;
  }
  _values = std::move(values);
}

int32_t StoredSettings::GetInt(std::string_view key, int32_t fallback) const {
  auto it = _values.find(key);
  if (it == _values.end()) return fallback;
  // Nothing is converted: a key that holds text gives the fallback, as a missing key does.
  if (const auto* v = std::get_if<int32_t>(&it->second)) return *v;
  return fallback;
}

std::string StoredSettings::GetString(std::string_view key, std::string_view fallback) const {
  auto it = _values.find(key);
  if (it == _values.end()) return std::string(fallback);
  if (const auto* v = std::get_if<std::string>(&it->second)) return *v;
  return std::string(fallback);
}

void StoredSettings::SetInt(std::string_view key, int32_t value) { _values[std::string(key)] = value; }

void StoredSettings::SetString(std::string_view key, std::string_view value) {
  _values[std::string(key)] = std::string(value);
}

bool StoredSettings::HasKey(std::string_view key) const { return _values.find(key) != _values.end(); }

void StoredSettings::DeleteKey(std::string_view key) {
  auto it = _values.find(key);
  if (it != _values.end()) _values.erase(it);
}

void StoredSettings::DeleteAll() { _values.clear(); }

bool StoredSettings::Save() {
  std::vector<std::byte> out;
  out.insert(out.end(), reinterpret_cast<const std::byte*>(Magic), reinterpret_cast<const std::byte*>(Magic) + 4);
  PutU32(out, Version);
  PutU32(out, static_cast<uint32_t>(_values.size()));
  // The map is sorted by key, so equal settings give equal bytes.
  for (const auto& [key, value] : _values) {
    const bool isInt = std::holds_alternative<int32_t>(value);
    out.push_back(static_cast<std::byte>(isInt ? 0 : 1));
    PutBytes(out, key);
    if (isInt) {
      PutU32(out, static_cast<uint32_t>(std::get<int32_t>(value)));
    } else {
      PutBytes(out, std::get<std::string>(value));
    }
  }
  // Has to come last: it covers everything put so far, and is computed before its own 4 bytes are
  // added.
  PutU32(out, Crc(out.data(), out.size()));
  // The settings hold the device identity: readable by the owner only.
  return WriteFileAtomic(_file, out, FileAccess::OwnerOnly);
}

}  // namespace platform
