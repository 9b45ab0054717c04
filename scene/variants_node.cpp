/*
 * Replaces a variants description by the one child whose key equals the current value of the named
 * variable, under a plain group node carrying the description's id.
 */
#include "scene/variants_node.h"

namespace scene {

std::optional<std::vector<DescriptionPtr>> VariantsNode::GetChildDescriptions(const NodeDescription& description,
                                                                              const Variables& variables) {
  const auto* variants = dynamic_cast<const Description*>(&description);
  // Like a foreign type, an unset or empty variable and a value without an entry give nullopt.
  if (!variants) return std::nullopt;
  auto value = variables.find(variants->name);
  if (value == variables.end() || value->second.empty()) return std::nullopt;
  auto chosen = variants->values.find(value->second);
  if (chosen == variants->values.end()) return std::nullopt;
  return std::vector<DescriptionPtr>{chosen->second};
}

Node* VariantsNode::Create(resources::IAssetProvider&, const NodeDescription& description,
                           TransformNodeRuntime& parent) {
  return MakeChild<TransformNodeRuntime>(parent, description.id, &parent);
}

}  // namespace scene
