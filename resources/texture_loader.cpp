/*
 * Fetches image resources and turns their bytes into textures. A load hands the provider a
 * callback; once the bytes arrive, Decode picks a reader by the leading bytes, lets the shared
 * `sizeLimiter` shrink the result and names it. Readers may refuse a file by throwing or by
 * returning null, and a receiver sees either as a null texture. The member Load keeps the result
 * in `asset` through Share, whose deleter leads back to the static Release, so shared textures get
 * the same built-in check as directly released ones.
 */
#include "resources/texture_loader.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "platform/graphics.h"
#include "platform/gles3/context.h"
#include "platform/log.h"
#include "platform/render_texture.h"
#include "resources/bmp_decoder.h"
#include "resources/dds_texture_loader.h"
#include "resources/encoded_image_internal.h"
#include "resources/heic_image_probe.h"
#include "resources/image_reading_internal.h"
#include "resources/ktx_texture_loader.h"
#include "resources/tga_texture_loader.h"
#include "resources/webp_texture_loader.h"
#include "platform/out_of_memory.h"

namespace resources {
namespace {

using platform::Color32;
using platform::Texture2D;
using Texture = TextureLoader::Texture;

constexpr size_t MinimumBytes = 16;
constexpr int SuspiciousSide = 8;

// The platform decoder, with its rule for 8x8 results: a decoder that fails on data it half
// understands may still hand back a small stand-in picture, so an 8x8 result counts only when the
// file's own header says 8x8 too.
Texture LoadEncodedImage(std::span<const std::byte> bytes) {
  Texture texture = image::DecodeEncodedImage(bytes);
  if (!texture || texture->Width() != SuspiciousSide || texture->Height() != SuspiciousSide) return texture;
  int32_t width = 0;
  int32_t height = 0;
  // GetResolution knows only JPEG and PNG, so an 8x8 picture in any other format that reaches the
  // platform decoder is dropped here too.
  if (!TextureLoader::GetResolution(bytes, width, height) || width != SuspiciousSide || height != SuspiciousSide) {
    return nullptr;
  }
  return texture;
}

// The order matters for TGA, which has no signature: IsTga accepts any header with zeroed colour
// map fields and a depth of 8, 16, 24 or 32, so the formats with a recognisable start are tried
// first. Bytes nobody claims still get a try at the platform decoder.
Texture DecodeByFormat(std::span<const std::byte> bytes) {
  if (TextureLoader::IsJpeg(bytes) || TextureLoader::IsPng(bytes)) return LoadEncodedImage(bytes);
  if (WebpTextureLoader::IsWebp(bytes)) return WebpTextureLoader::Load(bytes);
  if (HeicImageProbe::IsHeic(bytes)) return HeicImageProbe::Load(bytes);
  if (KtxTextureLoader::IsKtx(bytes)) return KtxTextureLoader::Load(bytes);
  if (DdsTextureLoader::IsDds(bytes)) return DdsTextureLoader::Load(bytes, -1);
  if (TextureLoader::IsBmp(bytes)) {
    BmpDecoder decoder;
    decoder.alphaFromSpareBits = true;
    // Decode and ToTexture in one: the pixels are not held twice.
    return decoder.DecodeToTexture(bytes);
  }
  if (TgaTextureLoader::IsTga(bytes)) return TgaTextureLoader::Load(bytes);
  return LoadEncodedImage(bytes);
}

// Bilinear samples at the target's pixel centres, as a scaled copy on the GPU would take them.
std::vector<Color32> ScalePixels(const std::vector<Color32>& source, int sourceWidth, int sourceHeight, int width,
                                 int height) {
  std::vector<Color32> out(static_cast<size_t>(width) * static_cast<size_t>(height));
  const auto at = [&](int x, int y) -> const Color32& {
    return source[static_cast<size_t>(y) * static_cast<size_t>(sourceWidth) + static_cast<size_t>(x)];
  };
  for (int y = 0; y < height; ++y) {
    // Maps the centre of a target row back to source rows. Shrinking 4 rows to 2 gives 0.5 and
    // 2.5, so row 0 blends source rows 0 and 1 equally and row 1 blends rows 2 and 3. The clamp
    // matters when this side grows: from 2 to 4 rows the ends come out at -0.25 and 1.25 and are
    // held to 0 and 1.
    const double sy = std::clamp((y + 0.5) * sourceHeight / height - 0.5, 0.0, sourceHeight - 1.0);
    const int y0 = static_cast<int>(sy);
    // On the last source row there is no next one, so the row blends with itself instead of
    // reading past the end.
    const int y1 = std::min(y0 + 1, sourceHeight - 1);
    const double fy = sy - y0;
    for (int x = 0; x < width; ++x) {
      const double sx = std::clamp((x + 0.5) * sourceWidth / width - 0.5, 0.0, sourceWidth - 1.0);
      const int x0 = static_cast<int>(sx);
      const int x1 = std::min(x0 + 1, sourceWidth - 1);
      const double fx = sx - x0;
      const auto mix = [&](uint8_t Color32::*channel) {
        const double top = at(x0, y0).*channel * (1 - fx) + at(x1, y0).*channel * fx;
        const double bottom = at(x0, y1).*channel * (1 - fx) + at(x1, y1).*channel * fx;
        return static_cast<uint8_t>(std::lround(top * (1 - fy) + bottom * fy));
      };
      out[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = {
          mix(&Color32::r), mix(&Color32::g), mix(&Color32::b), mix(&Color32::a)};
    }
  }
  return out;
}

}  // namespace

void TextureLoader::Load(const Paths& paths, std::function<void()> onComplete) {
  if (paths.empty()) {
    // With no path there is nothing to fetch, but the completion still has to run, or a set
    // waiting for this loader would never finish.
    asset.reset();
    onComplete();
    return;
  }
  // The data may arrive after this call returns, so the lambda is handed the loader as `self`
  // instead of capturing `this`. A failed image clears `asset` and completes like a good one.
  Load(paths.front(), WeakCallback<TextureLoader>([onComplete](TextureLoader& self, Texture texture) {
         if (texture) {
           self.asset = Share(std::move(texture));
         } else {
           self.asset.reset();
         }
         onComplete();
       }));
}

void TextureLoader::Release() {
  // Whoever still shows the texture keeps it; the last one to let go destroys it.
  asset.reset();
}

void TextureLoader::Load(std::string_view name, LoadedCallback onLoaded, std::shared_ptr<ResourceProvider> provider) {
  // `name` is only a view, and the provider may answer after the caller's string is gone, so the
  // callback keeps its own copy.
  auto receive = [name = std::string(name), onLoaded = std::move(onLoaded)](Bytes* bytes, int32_t size,
                                                                           const std::function<void()>& release) {
    Texture texture;
    if (bytes && size > 0) {
      // The reported size and the buffer's length can differ: 100 bytes reported in a 4096-byte
      // buffer decode as 100, and a size beyond the buffer is cut to the buffer.
      const size_t length = std::min(static_cast<size_t>(size), bytes->size());
      texture = Decode(name, std::span<const std::byte>(bytes->data(), length));
    }
    // A lent buffer goes back before the receiver runs, which may take long.
    if (release) release();
    onLoaded(std::move(texture));
  };
  if (provider) {
    ResourceProvider::LoadData(provider, name, ResourceProvider::SizedCallback(std::move(receive)));
  } else {
    ResourceProvider::LoadData(name, ResourceProvider::SizedCallback(std::move(receive)));
  }
}

TextureLoader::Texture TextureLoader::Decode(std::string_view name, std::span<const std::byte> bytes) {
  if (bytes.size() < MinimumBytes) return nullptr;
  Texture texture;
  try {
    texture = DecodeByFormat(bytes);
  } catch (const std::exception& error) {
    platform::RethrowOutOfMemory();
    // Damaged or hostile data: the caller decides what to show instead.
    platform::Log::Warning("resources", "image " + std::string(name) + " refused: " + error.what());
    return nullptr;
  }
  if (!texture) {
    // The HEIC probe and the KTX reader say why themselves.
    if (HeicImageProbe::IsHeic(bytes) || KtxTextureLoader::IsKtx(bytes)) return nullptr;
    platform::Log::Warning("resources", "image " + std::string(name) + " refused: not a picture that can be read");
    return nullptr;
  }

  if (sizeLimiter) {
    int32_t width = texture->Width();
    int32_t height = texture->Height();
    sizeLimiter(name, width, height);
    // A limiter may leave zero or less, so each side is held to at least 1. One smaller side is
    // enough to rescale, and Downscale then takes both sides as the limiter left them; if neither
    // is smaller, the texture stays as it is.
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (width < texture->Width() || height < texture->Height()) {
      texture = Downscale(std::move(texture), width, height);
    }
  }
  // Named only now, because Downscale may have replaced the texture with a new one.
  texture->SetName(std::string(name));
  return texture;
}

// `texture` is null afterwards in every case, including the refused one.
void TextureLoader::Release(Texture& texture) {
  if (!texture) return;
  Texture2D* raw = texture.get();
  if (raw == Texture2D::WhiteTexture() || raw == Texture2D::BlackTexture() || raw == Texture2D::ClearTexture()) {
    platform::Log::Error("resources", "Tried to destroy built-in texture");
    // The built-in belongs to the platform: let go of it without destroying it.
    (void)texture.release();
    return;
  }
  texture.reset();
}

TextureLoader::SharedTexture TextureLoader::Share(Texture texture) {
  if (!texture) return nullptr;
  return SharedTexture(texture.release(), [](Texture2D* raw) {
    // Wrapping the raw pointer gives Release the owner it expects; Release empties it either way,
    // so nothing is destroyed a second time when `owned` goes out of scope.
    Texture owned(raw);
    Release(owned);
  });
}

// Both sides read 0 whenever the result is false. The 24-byte minimum reaches exactly to the end
// of a PNG's height field and keeps `count - 8` below from wrapping.
bool TextureLoader::GetResolution(std::span<const std::byte> bytes, int32_t& width, int32_t& height) {
  width = 0;
  height = 0;
  const size_t count = bytes.size();
  if (count < 24) return false;
  if (IsJpeg(bytes)) {
    const size_t first = image::U16BE(bytes, 4);
    if (first == 0) return false;
    // A segment's length counts its own two bytes but not the two marker bytes before it. The
    // first length sits at 4, so a first segment of length 16 puts the next marker at 20.
    size_t p = 4 + first;
    // The width ends at p + 8, so this bound keeps every read of the frame header inside the data.
    while (p < count - 8) {
      const size_t segment = image::U16BE(bytes, p + 2);
      if (segment == 0) return false;
      // Clearing the low two bits accepts markers C0 to C3 and leaves out C4, which holds Huffman
      // tables and no size.
      if ((image::U8(bytes, p + 1) & ~0x03u) == 0xC0) {
        width = image::U16BE(bytes, p + 7);
        height = image::U16BE(bytes, p + 5);
        return true;
      }
      p += 2 + segment;
    }
    return false;
  }
  if (IsPng(bytes)) {
    // The 8-byte signature and the 4-byte chunk length come first, so the chunk's tag is at 12,
    // its width at 16 and its height at 20.
    if (image::U32BE(bytes, 12) != 0x49484452u) return false;  // "IHDR"
    // Sizes past 2^31 cannot be right; they read as none rather than as negative sides.
    const uint32_t w = image::U32BE(bytes, 16);
    const uint32_t h = image::U32BE(bytes, 20);
    if (w > 0x7FFFFFFFu || h > 0x7FFFFFFFu) return false;
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    return true;
  }
  return false;
}

bool TextureLoader::IsJpeg(std::span<const std::byte> bytes) {
  return bytes.size() >= 3 && image::U8(bytes, 0) == 0xFF && image::U8(bytes, 1) == 0xD8 && image::U8(bytes, 2) == 0xFF;
}

bool TextureLoader::IsPng(std::span<const std::byte> bytes) {
  return bytes.size() >= 4 && image::U8(bytes, 0) == 0x89 && image::MatchTag(bytes, 1, "PNG");
}

bool TextureLoader::IsBmp(std::span<const std::byte> bytes) { return image::MatchTag(bytes, 0, "BM"); }

// Each failure returns the original, so the caller keeps a usable picture at its old size. On
// success the original dies with the parameter.
TextureLoader::Texture TextureLoader::Downscale(Texture texture, int width, int height) {
  if (!texture) return nullptr;
  Texture scaled = Texture2D::Create(width, height, platform::TextureFormat::RGBA32, true, true);
  if (!scaled) return texture;

  // Pixels in main memory are scaled on the CPU even when a context is current; the GPU path
  // serves textures that return no pixels.
  const std::vector<Color32> pixels = texture->GetPixels32();
  if (!pixels.empty()) {
    if (!scaled->SetPixels32(ScalePixels(pixels, texture->Width(), texture->Height(), width, height))) return texture;
  } else if (platform::gles3::ContextCurrent()) {
    platform::RenderTexture* target = platform::RenderTexture::GetTemporary(width, height, 0);
    if (!target) return texture;
    platform::Graphics::Blit(texture.get(), target);
    platform::RenderTexture* previous = platform::RenderTexture::Active();
    platform::RenderTexture::SetActive(target);
    // Reads from the active render target, hence the switch before it. The outcome is held until
    // the previous target is active again and the temporary one is given back, so a failed read
    // skips neither.
    const bool read = scaled->ReadPixels({0, 0, width, height}, 0, 0);
    platform::RenderTexture::SetActive(previous);
    platform::RenderTexture::ReleaseTemporary(target);
    if (!read) return texture;
  } else {
    platform::Log::Warning("resources", "Cannot scale down a texture whose pixels are on neither the CPU nor a GPU");
    return texture;
  }
  // Both paths meet here, after the pixels are written, so that the mip chain is built from the
  // scaled picture.
  scaled->Apply(true);
  return scaled;
}

}  // namespace resources
