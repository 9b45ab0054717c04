#include "spine/animation_state.h"

#include <algorithm>

#include "spine/spine_error.h"

namespace spine {

std::shared_ptr<TrackEntry> AnimationState::SetAnimation(int track, std::string_view name, bool loop) {
  if (track < 0 || track >= MaxTracks) throw ArgumentError("track " + std::to_string(track) + " is outside 0..31");
  const Animation* animation = _data->FindAnimation(name);
  if (!animation) throw ArgumentError("animation not found: " + std::string(name));
  if (_tracks.size() <= static_cast<size_t>(track)) _tracks.resize(static_cast<size_t>(track) + 1);
  auto entry = std::make_shared<TrackEntry>();
  entry->animation = animation;
  entry->trackIndex = track;
  entry->loop = loop;
  entry->mixDuration = defaultMix;
  auto& slot = _tracks[static_cast<size_t>(track)];
  if (slot) {
    // A chain of replaced entries collapses to the newest: only one mixes out at a time.
    slot->mixingFrom.reset();
    entry->mixingFrom = std::move(slot);
  }
  slot = entry;
  return entry;
}

void AnimationState::ClearTracks() { _tracks.clear(); }

void AnimationState::ClearTrack(int track) {
  if (track >= 0 && static_cast<size_t>(track) < _tracks.size()) _tracks[static_cast<size_t>(track)].reset();
}

std::vector<std::shared_ptr<TrackEntry>> AnimationState::Tracks() const {
  std::vector<std::shared_ptr<TrackEntry>> tracks;
  for (const auto& entry : _tracks) {
    if (entry) tracks.push_back(entry);
  }
  return tracks;
}

std::shared_ptr<TrackEntry> AnimationState::Current(int track) const {
  if (track < 0 || static_cast<size_t>(track) >= _tracks.size()) return nullptr;
  return _tracks[static_cast<size_t>(track)];
}

void AnimationState::Update(float delta) {
  for (const auto& entry : _tracks) {
    if (!entry) continue;
    entry->trackTime += delta * entry->timeScale;
    if (entry->mixingFrom) {
      entry->mixingFrom->trackTime += delta * entry->mixingFrom->timeScale;
      entry->mixTime += delta;
      if (entry->mixTime >= entry->mixDuration) entry->mixingFrom.reset();
    }
  }
}

void AnimationState::Apply(Skeleton& skeleton) const {
  bool first = true;
  for (const auto& entry : _tracks) {
    if (!entry) continue;
    const MixFrom from = first ? MixFrom::Setup : MixFrom::Current;
    float alpha = 1.0f;
    if (entry->mixingFrom) {
      const TrackEntry& old = *entry->mixingFrom;
      ApplyAnimation(*old.animation, skeleton, old.trackTime, old.loop, 1.0f, from);
      alpha = entry->mixDuration > 0.0f ? std::min(1.0f, entry->mixTime / entry->mixDuration) : 1.0f;
      ApplyAnimation(*entry->animation, skeleton, entry->trackTime, entry->loop, alpha, MixFrom::Current);
    } else {
      ApplyAnimation(*entry->animation, skeleton, entry->trackTime, entry->loop, alpha, from);
    }
    first = false;
  }
}

}  // namespace spine
