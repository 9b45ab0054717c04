#pragma once

// The experimental module: TextBoxLeftMargin moves the story's text box sideways.

#include "engine/module.h"
#include "platform/component.h"
#include "platform/handle.h"

namespace platform {
class GameObject;
}

namespace commands {

class Experimental final : public platform::Component, public engine::IModule {
 public:
  // The story UI's text box; assigned when the story scene is built.
  void SetTextBox(platform::GameObject* textBox);

  void OnEnable() override;
  void OnDisable() override;

  void SetActive(bool active) override;
  void Preload(const engine::CommandList& commands, resources::IPreloadQueue& queue) override;
  bool Apply(engine::Timeline& timeline, const engine::CommandPtr& command, resources::IAssetProvider& assets) override;
  void Begin(engine::Timeline& timeline, const engine::CommandList& commands,
             resources::IAssetProvider& assets) override;
  void UpdateModule(engine::Timeline& timeline, float dt) override;

 private:
  platform::Handle<platform::GameObject> _textBoxRect;
};

}  // namespace commands
