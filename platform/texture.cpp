/*
 * Manages a texture's pixels in CPU memory and decides when they go to the GPU. The Create
 * functions check the size and set up one buffer holding all mip levels, largest first;
 * LoadRawTextureData and SetPixels32 rewrite it. Such changes wait for Apply, which marks an
 * upload as pending and runs it at once if a GL context is current. Otherwise PrepareForSampling
 * does so when the texture is needed. The buffer may be empty after an upload, so the code that
 * reads pixels checks for that.
 */
#include "platform/texture.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/log.h"
#include "platform/quality_settings.h"

namespace platform {
namespace {

constexpr int MaxSide = 16384;

struct FormatInfo {
  const char* name;
  int bytesPerPixel;  // 0 for block formats
  int bytesPerBlock;  // 4x4 blocks
};

// Exactly one of the two sizes is nonzero for each format, and IsCompressed tells block formats by
// a zero `bytesPerPixel`.
FormatInfo Info(TextureFormat format) {
  switch (format) {
    case TextureFormat::Alpha8: return {"Alpha8", 1, 0};
    case TextureFormat::RGB24: return {"RGB24", 3, 0};
    case TextureFormat::RGBA32: return {"RGBA32", 4, 0};
    case TextureFormat::BGRA32: return {"BGRA32", 4, 0};
    case TextureFormat::RGB565: return {"RGB565", 2, 0};
    case TextureFormat::RGBA4444: return {"RGBA4444", 2, 0};
    case TextureFormat::DXT1: return {"DXT1", 0, 8};
    case TextureFormat::DXT5: return {"DXT5", 0, 16};
    case TextureFormat::ETC_RGB4: return {"ETC_RGB4", 0, 8};
    case TextureFormat::ETC2_RGB: return {"ETC2_RGB", 0, 8};
    case TextureFormat::ETC2_RGBA8: return {"ETC2_RGBA8", 0, 16};
    case TextureFormat::ETC2_RGBA1: return {"ETC2_RGBA1", 0, 8};
    // PVRTC sizes follow their own rule (LevelSize); 8 bytes per block of 4x4 or 8x4 pixels.
    case TextureFormat::PVRTC_RGB2: return {"PVRTC_RGB2", 0, 8};
    case TextureFormat::PVRTC_RGBA2: return {"PVRTC_RGBA2", 0, 8};
    case TextureFormat::PVRTC_RGB4: return {"PVRTC_RGB4", 0, 8};
    case TextureFormat::PVRTC_RGBA4: return {"PVRTC_RGBA4", 0, 8};
  }
  return {"?", 4, 0};
}

// Bytes of a single mip level. Rows of uncompressed formats are packed without padding.
size_t LevelSize(TextureFormat format, int width, int height) {
  const FormatInfo info = Info(format);
  const auto w = static_cast<size_t>(width);
  const auto h = static_cast<size_t>(height);
  if (info.bytesPerPixel > 0) return w * h * static_cast<size_t>(info.bytesPerPixel);
  // PVRTC levels are at least 8x8 pixels at 4 bits a pixel and 16x8 at 2 bits.
  switch (format) {
    case TextureFormat::PVRTC_RGB4:
    // 4 bits a pixel is half a byte, hence the division by 2; the 2-bit formats divide by 4. A 4x4
    // level of PVRTC_RGB4 is counted as 8x8 and takes 32 bytes.
    case TextureFormat::PVRTC_RGBA4: return std::max<size_t>(w, 8) * std::max<size_t>(h, 8) / 2;
    case TextureFormat::PVRTC_RGB2:
    case TextureFormat::PVRTC_RGBA2: return std::max<size_t>(w, 16) * std::max<size_t>(h, 8) / 4;
    default: break;
  }
  // Rounds up to whole blocks, since a partly covered block is stored in full: a 5x5 DXT1 level
  // has 2x2 blocks of 8 bytes, 32 in all.
  return ((w + 3) / 4) * ((h + 3) / 4) * static_cast<size_t>(info.bytesPerBlock);
}

// Scales a channel of few bits to 0..255, rounding to the nearest value. For 5 bits, 16 becomes
// (16 * 255 + 15) / 31 = 132 and 31 becomes 255.
uint8_t Expand(unsigned value, unsigned maxValue) {
  return static_cast<uint8_t>((value * 255u + maxValue / 2) / maxValue);
}
// The way back from Expand, rounded as well: 132 becomes (132 * 31 + 127) / 255 = 16 again.
unsigned Reduce(uint8_t value, unsigned maxValue) { return (value * maxValue + 127u) / 255u; }

// Packed 16-bit pixels are kept low byte first. Built from single bytes, the read needs no
// alignment and does not depend on the machine's byte order.
uint16_t ReadWord(const std::byte* p) {
  return static_cast<uint16_t>(std::to_integer<unsigned>(p[0]) | (std::to_integer<unsigned>(p[1]) << 8));
}
void WriteWord(std::byte* p, unsigned word) {
  p[0] = static_cast<std::byte>(word & 0xFFu);
  p[1] = static_cast<std::byte>((word >> 8) & 0xFFu);
}

// Reads one pixel; channels that the format lacks come back as 255. Block formats have no bytes
// for a single pixel, so callers turn them away before this point.
Color32 Decode(TextureFormat format, const std::byte* p) {
  auto byte = [&](int i) { return std::to_integer<uint8_t>(p[i]); };
  switch (format) {
    case TextureFormat::Alpha8: return {255, 255, 255, byte(0)};
    case TextureFormat::RGB24: return {byte(0), byte(1), byte(2), 255};
    case TextureFormat::RGBA32: return {byte(0), byte(1), byte(2), byte(3)};
    case TextureFormat::BGRA32: return {byte(2), byte(1), byte(0), byte(3)};
    case TextureFormat::RGB565: {
      const unsigned w = ReadWord(p);
      return {Expand(w >> 11, 31), Expand((w >> 5) & 63u, 63), Expand(w & 31u, 31), 255};
    }
    case TextureFormat::RGBA4444: {
      const unsigned w = ReadWord(p);
      return {Expand(w >> 12, 15), Expand((w >> 8) & 15u, 15), Expand((w >> 4) & 15u, 15), Expand(w & 15u, 15)};
    }
    default: return {};
  }
}

// Channels that the format lacks are lost: a colour written to Alpha8 reads back as white with its
// alpha, and one written to RGB24 reads back opaque.
void Encode(TextureFormat format, Color32 c, std::byte* p) {
  switch (format) {
    case TextureFormat::Alpha8: p[0] = std::byte{c.a}; break;
    case TextureFormat::RGB24:
      p[0] = std::byte{c.r};
      p[1] = std::byte{c.g};
      p[2] = std::byte{c.b};
      break;
    case TextureFormat::RGBA32:
      p[0] = std::byte{c.r};
      p[1] = std::byte{c.g};
      p[2] = std::byte{c.b};
      p[3] = std::byte{c.a};
      break;
    case TextureFormat::BGRA32:
      p[0] = std::byte{c.b};
      p[1] = std::byte{c.g};
      p[2] = std::byte{c.r};
      p[3] = std::byte{c.a};
      break;
    case TextureFormat::RGB565:
      // Red takes the top 5 bits, green the middle 6 and blue the low 5, so pure red is 31 << 11 =
      // 0xF800.
      WriteWord(p, (Reduce(c.r, 31) << 11) | (Reduce(c.g, 63) << 5) | Reduce(c.b, 31));
      break;
    case TextureFormat::RGBA4444:
      WriteWord(p, (Reduce(c.r, 15) << 12) | (Reduce(c.g, 15) << 8) | (Reduce(c.b, 15) << 4) | Reduce(c.a, 15));
      break;
    default: break;
  }
}

std::unique_ptr<Texture2D> MakeBuiltIn(Color32 color) {
  auto texture = Texture2D::Create(4, 4, TextureFormat::RGBA32, false, true);
  // 16 is 4 x 4; SetPixels32 accepts no other count.
  std::vector<Color32> pixels(16, color);
  (void)texture->SetPixels32(pixels);
  texture->Apply(false);
  return texture;
}

}  // namespace

void Texture::SetWrapMode(TextureWrapMode mode) {
  if (_wrap == mode) return;
  _wrap = mode;
  // The setters only note the change, so they need no GL context; PrepareForSampling applies it
  // before the next use.
  _samplerDirty = true;
}

void Texture::SetFilterMode(FilterMode mode) {
  if (_filter == mode) return;
  _filter = mode;
  _samplerDirty = true;
}

Texture::~Texture() { ReleaseGpu(); }

std::unique_ptr<Texture2D> Texture2D::Create(int width, int height, TextureFormat format, bool mipChain,
                                             bool readable) {
  if (width < 1 || height < 1 || width > MaxSide || height > MaxSide) {
    Log::Error("platform", "Texture size " + std::to_string(width) + "x" + std::to_string(height) +
                               " is outside 1.." + std::to_string(MaxSide));
    return nullptr;
  }
  const int mips = mipChain ? FullMipCount(width, height) : 1;
  return std::unique_ptr<Texture2D>(new Texture2D(width, height, format, mips, readable));
}

Texture2D::Texture2D(int width, int height, TextureFormat format, int mipCount, bool readable)
    : Texture(width, height, mipCount), _format(format), _readable(readable) {
  _data.assign(DataSize(format, width, height, mipCount), std::byte{0});
  CountCpuCopy();
}

Texture2D::Texture2D(int width, int height, TextureFormat format, int mipCount, bool readable,
                     std::vector<std::byte>&& data)
    : Texture(width, height, mipCount), _format(format), _readable(readable), _data(std::move(data)) {
  CountCpuCopy();
}

std::unique_ptr<Texture2D> Texture2D::CreateWithRawData(int width, int height, TextureFormat format, bool mipChain,
                                                        std::vector<std::byte> data, bool readable) {
  if (width < 1 || height < 1 || width > MaxSide || height > MaxSide) {
    Log::Error("platform", "Texture size " + std::to_string(width) + "x" + std::to_string(height) +
                               " is outside 1.." + std::to_string(MaxSide));
    return nullptr;
  }
  const int mips = mipChain ? FullMipCount(width, height) : 1;
  const size_t needed = DataSize(format, width, height, mips);
  // Must be tested before the resize below, which would otherwise fill missing data with zeros.
  if (data.size() < needed) {
    Log::Error("platform", "Texture data too short: " + std::to_string(data.size()) + " bytes for a " +
                               std::to_string(width) + "x" + std::to_string(height) + " " + Info(format).name +
                               " texture with " + std::to_string(mips) + " mip level(s), which needs " +
                               std::to_string(needed));
    return nullptr;
  }
  // Extra bytes at the end are cut off, so that the buffer has exactly the size DataSize gives.
  data.resize(needed);
  return std::unique_ptr<Texture2D>(new Texture2D(width, height, format, mips, readable, std::move(data)));
}

// Made on the first call and shared by all callers after that. The static keeps ownership, so
// callers must not delete it.
Texture2D* Texture2D::WhiteTexture() {
  static std::unique_ptr<Texture2D> texture = MakeBuiltIn({255, 255, 255, 255});
  return texture.get();
}

Texture2D* Texture2D::BlackTexture() {
  static std::unique_ptr<Texture2D> texture = MakeBuiltIn({0, 0, 0, 255});
  return texture.get();
}

Texture2D* Texture2D::ClearTexture() {
  static std::unique_ptr<Texture2D> texture = MakeBuiltIn({0, 0, 0, 0});
  return texture.get();
}

// Each level halves both sides, rounding down but not below 1. An 8x2 RGBA32 texture with 4 levels
// holds 8x2, 4x1, 2x1 and 1x1 pixels: 64 + 16 + 8 + 4 = 92 bytes.
size_t Texture2D::DataSize(TextureFormat format, int width, int height, int mipCount) {
  size_t total = 0;
  for (int level = 0; level < mipCount; ++level) {
    total += LevelSize(format, std::max(1, width >> level), std::max(1, height >> level));
  }
  return total;
}

// Counts the levels until the longer side reaches 1: 8x2 goes through 8, 4, 2, 1 and has 4.
int Texture2D::FullMipCount(int width, int height) {
  int count = 1;
  for (int side = std::max(width, height); side > 1; side >>= 1) ++count;
  return count;
}

bool Texture2D::IsCompressed(TextureFormat format) { return Info(format).bytesPerPixel == 0; }

bool Texture2D::LoadRawTextureData(std::span<const std::byte> data) {
  const size_t needed = DataSize(_format, _width, _height, _mipCount);
  if (data.size() < needed) {
    Log::Error("platform", "Texture data too short: " + std::to_string(data.size()) + " bytes for a " +
                               std::to_string(_width) + "x" + std::to_string(_height) + " " + Info(_format).name +
                               " texture with " + std::to_string(_mipCount) + " mip level(s), which needs " +
                               std::to_string(needed));
    return false;
  }
  // Takes the bytes of every mip level and ignores those beyond. After a failure above, the old
  // contents are still in place.
  _data.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(needed));
  CountCpuCopy();
  // New data deserves a new try: while `_refused` is set, PrepareForSampling does not start the
  // upload again.
  _refused = false;
  return true;
}

bool Texture2D::SetPixels32(std::span<const Color32> pixels) {
  if (IsCompressed(_format)) {
    Log::Error("platform", std::string("SetPixels32 cannot write a compressed ") + Info(_format).name + " texture");
    return false;
  }
  if (pixels.size() != static_cast<size_t>(_width) * static_cast<size_t>(_height)) {
    Log::Error("platform", "SetPixels32 needs " + std::to_string(_width * _height) + " pixels, got " +
                               std::to_string(pixels.size()));
    return false;
  }
  const size_t full = DataSize(_format, _width, _height, _mipCount);
  // The buffer has another size when the CPU copy was dropped. It is then rebuilt with zeros,
  // smaller levels included.
  if (_data.size() != full) _data.assign(full, std::byte{0});
  CountCpuCopy();
  const auto stride = static_cast<size_t>(Info(_format).bytesPerPixel);
  // Writes the largest level, which lies at the start of the buffer. The smaller ones keep their
  // old bytes, so a texture with mips needs Apply with `updateMipmaps` to bring them in line.
  for (size_t i = 0; i < pixels.size(); ++i) Encode(_format, pixels[i], _data.data() + i * stride);
  _refused = false;
  return true;
}

std::vector<Color32> Texture2D::GetPixels32() const {
  // Empty for block formats and once the CPU copy is gone; nothing is read back from the GPU.
  if (IsCompressed(_format) || _data.empty()) return {};
  const size_t count = static_cast<size_t>(_width) * static_cast<size_t>(_height);
  const auto stride = static_cast<size_t>(Info(_format).bytesPerPixel);
  std::vector<Color32> pixels(count);
  for (size_t i = 0; i < count; ++i) pixels[i] = Decode(_format, _data.data() + i * stride);
  return pixels;
}

Color Texture2D::GetPixel(int x, int y) const {
  if (IsCompressed(_format) || _data.empty()) return {};
  // Coordinates outside the texture read the nearest edge pixel: x = -3 reads column 0.
  x = std::clamp(x, 0, _width - 1);
  y = std::clamp(y, 0, _height - 1);
  const auto stride = static_cast<size_t>(Info(_format).bytesPerPixel);
  const Color32 c =
      Decode(_format, _data.data() + (static_cast<size_t>(y) * static_cast<size_t>(_width) + static_cast<size_t>(x)) * stride);
  return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
}

bool Texture2D::Apply(bool updateMipmaps) {
  if (_data.empty()) {
    // Nothing new since the last upload dropped the CPU copy.
    return !_refused;
  }
  _uploadPending = true;
  // Mips are generated only if there is more than one level and the format is not a block format;
  // otherwise the levels in the buffer are used as they are.
  _generateMips = updateMipmaps && _mipCount > 1 && !IsCompressed(_format);
  _refused = false;
  _droppedLevels = 0;
  if (!_generateMips && _mipCount > 1) {
    // Leaves out the largest levels as the quality setting asks, but keeps at least the smallest
    // one.
    _droppedLevels = std::min(QualitySettings::GlobalTextureMipmapLimit(), _mipCount - 1);
    if (IsCompressed(_format)) {
      // The first level kept must have sides that are multiples of 4, so fewer are dropped until
      // that holds. For 40x40 and a limit of 2, 10x10 does not fit but 20x20 does, so one level is
      // dropped. With 0 dropped the full size is taken as it is.
      while (_droppedLevels > 0 && ((_width >> _droppedLevels) % 4 != 0 || (_height >> _droppedLevels) % 4 != 0))
        --_droppedLevels;
    }
  }
  if (gles3::ContextCurrent()) return Upload();
  // Without a context, success means only that the upload is pending.
  return true;
}

// Returns the GL name to bind, or 0 when there is nothing to sample: no context, a failed upload,
// or a lost GPU copy with no CPU copy to restore it from.
uint32_t Texture2D::PrepareForSampling() {
  if (!gles3::ContextCurrent()) return 0;
  if (!gles3::IsLive(_gpu)) {
    // First use, or a context that has gone since: upload again from the CPU copy, if kept.
    ForgetGpu();
    if (!_data.empty() && !_refused) _uploadPending = true;
  }
  if (_uploadPending && !Upload()) return 0;
  // Still needed after the upload step: with the CPU copy gone, nothing was pending and the
  // texture is not live.
  if (!gles3::IsLive(_gpu)) return 0;
  ApplySamplerIfDirty();
  return _gpu.name;
}

}  // namespace platform
