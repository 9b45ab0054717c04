/*
 * Keeps a list of groups with decibel values and turns it into one linear gain per slot of the
 * array passed in. AddGroup and SetFloat change the list and then call Publish, which recomputes
 * every slot through EffectiveGain. Parameters refer to groups by index, and since no code here
 * removes a group, those indices stay valid.
 */
#include "platform/audio/audio_mixer.h"

#include <algorithm>
#include <cmath>

#include "platform/log.h"

namespace platform {

AudioMixer::AudioMixer(std::atomic<float>* gains) : _gains(gains) {
  // Master sits at index 0 as its own parent. The list is therefore never empty, which GroupName
  // relies on when it clamps a bad index to size() - 1.
  _groups.push_back(Group{"Master", 0, 0.0f});
  Publish();
}

std::optional<AudioMixerGroup> AudioMixer::AddGroup(std::string name, AudioMixerGroup parent) {
  if (_groups.size() >= MaxGroups || FindGroup(name) || parent.index >= _groups.size()) return std::nullopt;
  _groups.push_back(Group{std::move(name), parent.index, 0.0f});
  Publish();
  return AudioMixerGroup{static_cast<uint8_t>(_groups.size() - 1)};
}

std::optional<AudioMixerGroup> AudioMixer::FindGroup(std::string_view name) const {
  for (size_t i = 0; i < _groups.size(); ++i) {
    if (_groups[i].name == name) return AudioMixerGroup{static_cast<uint8_t>(i)};
  }
  return std::nullopt;
}

const std::string& AudioMixer::GroupName(AudioMixerGroup group) const {
  return _groups[std::min<size_t>(group.index, _groups.size() - 1)].name;
}

bool AudioMixer::ExposeAttenuation(AudioMixerGroup group, std::string name) {
  if (group.index >= _groups.size()) return false;
  for (const auto& parameter : _parameters) {
    if (parameter.name == name) return false;
  }
  _parameters.push_back(Parameter{std::move(name), group.index});
  return true;
}

bool AudioMixer::SetFloat(std::string_view name, float decibels) {
  for (const auto& parameter : _parameters) {
    if (parameter.name != name) continue;
    _groups[parameter.group].decibels = decibels;
    Publish();
    return true;
  }
  Log::Warning("audio", "the mixer has no parameter \"" + std::string(name) + "\"");
  return false;
}

std::optional<float> AudioMixer::GetFloat(std::string_view name) const {
  for (const auto& parameter : _parameters) {
    if (parameter.name == name) return _groups[parameter.group].decibels;
  }
  return std::nullopt;
}

float AudioMixer::DecibelsToGain(float decibels) {
  if (!(decibels > SilenceDecibels)) return 0.0f;  // NaN is silence too
  return static_cast<float>(std::pow(10.0, static_cast<double>(std::min(decibels, MaxDecibels)) / 20.0));
}

float AudioMixer::EffectiveGain(AudioMixerGroup group) const {
  if (group.index >= _groups.size()) return 0.0f;
  double gain = 1.0;
  // A parent must exist before its child is added, so the index falls on each step and the walk
  // ends at 0. With a child and Master both at -6 dB the result is about 0.501 * 0.501 = 0.251.
  for (size_t i = group.index;; i = _groups[i].parent) {
    gain *= DecibelsToGain(_groups[i].decibels);
    if (i == 0) break;
  }
  return static_cast<float>(gain);
}

void AudioMixer::Publish() {
  // Slots past the last group are written as 0, so the array holds defined gains from the
  // constructor on.
  for (size_t i = 0; i < MaxGroups; ++i) {
    float gain = i < _groups.size() ? EffectiveGain(AudioMixerGroup{static_cast<uint8_t>(i)}) : 0.0f;
    _gains[i].store(gain, std::memory_order_relaxed);
  }
}

}  // namespace platform
