// Feeds any bytes to one image reader (chosen when the target is built) or to the texture
// loader's dispatch over all of them. A reader may give a texture, nothing, or raise
// ImageReadError; a texture must have a size inside the limits. Nothing else may happen: no
// crash, no hang, no allocation the input cannot justify.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>

#include "platform/log.h"
#include "resources/bmp_decoder.h"
#include "resources/dds_texture_loader.h"
#include "resources/heic_image_probe.h"
#include "resources/image_reading.h"
#include "resources/ktx_texture_loader.h"
#include "resources/texture_loader.h"
#include "resources/tga_texture_loader.h"
#include "resources/webp_texture_loader.h"

namespace {

using Texture = std::unique_ptr<platform::Texture2D>;

Texture Read(std::span<const std::byte> bytes) {
#if defined(NARRIO_FUZZ_BMP)
  resources::BmpDecoder decoder;
  decoder.alphaFromSpareBits = bytes.size() % 2 == 0;
  std::optional<resources::BmpPicture> picture = decoder.Decode(bytes);
  return picture ? picture->ToTexture() : nullptr;
#elif defined(NARRIO_FUZZ_DDS)
  return resources::DdsTextureLoader::Load(bytes, bytes.empty() ? -1 : std::to_integer<int>(bytes.back()) % 4 - 1);
#elif defined(NARRIO_FUZZ_HEIC)
  (void)resources::HeicImageProbe::IsHeic(bytes);
  return resources::HeicImageProbe::Load(bytes);
#elif defined(NARRIO_FUZZ_KTX)
  return resources::KtxTextureLoader::Load(bytes);
#elif defined(NARRIO_FUZZ_TGA)
  return resources::TgaTextureLoader::Load(bytes);
#elif defined(NARRIO_FUZZ_WEBP)
  return resources::WebpTextureLoader::Load(bytes);
#else
  return resources::TextureLoader::Decode("fuzz", bytes);
#endif
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // At the shipped limits: the decoded-size budget keeps every picture well inside the fuzzer's
  // memory limit.
  platform::Log::SetSink([](const platform::Log::Entry&) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
  Texture texture;
  try {
    texture = Read(bytes);
  } catch (const resources::ImageReadError&) {
    return 0;
  }
  if (texture && (texture->Width() < 1 || texture->Height() < 1 ||
                  texture->Width() > resources::ImageLimits::maxDimension ||
                  texture->Height() > resources::ImageLimits::maxDimension)) {
    std::fprintf(stderr, "a texture of %dx%d came out\n", texture->Width(), texture->Height());
    std::abort();
  }
  return 0;
}
