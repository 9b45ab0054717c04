/*
 * Turns contents into checked, compressed files under one folder and back. A write passes its name
 * through PathOf, packs the bytes, puts them in a temporary file, moves a good current file to the
 * backup name and renames the temporary one into place. A read takes the same name check, unpacks
 * the file and tries the backup when that gives nothing. Both sides use the length limit in the
 * shared settings, so lowering it can make files written earlier unreadable.
 */
#include "storage/user_data_store.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

#include "platform/application.h"
#include "platform/file_io.h"
#include "platform/log.h"

namespace storage {
namespace {

UserDataStore::Options& MutableSettings() {
  static UserDataStore::Options options;
  return options;
}

// Shifts instead of a memory copy keep the file format the same on machines of either byte order:
// 300 is stored as 2C 01 00 00.
void PutI32(std::byte* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::byte>((value >> (8 * i)) & 0xFF);
}

uint32_t GetU32(const std::byte* in) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(in[i]) << (8 * i);
  return value;
}

// zlib takes the length as a uInt, so larger data goes in pieces of at most 1 GiB: 2.5 GiB takes
// three rounds. Empty data skips the loop and gives the initial CRC, 0.
uint32_t Crc32(const std::byte* data, size_t size) {
  uLong crc = crc32(0L, Z_NULL, 0);
  while (size > 0) {
    const uInt chunk = static_cast<uInt>(std::min<size_t>(size, 1u << 30));
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data), chunk);
    data += chunk;
    size -= chunk;
  }
  return static_cast<uint32_t>(crc);
}

// Inflates one raw deflate stream into exactly `out` bytes. A stream that ends early is not an
// error (the CRC decides); one that would produce more, or is corrupt, is.
bool InflateInto(std::span<const std::byte> in, std::span<std::byte> out) {
  z_stream stream{};
  // Negative window bits select raw deflate, with no zlib header or checksum, so damage that still
  // inflates is caught only by the CRC in Unpack.
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return false;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(in.data()));
  stream.avail_in = static_cast<uInt>(in.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  unsigned char spare = 0;
  bool probing = false;
  bool ok = true;
  for (;;) {
    // The extra round also lets inflate consume the end mark of a stream whose content fills the
    // buffer exactly; the spare byte then stays unused and the result is a success. An empty `out`
    // comes here before the first call, so inflate is not given its possibly null pointer.
    if (stream.avail_out == 0 && !probing) {
      // The buffer is full: one more byte of output means the content is longer than stated.
      stream.next_out = &spare;
      stream.avail_out = 1;
      probing = true;
    }
    const int result = inflate(&stream, Z_NO_FLUSH);
    // Tested before the result, because inflate can report the end of the stream in the very call
    // that yields the surplus byte.
    if (probing && stream.avail_out == 0) {
      ok = false;
      break;
    }
    if (result == Z_STREAM_END || result == Z_BUF_ERROR) break;  // done, or no more input
    if (result != Z_OK) {
      ok = false;
      break;
    }
  }
  inflateEnd(&stream);
  return ok;
}

// Leaves the first `offset` bytes free for the caller's header, which saves Pack a second buffer.
// deflateBound sizes the rest for the worst case, so one Z_FINISH call completes the stream.
std::vector<std::byte> DeflateRaw(std::span<const std::byte> in, size_t offset) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::bad_alloc();
  std::vector<std::byte> out(offset + deflateBound(&stream, static_cast<uLong>(in.size())));
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(in.data()));
  stream.avail_in = static_cast<uInt>(in.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data() + offset);
  stream.avail_out = static_cast<uInt>(out.size() - offset);
  const int result = deflate(&stream, Z_FINISH);
  const size_t produced = stream.total_out;
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::bad_alloc();  // the bound guarantees room; only memory can fail
  out.resize(offset + produced);
  return out;
}

bool IsLanguageChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool IsPlainSegment(std::string_view segment) { return !segment.empty() && segment != "." && segment != ".."; }

std::error_code Rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code error;
  std::filesystem::rename(from, to, error);
  return error;
}

void RemoveQuietly(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::remove(path, error);
}

}  // namespace

void UserDataStore::Configure(Options options) { MutableSettings() = std::move(options); }

const UserDataStore::Options& UserDataStore::Settings() { return MutableSettings(); }

std::optional<std::vector<std::byte>> UserDataStore::Read(std::string_view name) { return ReadFile(name, true); }

std::optional<std::string> UserDataStore::ReadText(std::string_view name) {
  std::optional<std::vector<std::byte>> bytes = Read(name);
  if (!bytes) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size());
}

bool UserDataStore::Write(std::string_view name, std::span<const std::byte> bytes) {
  return WriteFile(name, bytes, true);
}

bool UserDataStore::WriteOwnerOnly(std::string_view name, std::span<const std::byte> bytes) {
  return WriteFile(name, bytes, true, platform::FileAccess::OwnerOnly);
}

bool UserDataStore::WriteText(std::string_view name, std::string_view text) {
  return WriteFile(name, std::as_bytes(std::span(text.data(), text.size())), true);
}

// A missing file and one that Unpack refuses both lead to the backup. The second call passes
// false, so "a" tries "a.backup" and stops there. A refused name returns before either is opened.
std::optional<std::vector<std::byte>> UserDataStore::ReadFile(std::string_view name, bool tryBackup) {
  std::optional<std::filesystem::path> path = PathOf(name);
  if (!path) return std::nullopt;
  if (std::optional<std::vector<std::byte>> packed = platform::ReadFile(*path)) {
    if (std::optional<std::vector<std::byte>> content = Unpack(*packed)) return content;
  }
  if (!tryBackup) return std::nullopt;
  return ReadFile(std::string(name) + std::string(BackupSuffix), false);
}

bool UserDataStore::WriteFile(std::string_view name, std::span<const std::byte> bytes, bool keepBackup,
                              platform::FileAccess access) {
  std::optional<std::filesystem::path> path = PathOf(name);
  if (!path) return false;
  const Options& options = Settings();
  // Never write what the reader would refuse as damaged.
  if (bytes.size() > options.maxContentLength) return false;
  std::vector<std::byte> packed;
  try {
    packed = Pack(bytes);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Data that does not compress can grow under deflate, so content just inside the limit can still
  // exceed it here. Pack's result is never shorter than the header, so the subtraction cannot
  // wrap.
  if (packed.size() - HeaderSize > options.maxContentLength) return false;

  const std::filesystem::path folder = path->parent_path();
  std::error_code error;
  if (std::filesystem::create_directories(folder, error) && options.flushToDisk) {
    platform::SyncDirectory(folder.parent_path());
  }
  if (error) return false;

  // The new version is complete on disk before the old one is touched.
  const std::filesystem::path temporary = platform::TemporaryPathFor(*path);
  bool written = options.writeTemporary ? options.writeTemporary(temporary, packed, options.flushToDisk)
                                        : platform::WriteFileFlushed(temporary, packed, options.flushToDisk, access);
  // A writer from the options is not told the access mode, so the mode is set here, before the
  // rename gives the file its real name. If that fails, the write fails.
  if (written && options.writeTemporary && access == platform::FileAccess::OwnerOnly) {
    std::error_code modeError;
    std::filesystem::permissions(temporary, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace, modeError);
    written = !modeError;
  }
  if (!written) {
    const int reason = errno;  // for the caller's message; the clean-up may change it
    RemoveQuietly(temporary);
    errno = reason;
    return false;
  }

  // Only a file that passes its check becomes the backup. The rename replaces an older backup in
  // one step, so there is no moment without one.
  if (keepBackup && ReadFile(name, false)) {
    std::filesystem::path backup = *path;
    backup += std::string(BackupSuffix);
    if (Rename(*path, backup)) {
      const int reason = errno;
      RemoveQuietly(temporary);
      errno = reason;
      return false;
    }
  }
  // Between the two renames the name has no file, and ReadFile covers that gap with the backup.
  if (Rename(temporary, *path)) {
    const int reason = errno;
    RemoveQuietly(temporary);
    errno = reason;
    return false;  // the backup, when made, holds the previous version
  }
  if (options.flushToDisk) platform::SyncDirectory(folder);
  return true;
}

// The stream is made first because its length goes into the header in front of it: 300 bytes that
// deflate to 80 give a 92-byte file starting with 80, 300 and the CRC of the 300 original bytes.
std::vector<std::byte> UserDataStore::Pack(std::span<const std::byte> bytes) {
  std::vector<std::byte> packed = DeflateRaw(bytes, HeaderSize);
  PutI32(packed.data(), static_cast<uint32_t>(packed.size() - HeaderSize));
  PutI32(packed.data() + 4, static_cast<uint32_t>(bytes.size()));
  PutI32(packed.data() + 8, Crc32(bytes.data(), bytes.size()));
  return packed;
}

std::optional<std::vector<std::byte>> UserDataStore::Unpack(std::span<const std::byte> packed) {
  if (packed.size() < HeaderSize) return std::nullopt;
  const int32_t compressedLength = static_cast<int32_t>(GetU32(packed.data()));
  const int32_t contentLength = static_cast<int32_t>(GetU32(packed.data() + 4));
  const uint32_t crc = GetU32(packed.data() + 8);
  const size_t limit = Settings().maxContentLength;
  // A stored length of 2^31 or more turns negative in the cast and is refused here, so the casts
  // to unsigned below keep their values.
  if (compressedLength < 0 || contentLength < 0) return std::nullopt;
  if (static_cast<uint64_t>(compressedLength) > limit || static_cast<uint64_t>(contentLength) > limit) return std::nullopt;
  // The sum is made in 64 bits so it cannot wrap. A stated 80 needs a file of at least 92 bytes;
  // extra bytes after the stream are ignored.
  if (uint64_t{HeaderSize} + static_cast<uint64_t>(compressedLength) > packed.size()) return std::nullopt;
  try {
    std::vector<std::byte> content(static_cast<size_t>(contentLength));
    if (!InflateInto(packed.subspan(HeaderSize, static_cast<size_t>(compressedLength)), content)) return std::nullopt;
    // Over the whole buffer, also where the stream gave fewer bytes than stated.
    if (Crc32(content.data(), content.size()) != crc) return std::nullopt;
    return content;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

std::filesystem::path UserDataStore::FolderPath() {
  return platform::Application::PersistentDataPath() / std::string(FolderName);
}

bool UserDataStore::IsLanguageCode(std::string_view code) {
  if (code.empty() || code.size() > 16) return false;
  for (char c : code) {
    if (!IsLanguageChar(c)) return false;
  }
  return true;
}

// Without a slash, the name need only be a plain segment. With one, "en/progress" passes, while
// "en/a/b" fails on the second slash and "../x" on the dots in the folder.
bool UserDataStore::IsSafeName(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  if (name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos) return false;
  const size_t slash = name.find('/');
  if (slash == std::string_view::npos) return IsPlainSegment(name);
  const std::string_view folder = name.substr(0, slash);
  const std::string_view file = name.substr(slash + 1);
  return IsLanguageCode(folder) && IsPlainSegment(file) && file.find('/') == std::string_view::npos;
}

std::optional<std::filesystem::path> UserDataStore::PathOf(std::string_view name) {
  if (name.empty()) return std::nullopt;
  if (!IsSafeName(name)) {
    // The language part of a name can come from settings or downloaded data.
    platform::Log::Warning("storage", "Refused user-data file name \"" + std::string(name) + "\"");
    return std::nullopt;
  }
  return FolderPath() / std::string(name);
}

bool WriteEncoded(std::string_view name, const std::optional<std::vector<std::byte>>& bytes, std::string_view what) {
  if (!bytes) {
    platform::Log::Error("storage", "Not writing " + std::string(name) + ": the " + std::string(what) +
                                        " could not be encoded");
    return false;
  }
  // Cleared so that a reason left by some earlier call is not reported when Write refuses without
  // a system error.
  errno = 0;
  if (UserDataStore::Write(name, *bytes)) return true;
  // Nothing is lost (the previous version stays), but the player should hear of it.
  const int reason = errno;
  platform::Log::Error("storage", "Unable to write " + std::string(what) + " " + std::string(name) + ": " +
                                      (reason ? std::strerror(reason) : "the file was refused"));
  return false;
}

}  // namespace storage
