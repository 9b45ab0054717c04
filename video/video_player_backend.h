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

struct PlanarFrame;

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
  // Asks for the picture as planes (before a load), where the back end can give them.
  virtual void SetPlanarOutput(bool) {}
  // The planes of the picture when it is shown as planes (GetTexture is then the luma plane).
  virtual const PlanarFrame* GetPlanes() { return nullptr; }

  // Named in log lines.
  virtual std::string_view TypeName() const = 0;
};

}  // namespace video
