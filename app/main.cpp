#include <csignal>
#include <exception>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/app_init.h"
#include "app/app_services.h"
#include "app/autoplay.h"
#include "app/build_info.h"
#include "app/command_line.h"
#include "app/memory_report.h"
#include "app/chapter_view.h"
#include "app/scene_view.h"
#include "app/ui_view.h"
#include "app/video_view.h"
#include "platform/application.h"
#include "platform/camera.h"
#include "platform/crash_report_metadata.h"
#include "platform/display.h"
#include "platform/frame_loop.h"
#include "platform/graphics.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/out_of_memory.h"
#include "platform/png_writer.h"
#include "platform/world.h"

namespace {

void RequestQuit(int) { platform::Application::Quit(); }

int Run(int argc, char** argv) {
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

  // A bad steps file is a usage error: said before anything opens.
  std::optional<std::vector<app::AutoplayStep>> autoplaySteps;
  if (!options.autoplay.empty()) {
    std::string error;
    autoplaySteps = app::LoadAutoplay(options.autoplay, error);
    if (!autoplaySteps) {
      std::fprintf(stderr, "narrio: autoplay %s\n", error.c_str());
      return 2;
    }
  }

  platform::Application::Configure({options.dataDir, {}});
  platform::CrashReportMetadata::InstallCrashHandler(platform::Application::PersistentDataPath());
  app::BuildInfo::Initialize(app::BuildInfo::DefaultPath());
  std::signal(SIGINT, RequestQuit);
  std::signal(SIGTERM, RequestQuit);

  // The story screen's frame pacing: vertical sync where the display honours it, else the limiter.
  platform::Application::SetVSyncCount(-1);
  platform::Application::SetTargetFrameRate(30);

  const bool window = app::UseWindow(options, platform::Display::Available());
  platform::Display::Options displayOptions;
  displayOptions.mode = window ? platform::Display::Mode::Window : platform::Display::Mode::Headless;
  displayOptions.vSyncCount = platform::Application::VSyncCount();
  std::unique_ptr<platform::Display> display = platform::Display::Open(displayOptions);
  if (!display) {
    std::fprintf(stderr, "narrio: cannot open the %s\n", window ? "window" : "offscreen screen");
    return 1;
  }

  platform::World world;
  // The empty story screen until a story is loaded.
  platform::GameObject* eye = world.CreateObject("Main Camera");
  eye->Local().position = {0.0f, 0.0f, -10.0f};
  auto* camera = eye->AddComponent<platform::Camera>();
  camera->SetBackgroundColor({0.06f, 0.06f, 0.09f, 1.0f});

  // After the world, so that their routines and frame hook have one; destroyed before it.
  app::AppServices services(options.deepLink);

  // The story screen first: the chapter's first state may be prepared as soon as it is set.
  std::unique_ptr<app::ChapterView> chapterView;
  if (!options.chapter.empty()) {
    std::string error;
    chapterView = app::ChapterView::Open(world, *camera, options.chapter, options.autoMode, options.scene.empty(), error);
    if (!chapterView) {
      std::fprintf(stderr, "narrio: %s\n", error.c_str());
      return 1;
    }
  }

  std::unique_ptr<app::SceneView> sceneView;
  if (!options.scene.empty()) {
    sceneView = app::SceneView::Open(world, *camera, options.scene, options.chapter, options.fixedStep > 0.0);
    if (!sceneView) return 1;  // the log has said why
  }

  std::unique_ptr<app::VideoView> videoView;
  if (!options.video.empty()) {
    videoView = app::VideoView::Open(*camera, options.video);
    if (!videoView) return 1;
  }

  if (!options.frameDump.empty()) {
    std::error_code error;
    std::filesystem::create_directories(options.frameDump, error);
    if (error) {
      std::fprintf(stderr, "narrio: cannot make the folder %s: %s\n", options.frameDump.c_str(),
                   error.message().c_str());
      return 1;
    }
  }

  std::unique_ptr<app::UiView> uiView;
  if (!options.ui.empty()) {
    std::string error;
    uiView = app::UiView::Open(world, *camera, options.ui, error);
    if (!uiView) {
      std::fprintf(stderr, "narrio: %s\n", error.c_str());
      return 1;
    }
  }

  // Without a screen of its own to show, narrio is the app: its screens, then the start sequence.
  std::unique_ptr<app::Init> appShell;
  if (options.scene.empty() && options.ui.empty() && options.chapter.empty() && options.video.empty()) {
    appShell = app::Init::Setup(world, camera, services);
  }

  std::unique_ptr<app::Autoplay> autoplay;
  if (autoplaySteps) autoplay = std::make_unique<app::Autoplay>(world, std::move(*autoplaySteps));

  bool screenshotFailed = false;
  bool screenshotWritten = false;
  bool memoryReported = false;
  auto reportMemory = [&] {
    if (!options.memoryReport || memoryReported) return;
    memoryReported = true;
    std::fputs(app::MemoryReport(world.Clock().FrameCount()).c_str(), stdout);
    std::fflush(stdout);
  };
  world.SetRenderHook([&] {
    platform::Graphics::RenderFrame(world);
    if (!options.frameDump.empty() && !screenshotFailed && world.Clock().FrameCount() % options.frameEvery == 0) {
      char name[32];
      std::snprintf(name, sizeof name, "frame-%04llu.png", static_cast<unsigned long long>(world.Clock().FrameCount()));
      const std::vector<uint8_t> pixels = display->ReadScreen();
      if (!platform::WritePng((std::filesystem::path(options.frameDump) / name).string(), display->Width(),
                              display->Height(), pixels)) {
        platform::Log::Error("app", std::string("cannot write ") + name);
        screenshotFailed = true;
      }
    }
    // The last frame: the bounded run's, or the one in which the app was asked to quit.
    const bool last = world.Clock().FrameCount() == options.frames || platform::Application::QuitRequested();
    if (!options.screenshot.empty() && last && !screenshotWritten) {
      screenshotWritten = true;
      const std::vector<uint8_t> pixels = display->ReadScreen();
      if (platform::WritePng(options.screenshot, display->Width(), display->Height(), pixels)) {
        platform::Log::Info("app", "wrote " + options.screenshot);
      } else {
        screenshotFailed = true;
      }
    }
    if (last) reportMemory();
    display->Present();
  });

  platform::FrameLoopOptions loop;
  loop.maxFrames = options.frames;
  // A bounded headless run renders as fast as it can; anything open-ended keeps the pace, which
  // vertical sync gives where it works.
  loop.paced = !display->VSyncActive() && !(!window && options.frames > 0);
  loop.fixedStep = options.fixedStep;
  // The app run headless for a number of frames renders as fast as it can, so its story time is
  // counted in frames at the app's pace: the same frames on any machine, however loaded.
  if (loop.fixedStep == 0.0 && appShell && !window && options.frames > 0) {
    loop.fixedStep = 1.0 / platform::Application::TargetFrameRate();
  }
  loop.beforeFrame = [&world, &options, &autoplay] {
    if (autoplay) autoplay->BeforeFrame();
    // A scripted tap: pressed in its frame, released in the next.
    const uint64_t next = world.Clock().FrameCount() + 1;
    if (options.tapFrame != 0 && (next == options.tapFrame || next == options.tapFrame + 1)) {
      platform::InputEvent tap;
      tap.type = next == options.tapFrame ? platform::InputEvent::Type::PointerDown : platform::InputEvent::Type::PointerUp;
      tap.position = {options.tapX, options.tapY};
      platform::Input::Queue(tap);
    }
    platform::Input::Update();
  };
  const uint64_t frames = platform::RunFrameLoop(world, loop);
  reportMemory();
  platform::Log::Info("app", "ran " + std::to_string(frames) + " frames");
  appShell.reset();
  if (autoplay) autoplay->OnRunEnded();
  if (autoplay && !autoplay->Error().empty()) {
    std::fprintf(stderr, "narrio: autoplay %s: %s\n", options.autoplay.c_str(), autoplay->Error().c_str());
    return 1;
  }
  if (videoView && videoView->Failed()) return 1;  // the log has said why
  return screenshotFailed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Whatever goes wrong (memory running out among it), the program ends with a message and a
  // failure status, not an abort.
  return platform::RunProgram("narrio", [&] { return Run(argc, argv); });
}
