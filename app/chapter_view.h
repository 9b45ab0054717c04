#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace platform {
class Camera;
class World;
}  // namespace platform

namespace app {

class ChapterListener;
class StoryScreen;

// One chapter played with the story screen over whatever the scene shows, with a stand-in
// session (priced choices are refused). Its end shows the chapter-end dialog: restart plays it
// again, the other buttons quit.
class ChapterView {
 public:
  // `playHere`: load and start the chapter on a scene of the story screen's own (else another
  // view, the scene's, plays it). None, with the reason in `error`, when the screen or the
  // chapter cannot be read.
  static std::unique_ptr<ChapterView> Open(platform::World& world, platform::Camera& camera,
                                           const std::filesystem::path& chapterFile, bool autoMode, bool playHere,
                                           std::string& error);
  ~ChapterView();
  ChapterView(const ChapterView&) = delete;
  ChapterView& operator=(const ChapterView&) = delete;

  StoryScreen& Screen() const { return *_screen; }

 private:
  ChapterView() = default;
  std::unique_ptr<StoryScreen> _screen;
  std::unique_ptr<ChapterListener> _listener;
};

}  // namespace app
