#include "platform/audio/audio_system.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/file_io.h"
#include "platform/world.h"
#include "tests/common/log_capture.h"
#include "tests/common/temp_dir.h"
#include "tests/platform/audio_test_support.h"

namespace {

using platform::AudioClip;
using platform::AudioSource;
using platform::AudioSystem;

bool WaitUntilSilent(const AudioSource& source) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (source.IsPlaying()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::vector<float> ReadRaw(const std::filesystem::path& path) {
  auto bytes = platform::ReadFile(path);
  EXPECT_TRUE(bytes.has_value());
  std::vector<float> samples(bytes ? bytes->size() / sizeof(float) : 0);
  if (bytes) std::memcpy(samples.data(), bytes->data(), samples.size() * sizeof(float));
  return samples;
}

size_t FirstSound(const std::vector<float>& samples) {
  size_t i = 0;
  while (i < samples.size() && samples[i] == 0.0f) ++i;
  return i;
}

// SDL's disk driver writes exactly what the callback mixed, as raw stereo float, at real-time pace.
TEST(AudioDevice, DiskDriverGetsTheMixedSamples) {
  testing_support::TempDir folder;
  auto output = folder / "out.raw";
  ASSERT_EQ(setenv("SDL_DISKAUDIOFILE", output.c_str(), 1), 0);

  // The device plays the Ogg streaming, decoded on the decoder thread; offline, decoded whole.
  auto ogg = audio_test::ReadFixture("tone.ogg");
  std::vector<float> expected;
  {
    auto offline = AudioSystem::CreateOffline(48000);
    platform::World world;
    world.CreateObject("offline")->AddComponent<AudioSource>()->PlayOneShot(AudioClip::Decode("tone", ogg));
    expected = audio_test::Render(*offline, 16000);  // 0.3 s of sound, then silence
  }
  {
    auto system = AudioSystem::Open({.driver = "disk"});
    ASSERT_TRUE(system);
    EXPECT_EQ(system->DriverName(), "disk");
    platform::World world;
    auto* source = world.CreateObject("device")->AddComponent<AudioSource>();
    source->SetClip(AudioClip::OpenStream("tone", ogg));
    source->Play();
    ASSERT_TRUE(WaitUntilSilent(*source));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  auto written = ReadRaw(output);
  // The device ran before the sound started: line both up at their first sample that is not zero.
  size_t heardAt = FirstSound(written);
  size_t expectedAt = FirstSound(expected);
  ASSERT_EQ(heardAt % 2, expectedAt % 2);
  size_t length = expected.size() - expectedAt;
  ASSERT_GE(written.size(), heardAt + length + 512);
  EXPECT_EQ(std::vector<float>(written.begin() + static_cast<long>(heardAt),
                               written.begin() + static_cast<long>(heardAt + length)),
            std::vector<float>(expected.begin() + static_cast<long>(expectedAt), expected.end()));
  // And then silence.
  for (size_t i = heardAt + length; i < written.size(); ++i) ASSERT_EQ(written[i], 0.0f) << i;
}

TEST(AudioDevice, FallsBackToTheDummyDriver) {
  testing_support::LogCapture log;
  auto system = AudioSystem::Open({.driver = "no-such-driver"});
  ASSERT_TRUE(system);
  EXPECT_EQ(system->DriverName(), "dummy");
  EXPECT_TRUE(log.Contains("cannot open the audio device"));

  // The dummy driver consumes sound at real-time pace: a 0.1 s clip ends by itself.
  platform::World world;
  auto* source = world.CreateObject("sfx")->AddComponent<AudioSource>();
  source->PlayOneShot(AudioClip::FromSamples("blip", 1, 48000, std::vector<float>(4800, 0.25f)));
  EXPECT_TRUE(source->IsPlaying());
  EXPECT_TRUE(WaitUntilSilent(*source));
}

}  // namespace
