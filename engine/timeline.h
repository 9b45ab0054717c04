#pragma once

// The sequencer of one prepared command list: one-shot events and lerps (interpolations from 0
// to 1) at integer millisecond times, in segments. Each step plays only the current segment;
// moving to a later segment happens through Jump. Main thread only.
//
// Ids: an empty id stands for "no id" (the begin event of a prepared list carries none).

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/easing.h"
#include "platform/out_of_memory.h"

namespace engine {

using TimelineAction = std::function<void(float)>;

// Milliseconds of a time in seconds: seconds * 999.99994 in single precision, truncated toward
// zero (0.5 s is 499 ms, 1/30 s is 33 ms). Non-finite and out-of-range values saturate.
int32_t SecondsToMs(float seconds);
inline float MsToSeconds(int32_t ms) { return static_cast<float>(ms) * 0.001f; }

// Raised when an item's action adds an item to the segment that is being walked.
class TimelineModifiedError : public std::logic_error {
 public:
  TimelineModifiedError() : std::logic_error("timeline segment changed while it was being played") {}
};

class TimelineEvent {
 public:
  TimelineEvent(std::string id, int32_t startMs, TimelineAction action)
      : _id(std::move(id)), _startMs(startMs), _action(std::move(action)) {}
  virtual ~TimelineEvent() = default;
  TimelineEvent(const TimelineEvent&) = delete;
  TimelineEvent& operator=(const TimelineEvent&) = delete;

  const std::string& Id() const { return _id; }
  int32_t StartMs() const { return _startMs; }
  bool IsLerp() const { return _isLerp; }

  // Fires when startMs lies in (fromMs, toMs], with the seconds past the start. Errors thrown by
  // the action are swallowed.
  virtual void Play(int32_t fromMs, int32_t toMs);

 protected:
  friend class Timeline;
  // Errors thrown by the action are swallowed: one failing item must not stop the others.
  void Call(float value) {
    try {
      _action(value);
    } catch (...) {
      platform::RethrowOutOfMemory();
    }
  }
  bool _isLerp = false;

 private:
  std::string _id;
  int32_t _startMs;
  TimelineAction _action;
};

class TimelineLerp final : public TimelineEvent {
 public:
  TimelineLerp(std::string id, int32_t startMs, int32_t endMs, float rate, int32_t order, TimelineAction action)
      : TimelineEvent(std::move(id), startMs, std::move(action)), _endMs(endMs), _rate(rate), _order(order) {
    _isLerp = true;
  }

  int32_t EndMs() const { return _endMs; }
  float Rate() const { return _rate; }
  int32_t Order() const { return _order; }

  // Runs when [startMs, endMs] touches [fromMs, toMs], with the progress at toMs clamped to 0..1.
  void Play(int32_t fromMs, int32_t toMs) override;

 private:
  int32_t _endMs;
  float _rate;  // progress per millisecond
  int32_t _order;
};

class Timeline {
 public:
  Timeline();
  ~Timeline();
  Timeline(const Timeline&) = delete;
  Timeline& operator=(const Timeline&) = delete;

  // Items go into the last segment. An event timed before that segment's start is dropped; a
  // start that is not finite is taken as that segment's start, and such a duration as none.
  void AddEvent(std::string_view id, float time, TimelineAction action);
  // The action runs only if `condition` holds (the engine's Compare) when the event fires.
  void AddEvent(std::string_view id, std::string_view condition, float time, TimelineAction action);
  // A lerp under 1 ms becomes an event that delivers 1 (or the curve's value at 1).
  void AddLerp(std::string_view id, float start, float duration, TimelineAction onLerp, int32_t order = 0);
  void AddLerp(std::string_view id, float start, float duration, int32_t easing, TimelineAction onLerp,
               int32_t order = 0);
  void AddLerp(std::string_view id, float start, float duration, Easing easing, TimelineAction onLerp,
               int32_t order = 0) {
    AddLerp(id, start, duration, static_cast<int32_t>(easing), std::move(onLerp), order);
  }
  // Appends a segment that begins where the last one ends.
  void BeginSegment();

  bool HasEvent(std::string_view id) const;

  void Tick(float dt);
  // Plays the current segment over (fromMs, toMs] and moves the time to toMs.
  void Advance(int32_t fromMs, int32_t toMs);
  // Plays the current segment to its end at once; true if the time moved forward.
  bool SkipToEnd();
  // Moves to the item with that id (empty: the beginning), fast-forwarding what lies before it.
  // A jump requested while one runs is deferred; only the last such request runs.
  void Jump(std::string_view commandID, bool isPlaying);
  void Clear();

  float EndTime() const { return MsToSeconds(EndMs()); }
  float TimeLeft() const;
  void SetSpan(float startTime, float endTime, bool loop);
  void Seek(float time);

  int32_t CurrentMs() const { return _currentMs; }
  int32_t CurrentSegment() const { return _currentSegment; }
  size_t SegmentCount() const { return _segments.size(); }
  int32_t EndMs() const;
  // Where the segment that items now go into begins.
  int32_t LastSegmentStartMs() const { return _segments.back()->startMs; }

 private:
  // The item's timing is kept beside it, so that a step reads the list in order and calls only
  // the items it plays.
  struct Entry {
    int32_t startMs;
    int32_t lastMs;  // events: startMs; lerps: endMs
    int32_t order;   // lerps re-applied after the step; 0 for none
    float rate;      // lerps: progress per millisecond
    bool lerp;
    std::unique_ptr<TimelineEvent> item;
  };
  struct Segment {
    std::vector<Entry> items;
    int32_t startMs = 0;
    int32_t endMs = 0;
    uint64_t version = 0;  // changes whenever an item is added
  };

  void Insert(std::unique_ptr<TimelineEvent> item, int32_t lastMs, int32_t order, float rate);
  // Plays items [0, count) of `segment` over (fromMs, toMs]; raises when the segment changes.
  static void PlayItems(const Segment& segment, size_t count, int32_t fromMs, int32_t toMs);
  void JumpImpl(std::string_view commandID, bool isPlaying);
  // One jump; false when it ends without running a deferred request.
  bool JumpTo(const std::string& commandID, bool isPlaying);

  // Shared so that a walk keeps its segment alive while an action clears the timeline.
  std::vector<std::shared_ptr<Segment>> _segments;
  int32_t _currentSegment = 0;
  std::vector<TimelineLerp*> _orderedLerps;  // scratch of the outermost Advance
  int _advanceDepth = 0;
  int32_t _currentMs = 0;
  int32_t _spanStartMs = 0;
  int32_t _spanLengthMs = -1;
  bool _loop = false;
  bool _firstStep = true;
  bool _jumping = false;
  std::string _pendingJump;
};

}  // namespace engine
