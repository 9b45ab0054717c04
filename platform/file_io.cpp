#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "platform/log.h"

namespace platform {
namespace {

bool WriteAll(int fd, const std::byte* data, size_t size) {
  while (size > 0) {
    ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// Reads `fd` to its end into `out`, which is sized for what the file held when it was opened: a
// file of that size costs one buffer of that size. Only a file that grew since has the buffer
// grown (by the vector's own steps). False on a read error, with errno; `over` once it holds
// more than `limit` bytes, where reading stops.
bool ReadToEnd(int fd, std::vector<std::byte>& out, size_t limit, bool& over) {
  over = false;
  size_t have = 0;
  for (;;) {
    if (have == out.size()) {
      // A probe tells whether there is more without resizing first, which would double the
      // buffer of every file read whole.
      std::byte probe[64 * 1024];
      const ssize_t got = ::read(fd, probe, sizeof probe);
      if (got < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (got == 0) return true;
      if (static_cast<size_t>(got) > limit - have) {
        over = true;
        return true;
      }
      out.insert(out.end(), probe, probe + got);
      have = out.size();
      continue;
    }
    const ssize_t got = ::read(fd, out.data() + have, out.size() - have);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) break;
    have += static_cast<size_t>(got);
  }
  out.resize(have);  // a file that shrank since
  return true;
}

}  // namespace

std::optional<std::vector<std::byte>> ReadFile(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat status {};
  // A regular file's size is known: one buffer of that size. Anything else grows as it reads.
  const size_t size = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) ? static_cast<size_t>(status.st_size) : 0;
  std::vector<std::byte> out(size);
  bool over = false;
  const bool read = ReadToEnd(fd, out, std::numeric_limits<size_t>::max(), over);
  ::close(fd);
  if (!read) return std::nullopt;
  return out;
}

std::optional<std::vector<std::byte>> ReadInputFile(const std::filesystem::path& path, std::string& problem) {
  problem.clear();
  // Non-blocking, so that opening a FIFO with no writer does not wait forever.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    problem = std::strerror(errno);
    return std::nullopt;
  }
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    problem = std::strerror(errno);
    return std::nullopt;
  }
  if (!S_ISREG(status.st_mode)) {
    problem = "not a regular file";
    return std::nullopt;
  }
  const size_t limit = InputFileLimits::maxBytes;
  const std::string tooLarge = "larger than " + std::to_string(limit) + " bytes";
  if (static_cast<uint64_t>(status.st_size) > limit) {
    problem = tooLarge;
    return std::nullopt;
  }
  std::vector<std::byte> out(static_cast<size_t>(status.st_size));
  bool over = false;
  if (!ReadToEnd(fd, out, limit, over)) {
    problem = std::strerror(errno);
    return std::nullopt;
  }
  if (over) {
    problem = tooLarge;
    return std::nullopt;
  }
  return out;
}

std::filesystem::path TemporaryPathFor(const std::filesystem::path& path) {
  std::filesystem::path tmp = path;
  tmp += ".tmp";
  return tmp;
}

bool SyncDirectory(const std::filesystem::path& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

namespace {

// Writes `data` to the open `fd` (flushed unless `flush` is off) and closes it; on failure removes
// `path`, keeps errno and returns false.
bool WriteAndClose(int fd, const std::filesystem::path& path, std::span<const std::byte> data, bool flush,
                   bool ownerOnly) {
  // A file left from an earlier run keeps its mode through O_CREAT; narrow it before writing.
  bool ok = (!ownerOnly || ::fchmod(fd, 0600) == 0) && WriteAll(fd, data.data(), data.size()) &&
            (!flush || ::fsync(fd) == 0);
  int savedErrno = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    savedErrno = errno;
  }
  if (!ok) {
    ::unlink(path.c_str());
    errno = savedErrno;
  }
  return ok;
}

// Creates a file beside `path` that did not exist before (O_EXCL), so that it can be no file the
// caller reads, however that one is named; -1 with errno when none can be made.
int CreateUniqueBeside(const std::filesystem::path& path, int mode, std::filesystem::path& created) {
  static std::atomic<uint64_t> counter{0};
  std::random_device entropy;
  for (int attempt = 0; attempt < 64; ++attempt) {
    char suffix[40];
    const uint64_t mixed = (static_cast<uint64_t>(entropy()) << 32 | entropy()) ^ counter.fetch_add(1);
    std::snprintf(suffix, sizeof suffix, ".%llx.tmp", static_cast<unsigned long long>(mixed));
    created = path;
    created += suffix;
    const int fd = ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

bool WriteFileFlushed(const std::filesystem::path& path, std::span<const std::byte> data, bool flush,
                      FileAccess access) {
  const bool ownerOnly = access == FileAccess::OwnerOnly;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, ownerOnly ? 0600 : 0644);
  if (fd < 0) return false;
  return WriteAndClose(fd, path, data, flush, ownerOnly);
}

std::optional<std::filesystem::path> CreateTemporaryBeside(const std::filesystem::path& path, FileAccess access) {
  std::filesystem::path created;
  const int fd = CreateUniqueBeside(path, access == FileAccess::OwnerOnly ? 0600 : 0644, created);
  if (fd < 0) return std::nullopt;
  ::close(fd);
  return created;
}

bool WriteFileAtomic(const std::filesystem::path& path, std::span<const std::byte> data, FileAccess access) {
  std::error_code error;
  const std::filesystem::path folder = path.parent_path();
  if (!folder.empty()) std::filesystem::create_directories(folder, error);
  const bool ownerOnly = access == FileAccess::OwnerOnly;
  std::filesystem::path tmp;
  const int fd = CreateUniqueBeside(path, ownerOnly ? 0600 : 0644, tmp);
  if (fd < 0 || !WriteAndClose(fd, tmp, data, true, ownerOnly)) {
    Log::Warning("platform", "Cannot write a temporary file beside " + path.string() + ": " + std::strerror(errno));
    return false;
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    Log::Warning("platform", "Cannot replace " + path.string() + ": " + std::strerror(errno));
    ::unlink(tmp.c_str());
    return false;
  }
  SyncDirectory(folder);
  return true;
}

}  // namespace platform
