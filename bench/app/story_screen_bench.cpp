// A typing frame of the story screen at 1280x720: the sample scene's background and four
// characters moving, the text box typing (24 characters a second), over the engine with every module
// of a play (content, audio, flow, QTE, text log) and the game UI; against the same scene and
// moves played by the engine on the 2D scene alone (the yardstick, within 1.3x). Every frame's
// allocations are counted by a replaced operator new once the screen is warm.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "app/scene_view.h"
#include "app/story_screen.h"
#include "bench/common/process_cpu.h"
#include "bench/common/quad_field.h"
#include "engine/chapter.h"
#include "engine/drama_script_loader.h"
#include "engine/engine.h"
#include "engine/scene_commands.h"
#include "engine/scene_data.h"
#include "engine/ui_commands.h"
#include "platform/camera.h"
#include "platform/file_io.h"
#include "platform/graphics.h"
#include "platform/world.h"
#include "resources/folder_resource_provider.h"
#include "resources/resource_provider.h"
#include "scene/scene_2d.h"
#include "scene/scene_records.h"
#include "tests/particles/allocation_counter.h"
#include "ui/game_text_ui.h"
#include "ui/game_ui_view.h"

namespace {

// Measures the frame time, draw calls and allocations of a story screen while its text types, and
// of the same moving scene without the screen. Rig builds either variant and gives the engine a
// chapter made in code; RunFrames warms it up, takes the starting counts and steps the world with
// drawing in the render hook. The two variants differ in the text command and in what surrounds
// the scene, so the gap between them is the cost of the screen and its text.
constexpr int WarmFrames = 10;
// Together with the 10 warm frames this is 130 frames of 1/30 s, about 4.3 s. At 24 characters a
// second some 104 characters are typed, fewer than the 127 of the line, so typing lasts to the
// end.
constexpr int MeasuredFrames = 120;
constexpr float CharactersPerSecond = 24.0f;  // a new character in four frames of five
// Two lines of the text box, long enough to type through every measured frame.
constexpr const char* Line =
    "The wind over the hills smells of rain. Tonight the sky train leaves for the coast, and I still have not "
    "decided whether to go.";

const std::filesystem::path SampleFolder = NARRIO_SAMPLE_DIR;

// Registers the scene record types before the loader needs them. Returns null when the file cannot
// be read, which Rig::Ready reports later.
std::shared_ptr<engine::Scene2DData> SampleScene() {
  scene::RegisterSceneRecords();
  std::string why;
  const auto bytes = platform::ReadInputFile(SampleFolder / "scene.bytes", why);
  if (!bytes) return nullptr;
  return engine::DramaScriptLoader::LoadScene2DData(*bytes, why);
}

// The background, four characters walking for longer than the run and, with `withText`, a line.
std::shared_ptr<engine::Chapter> TypingChapter(bool withText) {
  auto chapter = std::make_shared<engine::Chapter>();
  chapter->id = "bench";
  auto state = std::make_unique<engine::Chapter::CommandState>();
  state->id = "start";
  // Queues the command that puts an object into the scene. It comes before the object's move in
  // the list, so the move finds an object to act on.
  auto add = [&](const std::string& object, const std::string& description) {
    auto command = std::make_shared<engine::AddObject>();
    command->objectID = object;
    command->descriptionID = description;
    state->commands.push_back(command);
  };
  add("sky", "sky");
  for (int i = 0; i < 4; ++i) {
    const std::string id = "hero" + std::to_string(i);
    add(id, "hero");
    auto move = std::make_shared<engine::MoveObjectXY>();
    move->objectID = id;
    // Sixty seconds is far beyond the 4.3 s of the run, so the characters are still moving in the
    // last frame.
    move->time = 60.0f;
    // The four targets are 100, 380, 660 and 940 across and 0, 40, 80 and 120 up, so the
    // characters spread out instead of ending on one spot.
    move->x = 100.0f + 280.0f * static_cast<float>(i);
    move->y = 40.0f * static_cast<float>(i);
    state->commands.push_back(move);
  }
  if (withText) {
    auto text = std::make_shared<engine::Text>();
    text->speaker = "Mia Hart";
    text->text = Line;
    state->commands.push_back(text);
  }
  // Placed last to hold the state open: the run gives no input, so the chapter stays here while
  // the moves and the text go on.
  auto wait = std::make_shared<engine::WaitInput>();
  wait->nextID = "start";
  state->commands.push_back(wait);
  chapter->states.push_back(std::move(state));
  return chapter;
}

// Holds one world with either the full story screen or a bare scene and engine, as the
// constructor's flag says. The scene functions are handed the addresses of the layers and
// descriptions inside data, so data has to be kept as long as the scene uses them.
struct Rig {
  platform::World world;
  platform::Camera* camera = nullptr;
  std::shared_ptr<engine::Scene2DData> data = SampleScene();
  std::unique_ptr<app::StoryScreen> screen;
  platform::Handle<platform::GameObject> engineObject;
  app::StoryScene scene;

  explicit Rig(bool storyScreen) {
    resources::ResourceProvider::SetProvider(std::make_shared<resources::FolderResourceProvider>(SampleFolder));
    platform::GameObject* eye = world.CreateObject("Main Camera");
    eye->Local().position = {0.0f, 0.0f, -10.0f};
    camera = eye->AddComponent<platform::Camera>();
    if (storyScreen) {
      std::string error;
      app::StoryScreen::Options options;
      options.repeatable = true;
      screen = app::StoryScreen::Open(world, camera, options, error);
      // A constructor cannot return a failure, so it stops here and leaves screen null for Ready
      // to notice.
      if (!screen) return;
      screen->ShowScene(data);
      ui::GameUIView::Instance()->TextBox().typingSpeed = CharactersPerSecond;
    } else {
      // The bare variant does by hand what is needed to play the chapter: the scene, its canvas
      // size, layers and descriptions, and an object carrying the engine.
      scene = app::CreateStoryScene(world, *camera, true);
      scene::Scene2D::SetCanvasSize(data->width, data->height);
      scene::Scene2D::SetLayers(&data->layers);
      scene::Scene2D::SetDescriptions(&data->descriptions);
      platform::GameObject* object = world.CreateObject("Engine");
      object->AddComponent<engine::Engine>();
      engineObject = object;
    }
    // The text command is included just for the story screen, since the bare scene has no text box
    // to show it.
    engine::Engine::SetChapter(TypingChapter(storyScreen), [] { engine::Engine::Load("", nullptr); });
  }
  ~Rig() {
    // The screen is closed while the resource provider is still set; the provider is global and is
    // cleared for the next benchmark.
    screen.reset();
    resources::ResourceProvider::SetProvider(nullptr);
  }
  // Needs the scene data and one of the two variants; the other one is empty by design.
  bool Ready() const { return data && (screen || scene.scene); }
};

void RunFrames(benchmark::State& state, bool storyScreen) {
  platform::Display* display = quad_field::SharedDisplay();
  if (!display) return state.SkipWithError("no GL ES 3 context");
  Rig rig(storyScreen);
  if (!rig.Ready()) return state.SkipWithError("the sample scene or the story screen cannot be opened");
  // With drawing and presenting in the hook, a single Step covers the whole frame, and that is
  // what the loop times.
  rig.world.SetRenderHook([&] {
    platform::Graphics::RenderFrame(rig.world);
    display->Present();
  });
  for (int i = 0; i < WarmFrames; ++i) rig.world.Step(1.0 / 30.0);
  // Checked here and again after the loop, so a result stands just when the text was typing at
  // both ends of the measurement.
  if (storyScreen && !ui::GameUIView::Instance()->TextBox().IsTyping()) {
    return state.SkipWithError("the text box is not typing");
  }
  // The starting counts are taken after the warm frames, so first-use allocations and draws are
  // left out. The differences are divided by the iterations: 4800 draws over 120 frames show as
  // 40.
  const uint64_t allocations = testing_support::AllocationCount();
  const uint64_t draws = platform::Graphics::Counters().drawCalls;
  const bench_cpu::ProcessCpu processCpu(state);
  for (auto _ : state) rig.world.Step(1.0 / 30.0);
  state.counters["draws"] = static_cast<double>(platform::Graphics::Counters().drawCalls - draws) /
                            static_cast<double>(state.iterations());
  state.counters["allocs_per_frame"] =
      static_cast<double>(testing_support::AllocationCount() - allocations) / static_cast<double>(state.iterations());
  if (storyScreen && !ui::GameUIView::Instance()->TextBox().IsTyping()) {
    state.SkipWithError("the text ended before the run did");
  }
  quad_field::SetFrameCounters(state);
}

void BM_StoryScreenTypingFrame(benchmark::State& state) { RunFrames(state, true); }
// The count is fixed because the line is finite: a number of iterations chosen by the library
// could run past the end of the text. The bare scene uses the same count so that both cover the
// same stretch of the moves.
BENCHMARK(BM_StoryScreenTypingFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(MeasuredFrames);

void BM_SceneAloneFrame(benchmark::State& state) { RunFrames(state, false); }
BENCHMARK(BM_SceneAloneFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(MeasuredFrames);

}  // namespace
