#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// The screen and its GL ES 3 context: a window (SDL), or an offscreen target that stands for
// the screen when headless (EGL without a surface; SDL's offscreen driver where that fails).
// Both render through the same code: only the screen's framebuffer differs. One display exists
// at a time; it lives on the main thread.
class Display {
 public:
  enum class Mode : uint8_t { Window, Headless };

  struct Options {
    Mode mode = Mode::Headless;
    int width = 1280;
    int height = 720;
    std::string title = "narrio";
    // 0 off, 1 every refresh, -1 adaptive; a window that cannot honour it runs without.
    int vSyncCount = 0;
  };

  // None, with the reason in the log, when no context can be made.
  static std::unique_ptr<Display> Open(const Options& options);
  // A window system is there to open windows on (DISPLAY or WAYLAND_DISPLAY is set).
  static bool Available();

  ~Display();
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  Mode GetMode() const;
  int Width() const;
  int Height() const;
  // Frames are paced by the display's refresh.
  bool VSyncActive() const;

  // Shows the frame drawn into the screen (swaps the window's buffers; waits for the GPU when
  // headless, so that a frame costs what it costs).
  void Present();
  // The screen's pixels as RGBA, top row first, opaque as shown; read before Present.
  std::vector<uint8_t> ReadScreen() const;

  struct Impl;

 private:
  explicit Display(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> _impl;
};

}  // namespace platform
