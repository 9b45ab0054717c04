#pragma once

#include <memory>
#include <string>

#include "platform/component.h"
#include "platform/handle.h"
#include "platform/texture.h"

namespace platform::ui {
class Image;
}

namespace ui {

class BuiltInResourceProvider;

// Shows a built-in picture as the sprite of the UI image on its object while enabled: loads it
// when enabled, shows the built-in black texture instead when it cannot be loaded, and destroys
// it when disabled, so a hidden screen holds no picture memory.
class DynamicImage final : public platform::Component {
 public:
  void OnEnable() override;
  void OnDisable() override;

  const std::string& Path() const { return _path; }
  void SetPath(std::string path) { _path = std::move(path); }
  bool KeepAspect() const { return _keepAspect; }
  void SetKeepAspect(bool keep) { _keepAspect = keep; }

  // Shows the texture (black when none) as a sprite over all of it.
  void ApplySprite(platform::Texture2D* texture);
  // The picture held while enabled.
  platform::Texture2D* Texture() const { return _texture.get(); }

  // The one provider of the whole program.
  static const std::shared_ptr<BuiltInResourceProvider>& BuiltInProvider();

 private:
  std::string _path;
  bool _keepAspect = false;
  platform::Handle<platform::ui::Image> _image;
  std::unique_ptr<platform::Texture2D> _texture;
};

}  // namespace ui
