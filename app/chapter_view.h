#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/handle.h"

namespace platform {
class GameObject;
class World;
}  // namespace platform

namespace commands {
class TextLogModule;
}  // namespace commands

namespace ui {
class GameUIController;
}  // namespace ui

namespace app {

class ChapterListener;

// One chapter played with the story screen over whatever the scene shows: the content module, a
// text log and stand-in listeners (priced choices are refused). Its end shows the chapter-end
// dialog: restart plays it again, the other buttons quit.
class ChapterView {
 public:
  // `playHere`: load and start the chapter (else another view, the scene's, plays it). None,
  // with the reason in `error`, when the screen or the chapter cannot be read.
  static std::unique_ptr<ChapterView> Open(platform::World& world, const std::filesystem::path& chapterFile,
                                           bool autoMode, bool playHere, std::string& error);
  ~ChapterView();
  ChapterView(const ChapterView&) = delete;
  ChapterView& operator=(const ChapterView&) = delete;

 private:
  ChapterView() = default;
  std::unique_ptr<ChapterListener> _listener;
  std::unique_ptr<commands::TextLogModule> _log;
  std::unique_ptr<ui::GameUIController> _controller;
  platform::Handle<platform::GameObject> _screen;
  platform::Handle<platform::GameObject> _content;
  platform::Handle<platform::GameObject> _engine;
  platform::Handle<platform::GameObject> _router;
};

}  // namespace app
