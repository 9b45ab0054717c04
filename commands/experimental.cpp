#include "commands/experimental.h"

#include <cmath>

#include "engine/engine.h"
#include "engine/experimental_commands.h"
#include "engine/timeline.h"
#include "platform/game_object.h"

namespace commands {

using engine::Engine;

void Experimental::SetTextBox(platform::GameObject* textBox) {
  _textBoxRect = platform::Handle<platform::GameObject>(textBox);
}

void Experimental::OnEnable() { Engine::RegisterModule(this, false, 0); }
void Experimental::OnDisable() { Engine::UnregisterModule(this); }

void Experimental::SetActive(bool active) {
  if (Owner()) Owner()->SetActive(active);
}

void Experimental::Preload(const engine::CommandList&, resources::IPreloadQueue&) {}
void Experimental::Begin(engine::Timeline&, const engine::CommandList&, resources::IAssetProvider&) {}
void Experimental::UpdateModule(engine::Timeline&, float) {}

bool Experimental::Apply(engine::Timeline& timeline, const engine::CommandPtr& command, resources::IAssetProvider&) {
  auto* margin = dynamic_cast<engine::TextBoxLeftMargin*>(command.get());
  if (!margin) return false;
  const platform::Handle<Experimental> handle(this);
  timeline.AddEvent(margin->id, margin->startTime, [handle, x = margin->value](float) {
    // Only the horizontal place changes, in the units of the box's parent.
    Experimental* module = handle.Get();
    // A margin that is no number (it comes from a file) leaves the box where it is.
    if (!module || !std::isfinite(x)) return;
    if (platform::GameObject* box = module->_textBoxRect.Get()) box->Local().position.x = x;
  });
  return true;
}

}  // namespace commands
