/*
 * Shared base for the video tests, with a back end that plays nothing. The test and the
 * FakeBackend objects hold the same FakeBackendScript: the test sets the answers, the back end
 * reads them at each call and writes down what it was asked. Since the script is shared by
 * pointer, its record can still be read after a back end has been destroyed.
 */
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/log.h"
#include "platform/texture.h"
#include "platform/world.h"
#include "video/native_video_player.h"

namespace video_test {

// A back end whose answers the test sets, recording what it is asked.
struct FakeBackendScript {
  // By default a local file loads, while addresses and data are refused; a test for those has to
  // switch them on.
  bool loadLocal = true;
  bool loadUrl = false;
  bool loadData = false;
  bool prepared = false;
  bool withTexture = true;
  std::vector<std::string> calls;
  // Kept apart from calls, so volume changes do not show up in the lists of calls that tests
  // compare.
  std::vector<float> volumes;
  int destroyed = 0;
};

class FakeBackend final : public video::VideoPlayerBackend {
 public:
  explicit FakeBackend(std::shared_ptr<FakeBackendScript> script) : _script(std::move(script)) {}
  platform::Texture* GetTexture() override {
    // Made on the first request and then kept, so clearing withTexture later does not take an
    // existing texture away.
    if (!_texture && _script->withTexture) _texture = platform::Texture2D::Create(64, 32, platform::TextureFormat::RGB24);
    return _texture.get();
  }
  bool LoadLocal(const std::string& path, bool) override {
    _script->calls.push_back("LoadLocal " + path);
    return _script->loadLocal;
  }
  bool LoadUrl(const std::string& address, bool) override {
    _script->calls.push_back("LoadUrl " + address);
    return _script->loadUrl;
  }
  bool LoadData(std::span<const std::byte>, bool) override {
    _script->calls.push_back("LoadData");
    return _script->loadData;
  }
  bool IsPrepared() override { return _script->prepared; }
  void SetVolume(float volume) override { _script->volumes.push_back(volume); }
  void Play() override { _script->calls.push_back("Play"); }
  void Pause() override { _script->calls.push_back("Pause"); }
  void Stop() override { _script->calls.push_back("Stop"); }
  void Tick() override {}
  void Destroy() override {
    _script->calls.push_back("Destroy");
    // Counts over all back ends that share the script, not for one object.
    ++_script->destroyed;
    _texture.reset();
  }
  std::string_view TypeName() const override { return "FakeBackend"; }

 private:
  std::shared_ptr<FakeBackendScript> _script;
  std::unique_ptr<platform::Texture2D> _texture;
};

// A world, a cache folder of its own, and the facade's process-wide choice reset.
class VideoFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  void Step(int frames = 1, double delta = 1.0 / 30.0);
  void UseFakeBackend(bool engine = false);
  std::filesystem::path WriteFile(const std::string& name, const std::string& content);
  // A clip written once per test run (colours every 10 frames, a tone).
  static std::filesystem::path Clip(int width = 320, int height = 240, bool alphaRight = false);
  std::vector<std::string> Logged(platform::Log::Level level) const;

  std::filesystem::path root;
  // Exists before SetUp runs, so a test can set answers both before and after it installs the
  // fake.
  std::shared_ptr<FakeBackendScript> script = std::make_shared<FakeBackendScript>();
  std::unique_ptr<platform::World> world;
  std::vector<std::pair<platform::Log::Level, std::string>> logged;
  platform::Log::Sink previousSink;
};

}  // namespace video_test
