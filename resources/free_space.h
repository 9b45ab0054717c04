#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

namespace resources {

// The device's available storage, in megabytes, or a negative number when it cannot tell. The
// device's own disk-space service plugs in here; on the desktop statvfs answers.
class FreeSpace {
 public:
  virtual ~FreeSpace() = default;
  // `folder` is where the bytes would go; `flag` is passed on to the device's service unchanged.
  virtual int32_t AvailableSpaceMb(const std::filesystem::path& folder, bool flag) = 0;

  // The one in use; statvfs until another is set. Main thread only.
  static FreeSpace& Current();
  static void SetCurrent(std::shared_ptr<FreeSpace> freeSpace);
};

// The blocks that an unprivileged process may still fill on the folder's file system.
class StatvfsFreeSpace final : public FreeSpace {
 public:
  int32_t AvailableSpaceMb(const std::filesystem::path& folder, bool flag) override;
};

}  // namespace resources
