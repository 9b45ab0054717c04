#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace platform {

// Encodes RGBA pixels (top row first) as a PNG; empty on failure, with a log line.
std::vector<std::byte> EncodePng(int width, int height, std::span<const uint8_t> rgba);

// Writes a PNG so that the file is either the old one or the whole new one (WriteFileAtomic).
[[nodiscard]] bool WritePng(const std::filesystem::path& path, int width, int height, std::span<const uint8_t> rgba);

}  // namespace platform
