#pragma once

#include "commands/audio.h"
#include "video/native_video_player.h"

namespace app {

// What the app hands the audio module: its master volume reaches every video player.
class VideoMasterVolume final : public commands::IVideoMasterVolume {
 public:
  void SetMasterVolume(float volume) override { video::NativeVideoPlayer::SetGlobalVolume(volume); }
};

}  // namespace app
