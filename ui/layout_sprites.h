#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/texture.h"
#include "platform/ui/layout_file.h"
#include "resources/resource_provider.h"

namespace ui {

// The sprites of layout files: each name is an image resource read through TextureLoader from a
// provider (the built-in one by default), shown whole; textures are loaded once and kept until
// this object goes. Keep it alive as long as what was built from the files.
class LayoutSprites {
 public:
  explicit LayoutSprites(std::shared_ptr<resources::ResourceProvider> provider = nullptr);
  ~LayoutSprites();
  LayoutSprites(const LayoutSprites&) = delete;
  LayoutSprites& operator=(const LayoutSprites&) = delete;

  // A source for LayoutFile: refers to this object, so it must not outlive it.
  platform::ui::SpriteSource Source();
  size_t TextureCount() const { return _textures.size(); }

 private:
  std::optional<platform::Sprite> Find(std::string_view name, std::string& error);
  std::shared_ptr<resources::ResourceProvider> _provider;
  std::map<std::string, std::unique_ptr<platform::Texture2D>, std::less<>> _textures;
};

// Adds this folder's layout kinds ("dynamicImage": "path", "keepAspect").
void RegisterLayoutKinds();

}  // namespace ui
