#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "resources/resource_provider.h"

namespace resources {

// The read buffer of cached files. Files of up to 4 MiB are read into one shared array of the
// program, at least 1 MiB long and grown in 1 MiB steps, so that many small loads allocate
// nothing; the array is lent to one reader at a time, and a buffer made while it is lent (a load
// started inside a load's callback) gets an array of its own. Main thread only.
class FileBuffer {
 public:
  static constexpr int64_t MaxShared = 4 * 1024 * 1024;
  static constexpr int64_t SharedStep = 1024 * 1024;

  // A negative size gives no array and count 0.
  explicit FileBuffer(int64_t size);
  ~FileBuffer() { Release(); }
  FileBuffer(FileBuffer&& other) noexcept;
  FileBuffer& operator=(FileBuffer&& other) noexcept;
  FileBuffer(const FileBuffer&) = delete;
  FileBuffer& operator=(const FileBuffer&) = delete;

  // May be longer than count; null after Release when the shared array was lent.
  Bytes* Data() const { return _data; }
  int32_t Count() const { return _count; }
  bool OwnsShared() const { return _ownsShared; }
  // Gives the shared array back; harmless twice.
  void Release();

  static const Bytes* SharedBuffer() { return _shared.get(); }
  static bool SharedInUse() { return _sharedInUse; }

  // The whole file at `path`, or none when it is missing, unreadable or shorter than its length
  // said (a short read would otherwise hand over stale bytes of an earlier file).
  static std::optional<FileBuffer> Read(const std::filesystem::path& path);

 private:
  Bytes* _data = nullptr;
  std::unique_ptr<Bytes> _own;
  int32_t _count = 0;
  bool _ownsShared = false;

  static std::unique_ptr<Bytes> _shared;
  static bool _sharedInUse;
};

}  // namespace resources
