/*
 * Acts out the plays of a three-reel slot machine whose outcome comes from the request callback
 * given to StartGame. Taps drive a chain of phases: one asks for a play, its answer sets the reels
 * spinning, three more taps stop them from first to last, and a final one dismisses the win or
 * loss show. The machine's own timeline carries the fades and result shows and holds back taps and
 * exit while it has time left; each reel has a separate timeline for landing on a symbol. Awake
 * must come before StartGame, because it finds the parts, builds the reels and prepares the
 * camera.
 */
#include "app/minigames/jackpot.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/minigames/minigame_registry.h"
#include "platform/file_io.h"
#include "platform/game_object.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/texture.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/layout_file.h"
#include "platform/world.h"
#include "ui/built_in_resource_provider.h"

namespace app {

namespace jackpot_ease {
float Linear(float t) { return t; }
float InQuad(float t) { return t * t; }
float OutQuad(float t) { return (2.0f - t) * t; }
// Starts at 2^-10, about 0.001, rather than at exactly 0; OutExpo likewise ends at about 0.999.
float InExpo(float t) { return std::exp2(10.0f * (t - 1.0f)); }
float OutExpo(float t) { return 1.0f - std::exp2(-10.0f * t); }
// Dips to about -0.1 near t = 0.42 before climbing to 1, so a value driven by it first moves a
// little the other way.
float InBack(float t) { return t * t * (2.70158f * t - 1.70158f); }
// Peaks at about 1.1 near t = 0.58 and then settles on 1, so whatever it drives must cope with a
// fraction above 1.
float OutBack(float t) {
  const float u = t - 1.0f;
  return u * u * (2.70158f * u + 1.70158f) + 1.0f;
}
float OutElastic(float t) {
  return std::exp2(-10.0f * t) * std::sin((t - 0.075f) * 2.0f * std::numbers::pi_v<float> / 0.3f) + 1.0f;
}
}  // namespace jackpot_ease

namespace {

using Curve = float (*)(float);

// Appends a step of `duration` seconds at `start` that feeds the eased fraction to `apply`.
void Step(engine::Timeline& timeline, float start, float duration, Curve curve, std::function<void(float)> apply) {
  timeline.AddLerp("", start, duration, [curve, apply = std::move(apply)](float t) { apply(curve(t)); });
}

void At(engine::Timeline& timeline, float time, std::function<void()> action) {
  timeline.AddEvent("", time, [action = std::move(action)](float) { action(); });
}

// Maps any position onto one turn, so -0.25 becomes 0.75. A tiny negative x can round up to
// exactly 1, which is why the range includes 1.
float Fraction(float x) {
  const float f = x - std::floor(x);
  return std::clamp(f, 0.0f, 1.0f);
}

// Accepts a part the layout doesn't have, and leaves the object alone when it is already in the
// wanted state.
void Show(platform::Component* part, bool shown) {
  if (!part) return;
  platform::GameObject* object = part->Owner();
  if (object->ActiveSelf() != shown) object->SetActive(shown);
}

void ScaleY(platform::Component* part, float y) {
  if (part) part->Owner()->Local().scale.y = y;
}

void SetAlpha(platform::ui::Graphic& graphic, float alpha) {
  platform::Color c = graphic.GetColor();
  c.a = alpha;
  graphic.SetColor(c);
}

// Scales alpha together with the colour, so e = 0 gives full transparency and not opaque black.
platform::Color Times(platform::Color c, float e) { return {c.r * e, c.g * e, c.b * e, c.a * e}; }

}  // namespace

// Passes on whole milliseconds and carries the rest: two frames of 16.7 ms advance the timeline by
// 16 and then 17 ms, leaving 0.4 ms for the next.
void TimelineClock::Tick(engine::Timeline& timeline, float dt) {
  _carryMs += static_cast<double>(dt) * 1000.0;
  // The small allowance counts a sum such as 15.9999999 as 16; the carry may then drop a hair
  // below zero, which the next frame evens out.
  const double whole = std::floor(_carryMs + 1e-6);
  _carryMs -= whole;
  // Half a millisecond over, so that the timeline's own rounding down lands on `whole`.
  timeline.Tick(static_cast<float>((whole + 0.5) / 1000.0));
}

// --- reel ---

SlotReel::SlotReel(platform::ui::RectTransform* rect, const std::vector<platform::Sprite>& symbols)
    : _strip(rect), _timeline(std::make_unique<engine::Timeline>()) {
  // One image per symbol in the order given, so an image's index is the symbol number that RollTo
  // and CentredSymbol use. Without a rectangle the reel stays empty and the other methods still
  // work.
  if (rect) {
    for (const platform::Sprite& symbol : symbols) {
      platform::Texture* texture = symbol.texture.Get();
      platform::GameObject* object = rect->GetWorld().CreateObject(texture ? texture->Name() : "symbol", rect->Owner());
      auto* r = object->AddComponent<platform::ui::RectTransform>();
      r->SetSizeDelta({symbol.rect.width, symbol.rect.height});
      auto* image = object->AddComponent<platform::ui::Image>();
      image->SetSprite(symbol);
      image->SetRaycastTarget(false);
      _images.emplace_back(image);
    }
  }
  // Lays the strip out at position 0, so the images are in place before the first frame.
  Advance(0.0f);
}

// Clearing the timeline also drops a landing still under way, together with its callback. A target
// of -1 means that no symbol has been chosen.
void SlotReel::Reset() {
  _timeline->Clear();
  _position = 0.0f;
  _speed = 0.0f;
  _target = -1;
  _highlight = 1.0f;
  Advance(0.0f);
}

void SlotReel::SetPosition(float position) { _position = Fraction(position); }

// Position is a fraction of the whole strip and speed is strips per second. The timeline runs
// first, so a position set by a landing step is the one laid out in this same frame.
void SlotReel::Advance(float dt) {
  _clock.Tick(*_timeline, dt);
  _position = Fraction(_position + _speed * dt);
  platform::ui::RectTransform* strip = _strip.Get();
  const size_t n = _images.size();
  if (!strip || n == 0) return;
  const float w = strip->Size().x;
  // Neighbouring symbols sit 0.8 of the reel's width apart, while each is drawn 0.7 of it wide,
  // which leaves a gap between square pictures.
  const float length = w * static_cast<float>(n) * 0.8f;
  for (size_t i = 0; i < n; ++i) {
    platform::ui::Image* image = _images[i].Get();
    if (!image) continue;
    // Symbol i is centred when i / n equals the position. With five symbols at position 0.4,
    // symbol 2 gets v = 0.5 and y = 0, symbol 3 gets v = 0.7 and sits 0.8 widths higher, and
    // symbol 0 gets v = 0.1. The wrap happens at the ends of the strip, half its length from the
    // centre.
    const float v = Fraction(static_cast<float>(i) / static_cast<float>(n) - _position + 0.5f);
    const float y = length * (v - 0.5f);
    platform::ui::RectTransform* rect = image->GetRectTransform();
    const float own = rect ? rect->Size().x : 0.0f;
    // An image of zero width keeps a scale of 1, which avoids dividing by it.
    float s = own > 0.0f ? w * 0.7f / own : 1.0f;
    // The window is 0.3 of the symbol spacing to either side of the centre, so no two neighbours
    // can be enlarged at once.
    if (std::fabs(y) < length * 0.3f / static_cast<float>(n)) s *= _highlight;
    if (rect) rect->SetAnchoredPosition({0.0f, y});
    image->Owner()->Local().scale = {s, s, 1.0f};
  }
}

void SlotReel::RollTo(int32_t k, std::function<void()> onSettled) {
  // Free spinning has to end here, or Advance would keep adding to the position that the steps
  // below set.
  _speed = 0.0f;
  // The target is known from this moment, not from the landing, so the next reel can be matched
  // against it while this one still moves.
  _target = k;
  const float p = _images.empty() ? 0.0f : static_cast<float>(k) / static_cast<float>(_images.size());
  _timeline->Clear();
  // Runs from position 0 to one full turn plus p: symbol 2 of 5 ends at 1.4, which wraps to 0.4.
  // The steps keep a plain pointer to this reel, so it must not be moved in memory while they are
  // pending.
  Step(*_timeline, 0.0f, 1.0f, jackpot_ease::OutElastic, [this, p](float e) { SetPosition((p + 1.0f) * e); });
  Step(*_timeline, 1.0f, 0.2f, jackpot_ease::InQuad, [this](float e) { _highlight = 1.0f + 0.1f * e; });
  At(*_timeline, 1.2f, [onSettled = std::move(onSettled)] {
    if (onSettled) onSettled();
  });
  Step(*_timeline, 1.2f, 0.4f, jackpot_ease::OutQuad, [this](float e) { _highlight = 1.0f + 0.1f * (1.0f - e); });
}

int32_t SlotReel::CentredSymbol() const {
  const size_t n = _images.size();
  if (n == 0) return -1;
  // Rounding can reach n, which is symbol 0 again: position 0.95 with five symbols gives 4.75,
  // then 5, then 0.
  return static_cast<int32_t>(std::lround(_position * static_cast<float>(n))) % static_cast<int32_t>(n);
}

// --- machine ---

platform::GameObject* Jackpot::Part(const char* path) const { return platform::ui::FindByPath(Owner(), path); }

// Runs its body once, so click listeners are not added twice. Parts that are not found leave empty
// handles, which the later code checks before use.
void Jackpot::Bind() {
  if (_bound) return;
  _bound = true;
  const auto label = [this](const char* path) -> platform::ui::Label* {
    platform::GameObject* o = Part(path);
    return o ? o->GetComponent<platform::ui::Label>() : nullptr;
  };
  const auto image = [this](const char* path) -> platform::ui::Image* {
    platform::GameObject* o = Part(path);
    return o ? o->GetComponent<platform::ui::Image>() : nullptr;
  };
  const auto burst = [this](const char* path) -> SpriteBurst* {
    platform::GameObject* o = Part(path);
    return o ? o->GetComponent<SpriteBurst>() : nullptr;
  };
  _canvas = Part("Machine");
  _exitBtn = Part("Machine/ExitBtn");
  _availableText = label("Machine/Available");
  _unavailableText = label("Machine/Unavailable");
  _loseText = label("Machine/Lose");
  _pointsText = label("Machine/Points");
  _fade = image("Fade");
  _bkg = image("Machine/Bkg");
  const char* const glows[] = {"Machine/Glow0", "Machine/Glow1", "Machine/Glow2", "Machine/Glow3"};
  for (size_t i = 0; i < 4; ++i) _glows[i] = image(glows[i]);
  _chestClosed = image("Machine/ChestClosed");
  _chestOpened = image("Machine/ChestOpened");
  _coins = burst("Machine/Coins");
  _stars = burst("Machine/Stars");
  _winPoints = label("Machine/WinPoints");
  _muteBtn = image("Machine/MuteBtn");
  _unmuteBtn = image("Machine/UnmuteBtn");
  for (const char* reel : {"Machine/Reel0", "Machine/Reel1", "Machine/Reel2"}) {
    // A missing reel is skipped here and shows up in Awake as a count other than three.
    if (platform::GameObject* o = Part(reel)) _slotRects.emplace_back(o->GetComponent<platform::ui::RectTransform>());
  }
  // The listeners hold a handle and look the machine up on each click, so a click after its
  // destruction does nothing.
  platform::Handle<Jackpot> self(this);
  const std::pair<const char*, void (Jackpot::*)()> buttons[] = {
      {"Machine/Input", &Jackpot::OnInput},
      {"Machine/ExitBtn", &Jackpot::OnExit},
      {"Machine/MuteBtn", &Jackpot::OnMute},
      {"Machine/UnmuteBtn", &Jackpot::OnUnmute},
  };
  for (const auto& entry : buttons) {
    const auto handler = entry.second;  // a copy: this clang cannot capture a structured binding
    platform::GameObject* o = Part(entry.first);
    auto* button = o ? o->GetComponent<platform::ui::Button>() : nullptr;
    if (!button) continue;
    button->onClick.AddListener([self, handler] {
      if (Jackpot* machine = self.Get()) (machine->*handler)();
    });
  }
}

// Symbols, clips and a camera must be handed over before this runs: the music clip and the symbol
// list are read here and the reels are built from them once.
void Jackpot::Awake() {
  Bind();
  MinigameRegistry::Register(*this);
  _bgmSource = Owner()->AddComponent<platform::AudioSource>();
  _sfxSource = Owner()->AddComponent<platform::AudioSource>();
  if (auto* music = _bgmSource.Get()) {
    music->SetClip(_music);
    music->SetLoop(true);
  }
  // Made only when SetCamera gave none. Clearing depth alone keeps what has already been drawn
  // behind the machine.
  if (!_camera) {
    platform::GameObject* eye = GetWorld().CreateObject("Jackpot Camera");
    eye->Local().position = {0.0f, 0.0f, -10.0f};
    auto* camera = eye->AddComponent<platform::Camera>();
    camera->SetOrthographicSize(360.0f);
    camera->SetDepth(10.0f);
    camera->SetClearFlags(platform::CameraClearFlags::Depth);
    _camera = camera;
  }
  if (auto* canvas = Owner()->GetComponent<platform::ui::Canvas>()) canvas->SetCamera(_camera.Get());
  _camera->Owner()->SetActive(false);
  // The machine stays hidden until StartGame turns it on. The canvas below it is switched on now,
  // so activating the owner is enough to show it.
  Owner()->SetActive(false);
  if (_canvas) _canvas->SetActive(true);
  // A losing reel must be able to differ from its neighbour, and a play stops three reels.
  if (_slotImages.size() < 2 || _slotRects.size() != 3) {
    platform::Log::Error("jackpot", "The slot machine needs at least two symbols and three reels; it stays unavailable");
    _usable = false;
  }
  // Reels are never added later: their steps hold on to where they live.
  _reels.reserve(_slotRects.size());
  for (const auto& rect : _slotRects) _reels.emplace_back(rect.Get(), _slotImages);
  // The scale and colours from the layout are kept as a base, because the pulse, the glow fade and
  // the dimming compute from them and would drift if they built on their own last result.
  if (auto* text = _availableText.Get()) _availableScale = text->Owner()->Local().scale;
  for (size_t i = 0; i < 4; ++i) {
    if (auto* glow = _glows[i].Get()) _glowColors[i] = glow->GetColor();
  }
  if (auto* mute = _muteBtn.Get()) _muteColor = mute->GetColor();
}

// Takes the camera along, whether it was made in Awake or handed in through SetCamera.
void Jackpot::OnDestroy() {
  if (platform::Camera* camera = _camera.Get()) camera->Owner()->Destroy();
}

platform::StoredSettings& Jackpot::Settings() const {
  return _settings ? *_settings : platform::StoredSettings::Default();
}

void Jackpot::StartGame(RequestStart requestStart, std::function<void()> onResult, std::function<void()> onExit) {
  _requestStart = std::move(requestStart);
  _onResult = std::move(onResult);
  _onExit = std::move(onExit);
  // Its own camera only while the machine draws through it: the app's screens have one of theirs.
  const auto* canvas = Owner()->GetComponent<platform::ui::Canvas>();
  // A canvas that draws through some other camera leaves this one off.
  if (platform::Camera* camera = _camera.Get(); camera && (!canvas || canvas->GetCamera() == camera)) {
    camera->Owner()->SetActive(true);
  }
  Owner()->SetActive(true);
  if (auto* music = _bgmSource.Get(); music && music->Clip()) music->Play();
  Show(_loseText.Get(), false);
  SetWinGameObjecsVisible(false);
  Show(_fade.Get(), true);
  _timeline.Clear();
  platform::Handle<Jackpot> self(this);
  // Fades in from a full cover over half a second. The running timeline also makes UpdatePhase and
  // OnExit ignore input until the picture is clear.
  Step(_timeline, 0.0f, 0.5f, jackpot_ease::Linear, [self](float e) {
    if (Jackpot* m = self.Get(); m && m->_fade) SetAlpha(*m->_fade.Get(), 1.0f - e);
  });
  At(_timeline, 0.5f, [self] {
    if (Jackpot* m = self.Get()) Show(m->_fade.Get(), false);
  });
  for (SlotReel& reel : _reels) reel.Reset();
  // Sound is on unless the stored value is exactly 1, so a first run without the setting is
  // audible.
  SetSound(Settings().GetInt("jackpot.mute", 0) != 1);
}

// An unusable machine can never become available, and UpdatePhase starts no play without this
// flag. The points and the play in progress are not touched.
void Jackpot::SetAvailable(bool available) {
  _available = available && _usable;
  Show(_availableText.Get(), _available);
  Show(_unavailableText.Get(), !_available);
}

void Jackpot::SetPoints(int32_t points) {
  if (auto* text = _pointsText.Get()) text->SetText(std::to_string(points));
}

void Jackpot::Update() {
  const float dt = GetWorld().Clock().DeltaTime();
  if (auto* text = _availableText.Get()) {
    const float t = static_cast<float>(GetWorld().Clock().Time());
    // Pulses between 0.8 and 1.0 of the layout's scale, one cycle in about 4.2 seconds.
    text->Owner()->Local().scale = _availableScale * (0.9f + 0.1f * std::sin(1.5f * t));
  }
  _clock.Tick(_timeline, dt);
  // The one phase change made without a tap: once the third reel has come to rest, the result show
  // starts by itself.
  if (_phase == JackpotPhase::ThirdStopped) UpdatePhase();
  // Glows 0 and 2 share one angle, and 1 and 3 share another turning the opposite way. A hidden
  // first glow stops its pair.
  const auto rotate = [dt](platform::ui::Image* first, platform::ui::Image* second, float speed) {
    if (!first || !first->Owner()->ActiveSelf()) return;
    first->Owner()->Local().rotationZ += speed * dt;
    if (second) second->Owner()->Local().rotationZ = first->Owner()->Local().rotationZ;
  };
  rotate(_glows[0].Get(), _glows[2].Get(), 13.3f);
  rotate(_glows[1].Get(), _glows[3].Get(), -17.1f);
  for (SlotReel& reel : _reels) reel.Advance(dt);
  if (platform::Input::GetKeyDown(platform::KeyCode::Escape)) OnExit();
}

void Jackpot::UpdatePhase() {
  // Looks at the machine's timeline and not at the reels', so a tap may stop the next reel while
  // the previous one is still landing, but cannot cut short a fade or a result show.
  if (_timeline.TimeLeft() > 0.0f) return;
  switch (_phase) {
    case JackpotPhase::Idle: {
      if (!_available || !_requestStart || !_onResult) return;
      PlaySFX("click003");
      // The phase and the play number must be set before the request goes out: an answer arriving
      // within the call itself would otherwise fail the checks in the callbacks below.
      _phase = JackpotPhase::Requesting;
      _wonPoints = -1;
      _wonSymbol.reset();
      if (_exitBtn) _exitBtn->SetActive(false);
      Show(_availableText.Get(), false);
      const uint64_t play = ++_play;
      platform::Handle<Jackpot> self(this);
      _requestStart(
          [self, play](int32_t points, const std::string& symbol) {
            Jackpot* m = self.Get();
            // An answer to a request given up on (or long gone) changes nothing.
            if (!m || m->_play != play || m->_phase != JackpotPhase::Requesting) return;
            m->_phase = JackpotPhase::Spinning;
            m->_wonPoints = points;
            m->_wonSymbol = symbol;
            // Speeds differ slightly from reel to reel, about one strip per second, so the reels
            // drift apart. They keep spinning until tapped.
            std::uniform_real_distribution<float> speed(0.9f, 1.1f);
            for (SlotReel& reel : m->_reels) {
              reel.SetTarget(-1);
              reel.SetSpeed(speed(m->_random));
            }
          },
          [self, play] {
            Jackpot* m = self.Get();
            if (!m || m->_play != play || m->_phase != JackpotPhase::Requesting) return;
            // Nothing was played: back to waiting for a tap, with the way out shown again.
            ++m->_play;
            m->_phase = JackpotPhase::Idle;
            if (m->_exitBtn) m->_exitBtn->SetActive(true);
            Show(m->_availableText.Get(), m->_available);
          });
      return;
    }
    case JackpotPhase::Requesting:
      return;
    case JackpotPhase::Spinning:
      // The phase tells which reels have been told to stop, not which have landed.
      RollSlot(0);
      _phase = JackpotPhase::FirstStopped;
      return;
    case JackpotPhase::FirstStopped:
      RollSlot(1);
      _phase = JackpotPhase::SecondStopped;
      return;
    case JackpotPhase::SecondStopped:
      RollSlot(2);
      _phase = JackpotPhase::ThirdStopped;
      return;
    case JackpotPhase::ThirdStopped:
      // Waits for the last reel's whole timeline, so its highlight has faded back before the show
      // begins.
      if (!_reels.empty() && _reels.back().IsRolling()) return;
      _phase = JackpotPhase::Result;
      if (_wonPoints < 1) {
        LostFX();
      } else {
        WinFX();
      }
      return;
    case JackpotPhase::Result:
      // The state is put back to Idle before the callback runs, so whatever the callback calls on
      // the machine finds it ready for a new play.
      _phase = JackpotPhase::Idle;
      if (_exitBtn) _exitBtn->SetActive(true);
      Show(_availableText.Get(), _available);
      Show(_loseText.Get(), false);
      SetWinGameObjecsVisible(false);
      if (_onResult) _onResult();
      return;
  }
}

// On a win, reel 0 draws a symbol and the others copy their left neighbour's target. On a loss,
// each later reel redraws until it differs from its left neighbour, so 2, 4, 2 can appear but
// three alike cannot.
void Jackpot::RollSlot(int i) {
  if (i < 0 || static_cast<size_t>(i) >= _reels.size()) return;
  PlaySFX("click001");
  const int32_t n = static_cast<int32_t>(_slotImages.size());
  const int32_t previous = i >= 1 ? _reels[static_cast<size_t>(i - 1)].Target() : -1;
  int32_t symbol = 0;
  if (i >= 1 && previous >= 0 && _wonPoints > 0) {
    symbol = previous;
  } else if (n >= 2) {
    std::uniform_int_distribution<int32_t> draw(0, n - 1);
    do {
      symbol = draw(_random);
    } while (symbol == previous);
  }
  platform::Handle<Jackpot> self(this);
  auto settled = [self] {
    if (Jackpot* m = self.Get()) m->PlaySFX("click002");
  };
  // A losing play ignores a symbol named by the answer, since showing it on every reel would look
  // like a win.
  if (_wonPoints < 1) {
    _reels[static_cast<size_t>(i)].RollTo(symbol, settled);
    return;
  }
  // A named symbol replaces the draw on each reel alike. An empty or unknown name keeps the shared
  // random symbol, so the win still shows three of a kind.
  if (_wonSymbol && !_wonSymbol->empty() && !_slotNames.empty()) {
    auto it = std::find(_slotNames.begin(), _slotNames.end(), *_wonSymbol);
    // Only a name that has a picture can be shown.
    if (it != _slotNames.end() && it - _slotNames.begin() < n) symbol = static_cast<int32_t>(it - _slotNames.begin());
  }
  _reels[static_cast<size_t>(i)].RollTo(symbol, settled);
}

// Schedules the whole show at once, at absolute times up to 15.3 s. Steps that follow each other
// on one part are meant to meet in value, so changing one start, length or factor calls for
// checking its neighbours.
void Jackpot::WinFX() {
  _timeline.Clear();
  platform::Handle<Jackpot> self(this);
  // Each step reaches the machine through its handle: the timeline may outlive nothing, but a
  // step must never touch a machine being destroyed.
  const auto with = [self](auto f) {
    return [self, f] {
      if (Jackpot* m = self.Get()) f(*m);
    };
  };
  const auto withE = [self](auto f) {
    return [self, f](float e) {
      if (Jackpot* m = self.Get()) f(*m, e);
    };
  };
  At(_timeline, 0.0f, with([](Jackpot& m) {
       m.PlaySFX("charge001");
       m.SetWinGameObjecsVisible(true);
     }));
  // The overshoot takes the glows to about 1.1 times their stored colours before they settle.
  Step(_timeline, 0.0f, 3.0f, jackpot_ease::OutBack, withE([](Jackpot& m, float e) {
         for (size_t i = 0; i < 4; ++i) {
           if (auto* glow = m._glows[i].Get()) glow->SetColor(Times(m._glowColors[i], e));
         }
       }));
  At(_timeline, 3.0f, with([](Jackpot& m) {
       m.PlaySFX("win001");
       Show(m._chestClosed.Get(), true);
     }));
  Step(_timeline, 3.0f, 2.0f, jackpot_ease::OutElastic, withE([](Jackpot& m, float e) { ScaleY(m._chestClosed.Get(), e); }));
  At(_timeline, 5.0f, with([](Jackpot& m) {
       if (SpriteBurst* coins = m._coins.Get()) {
         Show(coins, true);
         coins->Play();
       }
     }));
  At(_timeline, 6.0f, with([](Jackpot& m) { m.PlaySFX("coins001"); }));
  // Rattles the chest: the absolute sine gives 16 bumps over the 4 seconds, each up to 1.1, and
  // ends at 1, where the next step takes over.
  Step(_timeline, 6.0f, 4.0f, jackpot_ease::Linear, withE([](Jackpot& m, float t) {
         ScaleY(m._chestClosed.Get(), 1.0f + 0.1f * std::fabs(std::sin(16.0f * std::numbers::pi_v<float> * t)));
       }));
  // Stretches the chest to about 1.05 before squashing it to 0.5, the height at which the open
  // chest takes its place and springs up.
  Step(_timeline, 10.0f, 1.0f, jackpot_ease::InBack,
       withE([](Jackpot& m, float e) { ScaleY(m._chestClosed.Get(), 1.0f - 0.5f * e); }));
  At(_timeline, 11.0f, with([](Jackpot& m) {
       m.PlaySFX("chest001");
       Show(m._chestClosed.Get(), false);
       Show(m._chestOpened.Get(), true);
       if (auto* points = m._winPoints.Get()) points->SetText("0 pts");
       Show(m._winPoints.Get(), true);
     }));
  Step(_timeline, 11.0f, 1.0f, jackpot_ease::OutBack,
       withE([](Jackpot& m, float e) { ScaleY(m._chestOpened.Get(), 0.5f + 0.5f * e); }));
  At(_timeline, 12.0f, with([](Jackpot& m) { m.PlaySFX("coins001"); }));
  // Counts up from 0 with one bump per point. For 50 points at t = 0.25, 12.5 is shown as 12 and
  // the text is at its tallest, 1.1; at whole numbers it is back to 1.
  Step(_timeline, 12.0f, 1.3f, jackpot_ease::Linear, withE([](Jackpot& m, float t) {
         const double shown = static_cast<double>(m._wonPoints) * t;
         // Halves go to the even neighbour, as the default rounding mode does.
         if (auto* points = m._winPoints.Get()) points->SetText(std::to_string(static_cast<int64_t>(std::nearbyint(shown))) + " pts");
         ScaleY(m._winPoints.Get(), 1.0f + 0.1f * std::fabs(std::sin(static_cast<float>(shown) * std::numbers::pi_v<float>)));
       }));
  Step(_timeline, 13.3f, 1.0f, jackpot_ease::InExpo,
       withE([](Jackpot& m, float e) { ScaleY(m._winPoints.Get(), 1.0f + 0.5f * e); }));
  At(_timeline, 14.3f, with([](Jackpot& m) { m.PlaySFX("click002"); }));
  Step(_timeline, 14.3f, 1.0f, jackpot_ease::OutExpo,
       withE([](Jackpot& m, float e) { ScaleY(m._winPoints.Get(), 1.5f - 0.5f * e); }));
  At(_timeline, 15.3f, with([](Jackpot& m) {
       m.PlaySFX("win003");
       if (SpriteBurst* stars = m._stars.Get()) {
         Show(stars, true);
         stars->Play();
       }
     }));
}

// The text turns from edge-on at 90 degrees to facing the viewer, swinging about 9 degrees past on
// the way. It stays until a tap dismisses the result, which this timeline holds off for 3 seconds.
void Jackpot::LostFX() {
  _timeline.Clear();
  platform::Handle<Jackpot> self(this);
  At(_timeline, 0.0f, [self] {
    if (Jackpot* m = self.Get()) Show(m->_loseText.Get(), true);
  });
  Step(_timeline, 0.0f, 3.0f, jackpot_ease::OutBack, [self](float e) {
    Jackpot* m = self.Get();
    platform::ui::Label* lose = m ? m->_loseText.Get() : nullptr;
    if (auto* rect = lose ? lose->GetRectTransform() : nullptr) rect->SetTurnY(90.0f * (1.0f - e));
  });
}

// Sets the stage for a win show or clears it. Chests, points and stars are hidden in both cases,
// because WinFX reveals them at their own times; the coin burst becomes active but stays stopped
// until then.
void Jackpot::SetWinGameObjecsVisible(bool visible) {
  if (auto* bkg = _bkg.Get()) bkg->SetColor(visible ? platform::Color{0.7f, 0.7f, 0.7f, 1.0f} : platform::Color::White());
  const platform::Color shade =
      visible ? platform::Color{_muteColor.r * 0.7f, _muteColor.g * 0.7f, _muteColor.b * 0.7f, _muteColor.a} : _muteColor;
  if (auto* mute = _muteBtn.Get()) mute->SetColor(shade);
  if (auto* unmute = _unmuteBtn.Get()) unmute->SetColor(shade);
  for (const auto& glow : _glows) Show(glow.Get(), visible);
  Show(_chestClosed.Get(), false);
  Show(_chestOpened.Get(), false);
  Show(_winPoints.Get(), false);
  if (SpriteBurst* coins = _coins.Get()) {
    Show(coins, visible);
    coins->Stop();
  }
  if (SpriteBurst* stars = _stars.Get()) {
    stars->Stop();
    Show(stars, false);
  }
}

// The mute button is visible while sound is on and the unmute button while it is off. The choice
// is stored on each call, including the one from StartGame, and a failed save leaves the switch in
// effect for now.
void Jackpot::SetSound(bool on) {
  Show(_muteBtn.Get(), on);
  Show(_unmuteBtn.Get(), !on);
  if (auto* music = _bgmSource.Get()) {
    music->SetEnabled(on);
    if (on && music->Clip()) music->Play();
  }
  if (auto* sfx = _sfxSource.Get()) sfx->SetEnabled(on);
  platform::StoredSettings& settings = Settings();
  settings.SetInt("jackpot.mute", on ? 0 : 1);
  if (!settings.Save()) platform::Log::Warning("jackpot", "The mute switch could not be saved");
}

// Plays the first clip with this name. When muted, or when no clip matches, nothing is played and
// the sound callback is not called either.
void Jackpot::PlaySFX(const std::string& name) {
  platform::AudioSource* source = _sfxSource.Get();
  if (!source || !source->Enabled()) return;
  for (const auto& clip : _sfx) {
    if (clip && clip->Name() == name) {
      if (_onSound) _onSound(name);
      source->PlayOneShot(clip);
      return;
    }
  }
}

// Ignored while a fade or result show runs, which also keeps a second exit from restarting the
// fade.
void Jackpot::OnExit() {
  if (_timeline.TimeLeft() > 0.0f) return;
  Show(_fade.Get(), true);
  _timeline.Clear();
  platform::Handle<Jackpot> self(this);
  Step(_timeline, 0.0f, 0.5f, jackpot_ease::Linear, [self](float e) {
    if (Jackpot* m = self.Get(); m && m->_fade) SetAlpha(*m->_fade.Get(), e);
  });
  // Hiding waits for the end of the fade, since Update drives the timeline. The exit callback
  // comes last, when the machine and its camera are already off.
  At(_timeline, 0.5f, [self] {
    Jackpot* m = self.Get();
    if (!m) return;
    m->Owner()->SetActive(false);
    if (platform::Camera* camera = m->_camera.Get()) camera->Owner()->SetActive(false);
    if (m->_onExit) m->_onExit();
  });
}

}  // namespace app
