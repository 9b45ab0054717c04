/*
 * Supplies layout files with sprites by image name and registers the layout kinds of this folder.
 * The callback from Source leads to Find, which answers from the textures already held or loads a
 * new one through TextureLoader. The sprites refer to textures owned here, which are given back
 * when the object goes.
 */
#include "ui/layout_sprites.h"

#include "platform/game_object.h"
#include "platform/ui/graphic.h"
#include "resources/texture_loader.h"
#include "ui/built_in_resource_provider.h"
#include "ui/dynamic_image.h"
#include "ui/menu/menu_kinds.h"

namespace ui {

LayoutSprites::LayoutSprites(std::shared_ptr<resources::ResourceProvider> provider)
    : _provider(provider ? std::move(provider) : DynamicImage::BuiltInProvider()) {}

LayoutSprites::~LayoutSprites() {
  for (auto& [name, texture] : _textures) resources::TextureLoader::Release(texture);
}

std::optional<platform::Sprite> LayoutSprites::Find(std::string_view name, std::string& error) {
  // The map's transparent comparison allows a search by string view; a string is made only when a
  // new texture is stored.
  auto it = _textures.find(name);
  if (it == _textures.end()) {
    // Only an answer inside the call counts; one that a provider sends later lands in the holder,
    // not in this frame, and goes with it.
    auto holder = std::make_shared<std::unique_ptr<platform::Texture2D>>();
    resources::TextureLoader::Load(
        name, [holder](resources::TextureLoader::Texture texture) { *holder = std::move(texture); }, _provider);
    std::unique_ptr<platform::Texture2D> loaded = std::move(*holder);
    // A failure is not remembered, so the next request for the same name asks the provider again.
    if (!loaded) {
      error = "no readable image of that name";
      return std::nullopt;
    }
    it = _textures.emplace(std::string(name), std::move(loaded)).first;
  }
  // The sprite points at the texture itself, whose address does not change as the map grows.
  return platform::ui::SpriteOverTexture(it->second.get());
}

platform::ui::SpriteSource LayoutSprites::Source() {
  return [this](std::string_view name, std::string& error) { return Find(name, error); };
}

void RegisterLayoutKinds() {
  platform::ui::RegisterKind(
      "dynamicImage",
      {{{"path", platform::ui::LayoutValue::Text, {}}, {"keepAspect", platform::ui::LayoutValue::Bool, {}}},
       [](platform::GameObject& object, const nlohmann::json& node, platform::ui::LayoutBuild&) {
         auto* image = object.AddComponent<DynamicImage>();
         image->SetPath(platform::ui::LayoutBuild::Get<std::string>(node, "path", ""));
         image->SetKeepAspect(platform::ui::LayoutBuild::Get(node, "keepAspect", false));
       }});
  menu::RegisterLayoutKinds();
}

}  // namespace ui
