#pragma once

// Plays a local file through libvlc, found at run time as the system's libvlc.so.5. libvlc decodes
// on its own threads into one RGB24 buffer under a lock; the main thread copies the newest frame
// into a texture once a frame. libvlc plays the sound itself.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/texture.h"
#include "video/video_player_backend.h"

struct libvlc_instance_t;
struct libvlc_media_player_t;

namespace video {

class VlcVideoDecoder final : public VideoPlayerBackend {
 public:
  // The options every instance gets; the repeat comes last and only for a looping video. The
  // middle ones keep a media from opening further inputs (playlists, scripts, subtitle files).
  static std::vector<std::string> Options(bool loop);
  // Whether the library and its entry points can be loaded.
  static bool IsAvailable();

  ~VlcVideoDecoder() override;

  platform::Texture* GetTexture() override { return _texture.get(); }
  bool LoadLocal(const std::string& path, bool loop) override;
  bool LoadUrl(const std::string&, bool) override { return false; }
  bool LoadData(std::span<const std::byte>, bool) override { return false; }
  bool IsPrepared() override { return _texture != nullptr; }
  void SetVolume(float volume) override;
  void Play() override;
  void Pause() override;
  void Stop() override;
  void Tick() override;
  void Destroy() override;
  std::string_view TypeName() const override { return "libvlc"; }

  // libvlc's callbacks (its threads), public for the C trampolines.
  unsigned FormatSetup(char* chroma, unsigned* width, unsigned* height, unsigned* pitches, unsigned* lines);
  void* LockFrame(void** planes);
  void UnlockFrame();

  int FrameWidth();
  int FrameHeight();

 private:
  std::unique_ptr<platform::Texture2D> _texture;
  libvlc_instance_t* _instance = nullptr;
  libvlc_media_player_t* _player = nullptr;
  std::mutex _frameLock;
  int _frameWidth = 0;   // the buffer's, as negotiated (padded)
  int _frameHeight = 0;
  std::atomic<bool> _frameReady{false};
  std::vector<uint8_t> _frameBuffer;
  std::vector<std::byte> _upload;
  float _volume = 1.0f;
};

}  // namespace video
