/*
 * Checks what NativeVideoPlayer asks of its back end and when it reports a load, with FakeBackend
 * answering from a script that the test edits. A test loads a small file, changes the script,
 * steps the world and then reads script->calls, script->volumes or the count in loaded. A change
 * such as prepared = true is followed by a Step, because the player takes it up in a frame and not
 * at once.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/file_io.h"
#include "video/native_video_player.h"
#include "video/null_video_player.h"
#include "video_fixture.h"

namespace video_test {
namespace {

using ::testing::ElementsAre;
using video::NativeVideoPlayer;

class FacadeTest : public VideoFixture {
 protected:
  void SetUp() override {
    VideoFixture::SetUp();
    // The base SetUp has to run first: it resets the back end choice, which would undo this one,
    // and makes the folder that WriteFile writes to.
    UseFakeBackend();
    file = WriteFile("clip.mp4", "bytes").string();
  }
  std::string file;
  int loaded = 0;
  NativeVideoPlayer::LoadedCallback Count() {
    return [this] { ++loaded; };
  }
};

TEST_F(FacadeTest, PlayBeforeReadyWaitsForTheTexture) {
  NativeVideoPlayer player;
  ASSERT_TRUE(player.Load(file, false, Count()));
  player.Play();
  Step(2);
  EXPECT_EQ(loaded, 0);
  // Play was accepted but not passed on; it reaches the back end in the frame where the texture is
  // there.
  EXPECT_THAT(script->calls, ElementsAre("LoadLocal " + file));
  script->prepared = true;
  Step();
  EXPECT_EQ(loaded, 1);
  EXPECT_THAT(script->calls, ElementsAre("LoadLocal " + file, "Play"));
  EXPECT_EQ(player.Width(), 64);
  EXPECT_EQ(player.Height(), 32);
  Step(3);
  EXPECT_EQ(loaded, 1);
}

TEST_F(FacadeTest, PauseBeforeReadyLeavesTheVideoUnstarted) {
  NativeVideoPlayer player;
  ASSERT_TRUE(player.Load(file, false, Count()));
  player.Play();
  player.Pause();
  script->prepared = true;
  Step();
  // Pause cancels the remembered Play, so the back end sees neither of them.
  EXPECT_THAT(script->calls, ElementsAre("LoadLocal " + file));
}

TEST_F(FacadeTest, PlayTwiceCallsTheBackendOnceAndPauseWhenNotPlayingDoesNothing) {
  NativeVideoPlayer player;
  ASSERT_TRUE(player.Load(file, false, nullptr));
  script->prepared = true;
  Step();
  player.Pause();
  player.Play();
  player.Play();
  player.Stop();
  player.Stop();
  // Of the five control calls two get through. The Pause before any Play, the second Play and the
  // second Stop change nothing and are dropped.
  EXPECT_THAT(script->calls, ElementsAre("LoadLocal " + file, "Play", "Stop"));
}

TEST_F(FacadeTest, PreparedWithoutTextureCallsOnceAndStaysUnready) {
  // The back end now says it is prepared while GetTexture gives null. The load is still reported,
  // once in three frames, but the player does not count as ready.
  script->withTexture = false;
  NativeVideoPlayer player;
  ASSERT_TRUE(player.Load(file, false, Count()));
  script->prepared = true;
  Step(3);
  EXPECT_EQ(loaded, 1);
  EXPECT_FALSE(player.IsReady());
  EXPECT_EQ(player.Texture(), nullptr);
  EXPECT_EQ(player.Width(), 0);
}

TEST_F(FacadeTest, DestroyWhilePreparingCallsLoadedOnceAndTheBackendGoesOnTheFourthFrame) {
  NativeVideoPlayer player;
  ASSERT_TRUE(player.Load(file, false, [&] {
    ++loaded;
    // The callback runs from inside Destroy, and the texture must already read as gone by then.
    EXPECT_EQ(player.Texture(), nullptr);
  }));
  player.Play();
  player.Destroy();
  EXPECT_EQ(loaded, 1);
  EXPECT_FALSE(player.HasBackend());
  // Destroy detaches the back end at once but releases it later: three frames still show 0, the
  // fourth shows 1.
  for (int frame = 0; frame < 3; ++frame) {
    Step();
    EXPECT_EQ(script->destroyed, 0) << "frame " << frame;
  }
  Step();
  EXPECT_EQ(script->destroyed, 1);
  Step(3);
  EXPECT_EQ(script->destroyed, 1);
  EXPECT_EQ(loaded, 1);
}

TEST_F(FacadeTest, ReloadCallsThePendingCallbackFirstAndTheTextureReadsAsGoneLater) {
  NativeVideoPlayer player;
  int first = 0;
  ASSERT_TRUE(player.Load(file, false, [&] { ++first; }));
  script->prepared = true;
  Step();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(player.Width(), 64);
  // Both back ends share one script, so without this the new one would be prepared as soon as it
  // is loaded.
  script->prepared = false;
  ASSERT_TRUE(player.Load(file, false, Count()));
  EXPECT_EQ(first, 1);
  Step(4);
  EXPECT_EQ(script->destroyed, 1);
  EXPECT_EQ(player.Width(), 0) << "the old back end released its texture";
  player.Destroy();
  // The second load never became prepared, so its callback is still owed and Destroy makes the
  // call.
  EXPECT_EQ(loaded, 1);
}

TEST_F(FacadeTest, LoadFailures) {
  NativeVideoPlayer player;
  EXPECT_FALSE(player.Load(std::string(), false, Count()));
  EXPECT_EQ(loaded, 0) << "an empty path calls nothing";
  EXPECT_FALSE(player.Load((root / "missing.mp4").string(), false, Count()));
  // From here each failure adds exactly one call, made before Load returns: missing file 1,
  // refused address 2, refused file 3, null data 4.
  EXPECT_EQ(loaded, 1);
  EXPECT_FALSE(player.Load("https://example.org/a.mp4", false, Count()));
  EXPECT_EQ(loaded, 2);
  script->loadLocal = false;
  EXPECT_FALSE(player.Load(file, false, Count()));
  EXPECT_EQ(loaded, 3);
  EXPECT_FALSE(player.Load(static_cast<const std::vector<std::byte>*>(nullptr), false, Count()));
  EXPECT_EQ(loaded, 4);
  EXPECT_FALSE(player.HasBackend());
  EXPECT_EQ(NativeVideoPlayer::LivePlayerCount(), 0u);
}

TEST_F(FacadeTest, DataGoesThroughOneCacheFileNamedByItsContent) {
  const std::string text = "video bytes";
  std::vector<std::byte> data(reinterpret_cast<const std::byte*>(text.data()),
                              reinterpret_cast<const std::byte*>(text.data()) + text.size());
  const std::string name = NativeVideoPlayer::ContentHashName(data);
  EXPECT_EQ(name.size(), 32u);
  const auto cached = root / "cache" / (name + ".mp4");
  NativeVideoPlayer player;
  ASSERT_TRUE(player.Load(&data, true, Count()));
  // The script refuses LoadData by default, so that back end is destroyed and the bytes are loaded
  // again as a file.
  EXPECT_THAT(script->calls, ElementsAre("LoadData", "Destroy", "LoadLocal " + cached.string()));
  ASSERT_TRUE(std::filesystem::exists(cached));
  const auto written = std::filesystem::last_write_time(cached);

  NativeVideoPlayer second;
  ASSERT_TRUE(second.Load(&data, true, nullptr));
  EXPECT_EQ(std::filesystem::last_write_time(cached), written) << "an intact file is reused";

  // A file with the right name but other content must be written anew, so the name alone is not
  // enough for reuse.
  WriteFile("cache/" + name + ".mp4", "damaged");
  NativeVideoPlayer third;
  ASSERT_TRUE(third.Load(&data, true, nullptr));
  auto content = platform::ReadFile(cached);
  ASSERT_TRUE(content);
  EXPECT_EQ(NativeVideoPlayer::ContentHashName(*content), name);
}

TEST_F(FacadeTest, ContentHashNameIsTheMd5InLowerCaseHex) {
  EXPECT_EQ(NativeVideoPlayer::ContentHashName({}), "d41d8cd98f00b204e9800998ecf8427e");
  const std::string abc = "abc";
  EXPECT_EQ(NativeVideoPlayer::ContentHashName(std::as_bytes(std::span(abc))), "900150983cd24fb0d6963f7d28e17f72");
}

TEST_F(FacadeTest, VolumesMultiplyAndClamp) {
  NativeVideoPlayer::SetGlobalVolume(0.5f);
  NativeVideoPlayer player;
  player.SetVolume(0.5f);
  ASSERT_TRUE(player.Load(file, false, nullptr));
  ASSERT_FALSE(script->volumes.empty());
  EXPECT_FLOAT_EQ(script->volumes.back(), 0.25f);
  NativeVideoPlayer::SetGlobalVolume(3.0f);
  // The global 3.0 is clamped to 1 before multiplying: 1 x 0.5 gives 0.5. Clamping just the
  // product 1.5 would give 1.
  EXPECT_FLOAT_EQ(script->volumes.back(), 0.5f);
  player.SetVolume(-1.0f);
  EXPECT_FLOAT_EQ(script->volumes.back(), 0.0f);
}

TEST_F(FacadeTest, DataLoadIgnoresForceEngineBackend) {
  NativeVideoPlayer::ForceEngineBackend(true);
  script->loadData = true;
  std::vector<std::byte> data(4);
  NativeVideoPlayer player;
  ASSERT_TRUE(player.Load(&data, false, nullptr));
  // The fake was registered with engine = false, so its name shows that the forced engine choice
  // was not followed.
  EXPECT_EQ(player.Backend()->TypeName(), "FakeBackend");
}

TEST(NullVideoPlayerTest, EveryLoadFails) {
  video::NullVideoPlayer null;
  EXPECT_FALSE(video::NullVideoPlayer::IsAvailable());
  EXPECT_FALSE(null.LoadLocal("a.mp4", false));
  EXPECT_FALSE(null.LoadUrl("https://a/b.mp4", false));
  EXPECT_FALSE(null.LoadData({}, false));
  EXPECT_FALSE(null.IsPrepared());
}

}  // namespace
}  // namespace video_test
