// A second start goes on from the saved place, which may name a state as well as a command.
#include "app/saved_place.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/chapter.h"
#include "engine/command.h"
#include "engine/engine.h"
#include "engine/ui_commands.h"
#include "platform/world.h"

namespace {

using engine::Engine;

// Shows each text by name as its time comes.
class Lines final : public engine::IModule {
 public:
  // The list is borrowed and has to outlive the module, whose events write to it.
  explicit Lines(std::vector<std::string>* shown) : _shown(shown) {}
  void SetActive(bool) override {}
  void Preload(const engine::CommandList&, resources::IPreloadQueue&) override {}
  // Returns true for the two kinds of command it handles and false for the rest.
  bool Apply(engine::Timeline& timeline, const engine::CommandPtr& command, resources::IAssetProvider&) override {
    if (auto* text = dynamic_cast<engine::Text*>(command.get())) {
      // The id is copied into the event, which therefore does not depend on the command when its
      // time comes.
      timeline.AddEvent(text->id, text->startTime, [this, id = text->id](float) { _shown->push_back(id); });
      return true;
    }
    if (auto* wait = dynamic_cast<engine::WaitInput*>(command.get())) {
      timeline.AddEvent(wait->id, wait->startTime, [](float) {});
      // A new segment starts after the wait. With nothing saved the line "a" stays the latest,
      // since "b" lies behind a tap that this test never gives.
      timeline.BeginSegment();
      return true;
    }
    return false;
  }
  void Begin(engine::Timeline&, const engine::CommandList&, resources::IAssetProvider&) override {}
  void UpdateModule(engine::Timeline&, float) override {}

 private:
  std::vector<std::string>* _shown;
};

template <class T>
std::shared_ptr<T> Make(const std::string& id, float startTime) {
  auto command = std::make_shared<T>();
  command->id = id;
  command->startTime = startTime;
  return command;
}

std::unique_ptr<engine::CommandState> State(const std::string& id, engine::CommandList commands) {
  auto state = std::make_unique<engine::CommandState>();
  state->id = id;
  state->commands = std::move(commands);
  return state;
}

TEST(SavedPlace, AStateIdACommandIdOrNothingStartsWhereTheReaderLeft) {
  struct Case {
    std::optional<std::string> saved;
    // Only the latest line counts, so it does not matter whether lines before the saved place are
    // shown on the way there.
    std::string last;  // the latest line shown
  };
  // "start" [a, wait > "net", b]; "net" [n]: a tap at the wait saves the state id "net".
  for (const Case& c : {Case{std::nullopt, "a"}, Case{"net", "n"}, Case{"b", "b"}}) {
    SCOPED_TRACE(c.saved.value_or("(none)"));
    platform::World world;
    Engine* engine = world.CreateObject("story")->AddComponent<Engine>();
    std::vector<std::string> shown;
    Lines lines(&shown);
    // The engine is given a pointer to a local object, which is why the module is unregistered at
    // the end of each round.
    Engine::RegisterModule(&lines, false, 0);
    auto wait = Make<engine::WaitInput>("w", 0.5f);
    wait->nextID = "net";
    auto chapter = std::make_shared<engine::Chapter>();
    chapter->id = "C";
    chapter->states.push_back(State("start", {Make<engine::Text>("a", 0), wait, Make<engine::Text>("b", 1)}));
    chapter->states.push_back(State("net", {Make<engine::Text>("n", 0)}));
    Engine::SetChapter(chapter, nullptr);
    // HasCommand has to accept the state id "net" as well as the command id "b".
    ASSERT_TRUE(!c.saved || Engine::HasCommand(*c.saved));

    bool ready = false;
    app::StartAtSavedPlace(c.saved, [&] { ready = true; });
    // Nothing is stepped in between, so the callback must have run before StartAtSavedPlace
    // returned.
    EXPECT_TRUE(ready);
    EXPECT_TRUE(engine->Running());
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), c.last);
    Engine::UnregisterModule(&lines);
  }
}

}  // namespace
