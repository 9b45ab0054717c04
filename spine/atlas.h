#pragma once

// Text atlases: pages (one picture each) and the regions packed on them. Reads both the current
// layout ("bounds", "offsets", "rotate: 90") and the older one ("xy", "size", "orig", "offset").

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class Material;
class Texture;
}  // namespace platform

namespace spine {

struct AtlasPage {
  std::string name;  // the picture's file name, as written
  int width = 0;
  int height = 0;
  bool premultipliedAlpha = false;
};

struct AtlasRegion {
  std::string name;
  int page = 0;
  // Packed rectangle on the page in pixels, y down; width and height are the unrotated size.
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  // Counter-clockwise quarter turns the packer applied: 0 or 90 (others are refused).
  int degrees = 0;
  // Whitespace the packer stripped: offsets from the bottom left of the original size.
  float offsetX = 0.0f;
  float offsetY = 0.0f;
  int originalWidth = 0;
  int originalHeight = 0;
  // Page coordinates of the packed rectangle, 0..1, y down.
  float u = 0.0f;
  float v = 0.0f;
  float u2 = 0.0f;
  float v2 = 0.0f;
};

struct Atlas {
  std::vector<AtlasPage> pages;
  std::vector<AtlasRegion> regions;

  const AtlasRegion* FindRegion(std::string_view name) const;
};

// Largest atlas text read; longer ones are refused.
inline constexpr size_t MaxAtlasTextBytes = 1u << 20;

// Throws FormatError for text it cannot read.
Atlas ParseAtlas(std::string_view text);

// The page name without folders and extension: what a page's texture is called.
std::string PageTextureName(std::string_view pageName);

// An atlas with one material per page: copies of the template whose main texture is the page's.
// Textures are matched to pages by name (PageTextureName); a page without one is an error. The
// asset shares ownership of its textures and materials with whoever else holds them.
class AtlasAsset {
 public:
  // Throws FormatError for unreadable text or a page without its texture.
  AtlasAsset(std::string_view text, std::vector<std::shared_ptr<platform::Texture>> textures,
             const platform::Material& materialTemplate);

  const Atlas& Data() const { return _atlas; }
  const std::vector<std::shared_ptr<platform::Material>>& Materials() const { return _materials; }
  const std::vector<std::shared_ptr<platform::Texture>>& Textures() const { return _textures; }

 private:
  Atlas _atlas;
  std::vector<std::shared_ptr<platform::Texture>> _textures;  // per page
  std::vector<std::shared_ptr<platform::Material>> _materials;  // per page
};

}  // namespace spine
