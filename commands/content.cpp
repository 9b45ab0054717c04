/*
 * Schedules texts, choices, dialogs and chapter ends as timeline events, shows them through the
 * view or reports them to the listener, and turns the reader's answers into engine jumps. A
 * command that waits for an answer begins a new segment; one without a target of its own also puts
 * a marker there for its answer to jump to. An answer that cannot jump yet is kept in
 * _deferredJump, which UpdateModule carries out once the engine plays. Taps and auto mode both
 * advance through TryAdvance, which open choices and dialogs block. Begin clears what belongs to
 * the previous timeline.
 */
#include "commands/content.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <utility>

#include "engine/engine.h"
#include "engine/timeline.h"
#include "platform/game_object.h"
#include "platform/handle.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/unicode.h"
#include "platform/world.h"
#include "resources/asset_provider.h"
#include "resources/preload_queue.h"
#include "resources/texture_loader.h"

namespace commands {

namespace {

using engine::Engine;

Content::UrlOpener& Opener() {
  static Content::UrlOpener opener;
  return opener;
}

std::vector<std::string>& BannerHosts() {
  static std::vector<std::string> hosts;
  return hosts;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerCopy(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), Lower);
  return out;
}

// Whole signed 32-bit numbers only; anything else is 0.
int32_t ReadWholeNumber(const std::string& text) {
  int32_t value = 0;
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(begin, end, value);
  // Parsing stops at the first character that does not fit, so the end test refuses "12abc" and
  // "12.5"; too large a number sets the error. "-7" is read as -7, but "+7" gives 0.
  if (ec != std::errc() || ptr != end) return 0;
  return value;
}

// The result shares ownership, so an event that captures it keeps the command alive.
template <class T>
std::shared_ptr<const T> As(const engine::CommandPtr& command) {
  return std::dynamic_pointer_cast<const T>(command);
}

}  // namespace

// Callbacks wrapped here may capture a bare this, because they run only while the handle still
// finds the module.
std::function<void()> Content::Guard(std::function<void()> callback) {
  // The view and the listener may call back after the module is gone.
  return [self = platform::Handle<Content>(this), callback = std::move(callback)] {
    if (self.Get()) callback();
  };
}

void Content::SetView(IContentView* view) {
  _view = view;
  if (!_view) return;
  _view->SetTextVisible(false);
  _view->ShowReadyIcon(false);
}

void Content::SetListener(IContentListener* listener) { _listener = listener; }

void Content::SetUrlOpener(UrlOpener opener) { Opener() = std::move(opener); }

void Content::SetBannerHosts(std::vector<std::string> hosts) {
  // IsAllowedBannerUrl looks for an exact match with a lower-case host, so an entry in capitals
  // would never match. A listed host does not cover its subdomains, and an empty list lets any
  // host through.
  for (std::string& host : hosts) host = LowerCopy(host);
  BannerHosts() = std::move(hosts);
}

// Cuts the host out step by step: the authority "u@Host:80" loses the part up to the last '@',
// then the port, and is compared as "host". An address without a scheme, "//" or host is refused.
bool Content::IsAllowedBannerUrl(std::string_view url) {
  const size_t colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string scheme = LowerCopy(url.substr(0, colon));
  if (scheme != "http" && scheme != "https") return false;
  std::string_view rest = url.substr(colon + 1);
  if (rest.substr(0, 2) != "//") return false;
  rest.remove_prefix(2);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority;
  // A bracketed IPv6 host has colons of its own, so it is cut after the ']' and not at a colon.
  // Without a ']' the search gives npos, npos + 1 wraps to 0, and the empty host is refused below.
  if (!host.empty() && host.front() == '[') {
    host = host.substr(0, host.find(']') + 1);
  } else if (const size_t port = host.find(':'); port != std::string_view::npos) {
    host = host.substr(0, port);
  }
  if (host.empty()) return false;
  for (char c : url)
    if (static_cast<unsigned char>(c) <= 0x20 || c == '\\') return false;  // no hidden or ambiguous characters
  const auto& hosts = BannerHosts();
  if (hosts.empty()) return true;
  return std::find(hosts.begin(), hosts.end(), LowerCopy(host)) != hosts.end();
}

void Content::Pause() {
  if (Engine::IsPlaying()) SetPaused(true);
}

void Content::SetAuto(bool on) {
  if (_autoMode == on) return;
  _autoMode = on;
  if (_view) _view->ShowAutoMode(on);
}

void Content::SetPaused(bool paused) {
  Engine::SetPaused(paused);
  if (_listener) _listener->OnPaused(paused);
  _paused = paused;
}

void Content::SetAutoMode(bool enabled, bool tapStops, bool choiceStops) {
  SetAuto(enabled);
  tapStopsAuto = tapStops;
  choiceStopsAuto = choiceStops;
}

void Content::OnEnable() { Engine::RegisterModule(this, false, -100); }

void Content::OnDisable() { Engine::UnregisterModule(this); }

void Content::SetActive(bool active) {
  if (Owner()) Owner()->SetActive(active);
}

void Content::Preload(const engine::CommandList& commands, resources::IPreloadQueue& queue) {
  for (const engine::CommandPtr& command : commands) {
    if (auto* banner = dynamic_cast<const engine::Banner*>(command.get()))
      queue.Request<resources::TextureLoader>(banner->image);
  }
  // Chats are remembered by command address, so entries of an earlier list could suppress a new
  // chat at the same address.
  _shownAIChats.clear();
}

void Content::AddMarker(engine::Timeline& timeline, const std::string& marker, float startTime) {
  // The new segment starts where the old one ends, which a longer item of the dialog's own
  // segment may put after the command's start; a marker timed before it would be dropped and the
  // answer's jump would find nothing.
  const int32_t segmentStartMs = timeline.LastSegmentStartMs();
  // A start that is no number would never step past the segment's start.
  if (!std::isfinite(startTime)) startTime = 0.0f;
  // With a start of 2 s and a segment starting at 2500 ms the marker goes to 2.5 s. Float seconds
  // may convert back to a millisecond too early; the loop then moves up by the smallest float step
  // until they do not.
  float time = std::max(startTime, engine::MsToSeconds(segmentStartMs));
  while (engine::SecondsToMs(time) < segmentStartMs) time = std::nextafter(time, INFINITY);
  // The event does nothing when it fires: its id is there as a target for Engine::Jump.
  timeline.AddEvent(marker, time, [](float) {});
}

bool Content::Apply(engine::Timeline& timeline, const engine::CommandPtr& command, resources::IAssetProvider& assets) {
  if (!_view || !command) return false;
  const std::string& id = command->id;
  // The timeline may outlive the module: its events look the module up again when they fire.
  const platform::Handle<Content> self(this);
  const float time = command->startTime;
  if (auto text = As<engine::Text>(command)) {
    timeline.AddEvent(id, time, [self, text](float) {
      if (Content* me = self.Get()) me->ShowText(text);
    });
    return true;
  }
  if (As<engine::HideText>(command)) {
    // Sets just the flag; UpdateModule passes the change on to the view.
    timeline.AddEvent(id, time, [self](float) {
      if (Content* me = self.Get()) me->_textShown = false;
    });
    return true;
  }
  // The event stores where to go, and the jump waits for TryAdvance. Commands applied after this
  // one fall into the next segment.
  if (auto wait = As<engine::WaitInput>(command)) {
    timeline.AddEvent(id, time, [self, wait](float) {
      if (Content* me = self.Get()) me->_waitNextId = wait->nextID;
    });
    timeline.BeginSegment();
    return true;
  }
  // No new segment here, so choices that follow one another stay in the same one and can be open
  // together.
  if (auto choice = As<engine::Choice>(command)) {
    timeline.AddEvent(id, time, [self, choice](float) {
      if (Content* me = self.Get()) me->ShowChoice(*choice);
    });
    return true;
  }
  // The marker id is made now because the event and the marker must share it. BeginSegment has to
  // come before AddMarker, which reads the start of the last segment.
  if (auto popup = As<engine::Popup>(command)) {
    std::string marker = engine::Command::NewId();
    timeline.AddEvent(id, time, [self, popup, marker](float) {
      if (Content* me = self.Get()) me->ShowPopup(*popup, marker);
    });
    timeline.BeginSegment();
    AddMarker(timeline, marker, time);
    return true;
  }
  // Both answers name their own targets, so no marker is needed.
  if (auto yesNo = As<engine::PopupYesNo>(command)) {
    timeline.AddEvent(id, time, [self, yesNo](float) {
      if (Content* me = self.Get()) me->ShowYesNo(*yesNo);
    });
    timeline.BeginSegment();
    return true;
  }
  if (auto banner = As<engine::Banner>(command)) {
    std::string marker = engine::Command::NewId();
    // Held by the event and then by the dialog: the set may be released while the banner shows.
    std::shared_ptr<platform::Texture2D> image = assets.Get<platform::Texture2D>(banner->image);
    timeline.AddEvent(id, time, [self, banner, image, marker](float) {
      if (Content* me = self.Get()) me->ShowBanner(*banner, image, marker);
    });
    timeline.BeginSegment();
    AddMarker(timeline, marker, time);
    return true;
  }
  if (As<engine::ChapterEnd>(command)) {
    timeline.AddEvent(id, time, [self, id](float) {
      Content* me = self.Get();
      if (!me) return;
      me->SetAuto(false);
      if (_listener) _listener->OnChapterEnd(id);
    });
    timeline.BeginSegment();
    return true;
  }
  if (auto jump = As<engine::JumpToChapter>(command)) {
    timeline.AddEvent(id, time, [self, jump](float) {
      Content* me = self.Get();
      if (!me) return;
      me->SetAuto(false);
      if (_listener) _listener->OnJumpToChapter(jump->id, jump->chapterId);
    });
    timeline.BeginSegment();
    return true;
  }
  if (As<engine::EpisodeEnd>(command)) {
    timeline.AddEvent(id, time, [self, id](float) {
      Content* me = self.Get();
      if (!me) return;
      me->SetAuto(false);
      if (_listener) _listener->OnEpisodeEnd(id);
    });
    timeline.BeginSegment();
    return true;
  }
  if (auto chat = As<engine::AIChat>(command)) {
    std::string marker = engine::Command::NewId();
    timeline.AddEvent(id, time, [self, chat, marker](float) {
      if (Content* me = self.Get()) me->ShowAIChat(*chat, marker);
    });
    timeline.BeginSegment();
    AddMarker(timeline, marker, time);
    return true;
  }
  return false;
}

void Content::ShowText(const std::shared_ptr<const engine::Text>& record) {
  const engine::Text& text = *record;
  _textShown = true;
  std::string speaker = Engine::SubstituteVariables(text.speaker);
  std::string shown = Engine::SubstituteVariables(text.text);
  // Markup counts too: the reader waits as long for a tagged text as the box takes to lay it out.
  const float length = static_cast<float>(platform::Utf8ToUtf16(shown).size());
  if (_view) _view->SetText(speaker, shown);
  _shownSpeaker = std::move(speaker);
  _shownText = std::move(shown);
  // The record is kept with its variable tags, so that OnVariablesChanged can fill them in again.
  _currentText = record;
  if (_view) _view->SetTextVisible(true);
  _textVisibleSent = true;
  // With autoMinTime 2 and autoTimePerChar 0.03, a text of 100 UTF-16 units stays for 3 s, and one
  // of 40 units for 2 s because 1.2 s is below the minimum.
  _autoTimeLeft = std::max(autoMinTime, autoTimePerChar * length);
  if (_view && (text.disableTyping || !Engine::IsPlaying() || !_typingEnabled)) _view->CompleteTyping();
}

// When auto mode is already off this returns without touching the resume flag, so a second choice
// opened beside the first does not erase the wish to resume.
void Content::AutoStopForDialog() {
  if (!_autoMode) return;
  SetAuto(false);
  _resumeAutoAfterDialog = !choiceStopsAuto;
}

void Content::ShowChoice(const engine::Choice& choice) {
  if (!_view) return;
  if (!choice.condition.empty() && !Engine::Compare(choice.condition)) return;
  AutoStopForDialog();
  const std::string label = Engine::SubstituteVariables(choice.text);
  // Stays set after a pick, until Begin clears the choices; meanwhile TryAdvance and
  // ResumeAutoAfterDialog do nothing.
  _choicesOpen = true;
  _view->AddQuestion(label, choice.purchaseID,
                     Guard([this, id = choice.id, next = choice.nextID, purchase = choice.purchaseID] {
                       SelectChoice(id, next, purchase);
                       ResumeAutoAfterDialog();
                     }));
}

// The listener can turn a choice down by returning false, and the choices then stay open. Without
// a listener a free choice goes through and a priced one is refused. A choice without a next id
// does nothing.
void Content::SelectChoice(const std::string& commandId, const std::string& nextId, const std::string& purchaseID) {
  if (!Engine::IsPlaying() || nextId.empty()) return;
  if (!_listener) {
    // Nobody could have taken the payment: a priced choice is not given away.
    if (!purchaseID.empty()) {
      platform::Log::Warning("commands", "choice " + commandId + " needs a purchase and no listener is set");
      return;
    }
  } else if (!_listener->OnChoice(commandId, nextId, purchaseID)) {
    return;
  }
  // Play is tested a second time because the listener may have paused the engine in OnChoice; the
  // jump is then kept for later.
  if (Engine::IsPlaying()) {
    Engine::Jump(nextId, true, nullptr);
  } else {
    _deferredJump = nextId;
  }
}

void Content::ResumeAutoAfterDialog() {
  if (!_resumeAutoAfterDialog || _choicesOpen) return;
  _resumeAutoAfterDialog = false;
  if (!choiceStopsAuto) SetAuto(true);
}

// Jumps now while playing and later if paused. While the engine is preparing, or without an
// instance, the answer is dropped.
void Content::JumpAfterDialog(const std::string& target) {
  if (Engine::IsPlaying()) {
    Engine::Jump(target, true, nullptr);
  } else if (!Engine::IsPreparing() && Engine::Instance()) {
    // Answered while paused: kept until play goes on, or the story would stay at the dialog.
    _deferredJump = target;
  }
}

void Content::ShowPopup(const engine::Popup& popup, const std::string& marker) {
  AutoStopForDialog();
  if (!_view) {  // the view went away after the list was prepared: nobody could answer
    JumpAfterDialog(marker);
    return;
  }
  _openDialogs += 1;
  // The popup texts are shown as written: they carry no variable tags.
  _view->ShowMessageModal(popup.title, popup.text, Guard([this, marker] {
    // Begin may have set the count to 0 before a late answer arrives, so it is held at 0; a
    // negative count would hide the next open dialog from TryAdvance.
    _openDialogs = std::max(0, _openDialogs - 1);
    JumpAfterDialog(marker);
    ResumeAutoAfterDialog();
  }));
}

void Content::ShowYesNo(const engine::PopupYesNo& popup) {
  AutoStopForDialog();
  if (!_view) return;
  _openDialogs += 1;
  // An empty target closes the dialog without a jump.
  auto answer = [this](const std::string& next) {
    return Guard([this, next] {
      _openDialogs = std::max(0, _openDialogs - 1);
      if (!next.empty()) JumpAfterDialog(next);
      ResumeAutoAfterDialog();
    });
  };
  _view->ShowYesNoModal(popup.title, popup.text, answer(popup.nextYesID), answer(popup.nextNoID));
}

void Content::ShowBanner(const engine::Banner& banner, std::shared_ptr<platform::Texture2D> image,
                         const std::string& marker) {
  AutoStopForDialog();
  if (!image || !_view) {
    if (Engine::IsPlaying()) Engine::Jump(marker, true, nullptr);
    return;
  }
  _openDialogs += 1;
  // OK and cancel both go on at the marker. A refused address is logged and not opened, but the
  // story still continues.
  auto onOK = Guard([this, marker, url = banner.url] {
    _openDialogs = std::max(0, _openDialogs - 1);
    if (!url.empty()) {
      // The address comes with downloaded chapter data: only web pages may be opened.
      if (!IsAllowedBannerUrl(url)) {
        platform::Log::Warning("commands", "banner address refused: " + url);
      } else if (Opener()) {
        Opener()(url);
      }
    }
    JumpAfterDialog(marker);
    ResumeAutoAfterDialog();
  });
  auto onCancel = Guard([this, marker] {
    _openDialogs = std::max(0, _openDialogs - 1);
    JumpAfterDialog(marker);
    ResumeAutoAfterDialog();
  });
  _view->ShowBannerModal(std::move(image), std::move(onOK), std::move(onCancel));
}

// A chat opens once per command until Preload clears the set; when its event fires again, play
// goes straight to the marker.
void Content::ShowAIChat(const engine::AIChat& chat, const std::string& marker) {
  if (!_shownAIChats.insert(&chat).second) {
    if (Engine::IsPlaying()) Engine::Jump(marker, true, nullptr);
    return;
  }
  AutoStopForDialog();
  if (!_listener) {
    // Nobody to chat with: go on as if the chat were over.
    if (Engine::IsPlaying()) Engine::Jump(marker, true, nullptr);
    return;
  }
  // An expression whose result is no whole number counts as 0.
  const int32_t affection = ReadWholeNumber(Engine::Eval(chat.affection));
  _listener->OnAIChat(chat.id, chat.profile, static_cast<int32_t>(chat.type), affection, Guard([this, marker] {
    JumpAfterDialog(marker);
    ResumeAutoAfterDialog();
  }));
}

bool Content::TryAdvance() {
  if (Engine::IsPreparing()) return false;
  if (_paused) {
    SetPaused(false);
    return false;
  }
  if (!Engine::IsPlaying() || _choicesOpen || _openDialogs >= 1) return false;
  // The skip comes before the typing test, so one tap both runs the timeline ahead and completes
  // the text. The jump of a waiting command is left for a tap that finds neither to do. A tap
  // during a pause only resumes.
  const bool skipped = Engine::SkipToEnd();
  if (_view && !_view->IsTypingComplete()) {
    _view->CompleteTyping();
    return true;
  }
  if (skipped) return true;
  if (!_waitNextId) return false;
  if (_listener) _listener->OnInput(*_waitNextId);
  // The id is taken out and cleared before the jump: clearing it afterwards could wipe one that
  // the jump itself brought in.
  const std::string id = std::move(*_waitNextId);
  _waitNextId.reset();
  Engine::Jump(id, true, nullptr);
  return true;
}

bool Content::OnInput(int32_t, int32_t, int32_t, int32_t) {
  // The tap that ends auto mode is used up and does not advance as well.
  if (_autoMode && tapStopsAuto) {
    SetAuto(false);
    return true;
  }
  return TryAdvance();
}

// A deferred jump counts as busy: the answer is given, but the story has not moved yet.
bool Content::IsBusy() { return _choicesOpen || _openDialogs > 0 || _deferredJump.has_value(); }

void Content::UpdateModule(engine::Timeline& timeline, float) {
  const bool visible = _textShown && !_paused;
  if (visible != _textVisibleSent) {
    _textVisibleSent = visible;
    if (_view) _view->SetTextVisible(visible);
  }
  // Returns after the jump, as the checks below would judge the timeline by its state before it.
  if (_deferredJump && Engine::IsPlaying()) {
    const std::string target = std::move(*_deferredJump);
    _deferredJump.reset();
    Engine::Jump(target, true, nullptr);
    return;
  }
  bool ready = false;
  // Ready means under 10 ms left and the text typed out; without a view there is no typing to wait
  // for.
  if (timeline.TimeLeft() < 0.01f) ready = _view ? _view->IsTypingComplete() : true;
  if (_view && ready != _readyIconShown) {
    _view->ShowReadyIcon(ready);
    _readyIconShown = ready;
  }
  if (_autoMode && !Engine::IsPaused()) {
    // The frame's own time: frames the engine steps by 0 after a jump still count.
    if (_autoTimeLeft > 0.0f) {
      const platform::World* world = platform::World::Current();
      _autoTimeLeft -= world ? world->Clock().DeltaTime() : 0.0f;
    }
    // Reading time alone is not enough: auto mode also waits for ready, so it does not cut into a
    // running segment.
    if (_autoTimeLeft <= 0.0f && ready) TryAdvance();
  }
  if (_paused && platform::Input::GetKeyDown(platform::KeyCode::Escape)) SetPaused(false);
}

// If the filled-in texts come out the same, the view is left alone and typing in progress goes on.
// A changed text is shown complete and not typed again.
void Content::OnVariablesChanged(engine::VariableMap&) {
  if (!_currentText || !_textShown) return;
  std::string speaker = Engine::SubstituteVariables(_currentText->speaker);
  std::string text = Engine::SubstituteVariables(_currentText->text);
  if (speaker == _shownSpeaker && text == _shownText) return;
  _shownSpeaker = speaker;
  _shownText = text;
  if (!_view) return;
  _view->SetText(speaker, text);
  _view->CompleteTyping();
}

void Content::ApplySettings(const engine::GameSettings& settings) {
  if (_view) _view->SetTextBackgroundAlpha(settings.textBackgroundAlpha);
  // Speed 0 gives 3 s at least and 0.05 s per unit, speed 1 gives 1 s and 0.01 s. A countdown
  // already running keeps its time; the new values count from the next ShowText.
  autoMinTime = 3.0f - 2.0f * settings.autoModeSpeed;
  autoTimePerChar = 0.05f - 0.04f * settings.autoModeSpeed;
  _typingEnabled = settings.textAnimation;
}

void Content::Begin(engine::Timeline&, const engine::CommandList&, resources::IAssetProvider&) {
  _paused = false;
  _textShown = false;
  _waitNextId.reset();
  _shownSpeaker.reset();
  _shownText.reset();
  _currentText.reset();
  if (!_view) return;
  if (_choicesOpen) {
    _view->ClearChoices();
    _choicesOpen = false;
  }
  if (_openDialogs > 0) {
    _openDialogs = 0;
    _view->CloseAllModals();
  }
  // Comes after the modals are closed, so a jump that an answer stored during the closing is
  // dropped too and cannot lead into the old list.
  _deferredJump.reset();
}

int32_t Content::GetDepth() {
  // The cast gives null both for no view and for a view that cannot render, so either has depth 0.
  auto* renderable = dynamic_cast<engine::IRenderable*>(_view);
  return renderable ? renderable->GetDepth() : 0;
}

void Content::RenderTo(platform::RenderTexture* texture) {
  if (auto* renderable = dynamic_cast<engine::IRenderable*>(_view)) renderable->RenderTo(texture);
}

void Content::SetVisible(bool visible) {
  if (auto* renderable = dynamic_cast<engine::IRenderable*>(_view)) renderable->SetVisible(visible);
}

}  // namespace commands
