/*
 * Runs a video from two sides: the owner loads, ticks and destroys, while queued render events do
 * the GL work. The two share a State, and an event carries only its integer id, which is looked up
 * in a process-wide registry. Load registers the state; Tick waits for the player to be ready,
 * learns the picture size, queues the making of the blit, wraps the blit's texture and then queues
 * an update each time. Destroy takes the player out of the state and, when a blit exists, leaves
 * the rest to a queued release event.
 */
#include "video/android_video_player_backend.h"

#include "platform/log.h"

namespace video {

namespace {

constexpr std::string_view Tag = "video";

// Holds a shared reference to each registered state. Ids count up from 0 and are not reused until
// ResetForTesting starts the count again, so a late event for a removed player finds nothing
// rather than another player.
struct Registry {
  std::mutex lock;
  std::map<int, std::shared_ptr<AndroidVideoPlayerBackend::State>> players;
  int nextId = 0;
  std::shared_ptr<AndroidVideoEnvironment> environment;
  bool tested = false;
  bool available = false;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

AndroidVideoEnvironment* Environment() { return TheRegistry().environment.get(); }

}  // namespace

void AndroidVideoPlayerBackend::SetEnvironment(std::shared_ptr<AndroidVideoEnvironment> environment) {
  TheRegistry().environment = std::move(environment);
}

void AndroidVideoPlayerBackend::ResetForTesting() {
  Registry& registry = TheRegistry();
  std::lock_guard guard(registry.lock);
  registry.players.clear();
  registry.nextId = 0;
  registry.tested = registry.available = false;
  registry.environment.reset();
}

size_t AndroidVideoPlayerBackend::RegisteredCount() {
  Registry& registry = TheRegistry();
  std::lock_guard guard(registry.lock);
  return registry.players.size();
}

// The first call decides and later calls repeat its answer, so an environment set after that call
// changes nothing until ResetForTesting. With no environment or no GLES, `available` keeps its
// initial false.
bool AndroidVideoPlayerBackend::IsAvailable() {
  Registry& registry = TheRegistry();
  if (registry.tested) return registry.available;
  registry.tested = true;
  AndroidVideoEnvironment* environment = Environment();
  if (!environment || !environment->GraphicsIsGles()) return false;
  try {
    registry.available = environment->PlayerClassAvailable();
  } catch (const std::exception&) {
    registry.available = false;
  }
  return registry.available;
}

std::shared_ptr<AndroidVideoPlayerBackend::State> AndroidVideoPlayerBackend::Find(int id) {
  Registry& registry = TheRegistry();
  std::lock_guard guard(registry.lock);
  auto found = registry.players.find(id);
  return found == registry.players.end() ? nullptr : found->second;
}

// The exchange lets one caller alone do the removal: for id 3 the first call gets 3 and erases it,
// a second call gets -1 and returns.
void AndroidVideoPlayerBackend::Unregister(State& state) {
  const int id = state.id.exchange(-1);
  if (id < 0) return;
  Registry& registry = TheRegistry();
  std::lock_guard guard(registry.lock);
  registry.players.erase(id);
}

AndroidVideoPlayerBackend::~AndroidVideoPlayerBackend() { Destroy(); }

// The state is made and registered only after `open` succeeds, so a failure at an earlier step
// uses up no id and leaves nothing in the registry.
bool AndroidVideoPlayerBackend::Load(const std::function<bool(AndroidPlatformPlayer&)>& open) {
  if (!IsAvailable()) return false;
  AndroidVideoEnvironment* environment = Environment();
  std::shared_ptr<AndroidPlatformPlayer> player;
  try {
    player = environment->NewPlayer();
    if (!player) {
      platform::Log::Error(Tag, "video: the Android player cannot be made");
      return false;
    }
  } catch (const std::exception& error) {
    platform::Log::Error(Tag, std::string("video: the Android player cannot be made: ") + error.what());
    return false;
  }
  try {
    if (!open(*player)) return false;
  } catch (const std::exception& error) {
    platform::Log::Error(Tag, std::string("video: the Android player cannot open the video: ") + error.what());
    return false;
  }
  _state = std::make_shared<State>();
  _state->player = std::move(player);
  Registry& registry = TheRegistry();
  {
    std::lock_guard guard(registry.lock);
    _state->id = registry.nextId++;
    registry.players[_state->id] = _state;
  }
  _isReady = false;
  return true;
}

bool AndroidVideoPlayerBackend::LoadLocal(const std::string& path, bool loop) {
  return Load([&](AndroidPlatformPlayer& player) { return player.VideoWithPath(path, loop); });
}

bool AndroidVideoPlayerBackend::LoadData(std::span<const std::byte> bytes, bool loop) {
  return Load([&](AndroidPlatformPlayer& player) { return player.VideoWithData(bytes, loop); });
}

// Moves one stage further whenever the player allows it; a stage that is not done yet returns, and
// the next tick tries again.
void AndroidVideoPlayerBackend::Tick() {
  if (!_state) return;
  auto player = _state->Player();
  if (!player) return;
  AndroidVideoEnvironment* environment = Environment();
  if (!_isReady) {
    try {
      _isReady = player->IsReady();
    } catch (const std::exception&) {
      _isReady = false;
    }
    if (!_isReady) return;
  }
  // The height starts at -1 and the size is asked for until a height of at least 1 is stored. A
  // height of 0 ends this tick below and is asked for again on the next.
  if (_state->height < 1) {
    try {
      const int width = player->GetVideoWidth();
      if (width < 0) return;
      const int height = player->GetVideoHeight();
      if (height < 0) return;
      // Stored before the event is queued, because OnRenderCreate reads the size from the state.
      _state->width = width;
      _state->height = height;
      if (_state->blit == 0 && width >= 1 && height >= 1) {
        // Requested once: with 1280x720 this tick returns here, and the next one sees height 720
        // and skips the whole block.
        environment->QueueRenderEvent(&OnRenderCreate, _state->id);
        platform::Log::Info(Tag, "video: Android blit requested");
        return;
      }
      if (height < 1) return;
    } catch (const std::exception& error) {
      platform::Log::Error(Tag, std::string("video: Android player update: ") + error.what());
      return;
    }
  }
  // `blitTexture` stays at -1 until the render thread has made the blit. IsPrepared tests
  // `_texture`, so the video counts as prepared only from this point.
  if (!_texture && _state->blitTexture > 0)
    _texture = environment->WrapTexture(_state->blitTexture, _state->width, _state->height);
  // May be queued before the blit exists; OnRenderUpdate then returns without doing anything.
  environment->QueueRenderEvent(&OnRenderUpdate, _state->id);
}

void AndroidVideoPlayerBackend::OnRenderCreate(int id) {
  auto state = Find(id);
  if (!state || state->blit != 0) return;
  AndroidVideoEnvironment* environment = Environment();
  // This local reference keeps the player alive through the calls below even if Destroy clears the
  // state's own pointer meanwhile.
  auto player = state->Player();
  if (!player) return;
  environment->AttachRenderThread();
  int source = 0;
  try {
    source = player->CreateGlesTexture();
  } catch (const std::exception&) {
    source = 0;
  }
  const uintptr_t blit = environment->BlitCreate();
  const int texture = environment->BlitInitialize(blit, state->width, state->height, source);
  bool orphan = false;
  {
    // Decided under the lock that Destroy takes: either it sees this blit and queues its
    // release, or this blit sees it gone and is not kept.
    std::lock_guard guard(state->lock);
    if (state->player) {
      state->blitTexture = texture;
      state->blit = blit;
    } else {
      orphan = true;
    }
  }
  // Destroy saw no blit and queued no release, so this is the one place left that knows the
  // handle.
  if (orphan) environment->BlitDestroy(blit);
}

// Draws only when UpdateGles reports true; a false result or an exception skips the blit for this
// event.
void AndroidVideoPlayerBackend::OnRenderUpdate(int id) {
  auto state = Find(id);
  if (!state || state->blit == 0) return;
  auto player = state->Player();
  if (!player) return;
  Environment()->AttachRenderThread();
  try {
    if (!player->UpdateGles()) return;
  } catch (const std::exception&) {
    return;
  }
  Environment()->BlitUpdate(state->blit);
}

void AndroidVideoPlayerBackend::OnRenderRelease(int id) {
  auto state = Find(id);
  if (!state) return;
  // The local `state` was taken first, because the registry may hold the last other reference once
  // the back end is gone.
  Unregister(*state);
  std::shared_ptr<AndroidPlatformPlayer> releasing;
  {
    std::lock_guard guard(state->lock);
    releasing = std::move(state->releasing);
  }
  if (!releasing) return;
  AndroidVideoEnvironment* environment = Environment();
  // Taking the handle and leaving 0 in one step means the blit cannot be destroyed twice.
  if (const uintptr_t blit = state->blit.exchange(0)) environment->BlitDestroy(blit);
  environment->AttachRenderThread();
  try {
    releasing->ReleaseSurface();
  } catch (const std::exception&) {
  }
  state->released = true;
}

void AndroidVideoPlayerBackend::Play() {
  if (auto player = _state ? _state->Player() : nullptr) player->PlayVideo();
}

void AndroidVideoPlayerBackend::Pause() {
  if (auto player = _state ? _state->Player() : nullptr) player->PauseVideo();
}

void AndroidVideoPlayerBackend::Stop() {
  if (auto player = _state ? _state->Player() : nullptr) player->StopVideo();
}

// Does nothing when no video is loaded, so the destructor may call it again after an explicit
// Destroy.
void AndroidVideoPlayerBackend::Destroy() {
  if (!_state) return;
  bool queued = false;
  bool hasBlit = false;
  std::shared_ptr<AndroidPlatformPlayer> player;
  {
    std::lock_guard guard(_state->lock);
    player = std::move(_state->player);
    _state->player = nullptr;
    // The second reference keeps the player object alive for the render thread's ReleaseSurface
    // after this function has returned.
    if (player) _state->releasing = player;
    hasBlit = _state->blit != 0;
  }
  if (player) {
    try {
      player->ReleaseVideo();
    } catch (const std::exception& error) {
      platform::Log::Error(Tag, std::string("video: cannot release the Android video: ") + error.what());
    }
    if (hasBlit) {
      // The id must stay registered here: OnRenderRelease finds the state by it and removes it
      // itself.
      Environment()->QueueRenderEvent(&OnRenderRelease, _state->id);
      queued = true;
    }
  }
  _texture.reset();
  // With no release event to come, the spare reference and the registry entry are dropped right
  // here.
  if (!queued) {
    std::lock_guard guard(_state->lock);
    _state->releasing.reset();
  }
  if (!queued) Unregister(*_state);
  // The registry keeps the state alive for a queued release.
  _state.reset();
}

}  // namespace video
