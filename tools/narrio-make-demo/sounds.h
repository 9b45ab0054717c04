#pragma once

// The demo's music loops and effects, synthesised from fixed numbers (noise from a seeded
// generator), mono 16-bit at 22,050 Hz.

#include <cstdint>
#include <string>
#include <vector>

namespace demo {

constexpr int SampleRate = 22050;

struct NamedSound {
  std::string path;  // relative to the drama folder
  std::vector<int16_t> samples;
};

std::vector<NamedSound> MakeSounds();

}  // namespace demo
