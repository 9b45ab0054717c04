/*
 * Checks and creates render targets, lends temporary ones from a shared pool, and remembers the
 * active target. The pool keeps ownership of what GetTemporary returns: ReleaseTemporary only
 * marks the entry free and stamps it with the pool's frame count, and EndFrame advances that count
 * and frees entries idle for too long.
 */
#include "platform/render_texture.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/log.h"

namespace platform {
namespace {

// Frames a released temporary texture waits for reuse before it is freed.
constexpr uint64_t IdleFrames = 30;

struct PoolEntry {
  // The releasedAt stamp is a Pool::frame value and matters only while inUse is false.
  std::unique_ptr<RenderTexture> texture;
  bool inUse = false;
  uint64_t releasedAt = 0;
};

struct Pool {
  std::vector<PoolEntry> entries;
  uint64_t frame = 0;
};

Pool& GetPool() {
  static Pool pool;
  return pool;
}

Handle<RenderTexture> g_active;

}  // namespace

std::unique_ptr<RenderTexture> RenderTexture::Create(int width, int height, int depthBits,
                                                     RenderTextureFormat format) {
  if (width < 1 || height < 1 || width > 16384 || height > 16384) {
    Log::Error("platform", "Render texture size " + std::to_string(width) + "x" + std::to_string(height) +
                               " is outside 1..16384");
    return nullptr;
  }
  if (depthBits != 0 && depthBits != 16 && depthBits != 24) {
    Log::Error("platform", "Render texture depth must be 0, 16 or 24 bits, not " + std::to_string(depthBits));
    return nullptr;
  }
  return std::unique_ptr<RenderTexture>(new RenderTexture(width, height, depthBits, format));
}

RenderTexture::RenderTexture(int width, int height, int depthBits, RenderTextureFormat format)
    : Texture(width, height, 1, MemoryKind::RenderTarget), _format(format), _depthBits(depthBits) {
  _wrap = TextureWrapMode::Clamp;
}

RenderTexture::~RenderTexture() {
  // Done before the GPU objects go, so Active() cannot return a destroyed target.
  if (g_active.Get() == this) g_active.Reset();
  ReleaseTargetGpu();
}

RenderTexture* RenderTexture::GetTemporary(int width, int height, int depthBits, RenderTextureFormat format) {
  Pool& pool = GetPool();
  for (PoolEntry& entry : pool.entries) {
    RenderTexture* t = entry.texture.get();
    // Only an exact match is reused: a free 512x512 texture with 24 depth bits does not serve a
    // request for 16. Nothing here clears it, so expect the last user's contents.
    if (!entry.inUse && t->Width() == width && t->Height() == height && t->DepthBits() == depthBits &&
        t->Format() == format) {
      entry.inUse = true;
      return t;
    }
  }
  auto texture = Create(width, height, depthBits, format);
  // A refused size or depth adds no entry, so the pool never holds a null texture.
  if (!texture) return nullptr;
  RenderTexture* raw = texture.get();
  pool.entries.push_back({std::move(texture), true, 0});
  return raw;
}

void RenderTexture::ReleaseTemporary(RenderTexture* texture) {
  if (!texture) return;
  Pool& pool = GetPool();
  for (PoolEntry& entry : pool.entries) {
    if (entry.texture.get() == texture) {
      if (!entry.inUse) Log::Warning("platform", "A temporary render texture was released twice");
      entry.inUse = false;
      // Starts the idle wait; a second release restarts it.
      entry.releasedAt = pool.frame;
      return;
    }
  }
  Log::Warning("platform", "ReleaseTemporary got a render texture that is not from the pool");
}

void RenderTexture::EndFrame() {
  Pool& pool = GetPool();
  ++pool.frame;
  // With a release at frame 10, the entry survives frame 40 (difference 30) and is freed at frame
  // 41.
  std::erase_if(pool.entries,
                [&](const PoolEntry& e) { return !e.inUse && pool.frame - e.releasedAt > IdleFrames; });
}

size_t RenderTexture::TemporaryCount() { return GetPool().entries.size(); }

RenderTexture* RenderTexture::Active() { return g_active.Get(); }
void RenderTexture::SetActive(RenderTexture* texture) { g_active = texture; }

}  // namespace platform
