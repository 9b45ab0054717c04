#pragma once

// Shows one of several subtrees, chosen by one of the object's story variables whenever the
// object's tree is (re)built.

#include <map>
#include <string>

#include "platform/component.h"
#include "scene/transform_node.h"

namespace scene {

class VariantsNode : public platform::Component, public INodeFactory {
 public:
  struct Description : NodeDescription {
    std::string name;
    std::map<std::string, DescriptionPtr> values;
  };

  void OnEnable() override { RegisterNodeFactory<Description>(this); }
  void OnDisable() override { UnregisterNodeFactory<Description>(this); }

  std::optional<std::vector<DescriptionPtr>> GetChildDescriptions(const NodeDescription& description,
                                                                  const Variables& variables) override;
  void Preload(resources::IPreloadQueue&, const NodeDescription&) override {}
  Node* Create(resources::IAssetProvider& assets, const NodeDescription& description,
               TransformNodeRuntime& parent) override;
};

}  // namespace scene
