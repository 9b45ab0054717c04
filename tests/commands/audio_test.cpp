#include "commands/audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio_commands.h"
#include "engine/engine.h"
#include "platform/audio/audio_system.h"
#include "platform/world.h"
#include "resources/memory_resource_provider.h"
#include "resources/resource_provider.h"
#include "resources/resource_set.h"

namespace {

using commands::Audio;
using commands::LoopChannel;
using engine::Engine;

constexpr int Rate = 48000;
constexpr double Dt = 1.0 / 30.0;
constexpr size_t FrameSamples = Rate / 30;

// A mono 16-bit WAV holding one value throughout: the mixed output then shows the volume alone.
resources::Bytes ConstantWav(double seconds, int16_t value) {
  const uint32_t frames = static_cast<uint32_t>(seconds * Rate);
  const uint32_t dataSize = frames * 2;
  resources::Bytes out;
  const auto put = [&](const void* data, size_t size) {
    const auto* p = static_cast<const std::byte*>(data);
    out.insert(out.end(), p, p + size);
  };
  const auto u32 = [&](uint32_t v) { put(&v, 4); };
  const auto u16 = [&](uint16_t v) { put(&v, 2); };
  put("RIFF", 4);
  u32(36 + dataSize);
  put("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(1);
  u32(Rate);
  u32(Rate * 2);
  u16(2);
  u16(16);
  put("data", 4);
  u32(dataSize);
  for (uint32_t i = 0; i < frames; ++i) u16(static_cast<uint16_t>(value));
  return out;
}

template <class T>
std::shared_ptr<T> Make(std::string id, float startTime) {
  auto command = std::make_shared<T>();
  command->id = std::move(id);
  command->startTime = startTime;
  return command;
}

template <class T>
std::shared_ptr<T> Play(std::string id, float startTime, std::string name, float fadeTime = 0.0f) {
  auto command = Make<T>(std::move(id), startTime);
  command->name = std::move(name);
  if constexpr (requires { command->fadeTime; }) command->fadeTime = fadeTime;
  return command;
}

template <class T>
std::shared_ptr<T> Stop(std::string id, float startTime, float fadeTime) {
  auto command = Make<T>(std::move(id), startTime);
  command->fadeTime = fadeTime;
  return command;
}

class FakeVideo final : public commands::IVideoMasterVolume {
 public:
  void SetMasterVolume(float volume) override { volumes.push_back(volume); }
  std::vector<float> volumes;
};

class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    system = platform::AudioSystem::CreateOffline(Rate);
    ASSERT_TRUE(system->Mixer().ExposeAttenuation(system->Mixer().Master(), "MasterVolume"));
    provider = std::make_shared<resources::MemoryResourceProvider>();
    provider->Add("music/a.wav", ConstantWav(10.0, 16384));  // 0.5
    provider->Add("music/b.wav", ConstantWav(10.0, 8192));   // 0.25
    provider->Add("sfx/two.wav", ConstantWav(2.0, 4096));    // 0.125, 2 s
    provider->Add("sfx/five.wav", ConstantWav(5.0, 4096));   // 0.125, 5 s
    resources::ResourceProvider::SetProvider(provider);
    engine = world.CreateObject("story")->AddComponent<Engine>();
    Engine::SetPointerInput(&pointer);
    Audio::Setup setup;
    setup.ambient = world.CreateObject("ambient")->AddComponent<platform::AudioSource>();
    setup.bgm = world.CreateObject("bgm")->AddComponent<platform::AudioSource>();
    setup.sfx = world.CreateObject("sfx")->AddComponent<platform::AudioSource>();
    setup.voice = world.CreateObject("voice")->AddComponent<platform::AudioSource>();
    setup.mixer = &system->Mixer();
    setup.mixerMaster = "MasterVolume";
    setup.video = &video;
    audio = world.CreateObject("audio")->AddComponent<Audio>(setup);
  }
  void TearDown() override {
    Engine::SetPointerInput(nullptr);
    resources::ResourceProvider::SetProvider(nullptr);
  }

  void PlayList(engine::CommandList commands) {
    bool done = false;
    Engine::PlayCommands(std::move(commands), [&] { done = true; });
    ASSERT_TRUE(done);
  }
  // One frame of the world and of the mixer; the last mixed sample of the frame.
  float Frame(double dt = Dt) {
    world.Step(dt);
    std::vector<float> out(static_cast<size_t>(dt * Rate) * 2);
    for (size_t done = 0; done < out.size(); done += 1024) {
      const size_t n = std::min<size_t>(1024, out.size() - done);
      system->Render(std::span<float>(out.data() + done, n));
    }
    return out.back();
  }

  std::unique_ptr<platform::AudioSystem> system;
  platform::World world;
  std::shared_ptr<resources::MemoryResourceProvider> provider;
  Engine* engine = nullptr;
  engine::PointerInputState pointer;
  FakeVideo video;
  Audio* audio = nullptr;
};

double Cube(double x) { return x * x * x; }

TEST_F(AudioTest, FadeInFromSilenceTakesHalfTheTimeAndFadeOutFollowsTheCubeOfTheLevel) {
  PlayList({Play<engine::PlayBGM>("in", 0.0f, "music/a.wav", 2.0f), Stop<engine::StopBGM>("out", 2.0f, 1.0f)});
  // The first step of the fade runs in the frame of the event, before any time has passed.
  EXPECT_FLOAT_EQ(audio->BgmChannel().Level(), 0.0f);
  for (int k = 1; k <= 30; ++k) {
    const float sample = Frame();
    EXPECT_NEAR(sample, 0.5 * Cube(k / 30.0), 2e-3) << "fade-in frame " << k;
  }
  // Full level until the stop fires (the timeline starts a few frames behind the world's clock
  // after a start); the fade-out then lasts the whole second, its first step in that frame.
  float sample = 0.0f;
  for (int k = 0; k < 40 && !audio->BgmChannel().FadingOut(); ++k) {
    sample = Frame();
    if (!audio->BgmChannel().FadingOut()) {
      EXPECT_NEAR(sample, 0.5, 1e-4) << k;
    }
  }
  ASSERT_TRUE(audio->BgmChannel().FadingOut());
  for (int k = 1; k <= 30; ++k) {
    if (k > 1) sample = Frame();
    EXPECT_NEAR(sample, 0.5 * Cube(std::max(0.0, 1.0 - k / 30.0)), 2e-3) << "fade-out frame " << k;
  }
  Frame();
  EXPECT_FALSE(audio->BgmChannel().Playing());
  EXPECT_EQ(audio->BgmChannel().ClipName(), "");
  EXPECT_EQ(Frame(), 0.0f);
}

TEST_F(AudioTest, CrossFadeRunsOutThenInOverHalfTheTimeEach) {
  PlayList({Play<engine::PlayBGM>("a", 0.0f, "music/a.wav"), Play<engine::PlayBGM>("b", 1.0f, "music/b.wav", 2.0f)});
  // The old track holds its level until the event fires, then goes down over one second.
  float sample = 0.0f;
  for (int k = 0; k < 40 && !audio->BgmChannel().HasFadeRoutine(); ++k) {
    sample = Frame();
    if (!audio->BgmChannel().HasFadeRoutine()) {
      EXPECT_NEAR(sample, 0.5, 1e-4) << k;
    }
  }
  ASSERT_TRUE(audio->BgmChannel().HasFadeRoutine());
  EXPECT_EQ(audio->BgmChannel().ClipName(), "music/a.wav");
  for (int k = 1; k <= 30; ++k) {
    if (k > 1) sample = Frame();
    EXPECT_NEAR(sample, 0.5 * Cube(std::max(0.0, 1.0 - k / 30.0)), 2e-3) << "out " << k;
  }
  EXPECT_EQ(audio->BgmChannel().ClipName(), "music/a.wav");
  // The next frame finds the level at 0: the new track takes over and its fade-in starts.
  for (int k = 1; k <= 30; ++k) {
    sample = Frame();
    if (k == 1) {
      EXPECT_EQ(audio->BgmChannel().ClipName(), "music/b.wav");
    }
    EXPECT_NEAR(sample, 0.25 * Cube(std::min(1.0, k / 30.0)), 2e-3) << "in " << k;
  }
  EXPECT_NEAR(Frame(), 0.25, 1e-4);
}

TEST_F(AudioTest, SameTrackDoesNotRestartAndKeepsItsPlaceAcrossChapters) {
  PlayList({Play<engine::PlayBGM>("a", 0.0f, "music/a.wav"), Play<engine::PlayBGM>("again", 1.0f, "music/a.wav", 2.0f)});
  platform::AudioSource& source = audio->BgmChannel().Source();
  int64_t last = 0;
  for (int k = 0; k < 45; ++k) {
    EXPECT_NEAR(Frame(), 0.5, 1e-4) << k;  // no fade, no gap
    EXPECT_GT(source.TimeSamples(), last) << k;
    last = source.TimeSamples();
  }
  EXPECT_FALSE(audio->BgmChannel().HasFadeRoutine());

  // The next chapter plays the same track at its start: it goes on from where it was.
  PlayList({Play<engine::PlayBGM>("a2", 0.0f, "music/a.wav")});
  EXPECT_NEAR(Frame(), 0.5, 1e-4);
  EXPECT_TRUE(audio->BgmChannel().Playing());
  EXPECT_GE(source.TimeSamples(), last);

  // A chapter that does not play it stops it in its first frame.
  PlayList({Make<engine::StopAmbient>("other", 5.0f)});
  EXPECT_TRUE(audio->BgmChannel().StopPending());
  Frame();
  EXPECT_FALSE(audio->BgmChannel().Playing());
  EXPECT_EQ(Frame(), 0.0f);
}

TEST_F(AudioTest, LateSoundEffectsPlayOnlyWhileTheirClipWouldStillSound) {
  struct Case {
    const char* clip;
    double frame;  // the frame that passes the event
    float expected;
  };
  const Case cases[] = {{"sfx/two.wav", 3.1, 0.0f}, {"sfx/five.wav", 3.1, 0.125f}, {"sfx/two.wav", 0.5, 0.125f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.clip) + " " + std::to_string(c.frame));
    audio->ResetModule();
    // The later stop keeps the segment long enough for the timeline to pass the event late.
    PlayList({Play<engine::PlaySFX>("s", 0.2f, c.clip), Stop<engine::StopAmbient>("end", 10.0f, 0.0f)});
    // The engine's first frames after a start have no step; then one long frame passes the event
    // about 3 s (or 0.3 s) late.
    for (int i = 0; i < 3; ++i) world.Step(Dt);
    world.Step(c.frame);
    std::vector<float> out(1024);
    system->Render(out);
    EXPECT_NEAR(out.back(), c.expected, 1e-4);
    audio->SfxChannel().Source().Stop();
  }
}

TEST_F(AudioTest, MasterVolumeSetsTheMixerDecibelsAndPassesTheVolumeToVideo) {
  struct Case {
    float volume;
    double decibels;
  };
  for (const Case& c : {Case{1.0f, 0.0}, Case{0.5f, -6.0206}, Case{0.0f, -897.0}, Case{2.0f, 0.0}}) {
    SCOPED_TRACE(c.volume);
    engine::GameSettings settings;
    settings.mainVolume = c.volume;
    Engine::ApplySettings(&settings);
    const std::optional<float> decibels = system->Mixer().GetFloat("MasterVolume");
    ASSERT_TRUE(decibels.has_value());
    EXPECT_TRUE(std::isfinite(*decibels));
    EXPECT_NEAR(*decibels, c.decibels, 0.1);
    ASSERT_FALSE(video.volumes.empty());
    EXPECT_EQ(video.volumes.back(), c.volume);
  }
  EXPECT_NEAR(Audio::MasterDecibels(0.0f), -897.07, 0.01);
}

TEST_F(AudioTest, StopFadesBelowTheThresholdAreCuts) {
  struct Case {
    float fade;
    bool fading;
  };
  for (const Case& c : {Case{0.04f, false}, Case{0.05f, true}, Case{-1.0f, false}}) {
    SCOPED_TRACE(c.fade);
    PlayList({Play<engine::PlayBGM>("a", 0.0f, "music/a.wav"), Stop<engine::StopBGM>("stop", 0.1f, c.fade)});
    for (int i = 0; i < 20 && audio->BgmChannel().ClipName() == "music/a.wav" && !audio->BgmChannel().FadingOut(); ++i)
      Frame();
    EXPECT_EQ(audio->BgmChannel().FadingOut(), c.fading);
    EXPECT_EQ(audio->BgmChannel().Playing(), c.fading);
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_FALSE(audio->BgmChannel().Playing());
    EXPECT_EQ(Frame(), 0.0f);
  }
}

TEST_F(AudioTest, FadeTimesThatAreNoNumberCut) {
  // A chapter file may hold infinities and NaN: the music starts, changes or stops at once (an
  // infinite fade never reached its level, a NaN one set a NaN volume).
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    std::function<engine::CommandList(float)> commands;
    bool bgm;         // else the ambient channel
    float sample;     // mixed, once the command has run
    const char* clip;
  };
  const Case cases[] = {
      {"music starts", [](float v) { return engine::CommandList{Play<engine::PlayBGM>("in", 0.1f, "music/a.wav", v)}; },
       true, 0.5f, "music/a.wav"},
      {"ambience starts",
       [](float v) { return engine::CommandList{Play<engine::PlayAmbient>("in", 0.1f, "music/b.wav", v)}; }, false,
       0.25f, "music/b.wav"},
      {"music changes",
       [](float v) {
         return engine::CommandList{Play<engine::PlayBGM>("a", 0.0f, "music/a.wav"),
                                    Play<engine::PlayBGM>("b", 0.1f, "music/b.wav", v)};
       },
       true, 0.25f, "music/b.wav"},
      {"music stops",
       [](float v) {
         return engine::CommandList{Play<engine::PlayBGM>("a", 0.0f, "music/a.wav"), Stop<engine::StopBGM>("out", 0.1f, v)};
       },
       true, 0.0f, ""},
      {"ambience stops",
       [](float v) {
         return engine::CommandList{Play<engine::PlayAmbient>("a", 0.0f, "music/a.wav"),
                                    Stop<engine::StopAmbient>("out", 0.1f, v)};
       },
       false, 0.0f, ""},
      {"a missing clip",
       [](float v) {
         return engine::CommandList{Play<engine::PlayBGM>("a", 0.0f, "music/a.wav"),
                                    Play<engine::PlayBGM>("gone", 0.1f, "nothing.wav", v)};
       },
       true, 0.0f, ""},
  };
  for (const Case& c : cases) {
    for (const float bad : {inf, -inf, std::nanf("")}) {
      SCOPED_TRACE(std::string(c.what) + " " + std::to_string(bad));
      PlayList(c.commands(bad));
      LoopChannel& channel = c.bgm ? audio->BgmChannel() : audio->AmbientChannel();
      float sample = 0.0f;
      for (int i = 0; i < 12; ++i) {
        sample = Frame();
        if (!std::isfinite(sample) || !(channel.Level() >= 0.0f && channel.Level() <= 1.0f)) {
          ADD_FAILURE() << "frame " << i << ": sample " << sample << ", level " << channel.Level();
          break;
        }
      }
      EXPECT_NEAR(sample, c.sample, 1e-4);
      EXPECT_FALSE(channel.HasFadeRoutine());
      EXPECT_EQ(channel.ClipName(), c.clip);
      // The next case starts from silence.
      audio->BgmChannel().Stop(0.0f);
      audio->AmbientChannel().Stop(0.0f);
    }
  }
}

TEST_F(AudioTest, AMissingClipFadesTheChannelOutOverHalfTheFade) {
  PlayList({Play<engine::PlayAmbient>("a", 0.0f, "music/a.wav"), Play<engine::PlayAmbient>("gone", 0.1f, "nothing.wav", 4.0f)});
  for (int i = 0; i < 20 && !audio->AmbientChannel().FadingOut(); ++i) Frame();
  ASSERT_TRUE(audio->AmbientChannel().FadingOut());
  for (int i = 1; i < 30; ++i) Frame();
  EXPECT_NEAR(audio->AmbientChannel().Level(), 0.5f, 1e-3);
  for (int i = 0; i < 33; ++i) Frame();
  EXPECT_FALSE(audio->AmbientChannel().Playing());
}

TEST_F(AudioTest, TheSameTrackDuringItsFadeOutFadesBackOverTheWholeTime) {
  PlayList({Play<engine::PlayBGM>("a", 0.0f, "music/a.wav"), Stop<engine::StopBGM>("stop", 0.1f, 2.0f),
            Play<engine::PlayBGM>("back", 0.5f, "music/a.wav", 2.0f)});
  LoopChannel& channel = audio->BgmChannel();
  for (int i = 0; i < 40 && !(channel.HasFadeRoutine() && !channel.FadingOut()); ++i) Frame();
  ASSERT_FALSE(channel.FadingOut());
  const float from = channel.Level();
  EXPECT_LT(from, 1.0f);
  Frame();
  // Up by one frame's share of two seconds: the fade-in starts from where the fade-out was.
  EXPECT_NEAR(channel.Level() - from, 1.0 / 60.0, 1e-4);
  EXPECT_TRUE(channel.Playing());
}

TEST_F(AudioTest, VoicesOverlapAndOneStopSilencesThemAll) {
  PlayList({Play<engine::PlayVoice>("v1", 0.1f, "sfx/two.wav"), Play<engine::PlayVoice>("v2", 0.6f, "sfx/two.wav"),
            Play<engine::StopAllVoices>("hush", 1.2f, ""), Stop<engine::StopAmbient>("end", 10.0f, 0.0f)});
  float loudest = 0.0f;
  for (int i = 0; i < 33; ++i) loudest = std::max(loudest, Frame());
  EXPECT_NEAR(loudest, 0.25f, 1e-4);  // two voices at once
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_EQ(Frame(), 0.0f);
}

TEST_F(AudioTest, EveryBeginMarksTheTracksAFadeHandleNoLongerHolds) {
  PlayList({Play<engine::PlayBGM>("a", 0.0f, "music/a.wav", 0.1f)});
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_NEAR(Frame(), 0.5, 1e-4);
  ASSERT_TRUE(audio->BgmChannel().HasFadeRoutine());  // finished, not yet cleared
  // The first Begin clears the finished fade's handle; a second one marks the track.
  engine::Timeline timeline;
  resources::ResourceSet none;
  audio->Begin(timeline, {}, none);
  EXPECT_FALSE(audio->BgmChannel().HasFadeRoutine());
  EXPECT_FALSE(audio->BgmChannel().StopPending());
  audio->Begin(timeline, {}, none);
  EXPECT_TRUE(audio->BgmChannel().StopPending());
  // The same track at time 0 of the next state clears the mark and plays on, not restarted.
  PlayList({Play<engine::PlayBGM>("again", 0.0f, "music/a.wav"), Stop<engine::StopAmbient>("x", 5.0f, 0.0f)});
  EXPECT_FALSE(audio->BgmChannel().StopPending());
  EXPECT_NEAR(Frame(), 0.5, 1e-4);
  // A state start begins its timeline at the jump to its start and again in its first step:
  // a track the new state does not play again stops in its first frame.
  PlayList({Stop<engine::StopAmbient>("y", 5.0f, 0.0f)});
  EXPECT_TRUE(audio->BgmChannel().StopPending());
  Frame();
  EXPECT_FALSE(audio->BgmChannel().Playing());
  // Stopped in place: the clip stays assigned.
  EXPECT_EQ(audio->BgmChannel().ClipName(), "music/a.wav");
}

TEST_F(AudioTest, EventsOfADestroyedModuleDoNothing) {
  // The app replaces the module every chapter, while the old chapter's events may still be due.
  PlayList({Play<engine::PlayBGM>("a", 0.5f, "music/a.wav"), Stop<engine::StopBGM>("b", 0.6f, 0.0f),
            Play<engine::PlayAmbient>("c", 0.7f, "music/b.wav", 1.0f), Stop<engine::StopAmbient>("d", 0.8f, 1.0f),
            Play<engine::PlaySFX>("e", 0.5f, "sfx/two.wav"), Play<engine::StopAllSFX>("f", 0.6f, ""),
            Play<engine::PlayVoice>("g", 0.7f, "sfx/two.wav"), Play<engine::StopAllVoices>("h", 0.8f, ""),
            Stop<engine::StopAmbient>("end", 10.0f, 0.0f)});
  Frame();
  world.Destroy(audio->Owner());
  for (int i = 0; i < 40; ++i) EXPECT_EQ(Frame(), 0.0f) << i;
}

}  // namespace
