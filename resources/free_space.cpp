/*
 * Reports free storage through one replaceable object shared by the program, which starts as the
 * statvfs one and returns to it when null is set.
 */
#include "resources/free_space.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <limits>
#include <utility>

namespace resources {
namespace {

std::shared_ptr<FreeSpace>& Slot() {
  static std::shared_ptr<FreeSpace> current = std::make_shared<StatvfsFreeSpace>();
  return current;
}

}  // namespace

// Do not keep the reference across SetCurrent, which may destroy the object.
FreeSpace& FreeSpace::Current() { return *Slot(); }

void FreeSpace::SetCurrent(std::shared_ptr<FreeSpace> freeSpace) {
  Slot() = freeSpace ? std::move(freeSpace) : std::make_shared<StatvfsFreeSpace>();
}

int32_t StatvfsFreeSpace::AvailableSpaceMb(const std::filesystem::path& folder, bool) {
  struct statvfs info {};
  if (::statvfs(folder.c_str(), &info) != 0) return -1;
  const unsigned long long bytes = static_cast<unsigned long long>(info.f_bavail) * info.f_frsize;
  const unsigned long long megabytes = bytes / (1024ULL * 1024ULL);
  // Without the cap a huge volume could come out negative, which means "cannot tell".
  return static_cast<int32_t>(std::min<unsigned long long>(megabytes, std::numeric_limits<int32_t>::max()));
}

}  // namespace resources
