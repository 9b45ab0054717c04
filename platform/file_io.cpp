#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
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

}  // namespace

std::optional<std::vector<std::byte>> ReadFile(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::vector<std::byte> out;
  std::byte buffer[64 * 1024];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    out.insert(out.end(), buffer, buffer + got);
  }
  ::close(fd);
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
  size_t have = 0;
  for (;;) {
    if (have == out.size()) {
      // The file may have grown since fstat: take what it holds now, up to the limit.
      if (have > limit) {
        problem = tooLarge;
        return std::nullopt;
      }
      out.resize(std::min(limit + 1, have + size_t{64 * 1024}));
    }
    const ssize_t got = ::read(fd, out.data() + have, out.size() - have);
    if (got < 0) {
      if (errno == EINTR) continue;
      problem = std::strerror(errno);
      return std::nullopt;
    }
    if (got == 0) break;
    have += static_cast<size_t>(got);
  }
  if (have > limit) {
    problem = tooLarge;
    return std::nullopt;
  }
  out.resize(have);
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

bool WriteFileFlushed(const std::filesystem::path& path, std::span<const std::byte> data, bool flush,
                      FileAccess access) {
  const bool ownerOnly = access == FileAccess::OwnerOnly;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, ownerOnly ? 0600 : 0644);
  if (fd < 0) return false;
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

bool WriteFileAtomic(const std::filesystem::path& path, std::span<const std::byte> data, FileAccess access) {
  std::error_code error;
  const std::filesystem::path folder = path.parent_path();
  if (!folder.empty()) std::filesystem::create_directories(folder, error);
  const std::filesystem::path tmp = TemporaryPathFor(path);
  if (!WriteFileFlushed(tmp, data, true, access)) {
    Log::Warning("platform", "Cannot write " + tmp.string() + ": " + std::strerror(errno));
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
