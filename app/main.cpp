#include <csignal>
#include <cstdio>
#include <string>

#include "app/command_line.h"
#include "platform/application.h"
#include "platform/frame_loop.h"
#include "platform/log.h"
#include "platform/world.h"

namespace {

void RequestQuit(int) { platform::Application::Quit(); }

}  // namespace

int main(int argc, char** argv) {
  const app::CommandLineResult parsed = app::ParseCommandLine({argv + 1, static_cast<size_t>(argc - 1)});
  if (!parsed.options) {
    std::fprintf(stderr, "narrio: %s\n%s", parsed.error.c_str(), app::Usage());
    return 2;
  }
  const app::CommandLine& options = *parsed.options;
  if (options.help) {
    std::fputs(app::Usage(), stdout);
    return 0;
  }

  platform::Application::Configure({options.dataDir, {}});
  std::signal(SIGINT, RequestQuit);
  std::signal(SIGTERM, RequestQuit);

  // The story screen's frame pacing.
  platform::Application::SetVSyncCount(-1);
  platform::Application::SetTargetFrameRate(30);

  platform::World world;
  platform::FrameLoopOptions loop;
  loop.maxFrames = options.frames;
  // A bounded headless run renders as fast as it can; anything open-ended keeps the pace.
  loop.paced = !(options.headless && options.frames > 0);
  const uint64_t frames = platform::RunFrameLoop(world, loop);
  platform::Log::Info("app", "ran " + std::to_string(frames) + " frames");
  return 0;
}
