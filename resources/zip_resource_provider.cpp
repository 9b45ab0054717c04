/*
 * Serves the members of a zip archive through libzip, checked against a directory walk of its own.
 * The constructors wrap a file or a block of memory in an Archive; Open finds the end record,
 * limits the entry count, walks the directory and patches name flags before libzip reads the same
 * Archive as its source. BuildEntryIndex keeps the members on which both readings agree, under
 * lower-case keys that loading and listing share. The Archive must outlive the libzip handle,
 * which reads through it.
 */
#include "resources/zip_resource_provider.h"

#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>

#include "platform/log.h"
#include "platform/unicode.h"

namespace resources {

namespace {

constexpr const char* Tag = "resources";
// Bit 11 of a member's general purpose flags: its name and comment are UTF-8.
constexpr uint16_t Utf8Flag = 0x0800;

// Reads a little-endian number byte by byte, so neither alignment nor the machine's byte order
// matters: 34 12 gives 0x1234. At most 8 bytes fit the result.
uint64_t Little(const unsigned char* p, int bytes) {
  uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool IsUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    // A continuation byte, 0x80 to 0xBF, cannot start a character and gets length 0.
    const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (length == 0 || c > 0xF4 || c == 0xC0 || c == 0xC1 || i + length > n) return false;
    // The shift leaves the lead byte's payload: 5 bits for length 2, 4 for 3 and 3 for 4. E2 82 AC
    // becomes 2, then 130, then 0x20AC.
    uint32_t code = c & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      code = (code << 6) | (p[i + k] & 0x3F);
    }
    // The smallest code that needs this length. E0 80 AF decodes to 0x2F, below 0x800, and is
    // refused as overlong.
    const uint32_t lowest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

std::string ZipError(zip_error_t* error) {
  const char* text = zip_error_strerror(error);
  // A std::string must not be built from a null pointer, hence the fallback text.
  return text ? text : "unknown error";
}

// Where the central directory lies, as the end record says.
struct DirectoryEnd {
  uint64_t count = 0;
  uint64_t size = 0;
  // Taken by ReadDirectory as a position from the archive's first byte.
  uint64_t offset = 0;
};

}  // namespace

// The archive's bytes, from memory or read in place from a file, as a libzip source. libzip
// refuses a whole archive for one name flagged UTF-8 that is not: the flag of such a name is
// hidden from it (the name is left out anyway), so that the other members stay readable.
class ZipResourceProvider::Archive {
 public:
  // _size may read _bytes because _bytes is declared, and so initialised, before it; the members
  // must keep that order.
  explicit Archive(Bytes bytes) : _bytes(std::move(bytes)), _size(_bytes.size()) {}
  // Takes over the descriptor, which the destructor closes. A negative _fd means that the bytes
  // are in memory.
  Archive(int fd, uint64_t size) : _fd(fd), _size(size) {}
  ~Archive() {
    if (_fd >= 0) ::close(_fd);
    zip_error_fini(&_error);
  }
  // A copy would close the descriptor twice, and libzip holds this object's address.
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  uint64_t Size() const { return _size; }

  bool ReadAt(uint64_t at, void* into, size_t count) {
    // Compared by subtraction because offsets come from the archive: with `at` at the 64-bit
    // maximum, at + 20 would wrap to 19 and pass.
    if (at > _size || count > _size - at) return false;
    if (_fd < 0) {
      if (count > 0) std::memcpy(into, _bytes.data() + at, count);
      return true;
    }
    // Directory records are small and many: they come from one window of the file.
    constexpr size_t Window = 64 * 1024;
    if (count > Window / 4) return ReadFile(at, into, count);
    // A miss refills the window from `at` on. As count is at most a quarter of the window and lies
    // within the archive, the new window covers the whole read.
    if (at < _windowStart || at + count > _windowStart + _window.size()) {
      _window.resize(static_cast<size_t>(std::min<uint64_t>(Window, _size - at)));
      if (!ReadFile(at, _window.data(), _window.size())) {
        // Emptied so that a later read does not take half-filled data for the file's.
        _window.clear();
        return false;
      }
      _windowStart = at;
    }
    std::memcpy(into, _window.data() + (at - _windowStart), count);
    return true;
  }

  // The byte at `offset` reads as `value` to libzip.
  void Patch(uint64_t offset, unsigned char value) { _patches.emplace(offset, value); }

  // libzip gets this object as user data but does not own it, which is why the free command below
  // releases nothing.
  zip_source_t* Source(zip_error_t* error) { return zip_source_function_create(&Archive::Callback, this, error); }

  std::optional<DirectoryEnd> FindEnd();
  // The members in archive order, or none when the directory cannot be walked.
  std::optional<std::vector<Member>> ReadDirectory(const DirectoryEnd& end);

 private:
  bool ReadFile(uint64_t at, void* into, size_t count) const {
    auto* bytes = static_cast<char*>(into);
    size_t done = 0;
    while (done < count) {
      // A read may return less than asked, so the loop goes on from what it has. Zero means that
      // the file ends before the size taken at opening, and counts as a failure.
      const ssize_t got = ::pread(_fd, bytes + done, count - done, static_cast<off_t>(at + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      done += static_cast<size_t>(got);
    }
    return true;
  }

  // Answers libzip's commands over ReadAt. A negative result makes libzip ask for the reason with
  // ZIP_SOURCE_ERROR, so _error is set before each such return.
  static zip_int64_t Callback(void* userdata, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* self = static_cast<Archive*>(userdata);
    switch (command) {
      case ZIP_SOURCE_OPEN:
        self->_position = 0;
        return 0;
      case ZIP_SOURCE_READ: {
        // At the end of the archive the count shrinks to what is left and then to 0, which libzip
        // reads as the end of the data.
        const uint64_t left = self->_size - std::min(self->_position, self->_size);
        const auto count = static_cast<size_t>(std::min<uint64_t>(length, left));
        if (count > 0 && !self->ReadAt(self->_position, data, count)) {
          zip_error_set(&self->_error, ZIP_ER_READ, EIO);
          return -1;
        }
        // Patches change the copy handed to libzip, not the archive. In a read of 50 bytes from
        // position 100, a patch at 120 lands in data[20].
        for (auto it = self->_patches.lower_bound(self->_position);
             it != self->_patches.end() && it->first < self->_position + count; ++it) {
          static_cast<unsigned char*>(data)[it->first - self->_position] = it->second;
        }
        self->_position += count;
        return static_cast<zip_int64_t>(count);
      }
      case ZIP_SOURCE_CLOSE:
      case ZIP_SOURCE_FREE:
        return 0;
      case ZIP_SOURCE_STAT: {
        auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &self->_error);
        if (!stat) return -1;
        zip_stat_init(stat);
        // These figures describe the archive as a whole, as one stored, unencrypted stream, not a
        // member in it.
        stat->size = self->_size;
        stat->comp_size = self->_size;
        stat->comp_method = ZIP_CM_STORE;
        stat->encryption_method = ZIP_EM_NONE;
        stat->valid |= ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&self->_error, data, length);
      case ZIP_SOURCE_SEEK: {
        const zip_int64_t at = zip_source_seek_compute_offset(self->_position, self->_size, data, length, &self->_error);
        if (at < 0) return -1;
        self->_position = static_cast<uint64_t>(at);
        return 0;
      }
      case ZIP_SOURCE_TELL:
        return static_cast<zip_int64_t>(self->_position);
      case ZIP_SOURCE_SUPPORTS:
        // Must name the commands handled above; -1 ends the argument list. No write command is
        // among them, so the source is read-only.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                              ZIP_SOURCE_SUPPORTS, -1);
      default:
        zip_error_set(&self->_error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }

  Bytes _bytes;
  int _fd = -1;
  uint64_t _size = 0;
  std::vector<unsigned char> _window;
  uint64_t _windowStart = 0;
  // Ordered by offset, as the read command looks for the first patch at or after its position.
  std::map<uint64_t, unsigned char> _patches;
  // Belongs to the callback alone. ReadAt takes its own offset, so direct reads do not disturb
  // libzip's place.
  uint64_t _position = 0;
  zip_error_t _error = MakeError();

  static zip_error_t MakeError() {
    zip_error_t error;
    zip_error_init(&error);
    return error;
  }
};

std::optional<DirectoryEnd> ZipResourceProvider::Archive::FindEnd() {
  // The end record lies in the last 64 KiB (its comment at most 65535 bytes); the zip64 record
  // it points to may lie anywhere.
  const auto tail = static_cast<size_t>(std::min<uint64_t>(_size, 65557));
  // An end record without a comment takes 22 bytes; nothing shorter can be a zip.
  if (tail < 22) return std::nullopt;
  std::vector<unsigned char> data(tail);
  if (!ReadAt(_size - tail, data.data(), tail)) return std::nullopt;
  // Goes backwards, so the record nearest the end wins. The test decrements: with a tail of 100
  // bytes, `at` runs from 78 down to 0.
  for (size_t at = tail - 22 + 1; at-- > 0;) {
    const unsigned char* end = data.data() + at;
    if (Little(end, 4) != 0x06054b50) continue;
    DirectoryEnd found{Little(end + 10, 2), Little(end + 12, 4), Little(end + 16, 4)};
    const uint64_t position = _size - tail + at;
    unsigned char locator[20];
    // A field with all bits set says that the real value is in the zip64 record, which a 20-byte
    // locator just before this record points to.
    if ((found.count == 0xFFFF || found.size == 0xFFFFFFFF || found.offset == 0xFFFFFFFF) && position >= 20 &&
        ReadAt(position - 20, locator, 20) && Little(locator, 4) == 0x07064b50) {
      unsigned char record[56];
      // If the zip64 record does not turn up, the plain values stand, as they may be meant
      // literally: an archive can hold exactly 65535 members.
      if (ReadAt(Little(locator + 8, 8), record, 56) && Little(record, 4) == 0x06064b50) {
        found = {Little(record + 32, 8), Little(record + 40, 8), Little(record + 48, 8)};
      }
    }
    return found;
  }
  return std::nullopt;
}

// Walks the records one after another from end.offset. One unreadable record gives up the whole
// list, because later positions depend on its lengths.
std::optional<std::vector<ZipResourceProvider::Member>> ZipResourceProvider::Archive::ReadDirectory(
    const DirectoryEnd& end) {
  std::vector<Member> members;
  uint64_t at = end.offset;
  std::vector<unsigned char> variable;
  for (uint64_t i = 0; i < end.count; ++i) {
    unsigned char record[46];
    // Also bounds the loop: a count larger than the archive can hold soon runs into a failed read
    // or a wrong signature.
    if (!ReadAt(at, record, sizeof record) || Little(record, 4) != 0x02014b50) return std::nullopt;
    Member member;
    member.flags = static_cast<uint16_t>(Little(record + 8, 2));
    member.method = static_cast<uint16_t>(Little(record + 10, 2));
    member.crc = static_cast<uint32_t>(Little(record + 16, 4));
    member.compressedSize = Little(record + 20, 4);
    member.size = Little(record + 24, 4);
    member.localOffset = Little(record + 42, 4);
    member.recordOffset = at;
    // Must equal libzip's index for the same member, since it is later passed to libzip's calls.
    member.index = i;
    const size_t nameLength = Little(record + 28, 2);
    const size_t extraLength = Little(record + 30, 2);
    const size_t commentLength = Little(record + 32, 2);
    variable.resize(nameLength + extraLength);
    if (!ReadAt(at + sizeof record, variable.data(), variable.size())) return std::nullopt;
    member.name.assign(reinterpret_cast<const char*>(variable.data()), nameLength);
    // Sizes and offset that do not fit 32 bits follow in the zip64 field, in this order.
    for (size_t field = nameLength; field + 4 <= variable.size();) {
      const uint64_t id = Little(variable.data() + field, 2);
      const size_t length = Little(variable.data() + field + 2, 2);
      const size_t data = field + 4;
      // An extra field that claims to reach past the area ends the search without refusing the
      // member.
      if (data + length > variable.size()) break;
      if (id == 0x0001) {
        size_t next = data;
        for (uint64_t* value : {&member.size, &member.compressedSize, &member.localOffset}) {
          // Values that fit are absent from the field. If size and local offset are all ones but
          // the compressed size is 1000, the first 8 bytes are the size and the next 8 the offset.
          if (*value != 0xFFFFFFFF) continue;
          if (next + 8 > data + length) return std::nullopt;
          *value = Little(variable.data() + next, 8);
          next += 8;
        }
      }
      field = data + length;
    }
    members.push_back(std::move(member));
    // The comment is stepped over unread.
    at += sizeof record + nameLength + extraLength + commentLength;
  }
  return members;
}

// Refuses empty and absolute names, backslashes, zero bytes, drive prefixes and any ".." segment.
bool ZipResourceProvider::IsSafeName(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos) return false;
  if (name.find('\0') != std::string_view::npos) return false;
  // Setting bit 0x20 folds an ASCII capital to lower case, so "C:" and "c:" are both caught.
  if (name.size() >= 2 && name[1] == ':' && ((name[0] | 0x20) >= 'a' && (name[0] | 0x20) <= 'z')) return false;
  size_t start = 0;
  while (start <= name.size()) {
    const size_t slash = name.find('/', start);
    const std::string_view segment = name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    // Compared as a whole segment: "a/../b" is refused, "a..b" is not.
    if (segment == "..") return false;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return true;
}

ZipResourceProvider::ZipResourceProvider(const std::string& path) {
  const std::string prefix = "Unable to read zip file " + path + " error: ";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  // Opening a folder for reading can succeed, so the kind of file is checked as well.
  if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    // No Archive owns the descriptor yet, so it is closed here.
    if (fd >= 0) ::close(fd);
    platform::Log::Error(Tag, prefix + "the file cannot be opened");
    return;
  }
  _source = std::make_unique<Archive>(fd, static_cast<uint64_t>(info.st_size));
  Open(prefix);
}

ZipResourceProvider::ZipResourceProvider(Bytes bytes) : _source(std::make_unique<Archive>(std::move(bytes))) {
  Open("Unable to read zip, error: ");
}

ZipResourceProvider::~ZipResourceProvider() {
  // Closes without writing. _source is still alive at this point, as members are destroyed after
  // the destructor's body, and libzip may call back into it.
  if (_archive) zip_discard(_archive);
}

void ZipResourceProvider::Open(const std::string& errorPrefix) {
  // The count is read before libzip, which would load the whole central directory, however long.
  const auto end = _source->FindEnd();
  // Clamped before the cast, so that a count past INT64_MAX does not turn negative and pass the
  // limit.
  if (end && static_cast<int64_t>(std::min<uint64_t>(end->count, INT64_MAX)) > maxEntries) {
    platform::Log::Error(Tag, errorPrefix + "it lists " + std::to_string(end->count) + " entries, more than allowed");
    return;
  }
  // Without an end record libzip is still tried, so that its own error text reaches the log.
  auto members = end ? _source->ReadDirectory(*end) : std::nullopt;
  if (members) {
    for (const Member& member : *members) {
      if ((member.flags & Utf8Flag) && !IsUtf8(member.name)) {
        // The flags start at byte 8 of the record, so byte 9 is their upper half: 0x0808 is
        // patched to 0x00 there. member.flags keeps the bit, by which BuildEntryIndex recognises
        // the name. Patching has to precede the opening, when libzip reads the directory.
        _source->Patch(member.recordOffset + 9, static_cast<unsigned char>((member.flags & ~Utf8Flag) >> 8));
      }
    }
  }
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = _source->Source(&error);
  if (!source) {
    platform::Log::Error(Tag, errorPrefix + ZipError(&error));
    zip_error_fini(&error);
    return;
  }
  // Without ZIP_CHECKCONS: it refuses a whole archive for two members of one name, where the
  // first of a key is to win. A member's local header is checked when it is loaded instead.
  _archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (!_archive) {
    platform::Log::Error(Tag, errorPrefix + ZipError(&error));
    // After a failed open the source still belongs to the caller; after a successful one the
    // archive frees it.
    zip_source_free(source);
    zip_error_fini(&error);
    return;
  }
  zip_error_fini(&error);
  // Members are matched to libzip's entries by index, which needs equal counts.
  if (!members || static_cast<zip_int64_t>(members->size()) != zip_get_num_entries(_archive, 0)) {
    platform::Log::Error(Tag, errorPrefix + "its central directory cannot be read");
    zip_discard(_archive);
    _archive = nullptr;
    return;
  }
  BuildEntryIndex(*members);
}

void ZipResourceProvider::BuildEntryIndex(const std::vector<Member>& members) {
  size_t unsafe = 0;
  size_t badlyEncoded = 0;
  for (const Member& member : members) {
    // libzip reads the same directory; a member it sees otherwise is not served.
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(_archive, member.index, ZIP_FL_ENC_RAW, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE) ||
        stat.size != member.size || stat.comp_size != member.compressedSize || stat.crc != member.crc) {
      continue;
    }
    const std::string_view name(member.name);
    if (name.empty() || name.back() == '/') continue;  // a folder
    if ((member.flags & Utf8Flag) && !IsUtf8(name)) {
      ++badlyEncoded;
      continue;
    }
    if (!IsSafeName(name)) {
      ++unsafe;
      continue;
    }
    // Names not flagged UTF-8 keep their bytes.
    std::string key = platform::ToLowerInvariant(name);
    // The first member of a key wins, also when two names differ in case alone.
    if (_entries.contains(key)) continue;
    _entries.emplace(key, member);
    // _keys keeps the archive's order for listings; the key was copied into _entries above and can
    // be moved now.
    _keys.push_back(std::move(key));
  }
  if (unsafe > 0) {
    platform::Log::Warning(Tag, "Zip entries whose names point outside their folder were left out: " + std::to_string(unsafe));
  }
  if (badlyEncoded > 0) {
    platform::Log::Warning(Tag, "Zip entries whose names are flagged UTF-8 but are not were left out: " +
                                    std::to_string(badlyEncoded));
  }
}

void ZipResourceProvider::LoadDataImplementation(std::string_view name, BytesCallback onLoaded) {
  if (name.empty() || !_archive) {
    onLoaded(std::nullopt);
    return;
  }
  // Only case is folded. Backslashes are not turned into slashes, so a name with one finds
  // nothing.
  const auto found = _entries.find(platform::ToLowerInvariant(name));
  if (found == _entries.end()) {
    onLoaded(std::nullopt);
    return;
  }
  // Logs and answers the callback, so each `return fail(...)` gives the one answer and leaves.
  const auto fail = [&](const std::string& why) {
    platform::Log::Error(Tag, "Unable to extract zip entry " + found->first + ": " + why);
    onLoaded(std::nullopt);
  };
  const Member& member = found->second;
  // The local header must name the member as the directory does, with the same method.
  unsigned char local[30];
  // Stays empty if the header cannot be read or does not fit. Indexed names are not empty, so the
  // comparison below then fails.
  std::string localName;
  if (_source->ReadAt(member.localOffset, local, sizeof local) && Little(local, 4) == 0x04034b50 &&
      Little(local + 8, 2) == member.method) {
    localName.resize(Little(local + 26, 2));
    if (!_source->ReadAt(member.localOffset + sizeof local, localName.data(), localName.size())) localName.clear();
  }
  if (localName != member.name) return fail("its local header does not match the directory");
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(_archive, member.index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) return fail("no size");
  if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE) return fail("encrypted");
  if (static_cast<int64_t>(stat.size) > maxEntryBytes) return fail("larger than allowed");
  zip_file_t* file = zip_fopen_index(_archive, member.index, 0);
  if (!file) return fail(zip_strerror(_archive));
  Bytes bytes(static_cast<size_t>(stat.size));
  size_t done = 0;
  bool broken = false;
  while (done < bytes.size()) {
    const zip_int64_t got = zip_fread(file, bytes.data() + done, bytes.size() - done);
    // Zero counts as broken too: the data ended before the recorded size. An empty member skips
    // this loop and is still checked by the read below.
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
  // Copied before zip_fclose, which frees the text together with the file.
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
    // A plain text prefix, not a folder: "ui" turns "ui/a.png" into "/a.png". Case is folded as in
    // the keys.
    const std::string prefix = platform::ToLowerInvariant(subPath);
    for (const std::string& key : _keys) {
      if (key.starts_with(prefix)) names.push_back(key.substr(prefix.size()));
    }
  }
  onReady(std::move(names));
  return true;
}

}  // namespace resources
