/*
 * Gives each video test a folder, a world and a log sink of its own, and puts the process-wide
 * settings back afterwards. SetUp builds them in order of need, and TearDown takes the world down
 * before the sink and the folder.
 */
#include "video_fixture.h"

#include <fstream>
#include <mutex>

#include "platform/application.h"
#include "video/test_clip_writer.h"

namespace video_test {

void VideoFixture::SetUp() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  root = std::filesystem::temp_directory_path() /
         ("narrio-video-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  platform::Application::Configure({root / "data", root / "cache"});
  video::NativeVideoPlayer::ResetSelection();
  world = std::make_unique<platform::World>();
  // The sink holds this, so it must be replaced before the fixture is gone; TearDown does so after
  // the world's end, which can still log.
  previousSink = platform::Log::SetSink([this](const platform::Log::Entry& entry) {
    logged.emplace_back(entry.level, std::string(entry.text));
  });
}

void VideoFixture::TearDown() {
  world.reset();
  platform::Log::SetSink(previousSink);
  video::NativeVideoPlayer::ResetSelection();
  platform::Application::Configure({});
  std::error_code code;
  // The overload with an error code does not throw, so a file that cannot be removed does not fail
  // the test.
  std::filesystem::remove_all(root, code);
}

void VideoFixture::Step(int frames, double delta) {
  for (int i = 0; i < frames; ++i) world->Step(delta);
}

void VideoFixture::UseFakeBackend(bool engine) {
  // The factory keeps its own share of the script and not the fixture, as it is stored outside the
  // fixture.
  auto shared = script;
  video::NativeVideoPlayer::SetBackendFactory([shared] { return std::make_unique<FakeBackend>(shared); }, engine);
}

std::filesystem::path VideoFixture::WriteFile(const std::string& name, const std::string& content) {
  const auto path = root / name;
  // The stream is a temporary, so the file is flushed and closed before the path is returned.
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

std::filesystem::path VideoFixture::Clip(int width, int height, bool alphaRight) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  const auto folder = std::filesystem::temp_directory_path() / ("narrio-video-clips-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto path = folder / (std::to_string(width) + "x" + std::to_string(height) + (alphaRight ? "a" : "") + ".mp4");
  // Size and alpha are in the name, for example 320x240a.mp4, so an existing file has the wanted
  // content and is not encoded again.
  if (!std::filesystem::exists(path)) {
    video::TestClipOptions options;
    options.width = width;
    options.height = height;
    options.alphaRight = alphaRight;
    std::string error;
    EXPECT_TRUE(video::WriteTestClip(path.string(), options, error)) << error;
  }
  return path;
}

std::vector<std::string> VideoFixture::Logged(platform::Log::Level level) const {
  std::vector<std::string> texts;
  for (const auto& [entryLevel, text] : logged)
    if (entryLevel == level) texts.push_back(text);
  return texts;
}

}  // namespace video_test
