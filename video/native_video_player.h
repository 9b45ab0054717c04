#pragma once

// The video player the scene uses: hides which back end decodes, and adds what all share (a
// start that waits for the first frame, a one-shot loaded callback, volumes, the cache-file
// fallback for bytes, and a destruction delayed by a few frames). Main thread.

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/game_object.h"
#include "platform/handle.h"
#include "platform/texture.h"
#include "video/video_player_backend.h"

namespace video {

class NativeVideoPlayer;

// Pumps its player once a frame while the video lives.
class VideoPlayerPump final : public platform::Component {
 public:
  explicit VideoPlayerPump(platform::Handle<NativeVideoPlayer> player) : _player(player) {}
  void Update() override;

 private:
  platform::Handle<NativeVideoPlayer> _player;
};

// Destroys a back end on the fourth frame after it was handed over, when the engine no longer
// samples its texture.
class DeferredBackendDestroyer final : public platform::Component {
 public:
  explicit DeferredBackendDestroyer(std::unique_ptr<VideoPlayerBackend> backend) : _backend(std::move(backend)) {}
  ~DeferredBackendDestroyer() override;
  void Update() override;
  bool Holds() const { return _backend != nullptr; }

 private:
  std::unique_ptr<VideoPlayerBackend> _backend;
  int _framesLeft = 3;
};

class NativeVideoPlayer final : public platform::EngineObject {
 public:
  using LoadedCallback = std::function<void()>;
  using BackendFactory = std::function<std::unique_ptr<VideoPlayerBackend>()>;

  NativeVideoPlayer() = default;
  ~NativeVideoPlayer() override;

  bool Load(const std::string& path, bool loop, LoadedCallback onLoaded);
  // A null `data` is no data; an empty one is data.
  bool Load(const std::vector<std::byte>* data, bool loop, LoadedCallback onLoaded);
  void Play();
  void Pause();
  void Stop();
  void Destroy();
  void Tick();

  int Width() const;
  int Height() const;
  // A weak reference: reads as absent once the back end has released the texture.
  platform::Texture* Texture() const { return _texture.Get(); }
  // Asks the next load for the picture as planes, where its back end can give them.
  void SetPlanarOutput(bool planar) { _planarWanted = planar; }
  // Once ready: the planes when the picture is shown as planes (Texture() is then the luma
  // plane), else null. Owned by the back end, like the texture.
  const PlanarFrame* Planes() const { return _backend && _texture ? _backend->GetPlanes() : nullptr; }
  bool HasBackend() const { return _backend != nullptr; }
  bool IsPlaying() const { return _isPlaying; }
  bool IsReady() const { return _isReady; }
  VideoPlayerBackend* Backend() const { return _backend.get(); }

  float Volume() const { return _volume; }
  void SetVolume(float volume);
  static float GlobalVolume() { return globalVolume; }
  static void SetGlobalVolume(float volume);
  static void ForceEngineBackend(bool force) { forceEngineBackend = force; }
  static bool UsesEngineBackend() { return forceEngineBackend || engineBackendSelected; }
  // MD5 as 32 lower-case hexadecimal digits.
  static std::string ContentHashName(std::span<const std::byte> bytes);
  // Chooses the back end once per process; true when one is available.
  static bool StaticInit();

  // For tests: choose `factory` (marked as the engine back end or not), or start over.
  static void SetBackendFactory(BackendFactory factory, bool engineBackend);
  static void ResetSelection();
  static size_t LivePlayerCount() { return livePlayers ? livePlayers->size() : 0; }

 private:
  std::unique_ptr<VideoPlayerBackend> CreateBackend();
  void FinishLoad(LoadedCallback onLoaded);
  void ApplyVolume();
  void CallLoaded();

  std::unique_ptr<VideoPlayerBackend> _backend;
  platform::Handle<platform::GameObject> _holder;
  platform::Handle<platform::Texture> _texture;
  bool _isPlaying = false;
  bool _isReady = true;
  LoadedCallback _onLoaded;
  float _volume = 1.0f;
  bool _planarWanted = false;

  static BackendFactory backendFactory;
  static bool selectionDone;
  static bool engineBackendSelected;
  static bool backendAvailable;
  static bool forceEngineBackend;
  static std::unique_ptr<std::vector<NativeVideoPlayer*>> livePlayers;
  static float globalVolume;
};

}  // namespace video
