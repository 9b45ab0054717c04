// A canvas that lays out and draws anew only what changed must end every frame where a canvas
// that redoes its whole tree ends: random trees, random changes, the same for both.

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/label.h"
#include "platform/ui/layout_group.h"
#include "platform/ui/rect_transform.h"
#include "tests/platform/render_fixture.h"

namespace {

using namespace platform::ui;
using platform::GameObject;

// Two trees built and changed alike: the first under an incremental canvas, the second under
// one that redoes everything every frame.
class UiIncrementalTest : public testing_support::RenderTest {
 protected:
  // One node in both trees: a under the incremental canvas, b under the plain one. The pointers do
  // not own the objects, which belong to the world, so a pair must be dropped once its objects are
  // destroyed.
  struct Twin {
    GameObject* a = nullptr;
    GameObject* b = nullptr;
  };

  void SetUp() override {
    // Comes first because the lines below use the world and camera of the base fixture.
    RenderTest::SetUp();
    roots = {world.CreateObject("incremental"), world.CreateObject("plain")};
    incremental = roots.a->AddComponent<Canvas>();
    incremental->SetCamera(camera);
    plain = roots.b->AddComponent<Canvas>();
    plain->SetCamera(camera);
    // The only setting in which the two canvases differ, so any later difference comes from the
    // incremental path.
    plain->SetIncremental(false);
    Frame();
  }

  // Runs `change` on both objects of a pair.
  static void Both(const Twin& twin, const std::function<void(GameObject&)>& change) {
    // The change runs twice, so it must not draw random numbers itself: the second call would get
    // other values and the twins would drift apart. Callers draw first and capture the result.
    change(*twin.a);
    change(*twin.b);
  }

  float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
  // Needs n above zero, since n - 1 would wrap round for an empty range.
  size_t Pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); }
  bool Chance(double p) { return std::bernoulli_distribution(p)(rng); }

  Twin RandomParent() {
    // The empty check must come first, as Pick cannot choose from nothing. Otherwise one node in
    // five or so goes directly under the root and the rest under any earlier node, which gives
    // trees of mixed depth.
    if (nodes.empty() || Chance(0.2)) return roots;
    return nodes[Pick(nodes.size())];
  }

  std::string RandomText() {
    // Covers the empty string, markup, text outside ASCII, a line long enough to wrap and a forced
    // line break.
    static const char* texts[] = {"", "ok", "Hello world", "<b>bold</b> and <color=#FF8000>orange</color>",
                                  "こんにちは世界", "a much longer line of text that wraps at narrow widths",
                                  "<size=30>big</size> small", "line\nbreak"};
    return texts[Pick(std::size(texts))];
  }

  // Every random value is drawn before the loop over the two sides, even those that this kind of
  // node does not use. Drawing inside the loop would give the twins different values.
  void AddNode() {
    const Twin parent = RandomParent();
    const bool stretched = Chance(0.3);
    const glm::vec2 anchorMin = stretched ? glm::vec2(Uniform(0, 0.3f), Uniform(0, 0.3f)) : glm::vec2(Uniform(0, 1), Uniform(0, 1));
    // Stretched nodes get anchors well apart and so follow the size of their parent; the others
    // have both anchors at one point and keep a size of their own.
    const glm::vec2 anchorMax = stretched ? glm::vec2(Uniform(0.7f, 1), Uniform(0.7f, 1)) : anchorMin;
    const glm::vec2 pivot(Uniform(0, 1), Uniform(0, 1));
    const glm::vec2 position(Uniform(-20, 20), Uniform(-20, 20));
    const glm::vec2 size(Uniform(2, 40), Uniform(2, 40));
    // 0 is a bare rectangle, 1 an image and 2 a label.
    const int kind = static_cast<int>(Pick(3));
    // About one graphic in ten is fully transparent.
    const platform::Color color{Uniform(0, 1), Uniform(0, 1), Uniform(0, 1), Chance(0.1) ? 0.0f : 1.0f};
    const std::string text = RandomText();
    const float fontSize = Uniform(6, 20);
    const bool wrap = Chance(0.5);
    const bool mask = Chance(0.1);
    // 0 means no layout group, 1 a vertical stack and 2 a horizontal one.
    const int stack = Chance(0.2) ? static_cast<int>(Pick(2)) + 1 : 0;
    const bool controlWidth = Chance(0.5);
    const bool controlHeight = Chance(0.5);
    const bool expandWidth = Chance(0.5);
    const bool expandHeight = Chance(0.5);
    const float spacing = Uniform(0, 4);
    const bool fit = Chance(0.15);
    const bool fitWidth = Chance(0.5);
    // A negative value stands for no LayoutElement; drawn widths start at 4.
    const float element = Chance(0.1) ? Uniform(4, 30) : -1.0f;
    const float rotation = Chance(0.1) ? Uniform(-45, 45) : 0.0f;
    const float turn = Chance(0.05) ? Uniform(-60, 60) : 0.0f;
    Twin twin;
    for (int side = 0; side < 2; ++side) {
      GameObject* object = world.CreateObject("node", side == 0 ? parent.a : parent.b);
      RectTransform* rect = RectOf(*object);
      rect->SetAnchors(anchorMin, anchorMax);
      rect->SetPivot(pivot);
      rect->SetAnchoredPosition(position);
      rect->SetSizeDelta(size);
      rect->SetTurnY(turn);
      object->Local().rotationZ = rotation;
      if (kind == 1) object->AddComponent<Image>()->SetColor(color);
      if (kind == 2) {
        auto* label = object->AddComponent<Label>();
        label->SetFontSize(fontSize);
        label->SetWrap(wrap);
        label->SetColor(color);
        label->SetText(text);
      }
      if (mask) object->AddComponent<RectMask>();
      if (stack) {
        // The cast gives the conditional one result type, as pointers to the two stack classes do
        // not convert to each other.
        StackLayout* layout = stack == 1 ? static_cast<StackLayout*>(object->AddComponent<VerticalStack>())
                                         : object->AddComponent<HorizontalStack>();
        layout->spacing = spacing;
        layout->padding = {1, 2, 3, 1};
        layout->controlChildWidth = controlWidth;
        layout->controlChildHeight = controlHeight;
        layout->forceExpandWidth = expandWidth;
        layout->forceExpandHeight = expandHeight;
      }
      if (fit) {
        auto* fitter = object->AddComponent<FitToContent>();
        fitter->fitWidth = fitWidth;
        fitter->fitHeight = true;
      }
      if (element >= 0.0f) object->AddComponent<LayoutElement>()->preferredWidth = element;
      (side == 0 ? twin.a : twin.b) = object;
    }
    nodes.push_back(twin);
  }

  void RandomChange() {
    if (nodes.empty() || Chance(0.08)) return AddNode();
    const size_t index = Pick(nodes.size());
    // Copied, not referenced, because the destroying case below erases from the vector.
    const Twin twin = nodes[index];
    // Both values are drawn whether or not the chosen case uses them.
    const glm::vec2 v(Uniform(-20, 40), Uniform(-20, 40));
    const float f = Uniform(-60, 60);
    // Pick gives 0 to 15. The cases name 0 to 14, so only 15 reaches the default and destroys a
    // node.
    switch (Pick(16)) {
      case 0: return Both(twin, [&](GameObject& o) { RectOf(o)->SetAnchoredPosition(v); });
      // The absolute value turns the range -20 to 40 into 0 to 40, so no size is negative.
      case 1: return Both(twin, [&](GameObject& o) { RectOf(o)->SetSizeDelta(glm::abs(v)); });
      case 2: {
        const glm::vec2 lo(Uniform(0, 0.5f), Uniform(0, 0.5f));
        // Half the time both anchors fall together; otherwise each side of hi is at least 0.5 and
        // so not below lo.
        const glm::vec2 hi = Chance(0.5) ? lo : glm::vec2(Uniform(0.5f, 1), Uniform(0.5f, 1));
        return Both(twin, [&](GameObject& o) { RectOf(o)->SetAnchors(lo, hi); });
      }
      // Dividing by 40 brings the pivot into 0 to 1.
      case 3: return Both(twin, [&](GameObject& o) { RectOf(o)->SetPivot(glm::abs(v) / 40.0f); });
      case 4: return Both(twin, [&](GameObject& o) { RectOf(o)->SetTurnY(f); });
      // This case and the next two write the local transform directly and call no RectTransform
      // setter, so the canvas has to find the change by itself.
      case 5: return Both(twin, [&](GameObject& o) { o.Local().rotationZ = f; });
      // With f between -60 and 60 the width scale lies between 0.5 and 1.5.
      case 6: return Both(twin, [&](GameObject& o) { o.Local().scale = {0.5f + std::abs(f) / 60.0f, 1.0f, 1.0f}; });
      case 7: return Both(twin, [&](GameObject& o) { o.Local().position.x += f; });  // behind the toolkit's back
      // Each object flips its own state; the twins stay alike because they were alike before.
      case 8: return Both(twin, [](GameObject& o) { o.SetActive(!o.ActiveSelf()); });
      case 9: {
        // The pair is drawn once, so both sides ask for the same move in their own tree.
        const Twin parent = RandomParent();
        twin.a->SetParent(parent.a);
        twin.b->SetParent(parent.b);
        return;
      }
      case 10: {
        const std::string text = RandomText();
        return Both(twin, [&](GameObject& o) {
          // Nodes without a label are left as they are, on both sides alike.
          if (auto* label = o.GetComponent<Label>()) label->SetText(text);
        });
      }
      case 11: {
        const platform::Color color{Uniform(0, 1), Uniform(0, 1), Uniform(0, 1), 1.0f};
        return Both(twin, [&](GameObject& o) {
          if (auto* graphic = o.GetComponent<Graphic>()) graphic->SetColor(color);
        });
      }
      case 12: {
        // Runs from -1 to 10, which is often more than the text has: "ok" has only two code
        // points.
        const auto shown = static_cast<int32_t>(Pick(12)) - 1;
        return Both(twin, [&](GameObject& o) {
          if (auto* label = o.GetComponent<Label>()) label->ShowCodePoints(shown);
        });
      }
      case 13: {
        const float size = Uniform(6, 24);
        return Both(twin, [&](GameObject& o) {
          if (auto* label = o.GetComponent<Label>()) label->SetFontSize(size);
        });
      }
      case 14:
        return Both(twin, [](GameObject& o) {
          if (auto* graphic = o.GetComponent<Graphic>()) graphic->SetEnabled(!graphic->Enabled());
        });
      default: {
        // Gone with its subtree.
        Both(twin, [](GameObject& o) { o.Destroy(); });
        // Destroy marks an object and leaves it in place for now, so the parent links can still be
        // followed. A pair goes if it or any ancestor is marked; looking at side a is enough,
        // since both trees have the same shape. This must happen at once, because more changes may
        // follow before the next frame, and the pointers are of no use after it.
        std::erase_if(nodes, [](const Twin& t) {
          for (GameObject* o = t.a; o; o = o->Parent()) {
            if (o->IsDestroyPending()) return true;
          }
          return false;
        });
        return;
      }
    }
  }

  // Every rectangle where the plain canvas put it, and the same batches with the same vertices.
  void ExpectSame(const std::string& when) {
    // Rectangles are compared before meshes, so a layout difference is reported by node and corner
    // and not as some moved vertex. The small tolerance allows for rounding when the two sides
    // reach a place by different sums.
    for (size_t i = 0; i < nodes.size(); ++i) {
      const auto a = RectOf(*nodes[i].a)->WorldCorners();
      const auto b = RectOf(*nodes[i].b)->WorldCorners();
      for (int c = 0; c < 4; ++c) {
        ASSERT_NEAR(a[c].x, b[c].x, 1e-3f) << when << ", node " << i << " corner " << c;
        ASSERT_NEAR(a[c].y, b[c].y, 1e-3f) << when << ", node " << i << " corner " << c;
      }
    }
    std::vector<Canvas::BatchView> a;
    std::vector<Canvas::BatchView> b;
    incremental->Batches(a);
    plain->Batches(b);
    // Must be a fatal check: the loop below indexes both lists by the size of the first.
    ASSERT_EQ(a.size(), b.size()) << when;
    for (size_t i = 0; i < a.size(); ++i) {
      ASSERT_EQ(a[i].material, b[i].material) << when << ", batch " << i;
      ASSERT_EQ(a[i].texture, b[i].texture) << when << ", batch " << i;
      const platform::Mesh& ma = *a[i].mesh;
      const platform::Mesh& mb = *b[i].mesh;
      // Equal counts are needed before the vertices are compared one by one. Only positions get a
      // tolerance; indices, UVs and colours must match exactly.
      ASSERT_EQ(ma.Vertices().size(), mb.Vertices().size()) << when << ", batch " << i;
      ASSERT_EQ(ma.Indices(), mb.Indices()) << when << ", batch " << i;
      for (size_t v = 0; v < ma.Vertices().size(); ++v) {
        ASSERT_NEAR(ma.Vertices()[v].x, mb.Vertices()[v].x, 1e-3f) << when << ", batch " << i << " vertex " << v;
        ASSERT_NEAR(ma.Vertices()[v].y, mb.Vertices()[v].y, 1e-3f) << when << ", batch " << i << " vertex " << v;
        ASSERT_EQ(ma.UVs()[v], mb.UVs()[v]) << when << ", batch " << i << " vertex " << v;
        ASSERT_EQ(ma.Colors()[v], mb.Colors()[v]) << when << ", batch " << i << " vertex " << v;
      }
    }
  }

  // The fixed seed makes the same sequence come up in every run, so a failure can be repeated.
  std::mt19937 rng{41};
  Twin roots;
  Canvas* incremental = nullptr;
  Canvas* plain = nullptr;
  // The live pairs without the roots; an index in a failure message refers to this list.
  std::vector<Twin> nodes;
};

// Twelve trees of 30 nodes each go through 40 frames of changes. The generator is not reseeded
// between trees, so each one is different.
TEST_F(UiIncrementalTest, RandomChangesEndWhereARelayoutOfEverythingEnds) {
  for (int tree = 0; tree < 12; ++tree) {
    for (int i = 0; i < 30; ++i) AddNode();
    Frame();
    ExpectSame("tree " + std::to_string(tree) + " built");
    // A fatal check only leaves ExpectSame, so the test has to stop here itself; going on would
    // report the same difference again in later steps.
    if (HasFatalFailure()) return;
    for (int step = 0; step < 40; ++step) {
      // One to three changes share a frame, so that combinations are tried too, such as moving a
      // node and then destroying its parent.
      const int changes = 1 + static_cast<int>(Pick(3));
      for (int c = 0; c < changes; ++c) RandomChange();
      Frame();
      ExpectSame("tree " + std::to_string(tree) + " step " + std::to_string(step));
      if (HasFatalFailure()) return;
    }
    // Only the children go. The canvases stay, so the next tree is built on ones that have already
    // dropped a whole tree.
    Both(roots, [](GameObject& root) {
      for (GameObject* child : root.Children()) child->Destroy();
    });
    // Cleared along with the destruction, so no pair outlives its objects into the next tree.
    nodes.clear();
    Frame();
  }
}

// Nothing changed: an incremental canvas neither walks its tree nor builds; a moved widget or a
// new text builds only the batches it is in, without a pass over the whole tree.
TEST_F(UiIncrementalTest, AFrameDoesOnlyWhatChanged) {
  // Gives the canvas a tree worth skipping. The leaf and the text below exist only under the
  // incremental root, the one whose counters are read.
  for (int i = 0; i < 40; ++i) AddNode();
  GameObject* leaf = world.CreateObject("leaf", roots.a);
  RectOf(*leaf)->SetFixed({0.5f, 0.5f}, {0, 0}, {8, 8});
  leaf->AddComponent<Image>();
  GameObject* text = world.CreateObject("text", roots.a);
  RectOf(*text)->SetFixed({0.5f, 0.5f}, {0, 0}, {30, 8});
  auto* label = text->AddComponent<Label>();
  label->SetText("12");
  // These frames build and settle everything, so that the first step really starts with nothing
  // left to do.
  Frame();
  Frame();
  struct Step {
    const char* what;
    std::function<void()> change;
    // How many batches the frame after the change may build, no more and no fewer.
    uint64_t batchesBuilt;
  };
  // The steps run in this order on the same two widgets, and each starts from what the last one
  // left: "typing" shows two of the four characters of "5678".
  const Step steps[] = {
      {"nothing", [] {}, 0},
      {"a move", [&] { RectOf(*leaf)->SetAnchoredPosition({3, 4}); }, 1},
      {"a turn behind the toolkit's back", [&] { leaf->Local().rotationZ = 30.0f; }, 1},
      {"a colour", [&] { leaf->GetComponent<Image>()->SetColor({1, 0, 0, 1}); }, 1},
      {"a text of the same length", [&] { label->SetText("34"); }, 1},
      {"a longer text", [&] { label->SetText("5678"); }, 1},
      {"typing", [&] { label->ShowCodePoints(2); }, 1},
  };
  for (const Step& step : steps) {
    // A copy of the running totals, so the checks can look at the difference made by a single
    // step.
    const Canvas::Statistics was = incremental->Stats();
    step.change();
    Frame();
    // Even the longer text must get by without a pass over the whole tree.
    EXPECT_EQ(incremental->Stats().wholeTreePasses, was.wholeTreePasses) << step.what;
    EXPECT_EQ(incremental->Stats().batchRebuilds - was.batchRebuilds, step.batchesBuilt) << step.what;
    // The frame after a change costs nothing.
    const Canvas::Statistics after = incremental->Stats();
    // Shows that the change was ticked off: one that stayed marked would build its batch again in
    // each frame.
    Frame();
    EXPECT_EQ(incremental->Stats().batchRebuilds, after.batchRebuilds) << step.what;
    EXPECT_EQ(incremental->Stats().wholeTreePasses, after.wholeTreePasses) << step.what;
  }
}

}  // namespace
