#pragma once

// Plays a video through the Android-side player class and the blit plug-in, whose GL work runs on
// the engine's render thread. Neither exists on the desktop: the back end talks to them through
// the interfaces below, which a phone build implements over the object bridge and the plug-in
// library (and tests over fakes).

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "platform/texture.h"
#include "video/video_player_backend.h"

namespace video {

// One object of the Android-side player class. Calls may throw std::runtime_error.
class AndroidPlatformPlayer {
 public:
  virtual ~AndroidPlatformPlayer() = default;
  virtual bool VideoWithPath(const std::string& path, bool loop) = 0;
  virtual bool VideoWithData(std::span<const std::byte> bytes, bool loop) = 0;
  virtual bool IsReady() = 0;
  virtual int GetVideoWidth() = 0;
  virtual int GetVideoHeight() = 0;
  virtual int CreateGlesTexture() = 0;  // render thread
  virtual bool UpdateGles() = 0;        // render thread
  virtual void PlayVideo() = 0;
  virtual void PauseVideo() = 0;
  virtual void StopVideo() = 0;
  virtual void ReleaseVideo() = 0;
  virtual void ReleaseSurface() = 0;  // render thread
};

struct AndroidVideoEnvironment {
  virtual ~AndroidVideoEnvironment() = default;
  // The platform.
  virtual bool GraphicsIsGles() = 0;
  virtual bool PlayerClassAvailable() = 0;  // may throw
  virtual std::shared_ptr<AndroidPlatformPlayer> NewPlayer() = 0;  // may throw or give none
  virtual void AttachRenderThread() = 0;
  // The render thread's queue: runs callback(eventId) there, in queue order.
  virtual void QueueRenderEvent(void (*callback)(int), int eventId) = 0;
  // The blit plug-in (render thread).
  virtual uintptr_t BlitCreate() = 0;
  virtual int BlitInitialize(uintptr_t blit, int width, int height, int sourceTexture) = 0;
  virtual void BlitUpdate(uintptr_t blit) = 0;
  virtual void BlitDestroy(uintptr_t blit) = 0;
  // Wraps a GL texture name as an engine texture (RGBA, linear).
  virtual std::unique_ptr<platform::Texture> WrapTexture(int name, int width, int height) = 0;
};

class AndroidVideoPlayerBackend final : public VideoPlayerBackend {
 public:
  // The environment for the process (a phone build's, or a test's); none: not available.
  static void SetEnvironment(std::shared_ptr<AndroidVideoEnvironment> environment);
  static bool IsAvailable();
  static void ResetForTesting();
  static size_t RegisteredCount();

  ~AndroidVideoPlayerBackend() override;

  platform::Texture* GetTexture() override { return _texture.get(); }
  bool LoadLocal(const std::string& path, bool loop) override;
  bool LoadUrl(const std::string&, bool) override { return false; }
  bool LoadData(std::span<const std::byte> bytes, bool loop) override;
  bool IsPrepared() override { return _texture != nullptr; }
  void SetVolume(float) override {}
  void Play() override;
  void Pause() override;
  void Stop() override;
  void Tick() override;
  void Destroy() override;
  std::string_view TypeName() const override { return "the Android player"; }

  int PlayerId() const { return _state ? _state->id.load() : -1; }

  // What the render thread works on: shared with the registry, so that a release still queued
  // when the back end is gone finds it alive.
  struct State {
    std::atomic<int> id{-1};
    std::shared_ptr<AndroidPlatformPlayer> player;  // read there, cleared here: under `lock`
    std::shared_ptr<AndroidPlatformPlayer> releasing;
    std::atomic<uintptr_t> blit{0};
    std::atomic<int> blitTexture{-1};
    std::atomic<bool> released{false};
    int width = -1;
    int height = -1;
    std::mutex lock;
    std::shared_ptr<AndroidPlatformPlayer> Player() {
      std::lock_guard guard(lock);
      return player;
    }
  };

 private:
  bool Load(const std::function<bool(AndroidPlatformPlayer&)>& open);
  static void OnRenderCreate(int id);
  static void OnRenderUpdate(int id);
  static void OnRenderRelease(int id);
  static std::shared_ptr<State> Find(int id);
  static void Unregister(State& state);

  std::shared_ptr<State> _state;
  std::unique_ptr<platform::Texture> _texture;
  bool _isReady = true;
};

}  // namespace video
