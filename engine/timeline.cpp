/*
 * Plays a list of timed actions, held in segments sorted by start time, over windows of integer
 * milliseconds. AddEvent and AddLerp file items into the last segment through Insert; Tick,
 * SkipToEnd and Seek turn a change of time into an Advance over the current segment, and Jump
 * replays segments to reach an item by id. Actions may call back into the timeline during a walk,
 * so the segment's version is checked after each action and a jump requested inside a jump waits
 * its turn.
 */
#include "engine/timeline.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/engine.h"
#include "platform/out_of_memory.h"

namespace engine {

namespace {

constexpr int32_t MinMs = std::numeric_limits<int32_t>::min();
constexpr int32_t MaxMs = std::numeric_limits<int32_t>::max();

int32_t Saturate(int64_t value) {
  if (value < MinMs) return MinMs;
  if (value > MaxMs) return MaxMs;
  return static_cast<int32_t>(value);
}

// Widens before adding, so a sum past the int32 range clamps instead of overflowing: MaxMs plus 5
// stays MaxMs.
int32_t Add(int32_t a, int64_t b) { return Saturate(static_cast<int64_t>(a) + b); }

float Seconds(int64_t ms) { return static_cast<float>(ms) * 0.001f; }

}  // namespace

int32_t SecondsToMs(float seconds) {
  const float ms = seconds * 999.99994f;
  if (std::isnan(ms)) return 0;
  // Tested before the cast, since converting an out-of-range float to an integer is undefined.
  // 2^31 does not fit but -2^31 does, hence >= here and < below.
  if (ms >= 2147483648.0f) return MaxMs;
  if (ms < -2147483648.0f) return MinMs;
  return static_cast<int32_t>(ms);
}

void TimelineEvent::Play(int32_t fromMs, int32_t toMs) {
  // Open at the start and closed at the end, so steps (0, 16] and (16, 33] fire an event at 16
  // once. An event at 200 played to 250 receives 0.05.
  if (_startMs > fromMs && _startMs <= toMs) Call(Seconds(static_cast<int64_t>(toMs) - _startMs));
}

void TimelineLerp::Play(int32_t fromMs, int32_t toMs) {
  // Closed at both ends: a step that runs past the end still reaches the lerp, and the clamp then
  // delivers exactly 1.
  if (StartMs() <= toMs && _endMs >= fromMs) {
    const float progress = _rate * static_cast<float>(static_cast<int64_t>(toMs) - StartMs());
    Call(progress < 0.0f ? 0.0f : (progress > 1.0f ? 1.0f : progress));
  }
}

Timeline::Timeline() { Clear(); }

Timeline::~Timeline() = default;

void Timeline::Clear() {
  // Segments are dropped, never emptied in place: a walk in progress keeps its own.
  _segments.clear();
  // One segment must exist at all times, because other methods use _segments.back() and index
  // _currentSegment unchecked.
  _segments.push_back(std::make_shared<Segment>());
  _currentSegment = 0;
  _currentMs = 0;
  _spanStartMs = 0;
  _spanLengthMs = -1;
  _loop = false;
  _firstStep = true;
  _jumping = false;
  _pendingJump.clear();
}

void Timeline::Insert(std::unique_ptr<TimelineEvent> item, int32_t lastMs, int32_t order, float rate) {
  Segment& segment = *_segments.back();
  const int32_t start = item->StartMs();
  // Equal starts keep the order in which they were added. Advance stops at the first later start,
  // so it depends on this sorting.
  auto at = std::upper_bound(segment.items.begin(), segment.items.end(), start,
                             [](int32_t ms, const Entry& entry) { return ms < entry.startMs; });
  const bool lerp = item->IsLerp();
  segment.items.insert(at, Entry{start, lastMs, order, rate, lerp, std::move(item)});
  ++segment.version;
}

void Timeline::AddEvent(std::string_view id, float time, TimelineAction action) {
  Segment& segment = *_segments.back();
  // Times come from chapter files: one that is no number plays where its segment begins, rather
  // than never (an infinite start) or nowhere (dropped as before the segment).
  const int32_t t = std::isfinite(time) ? SecondsToMs(time) : segment.startMs;
  if (t < segment.startMs) return;
  segment.endMs = std::max(segment.endMs, t);
  Insert(std::make_unique<TimelineEvent>(std::string(id), t, std::move(action)), t, 0, 0.0f);
}

void Timeline::AddEvent(std::string_view id, std::string_view condition, float time, TimelineAction action) {
  if (condition.empty()) {
    AddEvent(id, time, std::move(action));
    return;
  }
  // The condition is copied because the view may not outlive this call; it is tested when the
  // event fires, not now.
  AddEvent(id, time, [condition = std::string(condition), action = std::move(action)](float value) {
    if (Engine::Compare(condition)) action(value);
  });
}

void Timeline::AddLerp(std::string_view id, float start, float duration, TimelineAction onLerp, int32_t order) {
  // A duration that is no number ends at once: an infinite one would hold its segment for good.
  const int32_t d = std::isfinite(duration) ? SecondsToMs(duration) : 0;
  // 0.0005 s truncates to 0 ms and lands here, as does a negative duration. The order is not
  // passed on, since an event is not re-applied after a step.
  if (d < 1) {
    AddEvent(id, start, [onLerp = std::move(onLerp)](float) { onLerp(1.0f); });
    return;
  }
  const int32_t s = std::isfinite(start) ? SecondsToMs(start) : _segments.back()->startMs;
  const int32_t e = Add(s, d);
  Segment& segment = *_segments.back();
  segment.endMs = std::max(segment.endMs, e);
  // Two seconds give 0.0005 per millisecond, so the progress 500 ms after the start is 0.25. The
  // duration is not zero here, as d is at least 1.
  const float rate = 0.001f / duration;
  Insert(std::make_unique<TimelineLerp>(std::string(id), s, e, rate, order, std::move(onLerp)), e, order, rate);
}

void Timeline::AddLerp(std::string_view id, float start, float duration, int32_t easing, TimelineAction onLerp,
                       int32_t order) {
  if (easing >= 1 && easing < EasingCount) {
    AddLerp(
        id, start, duration, [easing, onLerp = std::move(onLerp)](float p) { onLerp(Ease(easing, p)); }, order);
    return;
  }
  AddLerp(id, start, duration, std::move(onLerp), order);
}

void Timeline::BeginSegment() {
  auto segment = std::make_shared<Segment>();
  segment->startMs = _segments.back()->endMs;
  _segments.push_back(std::move(segment));
}

bool Timeline::HasEvent(std::string_view id) const {
  for (const auto& segment : _segments)
    for (const Entry& entry : segment->items)
      if (entry.item->Id() == id) return true;
  return false;
}

int32_t Timeline::EndMs() const {
  // A span replaces the segment's own end. Length 0 counts as a span; only a negative length means
  // none.
  if (_spanLengthMs >= 0) return Add(_spanStartMs, _spanLengthMs);
  return _segments[static_cast<size_t>(_currentSegment)]->endMs;
}

void Timeline::Advance(int32_t fromMs, int32_t toMs) {
  const std::shared_ptr<Segment> segment = _segments[static_cast<size_t>(_currentSegment)];
  // A nested Advance (an action that jumps) gets its own scratch list.
  std::vector<TimelineLerp*> nested;
  std::vector<TimelineLerp*>& ordered = _advanceDepth == 0 ? _orderedLerps : nested;
  // Also runs when the walk throws, so no stale pointers stay in the scratch list and the depth is
  // restored.
  struct Guard {
    Timeline& timeline;
    std::vector<TimelineLerp*>& ordered;
    ~Guard() {
      ordered.clear();
      --timeline._advanceDepth;
    }
  } guard{*this, ordered};
  ++_advanceDepth;

  // The list cannot change under the walk without raising, so its storage stays put.
  const uint64_t version = segment->version;
  const Entry* const entries = segment->items.data();
  const size_t count = segment->items.size();
  for (size_t i = 0; i < count; ++i) {
    const Entry& entry = entries[i];
    if (entry.startMs > toMs) break;  // sorted by start: nothing later can play
    if (entry.lastMs < fromMs) continue;
    // What Play does, without the virtual call.
    TimelineEvent* item = entry.item.get();
    // Copied before the call: an action that adds an item may move the entries, so entry must not
    // be read afterwards.
    const int32_t order = entry.order;
    const int64_t late = static_cast<int64_t>(toMs) - entry.startMs;
    if (entry.lerp) {
      const float progress = entry.rate * static_cast<float>(late);
      item->Call(progress < 0.0f ? 0.0f : (progress > 1.0f ? 1.0f : progress));
    } else if (entry.startMs > fromMs) {
      item->Call(Seconds(late));
    } else {
      continue;
    }
    if (segment->version != version) throw TimelineModifiedError();
    if (order >= 1) ordered.push_back(static_cast<TimelineLerp*>(item));
  }
  if (!ordered.empty()) {
    if (ordered.size() > 1)
      std::sort(ordered.begin(), ordered.end(),
                [](const TimelineLerp* a, const TimelineLerp* b) { return a->Order() < b->Order(); });
    // Lowest order first, so the highest order has the last word. The window (toMs, toMs) leaves
    // out lerps that ended earlier within the step.
    for (TimelineLerp* lerp : ordered) lerp->Play(toMs, toMs);
  }
  _currentMs = toMs;
}

void Timeline::Tick(float dt) {
  const int32_t newMs = Add(_currentMs, SecondsToMs(dt));
  const int32_t end = EndMs();
  if (_firstStep) {
    // Starting from -1 lets items at 0 ms fire, which a window open at 0 would miss.
    Advance(-1, newMs < _spanStartMs ? _spanStartMs : std::min(newMs, end));
    _firstStep = false;
  } else if (newMs <= end) {
    Advance(_currentMs, newMs);
  } else if (_loop) {
    const int64_t length = static_cast<int64_t>(end) - _spanStartMs;
    if (length >= 1) {
      // With a span from 1000 to 3000, a new time of 3500 wraps to 1000 + 2500 % 2000 = 1500.
      // Events up to there fire again.
      Advance(-1, Add(_spanStartMs, (static_cast<int64_t>(newMs) - _spanStartMs) % length));
    } else if (_currentMs != _spanStartMs) {
      Advance(-1, _spanStartMs);
    }
  } else if (_currentMs < end) {
    Advance(_currentMs, end);
  }
}

bool Timeline::SkipToEnd() {
  const int32_t old = _currentMs;
  const int32_t end = EndMs();
  if (_firstStep) {
    Advance(-1, end);
    _firstStep = false;
  } else if (old != end) {
    Advance(old, end);
  }
  return _currentMs > old;
}

void Timeline::PlayItems(const Segment& segment, size_t count, int32_t fromMs, int32_t toMs) {
  const uint64_t version = segment.version;
  for (size_t i = 0; i < count && i < segment.items.size(); ++i) {
    segment.items[i].item->Play(fromMs, toMs);
    if (segment.version != version) throw TimelineModifiedError();
  }
}

void Timeline::Jump(std::string_view commandID, bool isPlaying) { JumpImpl(commandID, isPlaying); }

void Timeline::JumpImpl(std::string_view target, bool isPlaying) {
  if (_jumping) {
    _pendingJump.assign(target);  // a later request overwrites an earlier one
    return;
  }
  // Deferred requests run one after another here rather than by recursion.
  std::string commandID(target);
  for (;;) {
    _jumping = true;
    _pendingJump.clear();
    bool finished = false;
    try {
      finished = JumpTo(commandID, isPlaying);
    } catch (...) {
      platform::RethrowOutOfMemory();
      finished = false;
    }
    _jumping = false;
    // An item that jumps to its own id would otherwise repeat forever. Deferred requests run with
    // the outer call's isPlaying.
    if (!finished || _pendingJump.empty() || _pendingJump == commandID) return;
    commandID = std::move(_pendingJump);
    _pendingJump.clear();
  }
}

bool Timeline::JumpTo(const std::string& commandID, bool isPlaying) {
  if (commandID.empty()) {
    _currentSegment = 0;
    const std::shared_ptr<Segment> first = _segments.front();
    if (isPlaying) {
      PlayItems(*first, first->items.size(), -1, 0);
    } else if (!first->items.empty()) {
      first->items.front().item->Play(-1, 0);
    }
    return true;
  }

  size_t targetSegment = 0;
  size_t targetIndex = 0;
  int32_t targetMs = 0;
  bool found = false;
  for (size_t s = 0; s < _segments.size() && !found; ++s) {
    const auto& items = _segments[s]->items;
    for (size_t k = 0; k < items.size(); ++k) {
      if (items[k].item->Id() == commandID) {
        targetSegment = s;
        targetIndex = k;
        targetMs = items[k].startMs;
        found = true;
        break;
      }
    }
  }
  if (!found) return false;
  const size_t current = static_cast<size_t>(_currentSegment);
  // While playing, a jump within the current segment leaves the time alone.
  if (targetSegment == current && isPlaying) return true;

  size_t replayStart = 0;
  // Going forward, the current segment is finished first and replay starts at the next one;
  // otherwise everything is replayed from segment 0.
  if (current < targetSegment) {
    const int32_t end = EndMs();
    if (_firstStep) {
      Advance(-1, end);
      _firstStep = false;
    } else if (_currentMs < end) {
      Advance(_currentMs, end);
    }
    replayStart = current + 1;
  } else {
    _currentSegment = 0;
  }
  for (size_t i = replayStart; i <= targetSegment; ++i) {
    // An action may have cleared the timeline meanwhile; at() turns that into a caught error.
    const std::shared_ptr<Segment> segment = _segments.at(i);
    // When not playing, the target is the last item replayed, even if others share its start time.
    const size_t count = (i == targetSegment && !isPlaying) ? targetIndex + 1 : segment->items.size();
    // One millisecond before the start, so that events exactly at the segment's start fire.
    PlayItems(*segment, count, Add(segment->startMs, -1), targetMs);
  }
  _currentMs = targetMs;
  // An action may have cleared the timeline, so the index is held within the segments that are
  // left.
  _currentSegment = static_cast<int32_t>(std::min(targetSegment, _segments.size() - 1));
  return true;
}

float Timeline::TimeLeft() const {
  const float current = _currentMs < 1 ? 0.0f : MsToSeconds(_currentMs);
  return std::fabs(MsToSeconds(EndMs()) - current);
}

void Timeline::SetSpan(float startTime, float endTime, bool loop) {
  _spanStartMs = SecondsToMs(startTime);
  _spanLengthMs = std::max(0, SecondsToMs(endTime - startTime));
  _loop = loop;
  Seek(MsToSeconds(_currentMs));
}

void Timeline::Seek(float time) {
  int32_t t = SecondsToMs(time);
  if (t < _spanStartMs) {
    t = _spanStartMs;
  } else if (t > EndMs()) {
    t = EndMs();
  }
  _currentMs = t;
  // Replays from the beginning even when seeking backward, so events up to t fire again.
  Advance(-1, t);
}

}  // namespace engine
