#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "platform/texture.h"
#include "resources/asset_loader.h"
#include "resources/resource_provider.h"

namespace resources {

// Consulted after every successful decode with the resource name and the texture's size, which
// it may lower; the texture is then scaled down to the size it leaves.
using TextureSizeLimiter = std::function<void(std::string_view name, int32_t& width, int32_t& height)>;

// Turns the bytes of a named image resource into a texture named after the resource: JPEG and
// PNG through the image decoder, WebP, KTX, DDS, BMP and TGA through their readers, recognised by
// their first bytes. A file that cannot be read gives no texture; the loader logs nothing of its
// own. As a set's loader its value is the texture, shared by the loader and everyone it was handed
// to; the static Load serves code that needs one picture at once and hands the texture over. Main
// thread.
class TextureLoader final : public AssetLoader<platform::Texture2D> {
 public:
  using Texture = std::unique_ptr<platform::Texture2D>;
  using SharedTexture = std::shared_ptr<platform::Texture2D>;
  using LoadedCallback = std::function<void(Texture texture)>;

  // Absent unless the app sets one.
  static inline TextureSizeLimiter sizeLimiter;

  // Loads the first path through the current provider.
  void Load(const Paths& paths, std::function<void()> onComplete) override;
  void Release() override;

  // Reads `name` through `provider` (the current one when null) and calls `onLoaded` exactly once
  // with the texture or none, inside the call when the provider answers at once.
  static void Load(std::string_view name, LoadedCallback onLoaded, std::shared_ptr<ResourceProvider> provider = nullptr);
  // The decoding step of Load, for bytes already in hand: none for fewer than 16 bytes and for
  // anything no reader can read.
  static Texture Decode(std::string_view name, std::span<const std::byte> bytes);
  // Destroys the texture; one of the built-in textures is refused with an error and left alone.
  static void Release(Texture& texture);
  // The texture in shared ownership, destroyed by Release when its last holder lets go.
  static SharedTexture Share(Texture texture);

  // The size in a JPEG's start-of-frame segment or a PNG's header; false when there is none.
  static bool GetResolution(std::span<const std::byte> bytes, int32_t& width, int32_t& height);
  static bool IsJpeg(std::span<const std::byte> bytes);
  static bool IsPng(std::span<const std::byte> bytes);
  static bool IsBmp(std::span<const std::byte> bytes);

  // A readable RGBA copy of `texture` with a full mip chain, scaled to exactly width x height;
  // the original is destroyed. Scales on the GPU when a context is current and on the CPU while
  // the pixels are still in main memory; otherwise the texture comes back unchanged.
  static Texture Downscale(Texture texture, int width, int height);
};

}  // namespace resources
