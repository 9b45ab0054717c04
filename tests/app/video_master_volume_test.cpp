/*
 * Sets the master volume through the commands interface and reads it back from the video player's
 * static volume: 0.25 passes unchanged, 2.0 becomes 1.0.
 */
#include "app/video_master_volume.h"

#include <gtest/gtest.h>

namespace {

TEST(VideoMasterVolumeTest, TheAudioModulesMasterVolumeBecomesTheVideosGlobalVolumeClamped) {
  app::VideoMasterVolume master;
  commands::IVideoMasterVolume& asSeen = master;
  asSeen.SetMasterVolume(0.25f);
  EXPECT_FLOAT_EQ(video::NativeVideoPlayer::GlobalVolume(), 0.25f);
  asSeen.SetMasterVolume(2.0f);
  EXPECT_FLOAT_EQ(video::NativeVideoPlayer::GlobalVolume(), 1.0f);
  video::NativeVideoPlayer::ResetSelection();
}

}  // namespace
