// Opens and closes a window, as narrio does, so that the graphics driver's own leak is there to be
// suppressed, then leaks a block of its own: the leak check must still report that one.
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/display.h"

[[gnu::noinline]] char* LeakProbeLeaksOnPurpose();
[[gnu::noinline]] char* LeakProbeLeaksOnPurpose() {
  char* block = new char[48];
  std::memset(block, 1, 48);
  return block;
}

int main() {
  {
    platform::Display::Options options;
    options.mode = platform::Display::Mode::Window;
    std::unique_ptr<platform::Display> display = platform::Display::Open(options);
    if (!display) {
      std::fputs("leak_probe: cannot open a window\n", stderr);
      return 3;
    }
  }
  static char* volatile kept;
  kept = LeakProbeLeaksOnPurpose();
  kept = nullptr;  // the only pointer gone: a leak
  return 0;
}
