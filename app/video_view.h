#pragma once

#include <memory>
#include <string>

#include "platform/handle.h"
#include "platform/material.h"
#include "video/native_video_player.h"

namespace platform {
class Camera;
class GameObject;
}  // namespace platform

namespace app {

// One video shown on its own, centred and as tall as the camera's view, playing at once.
class VideoView {
 public:
  // Null, with an error logged, when the player refuses the file. A file that opens but shows no
  // picture (not a video, empty, cut short) is found once the player has tried it: the view then
  // logs it, asks the app to quit and reads as failed.
  static std::unique_ptr<VideoView> Open(platform::Camera& camera, const std::string& file);
  bool Failed() const { return _failed; }
  ~VideoView();
  VideoView(const VideoView&) = delete;
  VideoView& operator=(const VideoView&) = delete;

 private:
  VideoView() = default;
  void OnLoaded();

  platform::Handle<platform::Camera> _camera;
  platform::Handle<platform::GameObject> _object;
  std::shared_ptr<platform::Material> _material;
  std::string _file;
  bool _opening = false;
  bool _closing = false;
  bool _failed = false;
  std::unique_ptr<video::NativeVideoPlayer> _player = std::make_unique<video::NativeVideoPlayer>();
};

}  // namespace app
