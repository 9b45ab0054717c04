#pragma once

// Finding a view's parts by node name when the view starts: a missing node or one of the wrong
// kind fails with the node's path.

#include <string>
#include <string_view>

#include "platform/game_object.h"
#include "platform/ui/layout_file.h"
#include "platform/ui/rect_transform.h"

namespace ui {

inline platform::GameObject* FieldObject(platform::GameObject& root, std::string_view path, std::string& error) {
  platform::GameObject* object = platform::ui::FindByPath(&root, path);
  if (!object && error.empty()) error = root.Name() + "/" + std::string(path) + ": no such node";
  return object;
}

template <class T>
T* Field(platform::GameObject& root, std::string_view path, const char* kind, std::string& error) {
  platform::GameObject* object = FieldObject(root, path, error);
  if (!object) return nullptr;
  T* component = object->GetComponent<T>();
  if (!component && error.empty()) error = root.Name() + "/" + std::string(path) + ": not a " + kind;
  return component;
}

}  // namespace ui
