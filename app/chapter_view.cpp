/*
 * Shows the story screen without a session and, when asked, plays one chapter from a local file on
 * it. Open reads the chapter, builds the StoryScreen, connects a ChapterListener to it and only
 * then gives the chapter to the engine. The listener takes both the story's events and the
 * screen's questions, and answers them locally, with no backend or store.
 */
#include "app/chapter_view.h"

#include "app/story_screen.h"

#include <string_view>

#include "commands/content.h"
#include "commands/text_log_module.h"
#include "engine/drama_script_loader.h"
#include "engine/engine.h"
#include "platform/application.h"
#include "platform/file_io.h"
#include "platform/log.h"
#include "ui/game_ui_controller.h"
#include "ui/game_ui_listener.h"
#include "ui/i18n_text.h"

namespace app {

// Hears the story and the screen for a run without a session: logs what happens, sells nothing.
class ChapterListener final : public commands::IContentListener, public ui::GameUIListener {
 public:
  // Both are kept as references into the screen, so the listener must not use them once the screen
  // is gone.
  ChapterListener(ui::GameUIController& controller, commands::TextLogModule& log) : _controller(controller), _log(log) {}

  void OnInput(const std::string&) override {}
  bool OnChoice(const std::string& commandId, const std::string&, const std::string&) override {
    platform::Log::Info("app", "choice " + commandId);
    return true;
  }
  // The first option closes the dialogs and loads the story again with the same call Open uses to
  // start it; the other two quit the app.
  void OnChapterEnd(const std::string&) override {
    _controller.ShowChapterEnd(
        true,
        [this] {
          _controller.CloseAllModals();
          engine::Engine::Load("", nullptr);
        },
        [] { platform::Application::Quit(); }, [] { platform::Application::Quit(); });
  }
  // Only one chapter file is loaded, so a jump is logged and then treated as the chapter's end.
  void OnJumpToChapter(const std::string&, const std::string& next) override {
    platform::Log::Info("app", "the chapter goes on in " + next);
    OnChapterEnd("");
  }
  void OnEpisodeEnd(const std::string&) override { OnChapterEnd(""); }
  void OnPaused(bool) override {}
  void OnAIChat(const std::string&, const std::string&, int32_t, int32_t, std::function<void()> onDone) override {
    // Called at once, so a story waiting for the chat to finish goes on.
    if (onDone) onDone();  // no chat here
  }

  // The engine names free choices itself; any other id is a product, and there is no store.
  int32_t GetChoicePrice(const std::string& id) override {
    // An empty id or "choice_2" costs 0; an id such as "dress" costs 1, which marks it as priced.
    return id.empty() || std::string_view(id).starts_with("choice_") ? 0 : 1;
  }
  void PurchaseChoice(const std::string& id, std::function<void()>, std::function<void()> onFailure) override {
    platform::Log::Info("app", "no store to buy " + id);
    // Answers with failure straight away, so the caller is not left waiting; the success callback
    // is never used.
    if (onFailure) onFailure();
  }
  std::string GetBacklogText() override { return _log.GetText(); }
  void OnTextBoxVisible(bool) override {}
  void OnChoicesVisible(bool) override {}
  void OnBacklogVisible(bool) override {}

 private:
  ui::GameUIController& _controller;
  commands::TextLogModule& _log;
};

std::unique_ptr<ChapterView> ChapterView::Open(platform::World& world, platform::Camera& camera,
                                               const std::filesystem::path& chapterFile, bool autoMode, bool playHere,
                                               std::string& error) {
  // Loaded before any screen is built, so a bad file leaves nothing to undo. Reading and parsing
  // both put their reason in `why`, which ends up in `error`.
  std::shared_ptr<engine::Chapter> chapter;
  if (playHere) {
    std::string why;
    if (const std::optional<std::vector<std::byte>> bytes = platform::ReadInputFile(chapterFile, why)) {
      chapter = engine::DramaScriptLoader::LoadChapter(*bytes, why);
    }
    if (!chapter) {
      error = "chapter data load error: " + chapterFile.string() + ": " + why;
      return nullptr;
    }
  }
  // The dialogs' buttons are keys: without a downloaded table they read from the built-in one.
  if (!ui::I18nText::HasTable()) ui::I18nText::SetI18N(ui::BuiltInI18nTable());
  std::unique_ptr<ChapterView> view(new ChapterView());
  StoryScreen::Options options;
  // Without `playHere` the screen opens with neither engine nor scene, and no chapter is set
  // below.
  options.engine = playHere;
  options.scene = playHere;
  view->_screen = StoryScreen::Open(world, &camera, options, error);
  if (!view->_screen) return nullptr;
  // Made after the screen, whose controller and log it needs, and registered before SetChapter, so
  // the story's first events already have a listener.
  view->_listener = std::make_unique<ChapterListener>(view->_screen->Controller(), view->_screen->Log());
  view->_screen->SetListeners(view->_listener.get(), view->_listener.get());
  if (playHere) engine::Engine::SetChapter(chapter, [] { engine::Engine::Load("", nullptr); });
  if (autoMode) engine::Engine::SetAutoMode(true, false, false);
  return view;
}

// The screen holds plain pointers to the listener, so it goes first, while the listener still
// exists.
ChapterView::~ChapterView() { _screen.reset(); }

}  // namespace app
