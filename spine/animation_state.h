#pragma once

// Tracks of animations played on a skeleton. Each track has one current entry, which may mix
// in from the entry it replaced over its mix duration. Lower tracks apply first; track 0 poses
// from the setup pose, higher ones over what lies below.

#include <memory>
#include <string_view>
#include <vector>

#include "spine/animation.h"

namespace spine {

struct TrackEntry {
  const Animation* animation = nullptr;
  int trackIndex = 0;
  bool loop = false;
  float timeScale = 1.0f;
  float mixDuration = 0.0f;
  float mixTime = 0.0f;
  float trackTime = 0.0f;
  // The entry this one replaced, while it mixes out; it may mix from an older one in turn.
  std::shared_ptr<TrackEntry> mixingFrom;
};

class AnimationState {
 public:
  // Tracks beyond this are refused.
  static constexpr int MaxTracks = 32;
  // Entries that one track keeps mixing out at a time, its current one included.
  static constexpr int MaxMixingDepth = 16;

  explicit AnimationState(std::shared_ptr<const SkeletonData> data) : _data(std::move(data)) {}

  // Replaces the track's entry, mixing from the pose it shows (its own mix under way included)
  // over the new entry's mix duration (the default mix, 0, unless changed). Throws
  // ArgumentError for an unknown name or a track outside 0..31.
  std::shared_ptr<TrackEntry> SetAnimation(int track, std::string_view name, bool loop);
  void ClearTracks();
  void ClearTrack(int track);
  // The used tracks' entries, in track order.
  std::vector<std::shared_ptr<TrackEntry>> Tracks() const;
  std::shared_ptr<TrackEntry> Current(int track) const;

  float defaultMix = 0.0f;

  // Moves every entry by `delta` seconds scaled by its time scale.
  void Update(float delta);
  void Apply(Skeleton& skeleton) const;

 private:
  // How far the entry has mixed in over what it replaced: 1 without a mix.
  static float MixAlpha(const TrackEntry& entry);
  static void ApplyEntry(const TrackEntry& entry, Skeleton& skeleton, MixFrom from);

  std::shared_ptr<const SkeletonData> _data;
  std::vector<std::shared_ptr<TrackEntry>> _tracks;
};

}  // namespace spine
