/*
 * Loads a picture through the shared provider on enable and shows it, or black, on the object's
 * image; disabling drops it again.
 */
#include "ui/dynamic_image.h"

#include "platform/game_object.h"
#include "platform/ui/graphic.h"
#include "resources/texture_loader.h"
#include "ui/built_in_resource_provider.h"

namespace ui {

const std::shared_ptr<BuiltInResourceProvider>& DynamicImage::BuiltInProvider() {
  static const std::shared_ptr<BuiltInResourceProvider> provider = std::make_shared<BuiltInResourceProvider>();
  return provider;
}

void DynamicImage::OnEnable() {
  if (_texture) return;
  // A handle, so a picture arriving after the component is gone is released rather than stored.
  platform::Handle<DynamicImage> self(this);
  resources::TextureLoader::Load(
      _path,
      [self](resources::TextureLoader::Texture texture) {
        if (DynamicImage* image = self.Get()) {
          image->_texture = std::move(texture);
        } else {
          resources::TextureLoader::Release(texture);
        }
      },
      BuiltInProvider());
  // The callback must have run by now for the picture to show; with _texture still null this shows
  // black.
  ApplySprite(_texture.get());
}

void DynamicImage::ApplySprite(platform::Texture2D* texture) {
  platform::Texture* shown = texture ? static_cast<platform::Texture*>(texture) : platform::Texture2D::BlackTexture();
  platform::ui::Image* image = _image.Get();
  if (!image) {
    image = Owner()->GetComponent<platform::ui::Image>();
    if (!image) image = Owner()->AddComponent<platform::ui::Image>();
    _image = image;
  }
  image->SetSprite(platform::ui::SpriteOverTexture(shown));
  image->SetPreserveAspect(_keepAspect);
}

void DynamicImage::OnDisable() {
  if (!_texture) return;
  // Black goes in first, so the image's sprite is off the texture before it is released.
  ApplySprite(nullptr);
  resources::TextureLoader::Release(_texture);
  _texture.reset();
}

}  // namespace ui
