#pragma once

// The flow module: plays Jump, Expression and Condition. Each becomes one timeline event; a Jump
// and a Condition end their segment, so play halts there until the jump they ask for.

#include "engine/module.h"
#include "platform/component.h"

namespace commands {

class General final : public platform::Component, public engine::IModule {
 public:
  void OnEnable() override;
  void OnDisable() override;

  void SetActive(bool active) override;
  void Preload(const engine::CommandList& commands, resources::IPreloadQueue& queue) override;
  bool Apply(engine::Timeline& timeline, const engine::CommandPtr& command, resources::IAssetProvider& assets) override;
  void Begin(engine::Timeline& timeline, const engine::CommandList& commands,
             resources::IAssetProvider& assets) override;
  void UpdateModule(engine::Timeline& timeline, float dt) override;
};

}  // namespace commands
