/*
 * Gives audio tests their input and output: test data files come in as bytes, and what an audio
 * system renders comes back as one interleaved stereo buffer.
 */
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/audio/audio_system.h"
#include "platform/file_io.h"

namespace audio_test {

inline std::filesystem::path Fixture(const std::string& name) {
  return std::filesystem::path(NARRIO_TEST_DATA_DIR) / name;
}

inline std::vector<std::byte> ReadFixture(const std::string& name) {
  auto bytes = platform::ReadFile(Fixture(name));
  // Only records a failure, so the caller carries on with an empty buffer.
  EXPECT_TRUE(bytes.has_value()) << name;
  return bytes.value_or(std::vector<std::byte>{});
}

// Renders `frames` stereo frames offline, in callbacks of `block` frames.
inline std::vector<float> Render(platform::AudioSystem& system, size_t frames, size_t block = 512) {
  std::vector<float> out(frames * 2);
  for (size_t done = 0; done < frames; done += block) {
    // The last block may be short: 1000 frames in blocks of 512 render as 512 and 488. A block of
    // 0 would loop forever.
    size_t n = std::min(block, frames - done);
    system.Render(std::span<float>(out.data() + done * 2, n * 2));
  }
  return out;
}

}  // namespace audio_test
