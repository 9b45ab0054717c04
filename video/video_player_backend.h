#pragma once

// What every way of playing a video offers the player facade.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace platform {
class Texture;
}

namespace video {

// One video. Made for one load and dropped after Destroy. Main thread.
class VideoPlayerBackend {
 public:
  virtual ~VideoPlayerBackend() = default;

  // The texture the video is drawn into, once it exists; owned by the back end.
  virtual platform::Texture* GetTexture() = 0;
  virtual bool LoadLocal(const std::string& path, bool loop) = 0;
  virtual bool LoadUrl(const std::string& address, bool loop) = 0;
  virtual bool LoadData(std::span<const std::byte> bytes, bool loop) = 0;
  virtual bool IsPrepared() = 0;
  virtual void SetVolume(float volume) = 0;
  virtual void Play() = 0;
  virtual void Pause() = 0;
  virtual void Stop() = 0;
  virtual void Tick() = 0;
  virtual void Destroy() = 0;

  // Named in log lines.
  virtual std::string_view TypeName() const = 0;
};

}  // namespace video
