#pragma once

// Plays a video with the engine's own video player (FFmpeg). Opens ".mp4" files and addresses;
// a local file under another name is copied to a ".mp4" cache file first.

#include <functional>
#include <string>

#include "platform/component.h"
#include "platform/game_object.h"
#include "platform/handle.h"
#include "video/video_player_backend.h"
#include "video/video_player_component.h"

namespace video {

// Fires once when its object's player is prepared; an error fires it too (and leaves it armed).
// An error after that, which ends the playback, is logged.
class VideoPrepareWaiter final : public platform::Component {
 public:
  explicit VideoPrepareWaiter(std::function<void()> onPrepared) : _onPrepared(std::move(onPrepared)) {}
  void Update() override;

 private:
  void OnPlayerError(const std::string& message);

  std::function<void()> _onPrepared;
  VideoPlayerComponent* _player = nullptr;
  int _errorHandler = -1;
  bool _prepared = false;
};

class EngineVideoPlayerBackend final : public VideoPlayerBackend, public platform::EngineObject {
 public:
  static bool IsAvailable() { return true; }
  // The file-name extension test: from the last dot of the last segment, case-sensitive.
  static bool HasMp4Extension(const std::string& path);

  ~EngineVideoPlayerBackend() override;

  platform::Texture* GetTexture() override { return _texture.Get(); }
  bool LoadLocal(const std::string& path, bool loop) override;
  bool LoadUrl(const std::string& address, bool loop) override;
  bool LoadData(std::span<const std::byte>, bool) override { return false; }
  bool IsPrepared() override { return _isPrepared; }
  void SetVolume(float volume) override;
  void Play() override;
  void Pause() override;
  void Stop() override;
  void Tick() override {}
  void Destroy() override;
  void SetPlanarOutput(bool planar) override { _planar = planar; }
  const PlanarFrame* GetPlanes() override;
  std::string_view TypeName() const override { return "the FFmpeg player"; }

  VideoPlayerComponent* Player() const { return _player.Get(); }

 private:
  bool Load(const std::string& source, bool loop);
  void OnPrepared();

  bool _isPrepared = true;
  bool _planar = false;
  platform::Handle<platform::GameObject> _holder;
  platform::Handle<VideoPlayerComponent> _player;
  platform::Handle<platform::Texture> _texture;
};

}  // namespace video
