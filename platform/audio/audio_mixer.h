#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A group of the mixer that sources feed. Groups form a tree under Master.
struct AudioMixerGroup {
  uint8_t index = 0;
  friend bool operator==(AudioMixerGroup, AudioMixerGroup) = default;
};

// The mixer of an AudioSystem: a tree of groups, each with an attenuation in decibels, some of
// them exposed as named float parameters. Every source feeds a group and, through it, Master.
// Attenuations are clamped to +20 dB and treated as silence at -80 dB or below, but a parameter
// reads back the value it was given. Main thread only.
class AudioMixer {
 public:
  static constexpr int MaxGroups = 16;
  static constexpr float SilenceDecibels = -80.0f;
  static constexpr float MaxDecibels = 20.0f;

  // `gains` receives each group's linear gain, the product of its chain up to Master.
  explicit AudioMixer(std::atomic<float>* gains);
  AudioMixer(const AudioMixer&) = delete;
  AudioMixer& operator=(const AudioMixer&) = delete;

  AudioMixerGroup Master() const { return {}; }
  // None when the mixer already has MaxGroups groups or the name is taken.
  std::optional<AudioMixerGroup> AddGroup(std::string name, AudioMixerGroup parent = {});
  std::optional<AudioMixerGroup> FindGroup(std::string_view name) const;
  const std::string& GroupName(AudioMixerGroup group) const;

  // Makes the group's attenuation settable as the parameter `name`; false if the name is taken.
  bool ExposeAttenuation(AudioMixerGroup group, std::string name);
  // False, with a warning, when no parameter has that name.
  bool SetFloat(std::string_view name, float decibels);
  std::optional<float> GetFloat(std::string_view name) const;

  // The linear gain that sources of the group get from the mixer.
  float EffectiveGain(AudioMixerGroup group) const;
  static float DecibelsToGain(float decibels);

 private:
  struct Group {
    std::string name;
    uint8_t parent = 0;
    float decibels = 0.0f;
  };
  struct Parameter {
    std::string name;
    uint8_t group = 0;
  };

  void Publish();

  std::atomic<float>* _gains;
  std::vector<Group> _groups;
  std::vector<Parameter> _parameters;
};

}  // namespace platform
