/*
 * Builds sequences of timed frames in a real world and checks which child leaf is active after
 * given steps of time. Build passes a description to scene::CreateNodes, which relies on the
 * factories registered in SetUp; the tests then tick the top node, or the sequence itself, and
 * read the outcome through Shown. The factories are fixture members registered by address, so
 * registration has to end before the fixture does.
 */
#include "scene/sequence_node.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/world.h"
#include "tests/scene/scene_fakes.h"

namespace {

using scene::SequenceNode;
using scene::SequenceNodeRuntime;
using scene_testing::Leaf;
using scene_testing::LeafNode;

struct FrameSpec {
  std::string id;
  float delay;
};

// Frames play in the order given and their spans follow from the running sum of delays: {A, 1},
// {B, 2} gives A [0, 1) and B [1, 3), three seconds in all.
std::shared_ptr<SequenceNode::Description> Sequence(std::string id, const std::vector<FrameSpec>& frames, bool loop) {
  auto sequence = std::make_shared<SequenceNode::Description>();
  sequence->id = std::move(id);
  sequence->loop = loop;
  for (const auto& frame : frames) sequence->AddFrame(Leaf(frame.id, "front"), frame.delay);
  return sequence;
}

// A top node in one layer of its own world, with leaves and sequences served.
class SequenceNodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scene::RegisterNodeFactory<scene_testing::LeafDescription>(&leaves);
    scene::RegisterNodeFactory<SequenceNode::Description>(&sequences);
    top = std::make_unique<scene::TransformNodeRuntime>("top", nullptr, &world);
    // The leaves ask for the layer "front", so it has to exist before one is built.
    ASSERT_NE(top->GetOrAdd("front"), nullptr);
  }
  void TearDown() override {
    // Nodes are taken down while the factories they came from are still registered.
    top->Destroy();
    scene::UnregisterNodeFactory<scene_testing::LeafDescription>(&leaves);
    scene::UnregisterNodeFactory<SequenceNode::Description>(&sequences);
  }

  // Null when top has no child of that id or the child is of another kind.
  SequenceNodeRuntime* Build(const scene::DescriptionPtr& description) {
    scene::CreateNodes(assets, description, *top, {});
    return dynamic_cast<SequenceNodeRuntime*>(top->FindChild(description->id));
  }
  // Ids of the frames' nodes that are shown, in child order.
  static std::vector<std::string> Shown(const SequenceNodeRuntime& sequence) {
    std::vector<std::string> shown;
    // A child that is not a LeafNode, such as a nested sequence, fails the cast and is passed
    // over, so an empty result does not prove that no child is active.
    for (const auto& child : sequence.Children())
      if (auto* leaf = dynamic_cast<LeafNode*>(child.get()); leaf && leaf->active) shown.push_back(leaf->description.id);
    return shown;
  }

  // Declared ahead of top: members are destroyed in reverse order, so the world and the factories
  // outlive the node tree.
  platform::World world;
  scene_testing::LeafFactory leaves;
  SequenceNode sequences;
  scene_testing::EmptyAssets assets;
  std::unique_ptr<scene::TransformNodeRuntime> top;
};

using Ids = std::vector<std::string>;

TEST_F(SequenceNodeTest, ShowsOneFramePerSpanAndWrapsWhenLooping) {
  SequenceNodeRuntime* sequence = Build(Sequence("s", {{"A", 1}, {"B", 2}}, true));
  ASSERT_NE(sequence, nullptr);
  EXPECT_FLOAT_EQ(sequence->Duration(), 3);
  EXPECT_EQ(Shown(*sequence), Ids{}) << "frames start hidden";
  struct Step {
    float dt;
    Ids shown;
  };
  // Spans are [s, s + delay): at a boundary the later frame shows.
  const Step steps[] = {{0.0f, {"A"}}, {0.5f, {"A"}}, {0.5f, {"B"}}, {1.9f, {"B"}}, {0.6f, {"A"}}};
  // The clock reads 0, 0.5, 1.0, 2.9 and then 3.5, which wraps to 0.5 in a duration of 3 and
  // brings A back. The first step is 0 seconds long and still selects a frame.
  for (const Step& step : steps) {
    top->Tick(step.dt);
    EXPECT_EQ(Shown(*sequence), step.shown) << sequence->Time();
  }
  EXPECT_NEAR(sequence->Time(), 0.5f, 1e-5);
  // The frames' nodes get no step through the sequence.
  for (const auto& child : sequence->Children()) EXPECT_FLOAT_EQ(dynamic_cast<LeafNode&>(*child).ticked, 0);
}

TEST_F(SequenceNodeTest, ANonLoopingSequenceEndsEmptyAndRestartsWhenShown) {
  SequenceNodeRuntime* sequence = Build(Sequence("s", {{"A", 1}, {"B", 2}}, false));
  top->Tick(2.0f);
  EXPECT_EQ(Shown(*sequence), Ids{"B"});
  // This reaches 3, the open end of B's span, which belongs to no frame.
  top->Tick(1.0f);
  EXPECT_EQ(Shown(*sequence), Ids{});
  top->Tick(5.0f);
  // The clock runs on past the end, 2 + 1 + 5, instead of stopping at the duration.
  EXPECT_FLOAT_EQ(sequence->Time(), 8);
  // Rewinds without a SetActive(false) before it.
  sequence->SetActive(true);
  EXPECT_FLOAT_EQ(sequence->Time(), 0);
  top->Tick(0.1f);
  EXPECT_EQ(Shown(*sequence), Ids{"A"});
  // Hidden and shown again: it starts over, where a looping one carries on.
  top->Tick(1.5f);
  sequence->SetActive(false);
  sequence->SetActive(true);
  EXPECT_FLOAT_EQ(sequence->Time(), 0);
  SequenceNodeRuntime* looping = Build(Sequence("l", {{"C", 1}, {"D", 2}}, true));
  top->Tick(1.5f);
  looping->SetActive(false);
  looping->SetActive(true);
  EXPECT_FLOAT_EQ(looping->Time(), 1.5f);
}

TEST_F(SequenceNodeTest, EdgeFramesAndRepeatedNodes) {
  // steps and shown run in parallel, one expected list per tick; children counts distinct nodes,
  // not frames.
  struct Case {
    const char* name;
    std::vector<FrameSpec> frames;
    bool loop;
    std::vector<float> steps;
    std::vector<Ids> shown;
    size_t children;
  };
  // NaN spreads through sums and compares false, so a delay taken as it is would spoil the spans
  // after it. B must start at 0 instead.
  const float nan = std::nanf("");
  const Case cases[] = {
      {"empty, looping: time stays 0", {}, true, {0.5f, 1.0f}, {{}, {}}, 0},
      {"a frame of no length is never current", {{"A", 0}, {"B", 1}}, true, {0.0f, 0.5f, 0.6f}, {{"B"}, {"B"}, {"B"}}, 2},
      {"a frame of no number of seconds counts as none", {{"A", nan}, {"B", 1}}, true, {0.0f, 0.5f}, {{"B"}, {"B"}}, 2},
      {"a node used twice is one child", {{"A", 1}, {"B", 1}, {"A", 1}}, true, {0.5f, 1.0f, 1.0f}, {{"A"}, {"B"}, {"A"}}, 2},
      {"a loop under a millisecond shows its first frame for good", {{"A", 0.0005f}}, true, {0.0f, 3.0f}, {{"A"}, {"A"}}, 1},
  };
  // In the zero-length case the duration is 1, so the last step reaches 1.1 and wraps to 0.1,
  // still B. In the repeated case the times 0.5, 1.5 and 2.5 fall in A, B and the second span of
  // A.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SequenceNodeRuntime* sequence = Build(Sequence(c.name, c.frames, c.loop));
    ASSERT_NE(sequence, nullptr);
    EXPECT_EQ(sequence->Children().size(), c.children);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      sequence->Tick(c.steps[i]);
      EXPECT_EQ(Shown(*sequence), c.shown[i]) << "step " << i;
    }
    if (c.frames.empty()) EXPECT_FLOAT_EQ(sequence->Time(), 0);
    // Clears top for the next case; the pointer is not used after RemoveChild.
    sequence->Destroy();
    top->RemoveChild(sequence);
  }
}

TEST_F(SequenceNodeTest, ASequenceInASequenceStartsHiddenAndIsNotStepped) {
  auto inner = Sequence("inner", {{"X", 1}, {"Y", 1}}, true);
  auto outer = std::make_shared<SequenceNode::Description>();
  outer->id = "outer";
  outer->AddFrame(inner, 1);
  outer->AddFrame(Leaf("Z", "front"), 1);
  SequenceNodeRuntime* sequence = Build(outer);
  auto* nested = dynamic_cast<SequenceNodeRuntime*>(sequence->FindChild("inner"));
  ASSERT_NE(nested, nullptr);
  EXPECT_FALSE(nested->IsActive());
  top->Tick(0.5f);
  EXPECT_TRUE(nested->IsActive());
  // The outer clock is now at 2.5, past both of its frames.
  top->Tick(2.0f);
  EXPECT_FLOAT_EQ(nested->Time(), 0) << "its clock stays where it was";
  EXPECT_EQ(Shown(*nested), Ids{}) << "and it switches none of its frames";
}

TEST_F(SequenceNodeTest, NullFramesMakeNoNodeAndNoChildren) {
  auto broken = std::make_shared<SequenceNode::Description>();
  broken->id = "broken";
  // No frame list at all differs from an empty one, which still builds a node without children.
  broken->frames.reset();
  EXPECT_EQ(sequences.GetChildDescriptions(*broken, {}), std::nullopt);
  EXPECT_EQ(Build(broken), nullptr);
  EXPECT_EQ(top->FindChild("broken"), nullptr);
  auto plain = Sequence("plain", {{"A", 1}, {"A", 2}}, true);
  auto children = sequences.GetChildDescriptions(*plain, {});
  ASSERT_TRUE(children);
  // One entry per frame; repeats are folded into one child when the nodes are built.
  EXPECT_EQ(children->size(), 2u) << "repeats included";
}

TEST_F(SequenceNodeTest, ARebuildShowsTheCurrentFrameFromTheNextStep) {
  auto description = Sequence("s", {{"A", 1}, {"B", 1}}, false);
  SequenceNodeRuntime* sequence = Build(description);
  top->Tick(1.5f);
  EXPECT_EQ(Shown(*sequence), Ids{"B"});
  // Built again as a set-variables command does: the same node, restarted, its frames reused.
  EXPECT_EQ(Build(description), sequence);
  // Adding the frames again instead of reusing them would give four.
  EXPECT_EQ(sequence->Children().size(), 2u);
  EXPECT_FLOAT_EQ(sequence->Time(), 0);
  top->Tick(0.0f);
  EXPECT_EQ(Shown(*sequence), Ids{"A"});
}

}  // namespace
