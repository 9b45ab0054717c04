/*
 * Drives the Android video back end with a fake platform player and a fake render thread, so no
 * device is needed. The test thread ticks the back end, which queues render events;
 * FakeEnvironment runs them in order on its own thread and counts the calls. A test holds the gate
 * to keep events waiting and calls Drain to wait until they have run. The back end keeps
 * process-wide state, so the fixture resets it around each test and installs the environment after
 * the reset.
 */
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "video/android_video_player_backend.h"

namespace {

using video::AndroidPlatformPlayer;
using video::AndroidVideoPlayerBackend;

// Settings and counters are atomic because the test thread sets and reads them while render events
// may be using the player.
struct FakePlayer final : AndroidPlatformPlayer {
  std::atomic<bool> ready{false};
  std::atomic<int> width{0}, height{0};
  std::atomic<int> updates{0}, surfacesReleased{0}, released{0};
  bool VideoWithPath(const std::string&, bool) override { return true; }
  bool VideoWithData(std::span<const std::byte>, bool) override { return true; }
  bool IsReady() override { return ready; }
  int GetVideoWidth() override { return width; }
  int GetVideoHeight() override { return height; }
  // BlitInitialize answers with a target only for source 7, so the back end must hand over exactly
  // this texture.
  int CreateGlesTexture() override { return 7; }
  bool UpdateGles() override {
    ++updates;
    return true;
  }
  void PlayVideo() override {}
  void PauseVideo() override {}
  void StopVideo() override {}
  void ReleaseVideo() override { ++released; }
  void ReleaseSurface() override { ++surfacesReleased; }
};

struct WrappedTexture final : platform::Texture {
  WrappedTexture(int w, int h) : Texture(w, h, 1) {}
  uint32_t PrepareForSampling() override { return 0; }
};

// The render thread: runs queued events in order on a thread of its own.
struct FakeEnvironment final : video::AndroidVideoEnvironment {
  bool gles = true;
  std::atomic<int> classAsked{0};
  // The player the next NewPlayer call hands out. A test copies it before the back end loads, to
  // steer and inspect that very object.
  std::shared_ptr<FakePlayer> next = std::make_shared<FakePlayer>();
  // Guards queue, busy and stop; the gate is separate so that events can still be queued while a
  // test holds the render thread.
  std::mutex mutex;
  std::mutex gate;  // held by a test: the render thread waits before its next event
  std::condition_variable wake;
  std::deque<std::pair<void (*)(int), int>> queue;
  bool busy = false, stop = false;
  std::atomic<int> creates{0}, blitUpdates{0}, blitsDestroyed{0};
  std::vector<std::string> events;  // queued kinds, main thread
  // Declared last because the thread starts at once and uses the members above, which must be
  // built by then.
  std::thread thread{[this] { Run(); }};

  // The flag is set under the mutex so that the thread cannot miss the wake-up. Joining waits for
  // the events still queued, so the gate must be free by now.
  ~FakeEnvironment() override {
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    wake.notify_all();
    thread.join();
  }
  void Run() {
    std::unique_lock lock(mutex);
    while (true) {
      wake.wait(lock, [&] { return stop || !queue.empty(); });
      // An empty queue is reached here only after stop, so events queued before the end still run.
      if (queue.empty()) return;
      auto [callback, id] = queue.front();
      queue.pop_front();
      busy = true;
      // Unlocked during the callback, so that the test thread, or the callback itself, can queue
      // more events.
      lock.unlock();
      {
        std::lock_guard held(gate);
        callback(id);
      }
      lock.lock();
      busy = false;
      wake.notify_all();
    }
  }
  void Drain() {
    std::unique_lock lock(mutex);
    // An event leaves the queue before it runs, so an empty queue alone is not enough; busy covers
    // the one in progress. Calling this with the gate held and an event pending would never
    // return.
    wake.wait(lock, [&] { return queue.empty() && !busy; });
  }
  bool GraphicsIsGles() override { return gles; }
  bool PlayerClassAvailable() override {
    ++classAsked;
    return true;
  }
  std::shared_ptr<AndroidPlatformPlayer> NewPlayer() override {
    auto player = next;
    next = std::make_shared<FakePlayer>();
    return player;
  }
  void AttachRenderThread() override {}
  void QueueRenderEvent(void (*callback)(int), int id) override {
    {
      std::lock_guard lock(mutex);
      queue.emplace_back(callback, id);
    }
    wake.notify_all();
  }
  uintptr_t BlitCreate() override {
    ++creates;
    return 0x1234;
  }
  int BlitInitialize(uintptr_t, int, int, int source) override { return source == 7 ? 42 : 0; }
  void BlitUpdate(uintptr_t) override { ++blitUpdates; }
  void BlitDestroy(uintptr_t) override { ++blitsDestroyed; }
  std::unique_ptr<platform::Texture> WrapTexture(int, int w, int h) override {
    return std::make_unique<WrappedTexture>(w, h);
  }
};

class AndroidBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AndroidVideoPlayerBackend::ResetForTesting();
    AndroidVideoPlayerBackend::SetEnvironment(environment);
  }
  void TearDown() override {
    // Queued callbacks look players up in the process-wide state, so they must finish before it is
    // cleared.
    environment->Drain();
    AndroidVideoPlayerBackend::ResetForTesting();
  }
  std::shared_ptr<FakeEnvironment> environment = std::make_shared<FakeEnvironment>();
};

// Graphics are checked before the player class, so the class count stays 0. The first answer is
// kept, which is why switching the fake to GLES afterwards changes nothing.
TEST_F(AndroidBackendTest, AnotherGraphicsDeviceIsNeverAvailableAndTheClassIsNotAsked) {
  environment->gles = false;
  EXPECT_FALSE(AndroidVideoPlayerBackend::IsAvailable());
  environment->gles = true;
  EXPECT_FALSE(AndroidVideoPlayerBackend::IsAvailable()) << "the answer holds for the process";
  EXPECT_EQ(environment->classAsked, 0);
}

// Follows one player through its whole life. The video is released on the calling thread, but the
// surface and the blit only on the render thread, which therefore also drops the registration.
TEST_F(AndroidBackendTest, ATexturedPlayerIsReleasedOnTheRenderThreadAfterItsBackEndIsGone) {
  auto player = environment->next;
  auto backend = std::make_unique<AndroidVideoPlayerBackend>();
  ASSERT_TRUE(backend->LoadLocal("/v.mp4", false));
  EXPECT_FALSE(backend->LoadUrl("https://a/b.mp4", false));
  backend->Tick();
  player->ready = true;
  for (int i = 0; i < 3; ++i) backend->Tick();  // 0 x 0: asked again, nothing queued
  environment->Drain();
  EXPECT_EQ(environment->creates, 0);
  player->width = 320;
  player->height = 240;
  backend->Tick();  // queues the create
  environment->Drain();
  EXPECT_EQ(environment->creates, 1);
  EXPECT_FALSE(backend->IsPrepared());
  // Preparing takes two ticks with a render event between them: the first queues the create, the
  // second finds its result and wraps it.
  backend->Tick();  // wraps the blit target, queues an update
  ASSERT_TRUE(backend->IsPrepared());
  EXPECT_EQ(backend->GetTexture()->Width(), 320);
  environment->Drain();
  EXPECT_EQ(environment->blitUpdates, 1);
  // Updates still queued when it goes find no player; the release runs once, after them.
  {
    std::unique_lock hold(environment->gate);  // the render thread waits meanwhile
    backend->Tick();
    backend->Tick();
    backend->Destroy();
    // Released inside Destroy, while the render thread still stands at the gate.
    EXPECT_EQ(player->released, 1);
    EXPECT_EQ(AndroidVideoPlayerBackend::RegisteredCount(), 1u) << "the render thread unregisters it";
    backend.reset();  // the facade's destroyer may free it before the queue has run
  }
  environment->Drain();
  EXPECT_EQ(environment->blitsDestroyed, 1);
  EXPECT_EQ(player->surfacesReleased, 1);
  EXPECT_EQ(AndroidVideoPlayerBackend::RegisteredCount(), 0u);
  EXPECT_EQ(environment->creates, 1);
}

TEST_F(AndroidBackendTest, DestroyBeforeTheBlitUnregistersAtOnceAndAQueuedCreateKeepsNothing) {
  auto player = environment->next;
  // Ready and sized from the start, so the first tick already queues the create.
  player->ready = true;
  player->width = 64;
  player->height = 64;
  AndroidVideoPlayerBackend backend;
  ASSERT_TRUE(backend.LoadLocal("/v.mp4", false));
  {
    // Hold the render thread so that the create is still queued at Destroy.
    std::unique_lock lock(environment->gate);
    backend.Tick();
    lock.unlock();
    backend.Destroy();
  }
  EXPECT_EQ(AndroidVideoPlayerBackend::RegisteredCount(), 0u);
  environment->Drain();
  EXPECT_EQ(environment->creates, 0) << "the create finds no registered player";
  EXPECT_EQ(player->surfacesReleased, 0);
}

// After the reset the ids count up from 0 and are not reused, although each back end is gone
// before the next is made. No Destroy is called, so the destructor alone must unregister the
// player.
TEST_F(AndroidBackendTest, IdsIncreaseAcrossTheProcess) {
  for (int i = 0; i < 10; ++i) {
    AndroidVideoPlayerBackend backend;
    ASSERT_TRUE(backend.LoadLocal("/v.mp4", false));
    EXPECT_EQ(backend.PlayerId(), i);
  }
  EXPECT_EQ(AndroidVideoPlayerBackend::RegisteredCount(), 0u);
}

}  // namespace
