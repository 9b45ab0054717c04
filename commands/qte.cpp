/*
 * Runs one timed press challenge at a time and jumps by its result. Apply places an event that
 * creates the challenge when it fires, UpdateModule then feeds it each frame's time and press, and
 * once it finishes the pass or fail target decides the jump. The running challenge and its two
 * targets are the state these steps share; Start replaces them together and Begin clears them.
 */
#include "commands/qte.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/engine.h"
#include "engine/qte_commands.h"
#include "engine/timeline.h"
#include "platform/game_object.h"
#include "platform/graphics.h"
#include "platform/handle.h"
#include "platform/input.h"
#include "platform/log.h"
#include "resources/preload_queue.h"
#include "resources/texture_loader.h"

namespace commands {

void CountChallenge::Tick(float dt, bool pressed) {
  // A tick adds at most one press, and a press in the very tick that uses up the time is still
  // added.
  if (pressed) ++_presses;
  _timeLeft -= dt;
}

namespace {
// Records come from files: a width or start that is no number leaves no room to run, and a
// speed that is no number does not move the mark (an infinite one times a step of 0 is NaN).
float Finite(float value) { return std::isfinite(value) ? value : 0.0f; }
}  // namespace

RythmChallenge::RythmChallenge(const engine::Rythm& record)
    : _speed(Finite(record.speed)),
      _end(std::max(Finite(record.width), 0.0f)),
      _mark(std::clamp(Finite(record.markX), 0.0f, _end)) {
  const size_t count = record.frames.size();
  // The extra share leaves room after the last target. With width 100, markX 20 and 3 frames the
  // spacing is 20, the window 5 and the targets 40, 60 and 80, so the last window closes at 85,
  // before the end. With no frames the divisor is still 1.
  const float spacing = (_end - _mark) / static_cast<float>(count + 1);
  _window = spacing / 4.0f;
  for (size_t i = 1; i <= count; ++i) _targets.push_back(_mark + spacing * static_cast<float>(i));
  _hit.assign(count, false);
  if (_targets.empty()) {
    // Nothing to hit ends the challenge at once without marking it failed. Targets the mark can't
    // travel to, as when markX lies at or beyond the width, end it as failed instead of leaving
    // the story waiting.
    _finished = true;
  } else if (!(_speed > 0.0f) || !(spacing > 0.0f)) {
    _finished = true;
    _failed = true;
  }
}

void RythmChallenge::Tick(float dt, bool pressed) {
  if (_finished) return;
  // The mark moves before the press is judged, never backwards and never past the end.
  _mark = std::min(_mark + _speed * std::max(dt, 0.0f), _end);
  if (pressed) {
    size_t nearest = _targets.size();
    // Only targets not yet hit compete. With targets 40 and 60 and a window of 5, a press at 43
    // hits the first; another at 44 is measured against 60, is 16 away and fails.
    for (size_t i = 0; i < _targets.size(); ++i) {
      if (_hit[i]) continue;
      if (nearest == _targets.size() || std::abs(_targets[i] - _mark) < std::abs(_targets[nearest] - _mark)) nearest = i;
    }
    if (nearest < _targets.size() && std::abs(_targets[nearest] - _mark) <= _window) {
      _hit[nearest] = true;
    } else {
      _failed = true;
    }
  }
  for (size_t i = 0; i < _targets.size(); ++i) {
    // A failure does not stop the run: the mark still travels to the end, and only then is the
    // challenge finished.
    if (!_hit[i] && _mark > _targets[i] + _window) _failed = true;
  }
  if (_mark >= _end) _finished = true;
}

void QTE::OnEnable() { engine::Engine::RegisterModule(this, false, -100); }

void QTE::OnDisable() { engine::Engine::UnregisterModule(this); }

void QTE::SetActive(bool active) {
  if (Owner()) Owner()->SetActive(active);
}

// Only rhythm records name textures; their frames also set the number of targets.
void QTE::Preload(const engine::CommandList& commands, resources::IPreloadQueue& queue) {
  for (const engine::CommandPtr& command : commands) {
    const auto* rythm = dynamic_cast<const engine::Rythm*>(command.get());
    if (!rythm) continue;
    for (const std::string& frame : rythm->frames) queue.Request<resources::TextureLoader>(frame);
  }
}

namespace {
// Records keep "no target" as an empty text.
std::optional<std::string> Target(const std::string& id) {
  if (id.empty()) return std::nullopt;
  return id;
}
}  // namespace

void QTE::Start(std::unique_ptr<IQteChallenge> challenge, const std::string& nextId, const std::string& failId) {
  _challenge = std::move(challenge);
  _passTarget = Target(nextId);
  _failTarget = Target(failId);
}

bool QTE::Apply(engine::Timeline& timeline, const engine::CommandPtr& command, resources::IAssetProvider&) {
  // The module may be replaced while its chapter's timeline still holds these events.
  const platform::Handle<QTE> self(this);
  if (const auto* rythm = dynamic_cast<const engine::Rythm*>(command.get())) {
    // The event shares ownership of the record, so it can still be read when it fires. The
    // challenge is built only then, so its time starts with the event and not with Apply.
    timeline.AddEvent(rythm->id, rythm->startTime, [self, record = std::static_pointer_cast<const engine::Rythm>(command)](float) {
      if (QTE* qte = self.Get()) qte->Start(std::make_unique<RythmChallenge>(*record), record->nextID, record->failID);
    });
  } else if (const auto* count = dynamic_cast<const engine::Count*>(command.get())) {
    timeline.AddEvent(count->id, count->startTime,
                      [self, required = count->count, time = count->time, nextId = count->nextID,
                       failId = count->failID](float) {
                        if (QTE* qte = self.Get())
                          qte->Start(std::make_unique<CountChallenge>(required, time), nextId, failId);
                      });
  } else {
    return false;
  }
  // Both kinds end their segment, so play waits there for the jump from UpdateModule.
  timeline.BeginSegment();
  return true;
}

void QTE::Begin(engine::Timeline&, const engine::CommandList&, resources::IAssetProvider&) {
  // A challenge left from before must not finish on the new timeline and jump from there.
  _challenge.reset();
  _passTarget.reset();
  _failTarget.reset();
}

void QTE::UpdateModule(engine::Timeline&, float dt) {
  if (!_challenge) return;
  // A paused story (a menu, a closed text box) holds the event: no time passes, no press counts
  // and no jump sets the story running behind the reader's back.
  if (engine::Engine::IsPaused()) return;
  // When _pressed is set it replaces the keyboard and pointer as the source of presses.
  _challenge->Tick(dt, _pressed ? _pressed() : WasPressed());
  if (!_challenge->IsFinished()) return;
  const bool passed = _challenge->Passed();
  platform::Log::Info("QTE", std::string("finished! ") + (passed ? "True" : "False"));
  // The target is copied and the challenge dropped before the jump, so a Begin or Start set off by
  // it can't change the text being passed or meet the finished challenge. Without a target no jump
  // follows.
  std::optional<std::string> target = passed ? _passTarget : _failTarget;
  _challenge.reset();
  if (target) engine::Engine::Jump(*target, true, nullptr);
}

bool QTE::WasPressed() {
  if (platform::Input::GetKeyDown(platform::KeyCode::Space)) return true;
  if (!platform::Input::PointerDown()) return false;
  const auto position = platform::Input::PointerPosition();
  // The far edges are excluded: on a screen 1080 wide, x = 1079 counts and 1080 does not.
  return position.x >= 0.0f && position.x < static_cast<float>(platform::Screen::Width()) && position.y >= 0.0f &&
         position.y < static_cast<float>(platform::Screen::Height());
}

}  // namespace commands
