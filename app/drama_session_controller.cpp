/*
 * Connects a running play with the story screen, the menu, the saved progress and the backend.
 * Init collects these partners in one shared context and builds a handler whose callbacks lead the
 * story's events to the functions here. Closures given to the menu and the backend hold that
 * context, so a late reply still finds its own play after another Init. Replies that bring a new
 * record end in ReplayFromRecord, which stores it and starts the play again. The adapters at the
 * end pass the play's requests on to the backend service, the screen's controller and the engine.
 */
#include "app/drama_session_controller.h"

#include <string_view>
#include <utility>

#include "app/play_context.h"
#include "app/play_event_handler.h"
#include "backend/analytics_service.h"
#include "commands/content.h"
#include "commands/text_log_module.h"
#include "engine/engine.h"
#include "platform/log.h"
#include "storage/local_progress_store.h"
#include "ui/game_ui_controller.h"

namespace app {

namespace {

constexpr std::string_view Tag = "session";
constexpr const char* JapaneseTitle = "日本語";
// The metric words of a play.
constexpr const char* ChoiceMetric = "choice";

using Context = DramaSessionController::PlayContext;

// Null has three causes: an empty id, a list that has not arrived and an id the list lacks. A
// caller that must tell them apart checks `localProducts` first, as OnChoice does. The pointer
// leads into the context's list and is void once a reply replaces that list.
const PlayProduct* FindProduct(const Context& context, const std::string& id) {
  if (id.empty() || !context.localProducts) return nullptr;
  for (const PlayProduct& product : *context.localProducts) {
    if (product.id == id) return &product;
  }
  return nullptr;
}

// Ids the engine gives choices that name no product: free, whatever the product list says.
bool IsEngineChoiceId(std::string_view id) { return id.starts_with("choice_"); }

// Sets variables for bought products but clears none, so a "1" set earlier stays even if a later
// list no longer shows the product as owned.
void UpdateVariables(Context& context) {
  if (!context.localProducts || context.ControllerGone()) return;
  for (const PlayProduct& product : *context.localProducts) {
    if (product.owned >= 1) context.screen->SetOverlayVariable(product.id, "1");
  }
}

void WriteLog(Context& context) {
  if (!context.backlog->Save()) platform::Log::Warning(Tag, "the text log could not be written");
}

// A failure is only logged and leaves the context's list as it was. While there is none, the next
// choice with a product id asks again.
void FetchLocalProducts(const PlayContextPtr& context) {
  context->client->GetLocalProducts(
      [context](const std::vector<PlayProduct>& products) {
        context->localProducts = products;
        UpdateVariables(*context);
      },
      [](const std::string& error) { platform::Log::Error(Tag, error); });
}

// True lets the story go on to `next`; false refuses the choice before anything is saved, uploaded
// or counted. An id that a loaded list does not contain passes as free.
bool OnChoice(const PlayContextPtr& context, const std::string& commandId, const std::string& next,
              const std::string& purchaseId) {
  if (!purchaseId.empty()) {
    if (!context->localProducts) {
      // Without the list nobody can tell a paid choice from a free one: it is not given away.
      if (!IsEngineChoiceId(purchaseId)) {
        // The choice is refused, but the list is asked for again, so picking it once more after
        // the reply can succeed.
        if (context->showNetworkError) context->showNetworkError(DramaSessionController::NoProductsError, nullptr);
        FetchLocalProducts(context);
        return false;
      }
    } else if (const PlayProduct* product = FindProduct(*context, purchaseId);
               product && product->rubyPrice > 0 && product->owned < 1) {
      // A price of 15 rubies with `owned` 0 stops here; with `owned` 1 the same choice goes
      // through. The count changes when PurchaseChoice gets its new list.
      return false;
    }
  }
  context->ui->SetRubiesPinned(false);
  // The new place goes into the progress store before the upload is started, so that the upload
  // can include it.
  context->save->SetCommand(next, false, [context] { WriteLog(*context); });
  if (context->uploadSave) context->uploadSave();
  if (context->analytics) context->analytics->SendMetric(ChoiceMetric, {commandId});
  return true;
}

// More than a lookup: asking for the price of an unbought product also changes what the menu keeps
// pinned. The price is 0 for an unknown product and for one already bought.
int32_t GetChoicePrice(Context& context, const std::string& purchaseId) {
  const PlayProduct* product = FindProduct(context, purchaseId);
  if (!product || product->owned >= 1) return 0;
  // The rubies stay pinned until OnChoice accepts a choice or the next Init resets them.
  if (product->rubyPrice > 0) context.ui->SetRubiesPinned(true);
  context.ui->SetTicketsPinned(false);
  return product->rubyPrice;
}

// Ends in `onFailure` when the product is unknown, already bought or not affordable, or when the
// backend refuses. Either callback may be empty.
void PurchaseChoice(const PlayContextPtr& context, const std::string& purchaseId, std::function<void()> onSuccess,
                    std::function<void()> onFailure) {
  auto fail = [onFailure] {
    if (onFailure) onFailure();
  };
  const PlayProduct* product = FindProduct(*context, purchaseId);
  if (!product || product->owned >= 1) return fail();
  // The check shows its own dialog of what is missing, so no error is shown here.
  if (!context->ui->CheckRequiredAssets(product->rubyPrice, product->ticketPrice, 0, "NOT_ENOUGH_RUBY_TO_CHOICE")) {
    return fail();
  }
  context->ui->SetBusy(true);
  context->client->RequestLocalPurchase(
      purchaseId, 1,
      [context, onSuccess](const std::vector<PlayProduct>& products, const PlayBackend::Status& status) {
        // List and variables are renewed before `onSuccess` runs: if that takes the choice again,
        // OnChoice must find the new count or it would refuse once more.
        context->localProducts = products;
        UpdateVariables(*context);
        if (status && context->updateUserStatus) context->updateUserStatus(*status);
        context->ui->SetBusy(false);
        if (onSuccess) onSuccess();
      },
      [context, fail](const std::string& error) {
        context->ui->SetBusy(false);
        if (context->showNetworkError) context->showNetworkError(error, nullptr);
        fail();
      });
}

// The busy indicator stays up until the reply: ReplayFromRecord takes it down on success, the
// error branch on failure. This reply carries no user status, hence the nullopt.
void RestartFromMenu(const PlayContextPtr& context) {
  const storage::SaveData* current = context->save->GetSaveData();
  if (!current) {
    platform::Log::Warning(Tag, "restart without a saved game");
    return;
  }
  context->ui->SetBusy(true);
  context->client->ResetGameProgress(
      *current, [context](const storage::SaveData& record) { ReplayFromRecord(context, record, std::nullopt); },
      [context](const std::string& error) {
        context->ui->SetBusy(false);
        if (context->showNetworkError) context->showNetworkError(error, nullptr);
      });
}

// One press undoes one thing, in the order minigame, backlog, dialog. With the backlog open over a
// dialog, the first press hides the backlog and the second closes the dialog. When nothing was
// open, auto advance stops and false leaves the key to the menu.
bool OnBackKey(Context& context) {
  if (context.ControllerGone()) return false;
  if (context.ui->IsMinigamePlaying()) {
    context.ui->ExitMinigame();
    return true;
  }
  if (context.backlogVisible) {
    context.screen->HideBacklog();
    return true;
  }
  if (context.screen->CloseTopmostDialog()) return true;
  context.screen->StopAutoAdvance();
  return false;
}

}  // namespace

// Has to be called after a change to one of these flags, since nothing else recomputes the result.
// A visible text box shows the buttons, but an open backlog hides them whatever the other flags
// say.
void UpdateHomeButtonVisible(Context& context) {
  context.ui->SetButtonsVisible((context.textboxVisible || context.choicesVisible || context.chapterEndVisible) &&
                                !context.backlogVisible);
}

// The order matters: the record is stored and the old text log emptied, in memory and on disk,
// before `playFromSave` starts from them. That call comes last because it may lead to another
// Init. Without a `status` the user's figures stay as they are.
void ReplayFromRecord(const PlayContextPtr& context, const storage::SaveData& record,
                      const std::optional<backend::client::UserStatusInfo>& status) {
  context->ui->SetBusy(false);
  if (status && context->updateUserStatus) context->updateUserStatus(*status);
  context->save->ReplaceAndSave(record);
  context->backlog->Clear();
  WriteLog(*context);
  if (!context->ControllerGone()) context->screen->CloseAllDialogs();
  if (context->playFromSave) context->playFromSave();
}

// Screen and settings are kept by reference and must outlive the controller; its destructor still
// calls the screen.
DramaSessionController::DramaSessionController(backend::IAnalyticsService* analytics, PlayScreen& screen,
                                               platform::StoredSettings& settings)
    : _analytics(analytics), _screen(screen), _settings(settings) {}

// The menu may go first or last: what it still holds checks that the controller lives.
DramaSessionController::~DramaSessionController() {
  _alive.reset();
  // The screen has to let go of the handler before the members, and the handler with them, are
  // destroyed.
  _screen.SetHandler(nullptr);
}

// Backend, menu, progress store and text log are borrowed: the context keeps plain pointers to
// them, so they must outlive the closures that hold it. Calling this again builds a fresh context,
// so list and visibility flags do not carry over from the play before.
void DramaSessionController::Init(std::shared_ptr<const engine::DramaData> drama, std::function<void()> uploadSave,
                                  std::function<void()> playFromSave, PlayBackend& client, PlayMenu& ui,
                                  storage::LocalProgressStore& save, commands::TextLogModule& backlog,
                                  StatusAction updateUserStatus, ErrorAction showNetworkError) {
  auto context = std::make_shared<PlayContext>();
  context->drama = std::move(drama);
  context->uploadSave = std::move(uploadSave);
  context->playFromSave = std::move(playFromSave);
  context->client = &client;
  context->ui = &ui;
  context->save = &save;
  context->backlog = &backlog;
  context->updateUserStatus = std::move(updateUserStatus);
  context->showNetworkError = std::move(showNetworkError);
  context->analytics = _analytics;
  context->screen = &_screen;
  context->settings = &_settings;
  context->controller = this;
  context->controllerAlive = _alive;
  _context = context;

  // Clears pins that a price lookup in the play before may have left.
  ui.SetRubiesPinned(false);
  ui.SetTicketsPinned(false);
  // The context owns nothing that holds these, so they may keep it.
  ui.SetRestartAction([context] { RestartFromMenu(context); });
  client.GetLocalProducts([context](const std::vector<PlayProduct>& products) { context->localProducts = products; },
                          [](const std::string& error) { platform::Log::Error(Tag, error); });
  UpdateVariables(*context);
  UpdateHomeButtonVisible(*context);
  ui.SetBackKeyHandler([context] { return OnBackKey(*context); });

  PlayEventHandler::Callbacks callbacks;
  // The callbacks that capture `context` itself keep this pointer valid for as long as the handler
  // holds them, also while it is retired.
  PlayContext* raw = context.get();  // the handler lives no longer than its context: both go with the next Init
  // A plain step is saved but not uploaded; OnChoice does both.
  callbacks.onInput = [raw](const std::string& next) {
    raw->save->SetCommand(next, true, [raw] { WriteLog(*raw); });
  };
  // Captures the shared pointer, not `raw`, because OnChoice hands it on to backend replies that
  // may come after this handler is gone.
  callbacks.onChoice = [context](const std::string& commandId, const std::string& next, const std::string& purchaseId) {
    return OnChoice(context, commandId, next, purchaseId);
  };
  callbacks.onChapterEnd = [context](const std::string& commandId) { app::OnChapterEnd(context, commandId); };
  callbacks.onJumpToChapter = [context](const std::string&, const std::string& chapterId) {
    app::OnJumpToChapter(context, chapterId);
  };
  callbacks.onEpisodeEnd = [](const std::string&) {};
  callbacks.onPause = [raw](bool paused) { raw->ui->SetVisible(!paused); };
  // Answers at once, so that a story waiting for `onDone` goes on.
  callbacks.onAIChat = [](const std::string&, const std::string&, int32_t, int32_t, std::function<void()> onDone) {
    if (onDone) onDone();  // no chat is served here
  };
  callbacks.getChoicePrice = [raw](const std::string& purchaseId) { return GetChoicePrice(*raw, purchaseId); };
  callbacks.purchaseChoice = [context](const std::string& purchaseId, std::function<void()> onSuccess,
                                       std::function<void()> onFailure) {
    PurchaseChoice(context, purchaseId, std::move(onSuccess), std::move(onFailure));
  };
  callbacks.getBacklogText = [raw] { return raw->backlog->GetText(); };
  callbacks.onTextBoxVisible = [raw](bool visible) {
    raw->textboxVisible = visible;
    UpdateHomeButtonVisible(*raw);
  };
  callbacks.onChoicesVisible = [raw](bool visible) {
    raw->choicesVisible = visible;
    UpdateHomeButtonVisible(*raw);
  };
  // The story is paused while the backlog is open and resumed when it closes.
  callbacks.onBacklogVisible = [raw](bool visible) {
    raw->backlogVisible = visible;
    UpdateHomeButtonVisible(*raw);
    raw->screen->SetPaused(visible);
  };
  auto handler = std::make_unique<PlayEventHandler>(std::move(callbacks));
  // The screen gets the new handler before the old one is set aside, so it does not point at a
  // destroyed one. After a third Init the second handler is the retired one and the first is gone.
  _screen.SetHandler(handler.get());
  _retired = std::move(_handler);
  _handler = std::move(handler);
}

// Compares with the language's own title, not a code: "ja" would switch Japanese mode off.
void DramaSessionController::SetLanguage(const std::string& language) {
  _screen.SetJapaneseMode(language == JapaneseTitle);
}

bool DramaSessionController::IsJapaneseLayout() { return _screen.IsJapaneseLayout(); }

// An empty `onDramaList` is passed on empty, so the screen can still tell that there is no such
// action; a wrapper would hide that. The wrapper copies the analytics pointer instead of capturing
// `this`, so the dialog's button does not depend on the controller.
void DramaSessionController::ShowChapterEnd(bool isFree, std::function<void()> onRestart,
                                            std::function<void()> onContinue, std::function<void()> onDramaList) {
  std::function<void()> dramaList;
  if (onDramaList) {
    dramaList = [analytics = _analytics, onDramaList = std::move(onDramaList)] {
      if (analytics) analytics->SendMetric("click", {"ch_end_url"});
      onDramaList();
    };
  }
  _screen.ShowChapterEnd(isFree, std::move(onRestart), std::move(onContinue), std::move(dramaList));
}

void DramaSessionController::ShowGameEnd(std::function<void()> onRestartChapter,
                                         std::function<void()> onRestartEpisode, std::function<void()> onSelectSeason,
                                         std::function<void()> onDramaList) {
  std::function<void()> dramaList;
  if (onDramaList) {
    dramaList = [analytics = _analytics, onDramaList = std::move(onDramaList)] {
      if (analytics) analytics->SendMetric("click", {"dr_end_url"});
      onDramaList();
    };
  }
  _screen.ShowGameEnd(std::move(onRestartChapter), std::move(onRestartEpisode), std::move(onSelectSeason),
                      std::move(dramaList));
}

// --- adapters ---

std::vector<PlayProduct> BackendPlayBackend::Convert(const std::vector<backend::client::LocalProduct>& products) {
  std::vector<PlayProduct> made;
  made.reserve(products.size());
  for (const backend::client::LocalProduct& product : products) {
    // Products are looked up by id, so one without a key could not be found and is left out.
    if (!product.key) continue;
    PlayProduct entry;
    entry.id = product.key->Value();
    // A missing value keeps the entry's default of 0: without a purchase count the product counts
    // as not bought.
    if (product.rubyPrice) entry.rubyPrice = product.rubyPrice->Value();
    if (product.ticketPrice) entry.ticketPrice = product.ticketPrice->Value();
    if (product.purchaseCount) entry.owned = product.purchaseCount->Value();
    made.push_back(std::move(entry));
  }
  return made;
}

void BackendPlayBackend::GetLocalProducts(std::function<void(const std::vector<PlayProduct>&)> onDone,
                                          Failure onFailure) {
  _service.GetLocalProducts(
      [onDone = std::move(onDone)](const std::vector<backend::client::LocalProduct>& products) {
        if (onDone) onDone(Convert(products));
      },
      std::move(onFailure));
}

void BackendPlayBackend::RequestLocalPurchase(const std::string& id, int32_t count,
                                              std::function<void(const std::vector<PlayProduct>&, const Status&)> onDone,
                                              Failure onFailure) {
  _service.RequestLocalPurchase(
      std::make_shared<backend::ProtectedValue<std::string>>(id), count,
      [onDone = std::move(onDone)](const std::vector<backend::client::LocalProduct>& products, const Status& status) {
        if (onDone) onDone(Convert(products), status);
      },
      std::move(onFailure));
}

// This request and the chapter ones below need no conversion: the service takes the same record
// and callbacks.
void BackendPlayBackend::ResetGameProgress(const storage::SaveData& save,
                                           std::function<void(const storage::SaveData&)> onDone, Failure onFailure) {
  _service.ResetGameProgress(save, std::move(onDone), std::move(onFailure));
}

void BackendPlayBackend::EndChapter(const storage::SaveData& save,
                                    std::function<void(const backend::client::ChapterBonus&, const Status&)> onDone,
                                    Failure onFailure) {
  _service.EndChapter(save, std::move(onDone), std::move(onFailure));
}

void BackendPlayBackend::NextChapter(const storage::SaveData& save, RecordDone onDone, Failure onFailure) {
  _service.NextChapter(save, std::move(onDone), std::move(onFailure));
}

void BackendPlayBackend::RestartChapter(const storage::SaveData& save, RecordDone onDone, Failure onFailure) {
  _service.RestartChapter(save, std::move(onDone), std::move(onFailure));
}

void BackendPlayBackend::JumpToChapter(const std::string& chapterId, const storage::SaveData& save, RecordDone onDone,
                                       Failure onFailure) {
  _service.JumpToChapter(chapterId, save, std::move(onDone), std::move(onFailure));
}

void GameUIPlayScreen::SetJapaneseMode(bool japanese) { _controller.SetJapanese(japanese); }
bool GameUIPlayScreen::IsJapaneseLayout() { return _controller.IsJapaneseText(); }
void GameUIPlayScreen::CloseAllDialogs() { _controller.CloseAllModals(); }
void GameUIPlayScreen::HideBacklog() { _controller.HideBacklog(); }
bool GameUIPlayScreen::CloseTopmostDialog() { return _controller.CloseTopmostModal(); }
void GameUIPlayScreen::ShowChapterEnd(bool isFree, std::function<void()> onRestart, std::function<void()> onContinue,
                                      std::function<void()> onDramaList) {
  _controller.ShowChapterEnd(isFree, std::move(onRestart), std::move(onContinue), std::move(onDramaList));
}
void GameUIPlayScreen::ShowGameEnd(std::function<void()> onRestartChapter, std::function<void()> onRestartEpisode,
                                   std::function<void()> onSelectSeason, std::function<void()> onDramaList) {
  _controller.ShowGameEnd(std::move(onRestartChapter), std::move(onRestartEpisode), std::move(onSelectSeason),
                          std::move(onDramaList));
}
// The variables belong to the engine, not to this object, so an entry outlasts the play that set
// it unless something removes it.
void GameUIPlayScreen::SetOverlayVariable(const std::string& name, const std::string& value) {
  engine::Engine::OverrideVariables()[name] = value;
}
void GameUIPlayScreen::StopAutoAdvance() { engine::Engine::SetAutoMode(false, true, true); }
void GameUIPlayScreen::SetPaused(bool paused) { engine::Engine::SetPaused(paused); }
// Both places hold the same plain pointer, so null must reach both before the handler is
// destroyed.
void GameUIPlayScreen::SetHandler(PlayEventHandler* handler) {
  commands::Content::SetListener(handler);
  _controller.SetListener(handler);
}

}  // namespace app
