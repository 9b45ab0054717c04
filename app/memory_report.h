#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace app {

// The process's resident memory as the kernel counts it (/proc/self/status), in bytes; -1 where
// it could not be read.
struct ProcessMemory {
  int64_t rssAnon = -1;
  int64_t rssFile = -1;
  int64_t rssShmem = -1;
  int64_t vmRss = -1;
  int64_t vmHwm = -1;
};
ProcessMemory ReadProcessMemory();
// The same read from the text of a status file.
ProcessMemory ParseProcessStatus(std::string_view status);

// What the player holds, by kind, then the allocator's and the kernel's figures: one
// "memory GROUP key=value..." line each, byte figures in bytes. Reads only counters.
std::string MemoryReport(uint64_t frame);

}  // namespace app
