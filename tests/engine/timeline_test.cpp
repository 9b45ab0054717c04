#include "engine/timeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tests/engine/easing_table.h"

namespace {

using engine::Timeline;

constexpr float Frame = 1.0f / 30.0f;

// Records which item fired with which value, in order.
struct Journal {
  std::vector<std::pair<std::string, float>> calls;

  engine::TimelineAction Note(std::string name) {
    return [this, name = std::move(name)](float value) { calls.emplace_back(name, value); };
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& call : calls) names.push_back(call.first);
    return names;
  }
  int Count(const std::string& name) const {
    int n = 0;
    for (const auto& call : calls) n += call.first == name;
    return n;
  }
  float Last(const std::string& name) const {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
      if (it->first == name) return it->second;
    return std::numeric_limits<float>::quiet_NaN();
  }
};

using Names = std::vector<std::string>;

TEST(Timeline, SecondsBecomeTruncatedMilliseconds) {
  struct Case {
    float seconds;
    int32_t ms;
  };
  const float inf = std::numeric_limits<float>::infinity();
  for (const Case& c : {Case{0.5f, 499}, Case{1.0f, 999}, Case{2.0f, 1999}, Case{0.1f, 99}, Case{0.001f, 1},
                        Case{1.0f / 30.0f, 33}, Case{1.0f / 60.0f, 16}, Case{0.0f, 0}, Case{-0.5f, -499},
                        Case{std::nanf(""), 0}, Case{inf, std::numeric_limits<int32_t>::max()},
                        Case{-inf, std::numeric_limits<int32_t>::min()}, Case{3e9f, std::numeric_limits<int32_t>::max()}}) {
    EXPECT_EQ(engine::SecondsToMs(c.seconds), c.ms) << c.seconds;
  }
}

TEST(Timeline, StepsFireEventsOnTheirHalfOpenRange) {
  Journal journal;
  Timeline timeline;
  timeline.AddEvent("b", 0.1f, journal.Note("b1"));
  timeline.AddEvent("a", 0.0f, journal.Note("a"));
  timeline.AddEvent("b", 0.1f, journal.Note("b2"));  // same start: after the earlier one
  timeline.AddEvent("c", 0.2f, journal.Note("c"));

  timeline.Tick(0.1f);  // the first step plays from before 0: (-1, 99]
  EXPECT_EQ(journal.Names(), (Names{"a", "b1", "b2"}));
  EXPECT_FLOAT_EQ(journal.calls[0].second, 0.099f);  // seconds late
  EXPECT_EQ(journal.calls[1].second, 0.0f);
  timeline.Tick(0.1f);  // (99, 198]: 99 is not fired again
  EXPECT_EQ(journal.calls.size(), 3u);
  timeline.Tick(0.001f);  // (198, 199]
  EXPECT_EQ(journal.Names(), (Names{"a", "b1", "b2", "c"}));
  EXPECT_EQ(timeline.CurrentMs(), 199);
}

TEST(Timeline, AnEventAtOneSecondFiresOnTheThirtyFirstFrame) {
  Journal journal;
  Timeline timeline;
  timeline.AddEvent("e", 1.0f, journal.Note("e"));
  int fired = 0;
  for (int frame = 1; frame <= 40 && fired == 0; ++frame) {
    timeline.Tick(Frame);
    if (journal.Count("e") == 1) fired = frame;
  }
  EXPECT_EQ(fired, 31);
}

TEST(Timeline, LerpsTouchEveryStepOfTheirInterval) {
  Journal journal;
  Timeline timeline;
  timeline.AddLerp("l", 0.0f, 1.0f, journal.Note("l"));
  timeline.AddEvent("zero", 0.0f, journal.Note("zero"));
  timeline.Tick(0.0f);
  EXPECT_EQ(journal.Names(), (Names{"l", "zero"}));
  EXPECT_EQ(journal.Last("l"), 0.0f);
  timeline.Tick(0.0f);  // no event fires again, the active lerp is applied again
  EXPECT_EQ(journal.Names(), (Names{"l", "zero", "l"}));

  // The lerp ends the segment 999 ms after its start: the last value is 0.999, not 1.
  for (int i = 0; i < 40; ++i) timeline.Tick(Frame);
  EXPECT_EQ(timeline.CurrentMs(), 999);
  EXPECT_EQ(journal.Last("l"), 0.001f * 999.0f);
  EXPECT_FLOAT_EQ(journal.Last("l"), 0.99900007f);
  const size_t calls = journal.calls.size();
  timeline.Tick(Frame);  // time stops at the end: nothing more
  EXPECT_EQ(journal.calls.size(), calls);
}

TEST(Timeline, ALerpWhoseSegmentGoesOnReachesOne) {
  Journal journal;
  Timeline timeline;
  timeline.AddLerp("l", 0.0f, 1.0f, journal.Note("l"));
  timeline.AddEvent("later", 2.0f, journal.Note("later"));
  for (int i = 0; i < 35; ++i) timeline.Tick(Frame);
  EXPECT_EQ(journal.Last("l"), 1.0f);
  const int calls = journal.Count("l");
  timeline.Tick(Frame);  // the range no longer touches the lerp
  EXPECT_EQ(journal.Count("l"), calls);
}

TEST(Timeline, LerpsShorterThanAMillisecondDeliverTheirEnd) {
  Journal journal;
  Timeline timeline;
  timeline.AddLerp("plain", 0.5f, 0.0f, journal.Note("plain"));
  timeline.AddLerp("eased", 0.5f, 0.0005f, engine::Easing::InOutElastic, journal.Note("eased"));
  timeline.Tick(0.6f);
  EXPECT_EQ(journal.Last("plain"), 1.0f);
  EXPECT_EQ(journal.Last("eased"), engine::Ease(engine::Easing::InOutElastic, 1.0f));
  EXPECT_EQ(journal.calls.size(), 2u);
}

TEST(Timeline, EasedLerpsFollowTheirCurve) {
  for (const engine_test::CurveCase& curve : engine_test::Curves) {
    Journal journal;
    Timeline timeline;
    timeline.AddLerp("l", 0.0f, 1.0f, curve.easing, journal.Note("l"));
    const int32_t steps[] = {0, 250, 500, 1000};
    for (size_t i = 0; i < 4; ++i) {
      timeline.Advance(-1, steps[i]);
      EXPECT_NEAR(journal.Last("l"), curve.values[i], 2e-6f) << static_cast<int>(curve.easing) << " at " << steps[i];
    }
  }
  Journal journal;
  Timeline timeline;
  timeline.AddLerp("l", 0.0f, 1.0f, 23, journal.Note("l"));  // unknown: linear
  timeline.Advance(-1, 250);
  EXPECT_EQ(journal.Last("l"), 0.25f);
}

TEST(Timeline, OrderedLerpsAreAppliedAgainAfterTheStep) {
  Journal journal;
  Timeline timeline;
  timeline.AddLerp("shake", 0.0f, 1.0f, journal.Note("shake"), 17);
  timeline.AddLerp("follow", 0.0f, 1.0f, journal.Note("follow"), 1);
  timeline.AddLerp("move", 0.0f, 1.0f, journal.Note("move"));
  timeline.Tick(0.1f);
  EXPECT_EQ(journal.Names(), (Names{"shake", "follow", "move", "follow", "shake"}));
}

TEST(Timeline, SegmentsStopPlayAndDropLateEvents) {
  Journal journal;
  Timeline timeline;
  timeline.AddEvent("wait", 1.0f, journal.Note("wait"));
  timeline.BeginSegment();  // starts at 999
  timeline.AddEvent("early", 0.5f, journal.Note("early"));  // before the segment: dropped
  timeline.AddLerp("lerp", 0.9f, 0.5f, journal.Note("lerp"));  // lerps stay
  timeline.AddEvent("next", 1.5f, journal.Note("next"));
  EXPECT_FALSE(timeline.HasEvent("early"));
  EXPECT_TRUE(timeline.HasEvent("lerp"));
  EXPECT_EQ(timeline.SegmentCount(), 2u);

  for (int i = 0; i < 90; ++i) timeline.Tick(Frame);
  EXPECT_EQ(timeline.CurrentMs(), 999);  // held at the end of the first segment
  EXPECT_EQ(journal.Names(), (Names{"wait"}));
  EXPECT_FALSE(timeline.SkipToEnd());
  EXPECT_NEAR(timeline.TimeLeft(), 0.0f, 1e-6f);

  timeline.Jump("next", true);  // forward: the next segment is replayed up to the target
  EXPECT_EQ(timeline.CurrentSegment(), 1);
  EXPECT_EQ(timeline.CurrentMs(), 1499);
  EXPECT_EQ(journal.Names(), (Names{"wait", "lerp", "next"}));
  EXPECT_EQ(journal.Last("lerp"), 1.0f);
}

TEST(Timeline, TimesThatAreNoNumberPlayAtTheirSegmentsStartAndLastNothing) {
  // Chapter files can carry infinities and NaN: an item is neither lost nor holds its segment.
  const float inf = std::numeric_limits<float>::infinity();
  for (const float bad : {inf, -inf, std::nanf("")}) {
    SCOPED_TRACE(bad);
    Journal journal;
    Timeline timeline;
    timeline.AddEvent("wait", 1.0f, journal.Note("wait"));
    timeline.BeginSegment();  // starts at 999
    timeline.AddEvent("start", bad, journal.Note("start"));
    timeline.AddLerp("from", bad, 0.5f, journal.Note("from"));
    timeline.AddLerp("for", 1.2f, bad, journal.Note("for"));
    timeline.AddLerp("eased", 1.2f, bad, engine::Easing::InOutElastic, journal.Note("eased"));
    timeline.AddEvent("next", 1.5f, journal.Note("next"));
    EXPECT_TRUE(timeline.HasEvent("start"));
    EXPECT_EQ(timeline.EndMs(), 999);  // only the first segment plays until a jump

    timeline.Jump("start", true);
    EXPECT_EQ(timeline.CurrentMs(), 999);
    EXPECT_EQ(journal.Names(), (Names{"wait", "start", "from"}));
    // Its segment ends with its last finite item: the lerps of no duration took none.
    EXPECT_EQ(timeline.EndMs(), 1499);
    for (int i = 0; i < 30; ++i) timeline.Tick(Frame);
    EXPECT_EQ(timeline.CurrentMs(), 1499);
    EXPECT_EQ(journal.Last("for"), 1.0f);
    EXPECT_EQ(journal.Last("eased"), engine::Ease(engine::Easing::InOutElastic, 1.0f));
    EXPECT_EQ(journal.Count("next"), 1);
    for (const auto& [name, value] : journal.calls) EXPECT_TRUE(std::isfinite(value)) << name;
  }
}

TEST(Timeline, JumpsReplayWhatLiesBeforeTheTarget) {
  Journal journal;
  Timeline timeline;
  timeline.AddEvent("a", 0.0f, journal.Note("a"));
  timeline.AddEvent("b", 0.5f, journal.Note("b"));
  timeline.BeginSegment();
  timeline.AddEvent("c", 1.0f, journal.Note("c"));
  timeline.AddEvent("d", 1.0f, journal.Note("d"));

  timeline.Jump("c", false);  // not playing: items after the target are not touched
  EXPECT_EQ(journal.Names(), (Names{"a", "b", "c"}));
  EXPECT_EQ(timeline.CurrentSegment(), 1);
  journal.calls.clear();

  timeline.Jump("d", true);  // in the current segment while playing: nothing changes
  EXPECT_TRUE(journal.calls.empty());

  timeline.Jump("b", true);  // backwards: replays from the first segment
  EXPECT_EQ(journal.Names(), (Names{"a", "b"}));
  EXPECT_FLOAT_EQ(journal.calls[0].second, 0.499f);
  EXPECT_EQ(timeline.CurrentSegment(), 0);
  EXPECT_EQ(timeline.CurrentMs(), 499);
  journal.calls.clear();

  timeline.Jump("missing", true);
  EXPECT_TRUE(journal.calls.empty());
  timeline.Jump({}, false);  // the beginning, not playing: the first item only
  EXPECT_EQ(journal.Names(), (Names{"a"}));
}

TEST(Timeline, NestedJumpsRunOnlyTheLastRequest) {
  Journal journal;
  Timeline timeline;
  timeline.AddEvent("x", 0.2f, journal.Note("x"));
  timeline.AddEvent("y", 0.3f, journal.Note("y"));
  timeline.AddEvent("requests", 0.4f, [&](float) {
    timeline.Jump("x", true);
    timeline.Jump("y", true);
  });
  timeline.AddEvent("target", 0.5f, journal.Note("target"));
  timeline.BeginSegment();
  timeline.AddEvent("second", 1.0f, journal.Note("second"));

  timeline.Tick(0.0f);
  timeline.Jump("second", true);  // replays segment 0's rest, whose event asks twice
  EXPECT_EQ(timeline.CurrentSegment(), 0);
  EXPECT_EQ(timeline.CurrentMs(), engine::SecondsToMs(0.3f));  // only "y" ran after the jump
  EXPECT_EQ(journal.Count("second"), 1);
  EXPECT_EQ(journal.Count("x"), 2);  // finishing segment 0, then the replay back to "y"
  EXPECT_EQ(journal.Count("y"), 2);

  // A deferred request naming the command just jumped to is not run again.
  Journal again;
  Timeline self;
  self.AddEvent("loop", 0.0f, [&](float) { self.Jump("target", true); });
  self.AddEvent("target", 0.1f, again.Note("target"));
  self.BeginSegment();
  self.AddEvent("other", 1.0f, again.Note("other"));
  self.Tick(0.0f);
  self.Jump("other", true);
  self.Jump("target", true);  // back to segment 0: "loop" asks for "target" again
  EXPECT_EQ(self.CurrentMs(), 99);
  EXPECT_EQ(again.Count("target"), 2);
}

TEST(Timeline, ChangingTheWalkedSegmentIsADefinedError) {
  Journal journal;
  Timeline timeline;
  timeline.AddEvent("adder", 0.0f, [&](float) { timeline.AddEvent("added", 0.5f, journal.Note("added")); });
  timeline.AddEvent("after", 0.0f, journal.Note("after"));
  EXPECT_THROW(timeline.Tick(0.1f), engine::TimelineModifiedError);
  EXPECT_EQ(journal.Count("after"), 0);  // the walk ended at once
  EXPECT_TRUE(timeline.HasEvent("added"));

  // Inside a jump the error is caught and the jump ends; later jumps still work.
  Timeline jumped;
  jumped.AddEvent("adder", 0.0f, [&](float) { jumped.AddEvent({}, 0.5f, [](float) {}); });
  jumped.AddEvent("target", 0.2f, journal.Note("target"));
  EXPECT_NO_THROW(jumped.Jump("target", false));
  journal.calls.clear();
  jumped.Jump("target", false);
  EXPECT_EQ(journal.Count("target"), 0);  // the segment changes again: caught again
  Timeline plain;
  plain.AddEvent("t", 0.2f, journal.Note("t"));
  plain.Jump("t", false);
  EXPECT_EQ(journal.Count("t"), 1);
}

TEST(Timeline, ClearingFromAnActionKeepsTheWalkSafe) {
  Journal journal;
  Timeline timeline;
  timeline.AddEvent("clear", 0.0f, [&](float) {
    timeline.Clear();
    timeline.AddEvent("fresh", 0.5f, journal.Note("fresh"));  // into the new timeline
  });
  timeline.AddEvent("old", 0.0f, journal.Note("old"));
  timeline.AddLerp("ordered", 0.0f, 1.0f, journal.Note("ordered"), 1);
  timeline.Tick(0.1f);
  // The walk goes on over the items it started with and ends at its own time.
  EXPECT_EQ(journal.Names(), (Names{"old", "ordered", "ordered"}));
  EXPECT_EQ(timeline.CurrentMs(), 99);
  EXPECT_TRUE(timeline.HasEvent("fresh"));
  EXPECT_FALSE(timeline.HasEvent("old"));
}

TEST(Timeline, FailingActionsAreSkipped) {
  Journal journal;
  Timeline timeline;
  timeline.AddEvent("bad", 0.0f, [](float) { throw std::runtime_error("bad item"); });
  timeline.AddEvent("empty", 0.0f, engine::TimelineAction{});
  timeline.AddEvent("good", 0.0f, journal.Note("good"));
  EXPECT_NO_THROW(timeline.Tick(0.0f));
  EXPECT_EQ(journal.Count("good"), 1);
}

TEST(Timeline, HasEventAndSpans) {
  Journal journal;
  Timeline timeline;
  EXPECT_FALSE(timeline.HasEvent({}));
  timeline.AddEvent("a", 0.0f, journal.Note("a"));
  EXPECT_FALSE(timeline.HasEvent({}));
  timeline.AddEvent({}, 0.0f, journal.Note("anonymous"));
  EXPECT_TRUE(timeline.HasEvent({}));
  timeline.AddEvent("b", 0.5f, journal.Note("b"));
  EXPECT_EQ(timeline.EndTime(), 0.499f);

  timeline.Tick(0.0f);
  journal.calls.clear();
  timeline.SetSpan(0.0f, 0.5f, true);  // seeks to the current time: replays time 0
  EXPECT_EQ(journal.Names(), (Names{"a", "anonymous"}));
  journal.calls.clear();
  for (int i = 0; i < 15; ++i) timeline.Tick(Frame);  // 495 ms
  EXPECT_EQ(journal.Names(), Names{});
  timeline.Tick(Frame);  // past the span's end: wraps and replays from its beginning
  EXPECT_EQ(journal.Names(), (Names{"a", "anonymous"}));
  EXPECT_EQ(timeline.CurrentMs(), 528 % 499);

  timeline.Clear();
  EXPECT_FALSE(timeline.HasEvent("a"));
  EXPECT_EQ(timeline.EndMs(), 0);
  EXPECT_EQ(timeline.SegmentCount(), 1u);
}

}  // namespace
