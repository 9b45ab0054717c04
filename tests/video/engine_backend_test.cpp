/*
 * Plays generated clips through NativeVideoPlayer with the engine back end and checks the texture,
 * the log, the cache and the sound. Each tested picture has a known colour, so one pixel tells
 * which frame is up. Decoding runs on a thread of its own, so tests step frames and poll in real
 * time, while most replace the playback clock to choose the picture exactly. The last tests render
 * sound through an offline mixer and use a decoder directly, without a player.
 */
#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/audio/audio_system.h"
#include "platform/audio/pushed_audio_stream.h"
#include "platform/file_io.h"
#include "video/engine_video_player_backend.h"
#include "video/test_clip_writer.h"
#include "video/video_decoder_internal.h"
#include "video_fixture.h"

namespace video_test {
namespace {

using video::EngineVideoPlayerBackend;
using video::NativeVideoPlayer;
using video::VideoPlayerComponent;

class EngineBackendTest : public VideoFixture {
 protected:
  // Steps frames until `done` holds, for at most a few seconds of real time.
  bool StepUntil(const std::function<bool()>& done) {
    // The limit is ten seconds. The condition is checked after a step, so at least one frame runs
    // even if it already holds; running out of time returns false.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
      Step();
      if (done()) return true;
      // Leaves the decoding thread time to work; without it the loop would spin through frames
      // faster than pictures can arrive.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  // Video coding and colour conversion are lossy, so each channel may be off by the tolerance:
  // against 100, a value of 112 passes and 113 does not. The channels are promoted to int, so the
  // difference cannot wrap.
  static bool Near(platform::Color32 pixel, std::array<uint8_t, 3> colour, int tolerance = 12) {
    return std::abs(pixel.r - colour[0]) <= tolerance && std::abs(pixel.g - colour[1]) <= tolerance &&
           std::abs(pixel.b - colour[2]) <= tolerance;
  }
  // Reads one pixel of the middle row; a missing or unreadable texture gives a default colour. For
  // 320 x 240 and fx 0.5 the index is 120 * 320 + 160 = 38560. Keep fx below 1, since 1 would
  // already be the next row.
  static platform::Color32 Centre(const NativeVideoPlayer& player, float fx = 0.5f) {
    auto* texture = dynamic_cast<platform::Texture2D*>(player.Texture());
    if (!texture) return {};
    auto pixels = texture->GetPixels32();
    if (pixels.empty()) return {};
    const int x = static_cast<int>(fx * texture->Width());
    return pixels[static_cast<size_t>(texture->Height() / 2 * texture->Width() + x)];
  }
  // Null when nothing is loaded or another back end is in use. The component exists only after
  // Load, so clocks and handlers are set after it.
  VideoPlayerComponent* Component(const NativeVideoPlayer& player) {
    auto* backend = dynamic_cast<EngineVideoPlayerBackend*>(player.Backend());
    return backend ? backend->Player() : nullptr;
  }
  // Counts all error lines since the log was last cleared, so a test with several cases has to
  // clear it between them.
  int ErrorLines() const { return static_cast<int>(Logged(platform::Log::Level::Error).size()); }
};

TEST_F(EngineBackendTest, AClipShowsItsColoursAtFrames0_10_20ByTheClock) {
  const auto clip = Clip();
  NativeVideoPlayer player;
  int loaded = 0;
  ASSERT_TRUE(player.Load(clip.string(), false, [&] { ++loaded; }));
  EXPECT_TRUE(NativeVideoPlayer::UsesEngineBackend());
  double clock = 0.0;
  // The clock reads a local variable, so the picture moves only when the test changes it.
  Component(player)->SetClock([&] { return clock; });
  player.Play();
  ASSERT_TRUE(StepUntil([&] { return player.IsReady(); }));
  EXPECT_EQ(loaded, 1);
  EXPECT_EQ(player.Width(), 320);
  EXPECT_EQ(player.Height(), 240);
  EXPECT_TRUE(Near(Centre(player), video::TestClipColour(0)));
  for (int frame : {10, 20, 45}) {
    // Half a frame past the start, so rounding cannot pick a neighbour: frame 10 is shown from
    // 0.333 to 0.367 seconds and the clock reads 0.35.
    clock = (frame + 0.5) / 30.0;
    EXPECT_TRUE(StepUntil([&] { return Near(Centre(player), video::TestClipColour(frame)); })) << "frame " << frame;
  }
  EXPECT_EQ(ErrorLines(), 0);
  // Checked again at the end, since later pictures must not repeat the load callback.
  EXPECT_EQ(loaded, 1);
}

// Planes go only to a GPU: without a context the ask is dropped and the picture stays readable.
TEST_F(EngineBackendTest, PlanesAskedForWithoutAContextLeaveTheRgbTexture) {
  NativeVideoPlayer player;
  // Asked for before loading, so the wish is known when the first picture is made.
  player.SetPlanarOutput(true);
  ASSERT_TRUE(player.Load(Clip().string(), false, nullptr));
  Component(player)->SetClock([] { return 0.0; });
  ASSERT_TRUE(StepUntil([&] { return player.IsReady(); }));
  EXPECT_EQ(player.Planes(), nullptr);
  EXPECT_TRUE(Near(Centre(player), video::TestClipColour(0)));
}

// No clock is set here, so playback follows the frames themselves.
TEST_F(EngineBackendTest, TheFrameClockPlaysOnAndStopRewinds) {
  NativeVideoPlayer player;
  ASSERT_TRUE(player.Load(Clip().string(), false, nullptr));
  player.Play();
  ASSERT_TRUE(StepUntil([&] { return Near(Centre(player), video::TestClipColour(20)); }));
  player.Stop();
  player.Play();
  // Seeing the first colour again after picture 20 shows that Stop went back to the start instead
  // of pausing.
  EXPECT_TRUE(StepUntil([&] { return Near(Centre(player), video::TestClipColour(0)); }));
}

// When the clock jumps, pictures that are already late are skipped without an upload, so a slow
// frame does not cost further uploads.
TEST_F(EngineBackendTest, PicturesTheClockHasPassedAreNeverUploaded) {
  NativeVideoPlayer player;
  ASSERT_TRUE(player.Load(Clip().string(), false, nullptr));
  double clock = 0.0;
  VideoPlayerComponent* component = Component(player);
  component->SetClock([&] { return clock; });
  player.Play();
  ASSERT_TRUE(StepUntil([&] { return player.IsReady(); }));
  ASSERT_EQ(component->FramesShown(), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the ring fills: pictures 1, 2 and 3
  // The clock jumps to about 1.52 seconds, past all three waiting pictures. Only picture 3 is
  // uploaded, which makes the count 2 rather than 4.
  clock = 45.5 / 30.0;
  Step();
  EXPECT_EQ(component->FramesShown(), 2) << "only the newest of the pictures the clock passed is shown";
  ASSERT_TRUE(StepUntil([&] { return Near(Centre(player), video::TestClipColour(45)); }));
  // Reaching picture 45 one by one would have taken more uploads than this.
  EXPECT_LT(component->FramesShown(), 45);
}

TEST_F(EngineBackendTest, ALoopingClipWrapsToItsStart) {
  NativeVideoPlayer player;
  ASSERT_TRUE(player.Load(Clip().string(), true, nullptr));
  double clock = 0.0;
  Component(player)->SetClock([&] { return clock; });
  player.Play();
  ASSERT_TRUE(StepUntil([&] { return player.IsReady(); }));
  clock = 55.5 / 30.0;
  ASSERT_TRUE(StepUntil([&] { return Near(Centre(player), video::TestClipColour(55)); }));
  // The clip has 60 pictures at 30 per second, so it lasts 2 seconds. The clock goes on to about
  // 2.42 without wrapping itself; the player must take off one round and show picture 12.
  clock = (60 + 12.5) / 30.0;
  EXPECT_TRUE(StepUntil([&] { return Near(Centre(player), video::TestClipColour(12)); }));
}

TEST_F(EngineBackendTest, AnotherExtensionIsCopiedToTheCacheCaseSensitively) {
  const auto content = platform::ReadFile(Clip());
  ASSERT_TRUE(content);
  // The cache name comes from the content, so the three differently named copies below all lead to
  // the same cache file.
  const std::string name = NativeVideoPlayer::ContentHashName(*content);
  // The extension must be exactly .mp4 at the very end: capitals, another ending and a further
  // suffix each force a copy.
  for (const char* file : {"clip.MP4", "clip.bin", "clip.mp4.part"}) {
    const auto path = root / file;
    std::filesystem::copy_file(Clip(), path, std::filesystem::copy_options::overwrite_existing);
    NativeVideoPlayer player;
    ASSERT_TRUE(player.Load(path.string(), false, nullptr)) << file;
    EXPECT_EQ(Component(player)->Source(), (root / "cache" / (name + ".mp4")).string()) << file;
  }
  const auto plain = root / "clip.mp4";
  std::filesystem::copy_file(Clip(), plain);
  NativeVideoPlayer player;
  ASSERT_TRUE(player.Load(plain.string(), false, nullptr));
  // A file that already has the extension is played in place, without a cache copy.
  EXPECT_EQ(Component(player)->Source(), plain.string());
}

// The extension is compared with the end of the whole address, so a query string after .mp4 is
// refused too.
TEST_F(EngineBackendTest, AddressesNeedTheMp4Extension) {
  EngineVideoPlayerBackend backend;
  EXPECT_FALSE(backend.LoadUrl("https://example.org/video.mov", false));
  EXPECT_FALSE(backend.LoadUrl("https://example.org/video.mp4?x=1", false));
  EXPECT_FALSE(backend.LoadUrl("https://example.org/video.MP4", false));
  // The refusals come before a component is made.
  EXPECT_EQ(backend.Player(), nullptr);
  EXPECT_TRUE(EngineVideoPlayerBackend::HasMp4Extension("https://example.org/a.b/video.mp4"));
  EXPECT_FALSE(EngineVideoPlayerBackend::HasMp4Extension("/a.mp4/video"));
}

// The allowed protocols follow from the source, and lower layers are named as well, since https
// runs over tls and tcp. In the last address the text before the @ is user information and the
// host is example.org, so a mere prefix check for the loopback address would be fooled.
TEST(InputPolicyTest, OnlyFilesForPathsAndEncryptedTransportsForAddresses) {
  struct Case {
    const char* source;
    const char* protocols;
  } cases[] = {
      {"/tmp/a.mp4", "file"},
      {"https://example.org/a.mp4", "https,tls,tcp"},
      {"http://127.0.0.1:8787/a.mp4", "http,tcp"},
      {"http://localhost/a.mp4", "http,tcp"},
      {"http://example.org/a.mp4", ""},
      {"http://127.0.0.1@example.org/a.mp4", ""},
  };
  for (const auto& c : cases) {
    const auto policy = video::InputPolicy::For(c.source);
    EXPECT_EQ(policy.protocols, c.protocols) << c.source;
    EXPECT_EQ(policy.formats, "mov,mp4,m4a,3gp,3g2,mj2") << c.source;
  }
}

TEST_F(EngineBackendTest, APlaylistCannotOpenOtherFiles) {
  // An HLS list naming a local file: the format list keeps the demuxer from reading it.
  const auto list = WriteFile("list.mp4", "#EXTM3U\n#EXTINF:1,\nfile:" + Clip().string() + "\n#EXT-X-ENDLIST\n");
  NativeVideoPlayer player;
  int loaded = 0;
  // Load accepts the file because opening happens later; the failure shows only in the frames
  // after it.
  ASSERT_TRUE(player.Load(list.string(), false, [&] { ++loaded; }));
  // The load callback also runs on failure, so it marks the end of the attempt rather than
  // success.
  ASSERT_TRUE(StepUntil([&] { return loaded > 0; }));
  EXPECT_EQ(player.Texture(), nullptr);
  EXPECT_EQ(ErrorLines(), 1);
}

TEST_F(EngineBackendTest, BrokenClipsEndInOneErrorOneCallbackNoTexture) {
  const auto good = platform::ReadFile(Clip());
  ASSERT_TRUE(good);
  std::vector<std::pair<std::string, std::vector<std::byte>>> cases;
  cases.emplace_back("empty", std::vector<std::byte>());
  std::vector<std::byte> garbage(5000);
  // A fixed formula instead of random numbers, so a failure can be repeated: the bytes start 0,
  // 138, 25.
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<std::byte>((i * 7919) % 251);
  cases.emplace_back("garbage", garbage);
  for (int tenth = 0; tenth < 10; ++tenth) {
    // Cuts the clip at each tenth plus 17 bytes. The first cut leaves only 17 bytes, and for a
    // clip of 1000 bytes the last would keep 917.
    const size_t size = good->size() * static_cast<size_t>(tenth) / 10 + 17;
    cases.emplace_back("truncated at " + std::to_string(size), std::vector<std::byte>(good->begin(), good->begin() + static_cast<ptrdiff_t>(size)));
  }
  {
    video::TestClipOptions wide;
    // The file itself is valid and only its width of 4112 exceeds the limit, so this tests the
    // size check and not the parser.
    wide.width = 4112;
    wide.height = 16;
    wide.frames = 2;
    wide.sound = false;
    std::string error;
    const auto path = root / "wide.mp4";
    ASSERT_TRUE(video::WriteTestClip(path.string(), wide, error)) << error;
    cases.emplace_back("a side above 4096", *platform::ReadFile(path));
  }
  for (const auto& [name, bytes] : cases) {
    // Each case must log exactly one line of its own.
    logged.clear();
    const auto path = root / "broken.mp4";
    std::filesystem::remove(path);
    ASSERT_TRUE(platform::WriteFileAtomic(path, bytes));
    NativeVideoPlayer player;
    int loaded = 0;
    ASSERT_TRUE(player.Load(path.string(), false, [&] { ++loaded; })) << name;
    player.Play();
    EXPECT_TRUE(StepUntil([&] { return loaded > 0; })) << name;
    // More frames after the first callback, so that a repeated callback or error would be caught.
    Step(5);
    EXPECT_EQ(loaded, 1) << name;
    EXPECT_EQ(player.Texture(), nullptr) << name;
    EXPECT_EQ(ErrorLines(), 1) << name;
    player.Destroy();
    // Destroying a failed player must not call back again.
    EXPECT_EQ(loaded, 1) << name;
  }
}

// A decoding thread that ends without a word, or hangs inside a call, must not leave the player
// waiting for pictures for good: the playback ends with one error line and no more pictures.
TEST_F(EngineBackendTest, ADecoderThatDiesOrHangsEndsThePlaybackWithAnError) {
  using Fault = video::VideoDecoder::TestFault;
  struct Case {
    Fault fault;
    const char* message;
  };
  for (const Case& c : {Case{Fault::Die, "the video decoder stopped"}, Case{Fault::Hang, "the video decoder stalled"}}) {
    logged.clear();
    // The fault is set for the whole process, and before Load, so that the decoder made there
    // meets it.
    video::VideoDecoder::SetTestFault(c.fault, 5);
    NativeVideoPlayer player;
    int loaded = 0;
    // Looping, so reaching the end of the clip cannot be what stops the playback.
    ASSERT_TRUE(player.Load(Clip().string(), true, [&] { ++loaded; })) << c.message;
    VideoPlayerComponent* component = Component(player);
    ASSERT_NE(component, nullptr);
    // A short limit lets the hang be noticed well within StepUntil's time.
    component->SetStallSeconds(0.3);
    double clock = 0.0;
    component->SetClock([&] { return clock; });
    player.Play();
    int errors = 0;
    std::string raised;
    component->AddErrorHandler([&](const std::string& message) {
      ++errors;
      raised = message;
    });
    // The clock runs on as a frame loop's would, so the player keeps asking for pictures.
    EXPECT_TRUE(StepUntil([&] {
      clock += 1.0 / 30.0;
      return component->HasFailed();
    })) << c.message;
    // Switched off again so that later decoders run normally.
    video::VideoDecoder::SetTestFault(Fault::None, 0);
    EXPECT_EQ(raised, c.message);
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(loaded, 1) << "the pictures before the fault prepared the player";
    EXPECT_FALSE(component->IsPlaying());
    const int64_t shown = component->FramesShown();
    EXPECT_LE(shown, 5);
    // After the failure the picture count must stand still and the error must not be raised again.
    Step(10);
    EXPECT_EQ(component->FramesShown(), shown);
    EXPECT_EQ(errors, 1) << "raised once";
    const auto lines = Logged(platform::Log::Level::Error);
    ASSERT_EQ(lines.size(), 1u) << c.message;
    EXPECT_NE(lines[0].find(std::string("the playback stopped: ") + c.message), std::string::npos) << lines[0];
    // Given up on, a hung thread does not hold the player's end up.
    const auto start = std::chrono::steady_clock::now();
    // A hung thread never finishes, so waiting for it here would block; the time limit below
    // catches that.
    player.Destroy();
    Step(5);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  }
}

// The watchdog only fires on a thread that is stuck: a healthy one waiting for room in its ring,
// or a paused player, keeps coming round its loop.
TEST_F(EngineBackendTest, AHealthyDecoderWaitingForRoomIsNoStall) {
  NativeVideoPlayer player;
  ASSERT_TRUE(player.Load(Clip().string(), true, nullptr));
  VideoPlayerComponent* component = Component(player);
  ASSERT_NE(component, nullptr);
  component->SetStallSeconds(0.2);
  component->SetClock([] { return 0.0; });  // the clock stands still: the ring fills and stays full
  player.Play();
  ASSERT_TRUE(StepUntil([&] { return player.IsReady(); }));
  // Waits 800 milliseconds, four times the stall limit, so a watchdog that mistook a full ring for
  // a hang would have fired.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
  while (std::chrono::steady_clock::now() < until) {
    Step();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(component->HasFailed());
  EXPECT_EQ(ErrorLines(), 0);
}

TEST_F(EngineBackendTest, DataFallsBackToACacheFileAndPlays) {
  const auto content = platform::ReadFile(Clip());
  ASSERT_TRUE(content);
  NativeVideoPlayer player;
  // Passes bytes instead of a path. The engine plays files, so the bytes are written to the cache
  // under their content hash.
  ASSERT_TRUE(player.Load(&*content, false, nullptr));
  player.Play();
  EXPECT_TRUE(StepUntil([&] { return player.IsReady(); }));
  EXPECT_TRUE(std::filesystem::exists(root / "cache" / (NativeVideoPlayer::ContentHashName(*content) + ".mp4")));
}

}  // namespace
}  // namespace video_test

namespace video_test {
namespace {

// The sound goes through the platform mixer (rendered offline here), at volume x master, and
// its clock moves the picture.
class EngineSoundTest : public EngineBackendTest {
 protected:
  struct Heard {
    double rms = 0.0;
    double frequency = 0.0;
    bool pictureMoved = false;
  };
  // Plays 1.5 seconds of the clip at the two volumes and measures what the mixer puts out.
  Heard Play(float volume, float master) {
    auto audio = platform::AudioSystem::CreateOffline(48000);
    // The master volume is shared by all players and stays set after this returns, so each run
    // sets it anew.
    NativeVideoPlayer::SetGlobalVolume(master);
    NativeVideoPlayer player;
    player.SetVolume(volume);
    // Not a fatal assertion, because those cannot be used in a function that returns a value.
    EXPECT_TRUE(player.Load(Clip().string(), false, nullptr));
    player.Play();
    std::vector<float> all;
    // One thirtieth of a second at 48000 Hz is 1600 frames, with two interleaved samples each, so
    // sound and picture advance by the same amount per step.
    std::vector<float> chunk(1600 * 2);
    Heard heard;
    for (int frame = 0; frame < 45; ++frame) {
      // Let the decoder keep up with a mixer that runs faster than real time.
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
      Step();
      audio->Render(chunk);
      all.insert(all.end(), chunk.begin(), chunk.end());
      // Picture 20 is due at about 0.67 seconds, well inside the 1.5 seconds rendered. It is noted
      // on the way because later pictures replace it.
      if (Near(Centre(player), video::TestClipColour(20))) heard.pictureMoved = true;
    }
    player.Destroy();
    Step(5);
    // The left channel, from its first sound on.
    std::vector<float> left;
    for (size_t i = 0; i < all.size(); i += 2) left.push_back(all[i]);
    size_t start = 0;
    while (start < left.size() && std::fabs(left[start]) < 1e-4f) ++start;
    // At most half a second is measured, from the first audible sample on. If nothing is heard the
    // count is 0 and the results stay 0, which the caller's check on full.rms catches.
    const size_t count = std::min<size_t>(left.size() - start, 24000);
    double sum = 0.0;
    int crossings = 0;
    for (size_t i = start + 1; i < start + count; ++i) {
      sum += left[i] * left[i];
      if ((left[i - 1] < 0) != (left[i] < 0)) ++crossings;
    }
    if (count > 1) {
      heard.rms = std::sqrt(sum / static_cast<double>(count));
      // A tone crosses zero twice per period: 440 crossings in 24000 samples are 220 periods in
      // half a second, so 440 Hz.
      heard.frequency = crossings / 2.0 / (static_cast<double>(count) / 48000.0);
    }
    return heard;
  }
};

TEST_F(EngineSoundTest, TheToneReachesTheMixerAtVolumeTimesMaster) {
  const Heard full = Play(1.0f, 1.0f);
  // Fatal, since this level is the divisor below.
  ASSERT_GT(full.rms, 0.05) << "the tone is heard";
  EXPECT_NEAR(full.frequency, 440.0, 15.0);
  EXPECT_TRUE(full.pictureMoved);
  const Heard quiet = Play(0.5f, 0.8f);
  // 0.5 times 0.8 is 0.4. Comparing two runs cancels the level of the tone itself, which need not
  // be known.
  EXPECT_NEAR(quiet.rms / full.rms, 0.4, 0.04);
}

}  // namespace
}  // namespace video_test

namespace video_test {
namespace {

// Limits what a decoder stores when nobody takes from it, so that an idle player does not decode
// the whole clip into memory.
TEST_F(EngineBackendTest, ADecoderHoldsAtMostThreeFramesAndHalfASecondOfSound) {
  auto made = std::make_shared<video::VideoDecoder>(Clip().string(), false, 48000);
  video::VideoDecoder& decoder = *made;
  decoder.Start();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // left alone, it fills what it may
  ASSERT_TRUE(decoder.Opened());
  // Taking without releasing: every picture it holds comes out once, and no more are made.
  int held = 0;
  while (decoder.Take(1e9, true) >= 0) ++held;
  // Time in which a decoder that ignored its limit would produce more. The pictures taken are not
  // released, so their places stay occupied and the count must remain 3.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  while (decoder.Take(1e9, true) >= 0) ++held;
  EXPECT_EQ(held, 3);
  auto sound = decoder.Sound();
  ASSERT_NE(sound, nullptr);
  // A quarter second at 48000 Hz is 12000 frames.
  EXPECT_EQ(sound->CapacityFrames(), 12000) << "a quarter second in the ring, a quarter waiting";
  decoder.Stop();
}

}  // namespace
}  // namespace video_test
