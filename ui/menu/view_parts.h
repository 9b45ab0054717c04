#pragma once

// A view's parts by path below its object ("" is the object itself); a missing part is none,
// and the view works without it.

#include <string_view>

#include "platform/game_object.h"
#include "platform/ui/layout_file.h"

namespace ui::menu {

inline platform::GameObject* FindPartObject(platform::GameObject& root, std::string_view path) {
  return path.empty() ? &root : platform::ui::FindByPath(&root, path);
}

template <class T>
T* FindPart(platform::GameObject& root, std::string_view path) {
  platform::GameObject* object = FindPartObject(root, path);
  return object ? object->GetComponent<T>() : nullptr;
}

inline void SetActive(platform::GameObject* object, bool active) {
  if (object && object->ActiveSelf() != active) object->SetActive(active);
}

}  // namespace ui::menu
