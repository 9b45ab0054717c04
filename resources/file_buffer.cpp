#include "resources/file_buffer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

namespace resources {

std::unique_ptr<Bytes> FileBuffer::_shared;
bool FileBuffer::_sharedInUse = false;

FileBuffer::FileBuffer(int64_t size) {
  if (size < 0) return;
  _count = static_cast<int32_t>(std::min<int64_t>(size, std::numeric_limits<int32_t>::max()));
  if (size > MaxShared || _sharedInUse) {
    _own = std::make_unique<Bytes>(static_cast<size_t>(_count));
    _data = _own.get();
    return;
  }
  _sharedInUse = true;
  _ownsShared = true;
  if (!_shared || static_cast<int64_t>(_shared->size()) <= size) {
    const int64_t length = size <= SharedStep ? SharedStep : (size + SharedStep - 1) / SharedStep * SharedStep;
    _shared = std::make_unique<Bytes>(static_cast<size_t>(length));
  }
  _data = _shared.get();
}

FileBuffer::FileBuffer(FileBuffer&& other) noexcept
    : _data(std::exchange(other._data, nullptr)),
      _own(std::move(other._own)),
      _count(std::exchange(other._count, 0)),
      _ownsShared(std::exchange(other._ownsShared, false)) {}

FileBuffer& FileBuffer::operator=(FileBuffer&& other) noexcept {
  if (this != &other) {
    Release();
    _data = std::exchange(other._data, nullptr);
    _own = std::move(other._own);
    _count = std::exchange(other._count, 0);
    _ownsShared = std::exchange(other._ownsShared, false);
  }
  return *this;
}

void FileBuffer::Release() {
  if (!_ownsShared) return;
  _ownsShared = false;
  _sharedInUse = false;
  _data = nullptr;
}

std::optional<FileBuffer> FileBuffer::Read(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > std::numeric_limits<int32_t>::max()) {
    ::close(fd);
    return std::nullopt;
  }
  FileBuffer buffer(info.st_size);
  auto* out = reinterpret_cast<char*>(buffer._data->data());
  size_t done = 0;
  const auto wanted = static_cast<size_t>(buffer._count);
  // The kernel copies into a destination that is not 32-byte aligned at less than half speed,
  // and large arrays from malloc start 16 bytes into a page: such a read goes through an
  // aligned scratch array and one memcpy, which costs less than the slow copy.
  alignas(64) static char scratch[64 * 1024];
  const bool aligned = reinterpret_cast<uintptr_t>(out) % 32 == 0;
  while (done < wanted) {
    const size_t piece = aligned ? wanted - done : std::min(sizeof scratch, wanted - done);
    const ssize_t got = ::read(fd, aligned ? out + done : scratch, piece);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    if (!aligned) std::memcpy(out + done, scratch, static_cast<size_t>(got));
    done += static_cast<size_t>(got);
  }
  ::close(fd);
  if (done != wanted) return std::nullopt;  // the buffer is released as it goes
  return buffer;
}

}  // namespace resources
