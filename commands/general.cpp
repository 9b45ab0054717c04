/*
 * Turns the story's flow commands into timeline events that steer the engine when they fire. Apply
 * only captures what an event will need; the jump, expression or test itself runs later, in the
 * callback. Every callback first asks whether the engine is playing and does nothing if it isn't.
 * The module keeps no state of its own, so Preload, Begin and UpdateModule stay empty.
 */
#include "commands/general.h"

#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/flow_commands.h"
#include "engine/timeline.h"
#include "platform/game_object.h"

namespace commands {

using engine::Engine;

void General::OnEnable() { Engine::RegisterModule(this, false, 0); }
void General::OnDisable() { Engine::UnregisterModule(this); }

void General::SetActive(bool active) {
  if (Owner()) Owner()->SetActive(active);
}

void General::Preload(const engine::CommandList&, resources::IPreloadQueue&) {}
void General::Begin(engine::Timeline&, const engine::CommandList&, resources::IAssetProvider&) {}
void General::UpdateModule(engine::Timeline&, float) {}

bool General::Apply(engine::Timeline& timeline, const engine::CommandPtr& command, resources::IAssetProvider&) {
  if (!command) return false;
  // The events hold the record weakly: a timeline may outlive the chapter that made it.
  if (auto* jump = dynamic_cast<engine::Jump*>(command.get())) {
    timeline.AddEvent(jump->id, jump->startTime, [target = jump->nextID](float) {
      if (Engine::IsPlaying()) Engine::Jump(target, true, nullptr);
    });
    timeline.BeginSegment();
    return true;
  }
  if (auto* expression = dynamic_cast<engine::Expression*>(command.get())) {
    // ExecuteOnce takes the record's address as well as its expression, so the event needs the
    // record itself and not just a copied string. The locked pointer keeps it alive for the length
    // of the call.
    const std::weak_ptr<engine::Command> weak = command;
    timeline.AddEvent(expression->id, expression->startTime, [weak](float) {
      if (!Engine::IsPlaying()) return;
      const std::shared_ptr<engine::Command> live = weak.lock();
      if (!live) return;
      Engine::ExecuteOnce(live.get(), static_cast<const engine::Expression&>(*live).expression);
    });
    // No new segment here: unlike the other two commands, an expression does not hold play up.
    return true;
  }
  if (auto* condition = dynamic_cast<engine::Condition*>(command.get())) {
    timeline.AddEvent(condition->id, condition->startTime,
                      [test = condition->condition, yes = condition->nextID, no = condition->elseID](float) {
                        if (!Engine::IsPlaying()) return;
                        // A missing elseID is an empty target: the chapter's first state.
                        Engine::Jump(Engine::Compare(test) ? yes : no, true, nullptr);
                      });
    timeline.BeginSegment();
    return true;
  }
  return false;
}

}  // namespace commands
