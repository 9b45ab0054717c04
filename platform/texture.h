#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/color.h"
#include "platform/gles3/context.h"
#include "platform/graphics_types.h"
#include "platform/handle.h"
#include "platform/memory_tally.h"

namespace platform {

// Base of everything a material can sample. Owned by whoever made it (a loader, a pool, a
// node); materials keep only a Handle and treat a destroyed texture as missing. Main thread.
class Texture : public EngineObject {
 public:
  ~Texture() override;

  int Width() const { return _width; }
  int Height() const { return _height; }
  TextureWrapMode WrapMode() const { return _wrap; }
  void SetWrapMode(TextureWrapMode mode);
  FilterMode Filter() const { return _filter; }
  void SetFilterMode(FilterMode mode);
  int MipmapCount() const { return _mipCount; }
  // What the texture was made from (a loader names it after its resource); empty by default.
  const std::string& Name() const { return _name; }
  void SetName(std::string name) { _name = std::move(name); }

  // The GL name to sample, uploading or creating what is pending; 0 when there is nothing to
  // sample (no context, or the device refused the data). Used by the renderer.
  virtual uint32_t PrepareForSampling() = 0;

 protected:
  Texture(int width, int height, int mipCount, MemoryKind gpuKind = MemoryKind::TextureGpu)
      : _width(width), _height(height), _mipCount(mipCount), _gpuShare(gpuKind, false) {}
  void ApplySamplerIfDirty();
  void ReleaseGpu();
  // Lets go of the GL name (deleting it is the caller's) and of what it was counted for.
  void ForgetGpu() {
    _gpu = {};
    _gpuShare.Set(0);
  }

  int _width;
  int _height;
  int _mipCount;
  TextureWrapMode _wrap = TextureWrapMode::Repeat;
  FilterMode _filter = FilterMode::Bilinear;
  bool _samplerDirty = true;
  gles3::GpuName _gpu;
  MemoryShare _gpuShare;  // what GL holds for _gpu
  std::string _name;
};

// A texture with pixel data from the program: created on the CPU, with or without a GL context,
// and uploaded when applied (at once with a context, else when it is first drawn). Data rows go
// bottom row first; mip levels follow each other, largest first. After the upload the CPU copy is
// dropped unless the texture was made readable.
class Texture2D final : public Texture {
 public:
  // None (with a log line) for a side outside 1..16384.
  static std::unique_ptr<Texture2D> Create(int width, int height, TextureFormat format, bool mipChain = false,
                                           bool readable = false);
  // The same with `data` as its raw data, taken over without a copy: data that LoadRawTextureData
  // would refuse gives none (with a log line); bytes beyond the needed size are dropped.
  static std::unique_ptr<Texture2D> CreateWithRawData(int width, int height, TextureFormat format, bool mipChain,
                                                      std::vector<std::byte> data, bool readable = false);

  // Built-in 4x4 textures, readable, shared by the whole program.
  static Texture2D* WhiteTexture();
  static Texture2D* BlackTexture();
  static Texture2D* ClearTexture();

  TextureFormat Format() const { return _format; }
  bool IsReadable() const { return _readable; }

  // Bytes of `format` data for `mipCount` levels of a width x height texture.
  static size_t DataSize(TextureFormat format, int width, int height, int mipCount);
  static int FullMipCount(int width, int height);
  static bool IsCompressed(TextureFormat format);

  // Takes data in the texture's own format for every mip level it has. Shorter data is refused
  // with an error and changes nothing; bytes beyond the needed size are ignored.
  bool LoadRawTextureData(std::span<const std::byte> data);
  // The CPU copy; empty when none is kept.
  std::span<const std::byte> RawTextureData() const { return _data; }

  // Level 0 from 8-bit pixels, converted to the texture's format; false for compressed formats
  // or a pixel count other than width x height.
  bool SetPixels32(std::span<const Color32> pixels);
  // Level 0 as 8-bit pixels (Alpha8 reads as white with its alpha); empty without a CPU copy.
  std::vector<Color32> GetPixels32() const;
  Color GetPixel(int x, int y) const;

  // Copies a rectangle of the active render target (RenderTexture::Active, else the screen) into
  // the CPU copy at (destX, destY); needs a context and an RGBA32 or RGB24 texture. Apply sends
  // it to the GPU.
  bool ReadPixels(RectInt source, int destX, int destY);

  // Sends the CPU copy to the GPU. With updateMipmaps the levels below 0 are generated from
  // level 0. False when the device refuses the format; the texture then samples as missing.
  bool Apply(bool updateMipmaps = true);
  // How many of the largest levels the last Apply leaves out of the GPU copy: the global mip limit
  // (QualitySettings) at that moment, for a texture with a chain of its own, as far as the chain
  // reaches and, for block formats, as long as the smaller sides stay whole blocks.
  int DroppedMipLevels() const { return _droppedLevels; }

  uint32_t PrepareForSampling() override;

 private:
  Texture2D(int width, int height, TextureFormat format, int mipCount, bool readable);
  Texture2D(int width, int height, TextureFormat format, int mipCount, bool readable, std::vector<std::byte>&& data);
  bool Upload();
  void CountCpuCopy() { _cpuShare.Set(_data.capacity()); }

  MemoryShare _cpuShare{MemoryKind::Texture};
  TextureFormat _format;
  int _droppedLevels = 0;  // largest levels the mip limit leaves out of the upload
  bool _readable;
  bool _uploadPending = false;
  bool _generateMips = false;
  bool _refused = false;
  bool _gpuSized = false;  // the GPU copy has this texture's size and format: later uploads rewrite it
  std::vector<std::byte> _data;
};

// A page coordinate `p` (in texels) of a region packed at [start, start + size] in an atlas,
// mapped onto [start + 0.5, start + size - 0.5]: a linearly filtered sample then never reaches
// the neighbouring region. A region under one texel wide samples its middle.
inline float InsetIntoRegion(float p, float start, float size) {
  if (!(size > 1.0f)) return start + size * 0.5f;
  return start + 0.5f + (p - start) * (size - 1.0f) / size;
}

}  // namespace platform
