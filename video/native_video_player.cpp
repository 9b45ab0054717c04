/*
 * Chooses one kind of back end for the process and runs players over it. StaticInit, or a factory
 * set beforehand, settles the choice; Load makes a back end and opens the video, and FinishLoad
 * creates a scene object whose pump calls Tick on each update. Tick waits for the back end to be
 * prepared, takes its texture, starts a playback asked for earlier and fires the loaded callback.
 * Destroy can pass the back end to a component that releases it some updates later. A shared list
 * of loaded players lets a global volume change reach them.
 */
#include "video/native_video_player.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include <openssl/evp.h>

#include "platform/application.h"
#include "platform/file_io.h"
#include "platform/log.h"
#include "platform/stored_settings.h"
#include "platform/world.h"
#include "video/content_cache.h"
#include "video/android_video_player_backend.h"
#include "video/engine_video_player_backend.h"
#include "video/vlc_video_decoder.h"

namespace video {

namespace {
constexpr std::string_view Tag = "video";
}

NativeVideoPlayer::BackendFactory NativeVideoPlayer::backendFactory;
bool NativeVideoPlayer::selectionDone = false;
bool NativeVideoPlayer::engineBackendSelected = false;
bool NativeVideoPlayer::backendAvailable = false;
bool NativeVideoPlayer::forceEngineBackend = false;
// Plain pointers, not owners: FinishLoad adds a player and Destroy, which the destructor also
// runs, removes it, so no entry outlives its player.
std::unique_ptr<std::vector<NativeVideoPlayer*>> NativeVideoPlayer::livePlayers;
float NativeVideoPlayer::globalVolume = 1.0f;

void VideoPlayerPump::Update() {
  if (NativeVideoPlayer* player = _player.Get()) player->Tick();
}

// Covers a component that goes away before its countdown ends; after a normal release `_backend`
// is empty.
DeferredBackendDestroyer::~DeferredBackendDestroyer() {
  if (_backend) _backend->Destroy();
}

void DeferredBackendDestroyer::Update() {
  if (!_backend) return;
  // Tests the old value and then lowers it: starting from 2, two updates return here and the third
  // releases the back end.
  if (_framesLeft-- > 0) return;
  _backend->Destroy();
  _backend.reset();
  if (platform::GameObject* holder = Owner()) {
    holder->SetActive(false);
    holder->GetWorld().Destroy(this);
  }
}

// The name is the hash of the content, so hashing an existing file and comparing it with the name
// shows whether it was cut short or changed. An error from creating the folder is not tested here;
// it shows up as a failed write.
std::optional<std::filesystem::path> WriteContentCacheFile(std::span<const std::byte> content, std::string& error) {
  const std::string name = NativeVideoPlayer::ContentHashName(content);
  std::error_code code;
  const std::filesystem::path& folder = platform::Application::TemporaryCachePath();
  std::filesystem::create_directories(folder, code);
  const std::filesystem::path file = folder / (name + ".mp4");
  auto existing = platform::ReadFile(file);
  if (existing && !existing->empty() && NativeVideoPlayer::ContentHashName(*existing) == name) return file;
  if (!platform::WriteFileAtomic(file, content)) {
    error = "cannot write " + file.string();
    return std::nullopt;
  }
  return file;
}

NativeVideoPlayer::~NativeVideoPlayer() { Destroy(); }

// Two lowercase hex digits for each digest byte, high half first: 0xAF gives 10 and 15, so "af".
// An MD5 digest of 16 bytes makes 32 characters.
std::string NativeVideoPlayer::ContentHashName(std::span<const std::byte> bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr);
  static constexpr char Hex[] = "0123456789abcdef";
  std::string text;
  text.reserve(size * 2);
  for (unsigned int i = 0; i < size; ++i) {
    text += Hex[digest[i] >> 4];
    text += Hex[digest[i] & 15];
  }
  return text;
}

// Decides once; a later change of the stored setting has no effect until ResetSelection. The
// Android player, where available, wins over the setting.
bool NativeVideoPlayer::StaticInit() {
  if (selectionDone) return backendAvailable;
  selectionDone = true;
  // The Android player exists only on a phone; elsewhere the setting picks libvlc or ours.
  const std::string choice = platform::StoredSettings::Default().GetString("video.backend", "engine");
  if (AndroidVideoPlayerBackend::IsAvailable()) {
    platform::Log::Info(Tag, "video: playing through the Android player");
    backendFactory = [] { return std::make_unique<AndroidVideoPlayerBackend>(); };
  } else if (choice == "vlc" && VlcVideoDecoder::IsAvailable()) {
    platform::Log::Info(Tag, "video: playing through libvlc");
    backendFactory = [] { return std::make_unique<VlcVideoDecoder>(); };
  } else if (choice != "engine") {
    platform::Log::Warning(Tag, "video: the back end \"" + choice + "\" is not available here");
  }
  if (!backendFactory) {
    platform::Log::Info(Tag, "video: playing through the FFmpeg player");
    engineBackendSelected = true;
    backendFactory = [] { return std::make_unique<EngineVideoPlayerBackend>(); };
  }
  backendAvailable = static_cast<bool>(backendFactory);
  return backendAvailable;
}

// Takes the place of the selection in StaticInit. An empty factory makes StaticInit return false,
// so loads fail.
void NativeVideoPlayer::SetBackendFactory(BackendFactory factory, bool engineBackend) {
  selectionDone = true;
  backendFactory = std::move(factory);
  engineBackendSelected = engineBackend;
  backendAvailable = static_cast<bool>(backendFactory);
}

void NativeVideoPlayer::ResetSelection() {
  selectionDone = false;
  backendFactory = nullptr;
  engineBackendSelected = false;
  backendAvailable = false;
  forceEngineBackend = false;
  globalVolume = 1.0f;
}

std::unique_ptr<VideoPlayerBackend> NativeVideoPlayer::CreateBackend() {
  std::unique_ptr<VideoPlayerBackend> backend;
  // The engine's player can be wanted for this one while the process-wide choice is another; it is
  // then made directly, past the factory.
  if (UsesEngineBackend() && !engineBackendSelected) backend = std::make_unique<EngineVideoPlayerBackend>();
  else backend = backendFactory();
  // Must come before the back end loads, because the engine's player is given this wish during its
  // Load.
  backend->SetPlanarOutput(_planarWanted);
  return backend;
}

// The member is emptied before the call, so a callback that starts another load can store a new
// one without losing it, and none runs twice.
void NativeVideoPlayer::CallLoaded() {
  auto callback = std::move(_onLoaded);
  _onLoaded = nullptr;
  if (callback) callback();
}

bool NativeVideoPlayer::Load(const std::string& path, bool loop, LoadedCallback onLoaded) {
  // Ends the previous video first; if that load was still waiting, its callback fires now.
  Destroy();
  if (path.empty() || !StaticInit()) return false;
  // From here on a failed load still calls `onLoaded`, so a caller waiting for it is not left
  // hanging.
  auto fail = [&] {
    _backend.reset();
    if (onLoaded) onLoaded();
    return false;
  };
  if (path.starts_with("http://") || path.starts_with("https://")) {
    _backend = CreateBackend();
    if (!_backend->LoadUrl(path, loop)) {
      platform::Log::Info(Tag, "video: " + std::string(_backend->TypeName()) + " cannot open addresses");
      return fail();
    }
  } else {
    std::error_code code;
    if (!std::filesystem::exists(path, code)) return fail();
    _backend = CreateBackend();
    if (!_backend->LoadLocal(path, loop)) return fail();
  }
  FinishLoad(std::move(onLoaded));
  return true;
}

// Tries the bytes directly, then falls back to playing them from a cache file. Null data fails at
// once but still fires the callback.
bool NativeVideoPlayer::Load(const std::vector<std::byte>* data, bool loop, LoadedCallback onLoaded) {
  Destroy();
  if (!data || !StaticInit()) {
    if (onLoaded) onLoaded();
    return false;
  }
  _backend = backendFactory();
  _backend->SetPlanarOutput(_planarWanted);
  if (_backend->LoadData(*data, loop)) {
    FinishLoad(std::move(onLoaded));
    return true;
  }
  platform::Log::Info(Tag, "video: " + std::string(_backend->TypeName()) + " cannot open bytes, playing a cache file");
  std::string error;
  auto file = WriteContentCacheFile(*data, error);
  if (!file) {
    _isReady = true;
    if (onLoaded) onLoaded();
    return false;
  }
  // This call starts with Destroy, which drops the back end that refused the bytes; `onLoaded` is
  // passed along and not yet stored, so that Destroy does not fire it.
  Load(file->string(), loop, std::move(onLoaded));
  return HasBackend();
}

// Runs only after the back end has accepted the source. `_isReady` goes false here and Tick sets
// it again once there is a texture.
void NativeVideoPlayer::FinishLoad(LoadedCallback onLoaded) {
  ApplyVolume();
  _isReady = false;
  if (!livePlayers) livePlayers = std::make_unique<std::vector<NativeVideoPlayer*>>();
  livePlayers->push_back(this);
  _onLoaded = std::move(onLoaded);
  if (platform::World* world = platform::World::Current()) {
    platform::GameObject* holder = world->CreateObject("VideoPlayer");
    holder->AddComponent<VideoPlayerPump>(platform::Handle<NativeVideoPlayer>(this));
    _holder = holder;
  }
}

void NativeVideoPlayer::Tick() {
  if (!_backend) return;
  _backend->Tick();
  // Once ready, a tick only drives the back end.
  if (_isReady || !_backend->IsPrepared()) return;
  platform::Texture* texture = _backend->GetTexture();
  _texture = texture;
  // Prepared without a texture means the video failed: the player stays not ready, yet the
  // callback below fires, once, since CallLoaded clears it.
  if (texture) {
    _isReady = true;
    if (_isPlaying) _backend->Play();
  }
  CallLoaded();
}

// Before the video is ready this only records the wish, and Tick starts the playback later; Pause
// or Stop in between takes the wish back.
void NativeVideoPlayer::Play() {
  if (_isPlaying || !_backend) return;
  _isPlaying = true;
  if (_isReady) _backend->Play();
}

void NativeVideoPlayer::Pause() {
  if (!_isPlaying || !_backend) return;
  _isPlaying = false;
  if (_isReady) _backend->Pause();
}

void NativeVideoPlayer::Stop() {
  if (!_isPlaying || !_backend) return;
  _isPlaying = false;
  if (_isReady) _backend->Stop();
}

void NativeVideoPlayer::Destroy() {
  if (!_backend) return;
  if (livePlayers) std::erase(*livePlayers, this);
  if (_isPlaying) _backend->Stop();
  _isPlaying = false;
  _isReady = true;
  if (platform::GameObject* holder = _holder.Get(); holder && !holder->IsDestroyPending()) {
    // The pump goes first, as this player has no more use for ticks; the same object then carries
    // the back end until its delayed release.
    if (auto* pump = holder->GetComponent<VideoPlayerPump>()) holder->GetWorld().Destroy(pump);
    holder->AddComponent<DeferredBackendDestroyer>(std::move(_backend));
    _holder.Reset();
  } else {
    _holder.Reset();
    // With no usable scene object there is nothing to count updates, so the back end is released
    // at once.
    _backend->Destroy();
  }
  _backend.reset();
  // Comes last, when the player is already empty, so the callback may begin a new load. It does
  // something only if the load was still waiting.
  CallLoaded();
}

int NativeVideoPlayer::Width() const {
  const platform::Texture* texture = _texture.Get();
  return texture ? texture->Width() : 0;
}

int NativeVideoPlayer::Height() const {
  const platform::Texture* texture = _texture.Get();
  return texture ? texture->Height() : 0;
}

void NativeVideoPlayer::ApplyVolume() {
  // The player's own volume is scaled by the global one: 0.5 with a global 0.5 plays at 0.25.
  if (_backend) _backend->SetVolume(std::clamp(_volume * globalVolume, 0.0f, 1.0f));
}

void NativeVideoPlayer::SetVolume(float volume) {
  _volume = std::clamp(volume, 0.0f, 1.0f);
  ApplyVolume();
}

// Each player's own `_volume` is left as it is, so raising the global volume again brings back the
// earlier levels. Players loaded later pick it up in FinishLoad.
void NativeVideoPlayer::SetGlobalVolume(float volume) {
  globalVolume = std::clamp(volume, 0.0f, 1.0f);
  if (!livePlayers) return;
  for (NativeVideoPlayer* player : *livePlayers) player->ApplyVolume();
}

}  // namespace video
