/*
 * Turns a small line-based script into steps and plays them against the running app by queueing
 * input events, much as a user would cause them. ParseAutoplay makes the steps; BeforeFrame then
 * attempts the current one with RunStep, which answers whether it is done. Views are looked up
 * afresh at each attempt by the tail of their hierarchy path, so a step waits by returning false
 * until its view shows or the timeout fails the run. The current step, its progress, the settle
 * frames and a pending pointer release are carried from call to call. After the last step, or a
 * failure, the application is asked to quit.
 */
#include "app/autoplay.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

#include "platform/application.h"
#include "platform/camera.h"
#include "platform/game_object.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/controls.h"
#include "platform/ui/pointer_router.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/label.h"
#include "platform/world.h"
#include "app/minigames/jackpot.h"
#include "ui/game_text_ui.h"

namespace app {

namespace {

// An autoplay file is a short hand-written script: anything longer is no such file.
constexpr std::uintmax_t MaxFileBytes = 1 << 20;
constexpr std::string_view Tag = "autoplay";

// A carriage return counts as blank, so scripts with Windows line ends parse alike. Text made of
// blanks alone gives an empty view. The result points into `text` and lives no longer than its
// characters do.
std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// The whole text must be the number: "3" gives 3, while "3x", "0", "-1", an empty text and a value
// too large for int32_t give none.
std::optional<int32_t> PositiveNumber(std::string_view text) {
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 1) return std::nullopt;
  return value;
}

// The answers are paths for FindShownView: "Confirm/Yes" asks for a parent named Confirm, while
// "OK" takes a view of that name under any parent.
std::optional<std::string> DialogButton(std::string_view answer) {
  if (answer == "yes") return "Confirm/Yes";
  if (answer == "no") return "Confirm/No";
  if (answer == "ok") return "OK";
  if (answer == "close") return "Close";
  return std::nullopt;
}

// Compares names from the end of the path upwards: for "Shop/Tabs/Rubies" the object must be named
// Rubies, its parent Tabs and its grandparent Shop. What lies above is not looked at, so a shorter
// path can match in more places. An empty path would match any object, which is why both
// FindShownView overloads turn it away first.
bool PathEndsWith(const platform::GameObject& object, std::string_view path) {
  const platform::GameObject* at = &object;
  while (!path.empty()) {
    if (!at) return false;
    const size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (at->Name() != name) return false;
    path = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
    at = at->Parent();
  }
  return true;
}

// Goes parent first, then the children in their order. An inactive or dying object is skipped with
// its whole subtree, so the visitor meets only active objects, though they may still be covered by
// others; Reachable tests for that.
void Walk(platform::GameObject& object, const std::function<void(platform::GameObject&)>& visit) {
  if (!object.ActiveInHierarchy() || object.IsDestroyPending()) return;
  visit(object);
  for (platform::GameObject* child : object.Children()) {
    if (child) Walk(*child, visit);
  }
}

// Each match overwrites the one before, so of several views alike the last in walk order is
// returned.
template <typename Match>
platform::GameObject* FindLast(platform::World& world, Match match) {
  platform::GameObject* found = nullptr;
  for (platform::GameObject* root : world.Roots()) {
    if (!root) continue;
    Walk(*root, [&](platform::GameObject& object) {
      if (match(object)) found = &object;
    });
  }
  return found;
}

// The entries on show of the list shown at `path`, in their order.
std::vector<platform::GameObject*> ShownEntries(platform::World& world, std::string_view path) {
  std::vector<platform::GameObject*> entries;
  platform::GameObject* list = FindShownView(world, path);
  if (!list) return entries;
  for (platform::GameObject* child : list->Children()) {
    // Hidden and dying entries take no number: if the first of three children is hidden, a
    // script's entry 1 is the second child.
    if (child && child->ActiveInHierarchy() && !child->IsDestroyPending()) entries.push_back(child);
  }
  return entries;
}

// The choices on show, in their order.
std::vector<platform::GameObject*> ShownChoices(platform::World& world) { return ShownEntries(world, "Questions/Content"); }

std::optional<std::string> ShopTabView(std::string_view tab) {
  if (tab == "rubies") return "Shop/Tabs/Rubies";
  if (tab == "tickets") return "Shop/Tabs/Tickets";
  if (tab == "exchange") return "Shop/Tabs/Exchange";
  return std::nullopt;
}

// The shop's tiles on show, in their order.
std::vector<platform::GameObject*> ShownTiles(platform::World& world) { return ShownEntries(world, "Shop/Content"); }

// A dialog of the story screen, of the menu (a bonus, the review prompt) over the story, or of
// the loading screen (an error with its retry).
bool DialogShown(platform::World& world) {
  // The stack being shown is not enough, since it can stand empty; a dialog counts once the stack
  // has an active child.
  for (const char* stack : {"GameUI/Modal", "Menu/Modal", "Loading/Modal"}) {
    platform::GameObject* modal = FindShownView(world, stack);
    if (!modal) continue;
    for (platform::GameObject* child : modal->Children()) {
      if (child && child->ActiveInHierarchy()) return true;
    }
  }
  return false;
}

// The screen pixel at the centre of a view, lower-left origin.
std::optional<glm::vec2> ScreenCentre(platform::GameObject& view) {
  platform::ui::Canvas* canvas = nullptr;
  // The nearest canvas, on the view itself or above it, decides which camera maps the view to
  // pixels. Without a canvas or its camera there is no point to press.
  for (platform::GameObject* at = &view; at && !canvas; at = at->Parent()) {
    canvas = at->GetComponent<platform::ui::Canvas>();
  }
  platform::Camera* camera = canvas ? canvas->GetCamera() : nullptr;
  if (!camera) return std::nullopt;
  const std::array<glm::vec3, 4> corners = platform::ui::RectOf(view)->WorldCorners();
  const glm::vec3 centre = (corners[0] + corners[1] + corners[2] + corners[3]) * 0.25f;
  const glm::vec3 screen = camera->WorldToScreenPoint(centre);
  return glm::vec2(screen.x, screen.y);
}

// A press at the view's centre lands on it, not on something drawn over it.
bool Reachable(platform::GameObject& view) {
  const std::optional<glm::vec2> at = ScreenCentre(view);
  if (!at) return false;
  platform::ui::Graphic* top = platform::ui::PointerRouter::TopmostAt(*at);
  // The topmost graphic may be a child of the view, such as the label on a button, so its
  // ancestors are climbed until the view itself is met.
  for (platform::GameObject* object = top ? top->Owner() : nullptr; object; object = object->Parent()) {
    if (object == &view) return true;
  }
  return false;
}

void QueuePointer(platform::InputEvent::Type type, float x, float y) {
  platform::InputEvent event;
  event.type = type;
  event.position = {x, y};
  platform::Input::Queue(event);
}

void QueueKey(platform::KeyCode key) {
  platform::InputEvent down;
  down.type = platform::InputEvent::Type::KeyDown;
  down.key = key;
  platform::Input::Queue(down);
}

// What the labels of a shown view read, itself first, in the world's order.
std::vector<std::string> ShownTexts(platform::GameObject& view) {
  std::vector<std::string> texts;
  Walk(view, [&](platform::GameObject& object) {
    if (const auto* label = object.GetComponent<platform::ui::Label>(); label && !label->Text().empty()) {
      texts.push_back(label->Text());
    }
  });
  return texts;
}

}  // namespace

// Blank lines and those starting with '#' make no step but are counted, so the number in `error`
// matches the line in the file. The first bad line discards the whole script, so a run never
// starts on part of one. A text without steps succeeds with an empty list.
std::optional<std::vector<AutoplayStep>> ParseAutoplay(std::string_view text, std::string& error) {
  std::vector<AutoplayStep> steps;
  int32_t lineNumber = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view raw = text.substr(0, end);
    // The last line may lack a line end. It must empty `text` here, as npos + 1 wraps to 0 and the
    // same line would be parsed forever.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++lineNumber;
    const std::string_view line = Trim(raw);
    if (line.empty() || line.front() == '#') continue;
    const size_t space = line.find_first_of(" \t");
    const std::string_view word = line.substr(0, space);
    const std::string_view rest = space == std::string_view::npos ? std::string_view() : Trim(line.substr(space));
    AutoplayStep step;
    step.line = lineNumber;
    step.source = std::string(line);
    bool ok = true;
    using Kind = AutoplayStep::Kind;
    if (word == "tap") {
      step.kind = Kind::Tap;
      // A bare "tap" keeps the step's default count.
      if (!rest.empty()) {
        const auto count = PositiveNumber(rest);
        ok = count.has_value();
        step.count = count.value_or(0);
      }
    } else if (word == "read" || word == "pause" || word == "resume") {
      step.kind = word == "read" ? Kind::Read : word == "pause" ? Kind::Pause : Kind::Resume;
      ok = rest.empty();
    } else if (word == "choice") {
      step.kind = Kind::Choice;
      // 0 marks the paid choice. It cannot clash with a numbered one, because PositiveNumber gives
      // nothing below 1.
      if (rest == "paid") {
        step.count = 0;
      } else {
        const auto index = PositiveNumber(rest);
        ok = index.has_value();
        step.count = index.value_or(0);
      }
    } else if (word == "answer") {
      step.kind = Kind::Answer;
      const std::optional<std::string> button = DialogButton(rest);
      ok = button.has_value();
      step.text = button.value_or("");
    } else if (word == "press" || word == "name") {
      step.kind = word == "press" ? Kind::Press : Kind::Name;
      step.text = std::string(rest);
      ok = !rest.empty();
      // Views alike (the tiles of a list) are told apart by their place: "press Content/Tile 2".
      const size_t last = rest.find_last_of(" \t");
      // "press Content/Tile 2" becomes the path "Content/Tile" with index 2. If the last word is
      // not a positive number, the text stays whole, so names with blanks still work. A "name" is
      // not split: "name Player 2" types all of "Player 2".
      if (word == "press" && last != std::string_view::npos) {
        if (const auto index = PositiveNumber(Trim(rest.substr(last)))) {
          step.index = *index;
          step.text = std::string(Trim(rest.substr(0, last)));
        }
      }
    } else if (word == "shop") {
      step.kind = Kind::Shop;
      const std::optional<std::string> tab = ShopTabView(rest);
      ok = tab.has_value();
      step.text = tab.value_or("");
    } else if (word == "buy" || word == "exchange") {
      step.kind = word == "buy" ? Kind::Buy : Kind::Exchange;
      const auto index = PositiveNumber(rest);
      ok = index.has_value();
      step.count = index.value_or(0);
    } else if (word == "slot") {
      step.kind = Kind::Slot;
      ok = rest.empty();
    } else if (word == "key") {
      step.kind = Kind::Key;
      step.text = std::string(rest);
      ok = rest == "back";
    } else if (word == "see" || word == "hidden") {
      step.kind = word == "see" ? Kind::See : Kind::Hidden;
      // The path ends at the first blank and the remainder is the expected text, which may itself
      // hold blanks: "see Header/Title Chapter 1" looks for "Chapter 1" at Header/Title. A path
      // with a blank in it therefore cannot be written here.
      const size_t gap = rest.find_first_of(" \t");
      step.text = std::string(rest.substr(0, gap));
      if (gap != std::string_view::npos) step.expected = std::string(Trim(rest.substr(gap)));
      ok = !step.text.empty() && (word == "see" || step.expected.empty());
    } else if (word == "wait") {
      step.kind = Kind::Wait;
      const auto frames = PositiveNumber(rest);
      ok = frames.has_value();
      step.count = frames.value_or(0);
    } else {
      ok = false;
    }
    if (!ok) {
      error = "line " + std::to_string(lineNumber) + ": bad step '" + std::string(line) + "'";
      return std::nullopt;
    }
    steps.push_back(std::move(step));
  }
  return steps;
}

std::optional<std::vector<AutoplayStep>> LoadAutoplay(const std::filesystem::path& file, std::string& error) {
  std::error_code code;
  const std::uintmax_t size = std::filesystem::file_size(file, code);
  // `code` still holds the result of file_size when it is tested; is_regular_file then writes it
  // anew. The overloads taking a code report a missing file through it instead of throwing.
  if (code || !std::filesystem::is_regular_file(file, code)) {
    error = file.string() + ": cannot read it";
    return std::nullopt;
  }
  // Checked before reading, so that an oversized file is not loaded into memory.
  if (size > MaxFileBytes) {
    error = file.string() + ": too large for an autoplay file";
    return std::nullopt;
  }
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // An empty file does not end here: copying no characters sets the fail bit of `text`, not of
  // `in`, and the script parses to no steps.
  if (!in && !in.eof()) {
    error = file.string() + ": cannot read it";
    return std::nullopt;
  }
  std::string why;
  auto steps = ParseAutoplay(text.str(), why);
  if (!steps) error = file.string() + ": " + why;
  return steps;
}

platform::GameObject* FindShownView(platform::World& world, std::string_view path) {
  if (path.empty()) return nullptr;
  return FindLast(world, [path](platform::GameObject& object) { return PathEndsWith(object, path); });
}

// Counts matches from 1 in walk order, so index 2 among three matching tiles gives the second.
// Null when fewer match, which lets a step wait for a list to fill. Index 1 is the first match,
// whereas the overload without an index returns the last.
platform::GameObject* FindShownView(platform::World& world, std::string_view path, int32_t index) {
  if (path.empty() || index < 1) return nullptr;
  platform::GameObject* found = nullptr;
  int32_t seen = 0;
  for (platform::GameObject* root : world.Roots()) {
    if (!root || found) continue;
    Walk(*root, [&](platform::GameObject& object) {
      if (!found && PathEndsWith(object, path) && ++seen == index) found = &object;
    });
  }
  return found;
}

Autoplay::Autoplay(platform::World& world, std::vector<AutoplayStep> steps, double timeoutSeconds)
    : _world(world), _steps(std::move(steps)), _timeout(timeoutSeconds) {}

// Each call does one thing at most: release the pointer, let a settle frame pass, quit, or attempt
// the current step. The release comes first, so a press is ended by the very next call, and the
// settle frames come before the next attempt, so the app can react before views are looked up
// again.
void Autoplay::BeforeFrame() {
  if (_finished) return;
  if (_releasePending) {
    QueuePointer(platform::InputEvent::Type::PointerUp, _releaseX, _releaseY);
    _releasePending = false;
    return;
  }
  if (_settle > 0) {
    --_settle;
    return;
  }
  // Reached only once the release and the settle frames are through, so the last step still takes
  // effect before the app quits.
  if (_next >= _steps.size()) {
    _finished = true;
    platform::Log::Info(Tag, "every step done");
    platform::Application::Quit();
    return;
  }
  const AutoplayStep& step = _steps[_next];
  const double now = _world.Clock().Time();
  // A negative start means the step has not been attempted yet. Its time runs from the first
  // attempt, so the settle frames after the previous step do not use it up.
  if (_stepStarted < 0.0) _stepStarted = now;
  if (RunStep(step)) {
    ++_next;
    // `_done` means something different to each kind of step, and each relies on finding it at 0.
    _done = 0;
    _stepStarted = -1.0;
    _settle = SettleFrames;
  } else if (now - _stepStarted > _timeout) {
    Fail(step, "nothing to act on shows");
  }
}

// Queues the move and the down now and leaves the up to the next BeforeFrame, so the button is
// held across a frame. The point is stored for the release, which then needs no view: it may have
// moved or been destroyed by that time. Sets `_settle`, so a caller wanting another pause must set
// it after this call.
void Autoplay::Press(platform::GameObject& view) {
  const std::optional<glm::vec2> at = ScreenCentre(view);
  if (!at) return;
  QueuePointer(platform::InputEvent::Type::PointerMove, at->x, at->y);
  QueuePointer(platform::InputEvent::Type::PointerDown, at->x, at->y);
  _releasePending = true;
  _releaseX = at->x;
  _releaseY = at->y;
  _settle = SettleFrames;
}

// True means the step is done; false means it is to be attempted again on a later call, with
// `_done` telling a step of several parts how far it got.
bool Autoplay::RunStep(const AutoplayStep& step) {
  using Kind = AutoplayStep::Kind;
  switch (step.kind) {
    case Kind::Tap:
    case Kind::Read: {
      // Checked before any press: a "read" that starts with a choice or a dialog on show is done
      // at once, and the tap that would have gone past the text is not made.
      if (step.kind == Kind::Read && (!ShownChoices(_world).empty() || DialogShown(_world))) return true;
      platform::GameObject* box = FindShownView(_world, "TextBox/TextBg");
      if (!box) return false;
      if (step.kind == Kind::Read) {
        // A reader lets the line type out and reads it a moment, so that the frames show it.
        platform::GameObject* owner = FindShownView(_world, "GameUI/TextBox");
        const auto* text = owner ? owner->GetComponent<ui::GameTextUI>() : nullptr;
        if (text && text->IsTyping()) return false;
      }
      Press(*box);
      if (step.kind == Kind::Read) _settle = ReadFrames;
      _stepStarted = _world.Clock().Time();  // each press restarts the wait
      // "tap 3" is done with its third press. A "read" does not finish here; it keeps pressing
      // until the test at the top finds a choice or a dialog. As each press restarts the time, the
      // timeout limits the wait for the next press, not the whole reading.
      return step.kind == Kind::Tap && ++_done >= step.count;
    }
    case Kind::Choice: {
      const std::vector<platform::GameObject*> choices = ShownChoices(_world);
      platform::GameObject* pick = nullptr;
      // The paid choice is known by its view's name, the first one on show being taken. Otherwise
      // the number counts from 1: "choice 2" takes choices[1], and waits while fewer than two are
      // on show.
      if (step.count == 0) {
        for (platform::GameObject* choice : choices) {
          if (choice->Name() == "PremiumChoice") {
            pick = choice;
            break;
          }
        }
      } else if (static_cast<size_t>(step.count) <= choices.size()) {
        pick = choices[step.count - 1];
      }
      if (!pick) return false;
      Press(*pick);
      return true;
    }
    case Kind::Answer:
    case Kind::Press: {
      platform::GameObject* view =
          step.index > 0 ? FindShownView(_world, step.text, step.index) : FindShownView(_world, step.text);
      if (!view) return false;
      Press(*view);
      return true;
    }
    case Kind::Name: {
      // Three stages, kept in `_done`: press the text field, type the text, send Return. They are
      // spread over calls so that the field has handled the press before the text comes, and the
      // text before Return. The pause of 1 replaces the longer one set by Press.
      if (_done == 0) {
        platform::GameObject* field = FindLast(
            _world, [](platform::GameObject& object) { return object.GetComponent<platform::ui::TextInput>() != nullptr; });
        if (!field) return false;
        Press(*field);
        _settle = 1;
        _done = 1;
        return false;
      }
      if (_done == 1) {
        platform::InputEvent typed;
        typed.type = platform::InputEvent::Type::Text;
        typed.text = step.text;
        platform::Input::Queue(typed);
        _done = 2;
        _settle = 1;
        return false;
      }
      QueueKey(platform::KeyCode::Return);
      return true;
    }
    // These are the app's lifecycle events, put in the same queue as the pointer and the keys.
    case Kind::Pause:
    case Kind::Resume: {
      platform::InputEvent event;
      event.type = step.kind == Kind::Pause ? platform::InputEvent::Type::EnterBackground
                                            : platform::InputEvent::Type::EnterForeground;
      platform::Input::Queue(event);
      return true;
    }
    case Kind::Wait:
      // Counts attempts, one per call: "wait 3" is done on the third. The timeout applies to this
      // step too.
      return ++_done >= step.count;
    case Kind::Shop:
      return ShowShopTab(step.text);
    case Kind::Buy:
    case Kind::Exchange: {
      // The exchange tab must be on before tiles are counted, or the number would pick from
      // another tab. "buy" takes the tiles of whichever tab is open.
      if (step.kind == Kind::Exchange && !ShowShopTab("Shop/Tabs/Exchange")) return false;
      // Tiles are rebuilt when the products come: press only once the list has settled.
      const std::vector<platform::GameObject*> tiles = ShownTiles(_world);
      // The size is compared first, as it guards the index: with two tiles shown, "buy 3" waits
      // instead of reading past the end.
      if (static_cast<size_t>(step.count) > tiles.size() || !Reachable(*tiles[step.count - 1])) return false;
      Press(*tiles[step.count - 1]);
      return true;
    }
    case Kind::Slot:
      return PlaySlot();
    case Kind::Key:
      // The parser accepts no key but "back", which is sent as Escape.
      QueueKey(platform::KeyCode::Escape);
      return true;
    case Kind::See: {
      // Of the views alike, any one that reads the text will do.
      std::vector<std::string> seen;
      bool found = false;
      for (platform::GameObject* root : _world.Roots()) {
        if (!root || found) continue;
        Walk(*root, [&](platform::GameObject& object) {
          if (found || !PathEndsWith(object, step.text)) return;
          std::vector<std::string> texts = ShownTexts(object);
          // The expected text must equal a label's whole text: "Chapter" does not match a label
          // reading "Chapter 1". Without one, it is enough that the view shows, even if it has no
          // labels.
          const bool reads = step.expected.empty() ||
                             std::find(texts.begin(), texts.end(), step.expected) != texts.end();
          if (reads) {
            found = true;
            seen = std::move(texts);
          }
        });
      }
      if (!found) return false;
      std::string line = "seen " + step.text + ":";
      for (const std::string& text : seen) line += " [" + text + "]";
      platform::Log::Info(Tag, line);
      return true;
    }
    case Kind::Hidden:
      // Done as soon as no view matches, which is also so for a view that has yet to appear. A
      // script that means "gone again" needs a "see" before it.
      return FindShownView(_world, step.text) == nullptr;
  }
  return true;
}

// Plays one round, with at most one press per call, chosen by the machine's phase. `_done` is 0
// before the lever is pulled, 1 once it is, and 2 when the result has been pressed away. Idle
// occurs at both ends of a round, and only `_done` tells them apart.
bool Autoplay::PlaySlot() {
  platform::GameObject* machine = FindShownView(_world, "Jackpot/Machine");
  if (!machine) {
    // The menu is used only before the round; after that a machine out of view is waited for.
    if (_done == 0) PressMenuButton("BtnMinigame");
    return false;
  }
  platform::GameObject* root = machine->Parent();
  const Jackpot* jackpot = root ? root->GetComponent<Jackpot>() : nullptr;
  platform::GameObject* lever = FindShownView(_world, "Machine/Input");
  if (!jackpot || !lever || !Reachable(*lever) || jackpot->TimeLeft() > 0.0f) return false;
  switch (jackpot->Phase()) {
    case JackpotPhase::Idle:
      if (_done == 2) return true;  // the result was dismissed
      // The lever answers only while the machine is available.
      if (_done == 0 && FindShownView(_world, "Machine/Available")) {
        Press(*lever);
        _done = 1;
      }
      return false;
    case JackpotPhase::Requesting:
    case JackpotPhase::ThirdStopped:
      return false;
    case JackpotPhase::Result:
      _done = 2;
      Press(*lever);
      return false;
    default:  // a reel to stop
      Press(*lever);
      return false;
  }
}

// Presses the best button on show and tells whether it pressed one. HomeBtn is the last resort, so
// a press need not be on the button asked for: the callers return false after it and look again on
// a later attempt.
bool Autoplay::PressMenuButton(std::string_view button) {
  // The menu and its pages slide in: give them time before looking again, so that a press
  // never lands twice on a button that toggles.
  platform::GameObject* view = FindShownView(_world, "MainMenu/Content/" + std::string(button));
  // The header's balances open the shop straight away.
  if (!view && button == "BtnShop") view = FindShownView(_world, "Header/RubyBtn");
  if (!view && button == "BtnShop") view = FindShownView(_world, "Header/TicketBtn");
  if (!view) view = FindShownView(_world, "Buttons/HomeBtn");
  if (!view || !Reachable(*view)) return false;
  Press(*view);
  // Set after Press, which would otherwise overwrite it with the shorter pause.
  _settle = SettleFrames * 5;
  return true;
}

// True means the tab is already on, not that a press was sent. From a closed shop it takes several
// attempts: one opens the shop, a later one presses the tab, and another finds its toggle on.
bool Autoplay::ShowShopTab(std::string_view tab) {
  if (!FindShownView(_world, "Pages/Shop")) {
    PressMenuButton("BtnShop");
    return false;
  }
  platform::GameObject* view = FindShownView(_world, tab);
  if (!view) return false;
  auto* toggle = view->GetComponent<platform::ui::Toggle>();
  if (toggle && toggle->IsOn()) return true;
  if (Reachable(*view)) Press(*view);
  return false;
}

// For a run that stops by other means than the script's own end. A step still open counts as a
// failure; with all steps done the run counts as finished, even if BeforeFrame had not yet come to
// its quit.
void Autoplay::OnRunEnded() {
  if (_finished) return;
  if (_next < _steps.size()) {
    Fail(_steps[_next], "the run ended before it was done");
  } else {
    _finished = true;
  }
}

void Autoplay::Fail(const AutoplayStep& step, const std::string& why) {
  _error = "line " + std::to_string(step.line) + " '" + step.source + "': " + why;
  platform::Log::Error(Tag, _error);
  _finished = true;
  platform::Application::Quit();
}

}  // namespace app
