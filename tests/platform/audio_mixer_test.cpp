/*
 * Plays clips through sources into an offline system and compares the rendered stereo samples with
 * computed ones. No sound device or clock is involved: sound advances when a test calls Render or
 * Mix, so most results can be compared exactly. A source answers questions such as IsPlaying and
 * TimeSamples right after a call, before the next mix, while the voice count in the stats changes
 * with the mixing. Tests therefore render first and read the stats afterwards.
 */
#include "platform/audio/audio_mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"
#include "platform/world.h"
#include "tests/common/log_capture.h"
#include "tests/platform/audio_test_support.h"

namespace {

using audio_test::ReadFixture;
using audio_test::Render;
using platform::AudioClip;
using platform::AudioMixer;
using platform::AudioSource;
using platform::AudioSystem;

// Interleaved stereo where every sample is distinct: left i/4096, right -(i/4096), plus an offset
// so that no sample is zero.
std::vector<float> Ramp(int frames, float offset = 0.01f) {
  // Frame i holds offset + (i % 4096) / 8192 on the left and its negative on the right; with the
  // default offset, frame 1024 is 0.135 and -0.135. Values stay below 0.51 and repeat after 4096
  // frames.
  std::vector<float> samples(static_cast<size_t>(frames) * 2);
  for (int i = 0; i < frames; ++i) {
    samples[2 * static_cast<size_t>(i)] = offset + static_cast<float>(i % 4096) / 8192.0f;
    samples[2 * static_cast<size_t>(i) + 1] = -offset - static_cast<float>(i % 4096) / 8192.0f;
  }
  return samples;
}

// Positions are in frames, hence the factor of two for the interleaved floats. The range must lie
// inside the vector; nothing checks it.
std::vector<float> Slice(const std::vector<float>& stereo, size_t fromFrame, size_t frames) {
  return std::vector<float>(stereo.begin() + static_cast<long>(fromFrame * 2),
                            stereo.begin() + static_cast<long>((fromFrame + frames) * 2));
}

// Exact zero is required, so even a very faint tail fails. An empty buffer counts as silent.
bool Silent(const std::vector<float>& stereo) {
  for (float s : stereo) {
    if (s != 0.0f) return false;
  }
  return true;
}

// Members are built in declaration order, so world and system both exist when the constructor body
// adds the source. They go in reverse order: the system is destroyed before the world that holds
// the sources. No source is handed the system; it finds it by itself.
class AudioMixerTest : public ::testing::Test {
 protected:
  AudioMixerTest() : system(AudioSystem::CreateOffline(48000)) {
    source = world.CreateObject("music")->AddComponent<AudioSource>();
  }

  AudioSource* AddSource(const char* name) { return world.CreateObject(name)->AddComponent<AudioSource>(); }

  std::shared_ptr<AudioClip> RampClip(int frames, int channels = 2, int frequency = 48000) {
    auto samples = Ramp(frames);
    if (channels == 1) {
      std::vector<float> mono(static_cast<size_t>(frames));
      // Mono keeps the left samples, so the frame count stays the same.
      for (int i = 0; i < frames; ++i) mono[static_cast<size_t>(i)] = samples[2 * static_cast<size_t>(i)];
      samples = mono;
    }
    return AudioClip::FromSamples("ramp", channels, frequency, std::move(samples));
  }

  platform::World world;
  std::unique_ptr<AudioSystem> system;
  AudioSource* source = nullptr;
};

TEST_F(AudioMixerTest, PlaysAClipSampleForSampleThenEnds) {
  auto clip = RampClip(3000);
  source->SetClip(clip);
  source->Play();
  EXPECT_TRUE(source->IsPlaying());
  auto out = Render(*system, 4000);
  EXPECT_EQ(Slice(out, 0, 3000), Ramp(3000));
  EXPECT_TRUE(Silent(Slice(out, 3000, 1000)));
  EXPECT_FALSE(source->IsPlaying());
  // A clip that ends by itself goes back to position 0, it does not stay at 3000.
  EXPECT_EQ(source->TimeSamples(), 0);
  EXPECT_EQ(system->GetStats().activeVoices, 0);
}

TEST_F(AudioMixerTest, MonoPlaysOnBothChannels) {
  source->SetClip(RampClip(600, 1));
  source->Play();
  auto out = Render(*system, 600);
  for (size_t i = 0; i < 600; ++i) {
    ASSERT_EQ(out[2 * i], Ramp(600)[2 * i]) << i;
    ASSERT_EQ(out[2 * i + 1], out[2 * i]) << i;
  }
}

TEST_F(AudioMixerTest, VolumeIsClampedAndScalesEverySample) {
  // Pairs of the volume set and the volume expected back, which is clamped to the range 0 to 1.
  const float cases[][2] = {{0.25f, 0.25f}, {1.0f, 1.0f}, {1.5f, 1.0f}, {-1.0f, 0.0f}, {0.0f, 0.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    // Set before Play, so the first sample already has the full new gain; a change during playback
    // glides instead, as the next test shows.
    source->SetVolume(c[0]);
    EXPECT_EQ(source->Volume(), c[1]);
    source->SetClip(RampClip(1000));
    source->Play();
    auto out = Render(*system, 1000);
    auto expected = Ramp(1000);
    for (size_t i = 0; i < out.size(); ++i) ASSERT_FLOAT_EQ(out[i], expected[i] * c[1]) << i;
    source->SetClip(nullptr);
  }
}

TEST_F(AudioMixerTest, VolumeChangeWhilePlayingGlidesOverAShortRamp) {
  // With a constant signal, any change in the output comes from the gain alone.
  source->SetClip(AudioClip::FromSamples("dc", 1, 48000, std::vector<float>(4000, 0.5f)));
  source->Play();
  // The voice must already be sounding at volume 1, or the change below would apply from its first
  // sample without a glide.
  Render(*system, 512);
  source->SetVolume(0.5f);
  auto out = Render(*system, 512);
  EXPECT_GT(out[0], 0.25f);
  EXPECT_LT(out[0], 0.5f);
  // Frame 63 is the 64th of the glide and has arrived at 0.5 * 0.5 = 0.25. Frame 0 must lie
  // strictly between old and new level, and the loop below checks that the level never rises on
  // the way.
  EXPECT_FLOAT_EQ(out[2 * 63], 0.25f);
  EXPECT_FLOAT_EQ(out[2 * 500], 0.25f);
  for (int i = 1; i < 64; ++i) EXPECT_LE(out[2 * i], out[2 * (i - 1)]);
}

TEST_F(AudioMixerTest, LoopWrapsAcrossCallbacksWithoutAGap) {
  source->SetClip(RampClip(300));
  source->SetLoop(true);
  source->Play();
  auto out = Render(*system, 1000, 128);
  auto clip = Ramp(300);
  for (size_t i = 0; i < 1000; ++i) ASSERT_EQ(out[2 * i], clip[2 * (i % 300)]) << i;
  // 1000 frames are three passes of 300 and 100 frames of a fourth.
  EXPECT_EQ(source->TimeSamples(), 1000 % 300);
  EXPECT_TRUE(source->IsPlaying());

  // Turning the loop off lets the clip run to its end.
  source->SetLoop(false);
  out = Render(*system, 300, 128);
  // The pass under way continues from frame 100, so 200 frames of sound are left before the
  // silence.
  EXPECT_EQ(Slice(out, 0, 200), Slice(std::vector<float>(clip.begin(), clip.end()), 100, 200));
  EXPECT_TRUE(Silent(Slice(out, 200, 100)));
  EXPECT_FALSE(source->IsPlaying());
}

TEST_F(AudioMixerTest, OneShotsOverlapAndStopSilencesThemAll) {
  auto a = AudioClip::FromSamples("a", 1, 48000, std::vector<float>(2000, 0.125f));
  auto b = AudioClip::FromSamples("b", 1, 48000, std::vector<float>(2000, 0.25f));
  source->PlayOneShot(a);
  auto first = Render(*system, 512);
  source->PlayOneShot(b, 0.5f);
  source->PlayOneShot(a);  // the same clip twice at once
  EXPECT_TRUE(source->IsPlaying());
  auto both = Render(*system, 512);
  EXPECT_EQ(first[0], 0.125f);
  // The first shot of a is still sounding (512 of 2000 frames done), b adds 0.25 * 0.5 and the
  // second a another 0.125, 0.375 in all. These values are exact in binary, so the sum can be
  // compared with EXPECT_EQ.
  EXPECT_EQ(both[0], 0.125f + 0.125f + 0.125f);
  source->Stop();
  EXPECT_FALSE(source->IsPlaying());
  // Stop cuts at once: the very next frame is zero, with no fade.
  EXPECT_TRUE(Silent(Render(*system, 512)));
  EXPECT_EQ(system->GetStats().activeVoices, 0);
}

TEST_F(AudioMixerTest, OneShotsPlayBesideTheLoopAndIgnoreIt) {
  source->SetClip(AudioClip::FromSamples("bed", 1, 48000, std::vector<float>(100, 0.25f)));
  source->SetLoop(true);
  source->Play();
  source->PlayOneShot(AudioClip::FromSamples("hit", 1, 48000, std::vector<float>(100, 0.5f)));
  auto out = Render(*system, 300);
  // Frame 50 has both sounds, 0.25 + 0.5. By frame 150 the hit has used up its 100 frames while
  // the bed is in its second pass.
  EXPECT_EQ(out[2 * 50], 0.75f);
  EXPECT_EQ(out[2 * 150], 0.25f);  // the one-shot does not loop
  EXPECT_EQ(out[2 * 250], 0.25f);
}

TEST_F(AudioMixerTest, PositionIsReadAndSetInClipFrames) {
  auto clip = RampClip(8000);
  auto samples = Ramp(8000);
  source->SetClip(clip);
  source->Play();
  Render(*system, 1000, 500);
  EXPECT_EQ(source->TimeSamples(), 1000);
  source->SetTimeSamples(5000);
  EXPECT_EQ(source->TimeSamples(), 5000);  // before the mixer has seen it
  auto out = Render(*system, 100);
  EXPECT_EQ(out, Slice(samples, 5000, 100));
  EXPECT_EQ(source->TimeSamples(), 5100);
  EXPECT_DOUBLE_EQ(source->Time(), 5100.0 / 48000);

  // Set while stopped: the next Play starts there, and only that one.
  source->Stop();
  EXPECT_EQ(source->TimeSamples(), 0);
  source->SetTimeSamples(7000);
  EXPECT_EQ(source->TimeSamples(), 7000);
  source->Play();
  EXPECT_EQ(Render(*system, 100), Slice(samples, 7000, 100));
  // The start position of 7000 was used up by the Play before, so this one begins at 0. It also
  // replaces the sound still running at frame 7100; if the two overlapped, the output would not
  // equal the clip.
  source->Play();
  EXPECT_EQ(Render(*system, 100), Slice(samples, 0, 100));

  // Past the end clamps to the end.
  source->SetTimeSamples(1 << 30);
  EXPECT_EQ(source->TimeSamples(), 8000);
}

TEST_F(AudioMixerTest, PauseHoldsThePlaceAndUnPauseGoesOn) {
  source->SetClip(RampClip(3000));
  source->Play();
  Render(*system, 1000);
  source->Pause();
  EXPECT_FALSE(source->IsPlaying());
  // Rendering goes on while the source is paused, but its position does not move.
  EXPECT_TRUE(Silent(Render(*system, 1000)));
  EXPECT_EQ(source->TimeSamples(), 1000);
  source->UnPause();
  EXPECT_EQ(Render(*system, 500), Slice(Ramp(3000), 1000, 500));
}

TEST_F(AudioMixerTest, MasterAttenuationInDecibelsAppliesToEverySource) {
  AudioMixer& mixer = system->Mixer();
  ASSERT_TRUE(mixer.ExposeAttenuation(mixer.Master(), "MasterVolume"));
  auto other = AddSource("voice");
  // Gain is 10^(dB / 20), so -20 dB gives 0.1. The two ends are special: -80 dB and below mean
  // true silence, and the gain stops at 10, where 40 dB would otherwise give 100.
  struct Case {
    float decibels;
    double gain;
  } cases[] = {{0.0f, 1.0}, {-6.0206f, 0.5}, {-20.0f, 0.1}, {6.0206f, 2.0}, {-79.0f, std::pow(10.0, -79.0 / 20)},
               {-80.0f, 0.0}, {-897.0f, 0.0}, {40.0f, 10.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.decibels);
    ASSERT_TRUE(mixer.SetFloat("MasterVolume", c.decibels));
    EXPECT_EQ(mixer.GetFloat("MasterVolume"), c.decibels);  // as given, even beyond the range
    source->PlayOneShot(AudioClip::FromSamples("a", 1, 48000, std::vector<float>(256, 0.03125f)));
    other->PlayOneShot(AudioClip::FromSamples("b", 1, 48000, std::vector<float>(256, 0.0625f)));
    auto out = Render(*system, 256);
    // The tolerance is tight enough to tell silence from a plain -80 dB: that gain of 0.0001 would
    // leave 0.09375 * 0.0001, about 9.4e-6, against an allowed 1e-6. Index 0 is the first left
    // sample and 511 the last right one, so the gain holds over the whole clip.
    EXPECT_NEAR(out[0], (0.03125 + 0.0625) * c.gain, 1e-6 * (1 + c.gain));
    EXPECT_NEAR(out[511], (0.03125 + 0.0625) * c.gain, 1e-6 * (1 + c.gain));
  }
  testing_support::LogCapture log;
  EXPECT_FALSE(mixer.SetFloat("Nope", -3.0f));
  EXPECT_TRUE(log.Contains("the mixer has no parameter \"Nope\""));
  EXPECT_EQ(mixer.GetFloat("Nope"), std::nullopt);
}

TEST_F(AudioMixerTest, GroupAttenuationsMultiplyUpToMaster) {
  AudioMixer& mixer = system->Mixer();
  auto music = mixer.AddGroup("Music");
  ASSERT_TRUE(music);
  ASSERT_TRUE(mixer.ExposeAttenuation(mixer.Master(), "MasterVolume"));
  ASSERT_TRUE(mixer.ExposeAttenuation(*music, "MusicVolume"));
  // Parameter names and group names are unique: a second use is refused, and the first group is
  // still the one found.
  EXPECT_FALSE(mixer.ExposeAttenuation(*music, "MusicVolume"));
  EXPECT_FALSE(mixer.AddGroup("Music"));
  EXPECT_EQ(mixer.FindGroup("Music"), music);
  mixer.SetFloat("MasterVolume", -6.0206f);
  mixer.SetFloat("MusicVolume", -6.0206f);
  // Two halvings, 0.5 for the group times 0.5 for master.
  EXPECT_NEAR(mixer.EffectiveGain(*music), 0.25, 1e-6);

  auto effects = AddSource("effects");
  source->SetOutput(*music);
  source->PlayOneShot(AudioClip::FromSamples("m", 1, 48000, std::vector<float>(64, 0.5f)));
  effects->PlayOneShot(AudioClip::FromSamples("e", 1, 48000, std::vector<float>(64, 0.25f)));
  auto out = Render(*system, 64);
  // The first source goes through the group and master (0.5 * 0.25). The other has no output set,
  // so master alone halves it (0.25 * 0.5). The sum is 0.25.
  EXPECT_NEAR(out[0], 0.5 * 0.25 + 0.25 * 0.5, 1e-6);
}

TEST_F(AudioMixerTest, ResamplesOtherRatesToTheDevice) {
  // A 1 kHz sine at 24 kHz and at 44.1 kHz plays at 1 kHz at 48 kHz, for the clip's duration.
  for (int rate : {24000, 44100}) {
    SCOPED_TRACE(rate);
    // A tenth of a second at either rate, 2400 or 4410 frames, which becomes 4800 frames at 48
    // kHz.
    const int frames = rate / 10;
    std::vector<float> sine(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) sine[static_cast<size_t>(i)] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 1000.0 * i / rate));
    source->SetClip(AudioClip::FromSamples("sine", 1, rate, sine));
    source->Play();
    auto out = Render(*system, 6000, 480);
    double worst = 0;
    int at = 0;
    for (int i = 4; i < 4790; ++i) {  // the first frames blend in the silence before the clip
      // The ideal sine is taken at the same frame number, so a resampler that delayed the sound
      // would fail here as well.
      double e = std::fabs(out[2 * static_cast<size_t>(i)] - 0.5 * std::sin(2 * M_PI * 1000.0 * i / 48000));
      if (e > worst) { worst = e; at = i; }
    }
    EXPECT_LT(worst, 2e-3) << at;
    // The resampled end may spill up to two frames past 4800; from 4802 on there must be silence.
    EXPECT_TRUE(Silent(Slice(out, 4802, 1198)));
    EXPECT_FALSE(source->IsPlaying());
  }
}

TEST_F(AudioMixerTest, StreamingClipsSoundLikeTheirWholeDecode) {
  // Ogg at 44.1 kHz: the resampler runs over the decoder's blocks exactly as over memory.
  for (const char* file : {"tone.ogg", "tone.wav", "tone.mp3", "tone.opus"}) {
    SCOPED_TRACE(file);
    auto bytes = ReadFixture(file);
    auto whole = AudioClip::Decode("whole", bytes);
    auto streamed = AudioClip::OpenStream("streamed", bytes);
    ASSERT_TRUE(whole && streamed);
    auto second = AddSource("second");
    source->SetClip(whole);
    source->Play();
    // 16000 frames are a third of a second, longer than the 0.3 s tone, so both renders include
    // the end of the clip.
    auto reference = Render(*system, 16000, 480);
    source->Stop();
    second->SetClip(streamed);
    second->Play();
    EXPECT_EQ(Render(*system, 16000, 333), reference);
    EXPECT_FALSE(second->IsPlaying());
    EXPECT_EQ(system->GetStats().underruns, 0u);
  }
}

TEST_F(AudioMixerTest, StreamingLoopsAndSeeksLikeMemory) {
  // Seeks after decoding has begun: libsndfile's own Vorbis seek lands far off there.
  for (const char* file : {"tone.ogg", "tone.flac", "tone.mp3"}) {
    SCOPED_TRACE(file);
    auto bytes = ReadFixture(file);
    std::vector<float> outputs[2];
    std::shared_ptr<AudioClip> clips[2] = {AudioClip::Decode("whole", bytes), AudioClip::OpenStream("streamed", bytes)};
    for (int k = 0; k < 2; ++k) {
      ASSERT_TRUE(clips[k]);
      auto player = AddSource("player");
      player->SetClip(clips[k]);
      player->SetLoop(true);
      player->Play();
      auto& out = outputs[k];
      auto add = [&out](const std::vector<float>& part) { out.insert(out.end(), part.begin(), part.end()); };
      add(Render(*system, 30000, 512));  // past the loop point twice
      // 30000 device frames are 27562 clip frames at 44.1 kHz, rounded down; less two passes of
      // 13230 that leaves 1102.
      EXPECT_EQ(player->TimeSamples(), static_cast<int64_t>(30000 * 44100 / 48000) % 13230);
      // One seek goes back and two go forward. 2048 device frames use about 1881 clip frames, so
      // the part after 12000 also crosses the loop point at 13230.
      for (int64_t target : {9001, 5000, 12000}) {
        player->SetTimeSamples(target);
        system->Mix({});  // the mixer takes the seek; the decoder then catches up in Render
        add(Render(*system, 2048, 512));
      }
      // Without this the looping player of the first pass would be mixed into the output of the
      // second.
      player->Stop();
    }
    ASSERT_EQ(outputs[0].size(), outputs[1].size());
    EXPECT_EQ(outputs[0], outputs[1]);
  }
}

TEST_F(AudioMixerTest, AClipOutlivesItsLoaderWhileItPlays) {
  auto clip = AudioClip::Decode("voice", ReadFixture("tone.wav"));
  ASSERT_TRUE(clip);
  std::vector<float> expectedStart(clip->Data().begin(), clip->Data().begin() + 200);
  source->PlayOneShot(clip);
  source->SetClip(clip);
  source->Play();
  clip.reset();  // the loader released it
  // 20000 frames are over 0.4 s, enough for the one-shot and the main sound to run to their ends
  // after the test has dropped its own reference.
  auto out = Render(*system, 20000);
  EXPECT_NE(out[10], 0.0f);
  EXPECT_FALSE(source->IsPlaying());
}

TEST_F(AudioMixerTest, DisabledSourcesDoNotPlay) {
  source->SetClip(RampClip(3000));
  source->Play();
  source->SetEnabled(false);  // stops it
  EXPECT_FALSE(source->IsPlaying());
  EXPECT_TRUE(Silent(Render(*system, 512)));
  testing_support::LogCapture log;
  source->Play();
  source->PlayOneShot(RampClip(10));
  // One warning from Play and one from PlayOneShot.
  EXPECT_EQ(log.Count(platform::Log::Level::Warning), 2u);
  EXPECT_TRUE(log.Contains("cannot play a disabled audio source"));
  EXPECT_TRUE(Silent(Render(*system, 512)));
}

TEST_F(AudioMixerTest, TooManyVoicesDropsTheNewestWithAWarning) {
  auto clip = AudioClip::FromSamples("tick", 1, 48000, std::vector<float>(1000, 0.001f));
  testing_support::LogCapture log;
  for (int i = 0; i < 200; ++i) source->PlayOneShot(clip);
  EXPECT_TRUE(log.Contains("too many sounds at once"));
  auto out = Render(*system, 512);
  // Of 200 shots 128 get a voice, and 128 * 0.001 gives the 0.128 checked below.
  EXPECT_EQ(system->GetStats().activeVoices, 128);
  EXPECT_NEAR(out[0], 0.128, 1e-6);
  // Together with the 512 frames above this passes the clip's 1000 frames, so all the voices end
  // and become free.
  Render(*system, 1024);
  source->PlayOneShot(clip);  // voices came back
  // The new shot is not counted until a mix has taken it up, hence 0 here and 1 after the short
  // render.
  EXPECT_EQ(system->GetStats().activeVoices, 0);
  Render(*system, 16);
  EXPECT_EQ(system->GetStats().activeVoices, 1);
}

TEST_F(AudioMixerTest, SourcesOutliveTheirSystem) {
  source->SetClip(RampClip(3000));
  source->Play();
  Render(*system, 512);
  system.reset();
  EXPECT_FALSE(source->IsPlaying());
  source->Play();  // no system: silent, and no crash
  EXPECT_FALSE(source->IsPlaying());
  system = AudioSystem::CreateOffline(48000);
  source->Play();  // finds the new one
  // Playback starts from frame 0; the 512 frames played on the old system are not carried over.
  EXPECT_EQ(Render(*system, 100), Slice(Ramp(3000), 0, 100));
}

TEST_F(AudioMixerTest, DestroyedSourcesFallSilent) {
  source->SetClip(RampClip(3000));
  source->Play();
  source->Owner()->Destroy();
  // The silence is checked after a world step. From here on the test asks just the system, since
  // source may no longer point to a live component.
  world.Step(1.0 / 60);
  EXPECT_TRUE(Silent(Render(*system, 512)));
  EXPECT_EQ(system->GetStats().activeVoices, 0);
}

}  // namespace
