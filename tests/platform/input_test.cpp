/*
 * Feeds made-up system events to the input layer and reads back what one frame of the application
 * would see. Events wait until Input::Update turns all that have gathered into the state of the
 * new frame, so each test pushes, updates and then queries. "Down" and "up" hold for a single
 * frame, "held" until the release. The state is static, as are the screen size and the quit
 * request, so the fixture sets or clears them around each test.
 */
#include "platform/input.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/application.h"
#include "platform/component.h"
#include "platform/graphics.h"
#include "platform/world.h"

namespace {

using platform::Input;
using platform::InputEvent;
using platform::KeyCode;

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The height of 48 is what pointer positions are flipped against: a system y becomes 48 - y.
    platform::Screen::SetSize(64, 48);
    Input::Reset();
  }
  void TearDown() override {
    Input::Reset();
    // A quit request is not part of the input state, so Input::Reset alone is not relied on to
    // clear it for the next test.
    platform::Application::ClearQuit();
  }
  static InputEvent Event(InputEvent::Type type, float x = 0, float y = 0) {
    InputEvent e;
    e.type = type;
    e.position = {x, y};
    return e;
  }
};

TEST_F(InputTest, SystemPointerEventsArriveFlippedToTheLowerLeft) {
  ASSERT_TRUE(Input::PushSystemEvent(Event(InputEvent::Type::PointerDown, 10, 8)));
  Input::Update();
  EXPECT_TRUE(Input::PointerDown());
  EXPECT_TRUE(Input::PointerHeld());
  EXPECT_FALSE(Input::PointerUp());
  EXPECT_EQ(Input::PointerPosition(), glm::vec2(10, 40)) << "y 8 from the top of 48 is 40 from the bottom";

  ASSERT_TRUE(Input::PushSystemEvent(Event(InputEvent::Type::PointerMove, 30, 0)));
  Input::Update();
  EXPECT_FALSE(Input::PointerDown()) << "down lasts one frame";
  EXPECT_TRUE(Input::PointerHeld());
  EXPECT_EQ(Input::MousePosition(), glm::vec2(30, 48)) << "the top edge is the screen height";

  ASSERT_TRUE(Input::PushSystemEvent(Event(InputEvent::Type::PointerUp, 30, 47)));
  Input::Update();
  EXPECT_TRUE(Input::PointerUp());
  EXPECT_FALSE(Input::PointerHeld());
  EXPECT_EQ(Input::PointerPosition(), glm::vec2(30, 1));
  Input::Update();
  EXPECT_FALSE(Input::PointerUp());
}

// Both events fall into one update. The two edges must survive, or a quick tap would be lost,
// while "held" shows only how the frame ended.
TEST_F(InputTest, ATapWithinOneFrameIsBothDownAndUp) {
  ASSERT_TRUE(Input::PushSystemEvent(Event(InputEvent::Type::PointerDown, 5, 5)));
  ASSERT_TRUE(Input::PushSystemEvent(Event(InputEvent::Type::PointerUp, 5, 5)));
  Input::Update();
  EXPECT_TRUE(Input::PointerDown());
  EXPECT_TRUE(Input::PointerUp());
  EXPECT_FALSE(Input::PointerHeld());
}

TEST_F(InputTest, TouchesAreThePointerWithTheirPhases) {
  InputEvent down = Event(InputEvent::Type::TouchDown, 16, 12);  // window pixels
  // The finger number ties the later TouchUp to this touch.
  down.finger = 7;
  ASSERT_TRUE(Input::PushSystemEvent(down));
  Input::Update();
  ASSERT_EQ(Input::Touches().size(), 1u);
  EXPECT_EQ(Input::Touches()[0].phase, platform::TouchPhase::Began);
  EXPECT_EQ(Input::Touches()[0].position, glm::vec2(16, 36));
  EXPECT_TRUE(Input::PointerDown());
  // An update without events is a frame too: it turns a touch that began into a stationary one.
  Input::Update();
  EXPECT_EQ(Input::Touches()[0].phase, platform::TouchPhase::Stationary);
  InputEvent up = Event(InputEvent::Type::TouchUp, 16, 12);
  up.finger = 7;
  ASSERT_TRUE(Input::PushSystemEvent(up));
  Input::Update();
  // An ended touch stays listed for one frame, so that its end can be seen, and is gone after the
  // next update.
  EXPECT_EQ(Input::Touches()[0].phase, platform::TouchPhase::Ended);
  EXPECT_TRUE(Input::PointerUp());
  Input::Update();
  EXPECT_TRUE(Input::Touches().empty());
}

TEST_F(InputTest, KeysAndText) {
  InputEvent space = Event(InputEvent::Type::KeyDown);
  space.key = KeyCode::Space;
  InputEvent escape = space;
  escape.key = KeyCode::Escape;
  // Typed text comes as its own event, apart from the keys, and may hold characters of several
  // bytes.
  InputEvent text = Event(InputEvent::Type::Text);
  text.text = "あa";
  ASSERT_TRUE(Input::PushSystemEvent(space));
  ASSERT_TRUE(Input::PushSystemEvent(escape));
  ASSERT_TRUE(Input::PushSystemEvent(text));
  Input::Update();
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::Space));
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape)) << "the back key";
  EXPECT_TRUE(Input::GetKey(KeyCode::Escape));
  EXPECT_FALSE(Input::GetKeyDown(KeyCode::Return));
  EXPECT_EQ(Input::InputString(), "あa");
  // A key repeat while held is no new press.
  ASSERT_TRUE(Input::PushSystemEvent(space));
  Input::Update();
  EXPECT_FALSE(Input::GetKeyDown(KeyCode::Space));
  EXPECT_TRUE(Input::GetKey(KeyCode::Space));
  // Text lasts one frame, unlike a held key.
  EXPECT_EQ(Input::InputString(), "");
  InputEvent release = space;
  release.type = InputEvent::Type::KeyUp;
  ASSERT_TRUE(Input::PushSystemEvent(release));
  Input::Update();
  EXPECT_TRUE(Input::GetKeyUp(KeyCode::Space));
  EXPECT_FALSE(Input::GetKey(KeyCode::Space));
}

TEST_F(InputTest, QueuedEventsSkipTheSystemAndQuitRequestsQuit) {
  // Pushed as a system event, y 4 would have become 44; a queued event keeps its position.
  Input::Queue(Event(InputEvent::Type::PointerDown, 3, 4));
  Input::Update();
  EXPECT_TRUE(Input::PointerDown());
  EXPECT_EQ(Input::PointerPosition(), glm::vec2(3, 4)) << "already in snapshot coordinates";
  ASSERT_TRUE(Input::PushSystemEvent(Event(InputEvent::Type::Quit)));
  Input::Update();
  EXPECT_TRUE(platform::Application::QuitRequested());
}

// Keeps the notices in order, so that a repeated one shows up as an extra entry.
class PauseProbe final : public platform::Component {
 public:
  void OnApplicationPause(bool paused) override { seen.push_back(paused); }
  std::vector<bool> seen;
};

TEST_F(InputTest, MinimiseAndBackgroundPauseTheApplicationAndRestoreResumesIt) {
  platform::World world;
  auto* probe = world.CreateObject("probe")->AddComponent<PauseProbe>();
  world.Step(1.0 / 30.0);
  // The ASSERT leaves only this lambda, so after a failed push the test itself goes on.
  const auto push = [](InputEvent::Type type) {
    ASSERT_TRUE(Input::PushSystemEvent(Event(type)));
    Input::Update();
  };
  push(InputEvent::Type::WindowMinimized);
  EXPECT_TRUE(world.ApplicationPaused());
  push(InputEvent::Type::EnterBackground);  // still paused: no second notice
  // One restore ends a pause that two events asked for, so the pause is a state and not a count.
  push(InputEvent::Type::WindowRestored);
  EXPECT_FALSE(world.ApplicationPaused());
  push(InputEvent::Type::EnterBackground);
  push(InputEvent::Type::EnterForeground);
  // Minimise gives true, the first background nothing, restore false, the second background true
  // and foreground false.
  EXPECT_EQ(probe->seen, (std::vector<bool>{true, false, true, false}));
  EXPECT_FALSE(Input::AnyKeyDown());
}

}  // namespace
