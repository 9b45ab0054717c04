#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/handle.h"
#include "ui/layout_sprites.h"

namespace platform {
class Camera;
class GameObject;
class World;
}  // namespace platform

namespace app {

// A UI layout file shown on its own: the font families of the built-in "fonts.json", the file's
// tree with its canvases on `camera`, its sprites from the file's folder, and a pointer router.
class UiView {
 public:
  // None, with the reason in `error`, when the file cannot be read or built.
  static std::unique_ptr<UiView> Open(platform::World& world, platform::Camera& camera,
                                      const std::filesystem::path& file, std::string& error);
  ~UiView();
  UiView(const UiView&) = delete;
  UiView& operator=(const UiView&) = delete;

  platform::GameObject* Root() const { return _root.Get(); }

 private:
  UiView() = default;
  std::unique_ptr<ui::LayoutSprites> _sprites;
  platform::Handle<platform::GameObject> _root;
  platform::Handle<platform::GameObject> _router;
};

}  // namespace app
