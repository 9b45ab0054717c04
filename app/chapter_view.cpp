#include "app/chapter_view.h"

#include <string_view>
#include <system_error>

#include "commands/content.h"
#include "commands/text_log_module.h"
#include "engine/drama_script_loader.h"
#include "engine/engine.h"
#include "platform/application.h"
#include "platform/file_io.h"
#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/ui/font.h"
#include "platform/ui/pointer_router.h"
#include "platform/world.h"
#include "ui/built_in_resource_provider.h"
#include "ui/game_ui_controller.h"
#include "ui/game_ui_listener.h"
#include "ui/game_ui_view.h"
#include "ui/i18n_text.h"

namespace app {

// Hears the story and the screen for a run without a session: logs what happens, sells nothing.
class ChapterListener final : public commands::IContentListener, public ui::GameUIListener {
 public:
  ChapterListener(ui::GameUIController& controller, commands::TextLogModule& log) : _controller(controller), _log(log) {}

  void OnInput(const std::string&) override {}
  bool OnChoice(const std::string& commandId, const std::string&, const std::string&) override {
    platform::Log::Info("app", "choice " + commandId);
    return true;
  }
  void OnChapterEnd(const std::string&) override {
    _controller.ShowChapterEnd(
        true,
        [this] {
          _controller.CloseAllModals();
          engine::Engine::Load("", nullptr);
        },
        [] { platform::Application::Quit(); }, [] { platform::Application::Quit(); });
  }
  void OnJumpToChapter(const std::string&, const std::string& next) override {
    platform::Log::Info("app", "the chapter goes on in " + next);
    OnChapterEnd("");
  }
  void OnEpisodeEnd(const std::string&) override { OnChapterEnd(""); }
  void OnPaused(bool) override {}
  void OnAIChat(const std::string&, const std::string&, int32_t, int32_t, std::function<void()> onDone) override {
    if (onDone) onDone();  // no chat here
  }

  // The engine names free choices itself; any other id is a product, and there is no store.
  int32_t GetChoicePrice(const std::string& id) override {
    return id.empty() || std::string_view(id).starts_with("choice_") ? 0 : 1;
  }
  void PurchaseChoice(const std::string& id, std::function<void()>, std::function<void()> onFailure) override {
    platform::Log::Info("app", "no store to buy " + id);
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

std::unique_ptr<ChapterView> ChapterView::Open(platform::World& world, const std::filesystem::path& chapterFile,
                                               bool autoMode, bool playHere, std::string& error) {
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
  const std::filesystem::path data = ui::BuiltInResourceProvider::DefaultRoot();
  std::error_code exists;
  if (std::filesystem::exists(data / "fonts.json", exists) &&
      !platform::ui::FontLibrary::Instance().LoadFamilies(data / "fonts.json", error)) {
    return nullptr;
  }
  // The dialogs' buttons are keys: without a downloaded table they read from the built-in one.
  if (!ui::I18nText::HasTable()) ui::I18nText::SetI18N(ui::BuiltInI18nTable());
  std::unique_ptr<ChapterView> view(new ChapterView());
  ui::GameUIView* screen = ui::GameUIView::Open(world, data / "game.json", error);
  if (!screen) return nullptr;
  view->_screen = screen->Owner();
  view->_controller = std::make_unique<ui::GameUIController>();
  view->_log = std::make_unique<commands::TextLogModule>();
  view->_listener = std::make_unique<ChapterListener>(*view->_controller, *view->_log);
  view->_controller->SetListener(view->_listener.get());
  commands::Content::SetListener(view->_listener.get());
  engine::Engine::RegisterModule(view->_log.get(), false, 0);
  platform::GameObject* content = world.CreateObject("Content");
  content->AddComponent<commands::Content>();
  view->_content = content;
  platform::GameObject* router = world.CreateObject("Pointer Router");
  router->AddComponent<platform::ui::PointerRouter>();
  view->_router = router;
  if (playHere) {
    platform::GameObject* engineObject = world.CreateObject("Engine");
    engineObject->AddComponent<engine::Engine>();
    view->_engine = engineObject;
    engine::Engine::SetChapter(chapter, [] { engine::Engine::Load("", nullptr); });
  }
  if (autoMode) engine::Engine::SetAutoMode(true, false, false);
  return view;
}

ChapterView::~ChapterView() {
  commands::Content::SetListener(nullptr);
  if (_log) engine::Engine::UnregisterModule(_log.get());
  _controller.reset();
  for (platform::GameObject* object : {_engine.Get(), _content.Get(), _router.Get(), _screen.Get()}) {
    if (object) object->Destroy();
  }
}

}  // namespace app
