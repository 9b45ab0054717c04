/*
 * Plays each video through a scene object that holds the engine's player component and a waiter.
 * Load creates the object, configures the player and starts preparing; the waiter checks on each
 * update and calls back into OnPrepared, which picks up the output texture. The back end refers to
 * the object, the player and the texture through handles that are tested before use, so its calls
 * do nothing when these are gone. Destroy pauses the player and destroys the object.
 */
#include "video/engine_video_player_backend.h"

#include <filesystem>

#include "platform/file_io.h"
#include "platform/log.h"
#include "platform/world.h"
#include "video/content_cache.h"

namespace video {

namespace {
constexpr std::string_view Tag = "video";
}

void VideoPrepareWaiter::Update() {
  // The player is looked up once, on the first update that finds it, so the error handler is added
  // a single time.
  if (!_player) {
    _player = Owner()->GetComponent<VideoPlayerComponent>();
    if (!_player) return;
    platform::Handle<VideoPrepareWaiter> self(this);
    _errorHandler = _player->AddErrorHandler([self](const std::string& message) {
      if (VideoPrepareWaiter* waiter = self.Get()) waiter->OnPlayerError(message);
    });
  }
  if (_player->IsPrepared()) {
    _prepared = true;
    // Emptied before the call, so the callback cannot run again from here, and a later error finds
    // nothing to call and is only logged.
    auto callback = std::move(_onPrepared);
    _onPrepared = nullptr;
    if (callback) callback();
    SetEnabled(false);
  }
}

void VideoPrepareWaiter::OnPlayerError(const std::string& message) {
  if (_prepared) {
    platform::Log::Error(Tag, "video: the playback stopped: " + message);
  } else {
    platform::Log::Error(Tag, "video: cannot prepare: " + message);
  }
  if (_player) _player->RemoveErrorHandler(_errorHandler);
  // Before preparation this ends the owner's wait although the video failed.
  if (_onPrepared) _onPrepared();
}

bool EngineVideoPlayerBackend::HasMp4Extension(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string segment = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = segment.rfind('.');
  // The text from the last dot must match exactly: "clip.v2.mp4" passes, "clip.MP4" and "clip" do
  // not, and a dot in a folder name does not count.
  return dot != std::string::npos && segment.substr(dot) == ".mp4";
}

EngineVideoPlayerBackend::~EngineVideoPlayerBackend() { Destroy(); }

bool EngineVideoPlayerBackend::Load(const std::string& source, bool loop) {
  platform::World* world = platform::World::Current();
  if (!world) return false;
  _isPrepared = false;
  platform::GameObject* holder = world->CreateObject("VideoPlayer");
  _holder = holder;
  auto* player = holder->AddComponent<VideoPlayerComponent>();
  _player = player;
  platform::Handle<EngineVideoPlayerBackend> self(this);
  // The callback holds a handle instead of `this`, so it does nothing if the back end goes away
  // before the player is prepared.
  holder->AddComponent<VideoPrepareWaiter>([self] {
    if (EngineVideoPlayerBackend* backend = self.Get()) backend->OnPrepared();
  });
  player->SetPlayOnAwake(false);
  player->SetSource(source);
  player->SetLooping(loop);
  player->SetPlanarOutput(_planar);
  player->Prepare();
  return true;
}

// Runs after an error too, so prepared does not mean playable: the texture may be null then, and
// callers must test it.
void EngineVideoPlayerBackend::OnPrepared() {
  VideoPlayerComponent* player = _player.Get();
  _texture = player ? player->OutputTexture() : nullptr;
  _isPrepared = true;
}

const PlanarFrame* EngineVideoPlayerBackend::GetPlanes() {
  VideoPlayerComponent* player = _player.Get();
  return player && _texture ? player->Planes() : nullptr;
}

bool EngineVideoPlayerBackend::LoadLocal(const std::string& path, bool loop) {
  // A ".mp4" path is handed on without checking that the file exists; any other file is read whole
  // into memory first.
  if (HasMp4Extension(path)) return Load(path, loop);
  std::error_code code;
  if (!std::filesystem::exists(path, code)) return false;
  auto content = platform::ReadFile(path);
  if (!content || content->empty()) return false;
  std::string error;
  auto file = WriteContentCacheFile(*content, error);
  if (!file) {
    platform::Log::Error(Tag, "video: cannot copy the video to the cache: " + error);
    return false;
  }
  return Load(file->string(), loop);
}

bool EngineVideoPlayerBackend::LoadUrl(const std::string& address, bool loop) {
  // An address with anything after the extension is refused: in "clip.mp4?x=1" the text from the
  // last dot is ".mp4?x=1".
  if (!HasMp4Extension(address)) return false;
  return Load(address, loop);
}

void EngineVideoPlayerBackend::SetVolume(float volume) {
  if (auto* player = _player.Get()) player->SetDirectAudioVolume(0, volume);
}

void EngineVideoPlayerBackend::Play() {
  if (auto* player = _player.Get()) player->Play();
}

void EngineVideoPlayerBackend::Pause() {
  if (auto* player = _player.Get()) player->Pause();
}

// Pauses and rewinds, keeping the player and its texture, so Play can start again from the
// beginning.
void EngineVideoPlayerBackend::Stop() {
  if (auto* player = _player.Get()) {
    player->Pause();
    player->SetTime(0.0);
  }
}

void EngineVideoPlayerBackend::Destroy() {
  if (auto* player = _player.Get()) player->Pause();
  _player.Reset();
  if (platform::GameObject* holder = _holder.Get()) {
    holder->SetActive(false);
    holder->Destroy();
  }
  _holder.Reset();
  _texture.Reset();
}

}  // namespace video
