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
    // The new entry mixes from the pose as shown, a mix under way included: the replaced entry
    // keeps the chain it mixes from. An entry that has not yet shown at all drops out of it.
    std::shared_ptr<TrackEntry> from = std::move(slot);
    if (from->mixingFrom && MixAlpha(*from) <= 0.0f) from = from->mixingFrom;
    if (MixAlpha(*from) >= 1.0f) from->mixingFrom.reset();
    entry->mixingFrom = std::move(from);
    // Bounded: past the deepest kept entry, the rest of the chain shows too little to keep.
    TrackEntry* kept = entry.get();
    for (int depth = 0; kept->mixingFrom; ++depth, kept = kept->mixingFrom.get()) {
      if (depth + 1 >= MaxMixingDepth) {
        kept->mixingFrom.reset();
        break;
      }
    }
  }
  slot = entry;
  return entry;
}

float AnimationState::MixAlpha(const TrackEntry& entry) {
  if (!entry.mixingFrom || entry.mixDuration <= 0.0f) return 1.0f;
  return std::clamp(entry.mixTime / entry.mixDuration, 0.0f, 1.0f);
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

namespace {

// The entry and every entry it still mixes from move on; a finished mix lets its chain go.
void UpdateEntry(TrackEntry& entry, float delta) {
  entry.trackTime += delta * entry.timeScale;
  if (!entry.mixingFrom) return;
  UpdateEntry(*entry.mixingFrom, delta);
  entry.mixTime += delta;
  if (entry.mixTime >= entry.mixDuration) entry.mixingFrom.reset();
}

}  // namespace

void AnimationState::Update(float delta) {
  for (const auto& entry : _tracks) {
    if (entry) UpdateEntry(*entry, delta);
  }
}

void AnimationState::ApplyEntry(const TrackEntry& entry, Skeleton& skeleton, MixFrom from) {
  const float alpha = MixAlpha(entry);
  if (entry.mixingFrom && alpha < 1.0f) {
    // What the replaced entries show, then this one over it by its mix's progress. On the first
    // track what only this one keys mixes from the setup pose, not from the previous frame's.
    if (from == MixFrom::Setup) ApplyAnimation(*entry.animation, skeleton, entry.trackTime, entry.loop, 0.0f, from);
    ApplyEntry(*entry.mixingFrom, skeleton, from);
    ApplyAnimation(*entry.animation, skeleton, entry.trackTime, entry.loop, alpha, MixFrom::Current);
  } else {
    ApplyAnimation(*entry.animation, skeleton, entry.trackTime, entry.loop, 1.0f, from);
  }
}

void AnimationState::Apply(Skeleton& skeleton) const {
  bool first = true;
  for (const auto& entry : _tracks) {
    if (!entry) continue;
    ApplyEntry(*entry, skeleton, first ? MixFrom::Setup : MixFrom::Current);
    first = false;
  }
}

}  // namespace spine
