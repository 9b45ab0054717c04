/*
 * Rewrites the two old fade types in place; a second run changes nothing.
 */
#include "engine/scene_commands.h"

namespace engine {

Command& ObjectTransition::LegacyFix() {
  if (type == Type::FadeIn) {
    type = Type::Fade;
  } else if (type == Type::FadeOut) {
    type = Type::Fade;
    outTransition = true;
  }
  return *this;
}

}  // namespace engine
