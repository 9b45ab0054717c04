/*
 * Binds the story's text box and types its text out over time. SetText prepares the markup and
 * either shows it at once or leaves it in _typing, which Update moves on through Advance until the
 * last visible character; CompleteText ends it early. Text goes to ActiveLabel, so SetJapanese
 * picks the label and belongs before SetText. Bind comes first, as the other methods reach the
 * parts through its handles.
 */
#include "ui/game_text_ui.h"

#include <cmath>

#include "commands/content.h"
#include "commands/markup_text.h"
#include "commands/text_formatter.h"
#include "engine/engine.h"
#include "platform/game_object.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "platform/ui/label.h"
#include "platform/ui/layout_group.h"
#include "platform/ui/rect_transform.h"
#include "platform/world.h"
#include "ui/text_util.h"
#include "ui/view_fields.h"

namespace ui {

using platform::ui::Label;

GameTextUI::~GameTextUI() = default;

bool GameTextUI::Bind(platform::GameObject& root, std::string& error) {
  _speakerBox = FieldObject(root, "SpeakerBox", error);
  _speakerBg = Field<platform::ui::Image>(root, "SpeakerBox/SpeakerBg", "image", error);
  _speaker = Field<Label>(root, "SpeakerBox/SpeakerBg/Speaker", "label", error);
  _textBg = Field<platform::ui::Image>(root, "TextBg", "image", error);
  _text = Field<Label>(root, "TextBg/Text", "label", error);
  _textJp = Field<Label>(root, "TextBg/TextJp", "label", error);
  _autoOnBtn = FieldObject(root, "AutoOn", error);
  _autoOffBtn = FieldObject(root, "AutoOff", error);
  _readyIcon = FieldObject(root, "ReadyIcon", error);
  auto* autoOn = Field<platform::ui::Button>(root, "AutoOn", "button", error);
  auto* autoOff = Field<platform::ui::Button>(root, "AutoOff", "button", error);
  auto* close = Field<platform::ui::Button>(root, "Close", "button", error);
  // Listeners are added only once the parts are all found, so a failed Bind leaves no button
  // wired.
  if (!error.empty()) return false;
  platform::Handle<GameTextUI> self(this);
  auto onAuto = [self] {
    if (GameTextUI* box = self.Get()) box->OnAutoBtn();
  };
  autoOn->onClick.AddListener(onAuto);
  autoOff->onClick.AddListener(onAuto);
  close->onClick.AddListener([self] {
    if (GameTextUI* box = self.Get()) box->OnCloseBtn();
  });
  SetJapanese(false);
  return true;
}

Label* GameTextUI::ActiveLabel() const { return _japanese ? _textJp.Get() : _text.Get(); }

void GameTextUI::SetVisible(bool visible) {
  // Hiding a box that is still typing finishes the text first, so it is whole when the box shows
  // again.
  if (Owner()->ActiveSelf() && !visible) CompleteText();
  Owner()->SetActive(visible);
}

void GameTextUI::SetSpeaker(const std::string& speaker) {
  platform::GameObject* box = _speakerBox.Get();
  Label* label = _speaker.Get();
  if (!box || !label) return;
  if (speaker.empty()) {
    box->SetActive(false);
    return;
  }
  label->SetText(TextUtil::NoBreakSpaces(speaker));
  box->SetActive(true);
  FitSpeaker();
}

// Sizes the name plate to the name. With a default width of 200 and a box 500 wide, a name needing
// 150 gets 200, one needing 300 gets exactly 300, and one needing 600 gets 500 with best fit on to
// shrink the font.
void GameTextUI::FitSpeaker() {
  platform::ui::Image* bg = _speakerBg.Get();
  Label* label = _speaker.Get();
  platform::GameObject* box = _speakerBox.Get();
  if (!bg || !label || !box) return;
  auto* bgRect = bg->Owner()->GetComponent<platform::ui::RectTransform>();
  auto* boxRect = box->GetComponent<platform::ui::RectTransform>();
  if (!bgRect || !boxRect) return;
  auto* fitter = bg->Owner()->GetComponent<platform::ui::FitToContent>();
  auto* stack = bg->Owner()->GetComponent<platform::ui::HorizontalStack>();
  // Read before the plate is resized below; later it would give the width of some earlier name.
  // Being static, it is shared by all text boxes.
  if (defaultSpeakerWidth <= 0.0f) defaultSpeakerWidth = bgRect->SizeDelta().x;
  const int minSize = label->MinSize();
  const int maxSize = label->MaxSize();
  // The name is measured at the largest font size with best fit off, so the needed width does not
  // depend on a size picked for the previous name.
  label->SetBestFit(false, minSize, maxSize);
  label->SetFontSize(static_cast<float>(maxSize));
  const float h = bgRect->SizeDelta().y;
  const float need = label->PreferredWidth() + (stack ? stack->padding.left + stack->padding.right : 0.0f);
  const float maxW = boxRect->GetRect().width;
  bool fit = false;
  float width = defaultSpeakerWidth;
  if (need > maxW) {
    width = maxW;
  } else if (need >= defaultSpeakerWidth) {
    fit = true;
  }
  if (fitter) fitter->SetEnabled(fit);
  if (fit) {
    bgRect->SetSizeDelta({need, h});
  } else {
    bgRect->SetSizeDelta({width, h});
    label->SetBestFit(true, minSize, maxSize);
  }
}

void GameTextUI::SetText(const std::string& source) {
  // Any typing under way ends here, before the early returns, so an empty text also leaves nothing
  // typing.
  _typing.reset();
  _typedCount = -1;
  Label* label = ActiveLabel();
  if (!label) return;
  if (source.empty()) {
    label->SetText("");
    return;
  }
  auto markup = std::make_unique<commands::MarkupText>(source);
  if (_japanese) {
    const std::string broken = commands::TextFormatter::BreakLines(markup->GetPlainText(), jpCharsPerLine);
    markup = std::make_unique<commands::MarkupText>(broken);
    // Measures once how wide a line of jpCharsPerLine characters is at font size 16; later texts
    // scale from that width.
    if (jpReferenceWidth < 0.001f) {
      std::string line;
      for (int32_t i = 0; i < jpCharsPerLine; ++i) line += "\xE3\x81\x82";
      label->SetText(line);
      label->SetFontSize(16.0f);
      jpReferenceWidth = label->PreferredWidth();
    }
    auto* rect = label->Owner()->GetComponent<platform::ui::RectTransform>();
    if (rect && jpReferenceWidth >= 0.001f) {
      // The width read next must be the laid-out one, so the layout is brought up to date first.
      platform::ui::RebuildLayout(*rect);
      // Largest whole size at which a full line fits: a reference width of 288 in a label 450 wide
      // gives 450 * 16 / 288 = 25. Rounding down keeps the line from running over.
      const float size = std::floor(rect->GetRect().width * 16.0f / jpReferenceWidth);
      if (size >= 1.0f) label->SetFontSize(size);
    }
  }
  if (!useTypeAnimation || typingSpeed <= 0.0f) {
    label->SetText(markup->Source());
    return;
  }
  _revealing = markup->HasNodes() && markup->Source().find('<') == std::string::npos;
  if (_revealing) {
    label->SetText(markup->Source());
    label->ShowCodePoints(0);
  } else {
    label->SetText("");
  }
  _typing = std::move(markup);
  _typingElapsed = 0.0f;
}

bool GameTextUI::CompleteText() {
  if (!_typing) return false;
  if (Label* label = ActiveLabel()) label->SetText(_typing->Source());
  _typing.reset();
  _typedCount = -1;
  return true;
}

void GameTextUI::SetJapanese(bool japanese) {
  _japanese = japanese;
  if (Label* text = _text.Get()) text->Owner()->SetActive(!japanese);
  if (Label* text = _textJp.Get()) text->Owner()->SetActive(japanese);
}

void GameTextUI::SetAutoButtons(bool autoOn) {
  if (platform::GameObject* on = _autoOnBtn.Get()) on->SetActive(autoOn);
  if (platform::GameObject* off = _autoOffBtn.Get()) off->SetActive(!autoOn);
}

void GameTextUI::SetReadyIcon(bool visible) {
  if (platform::GameObject* icon = _readyIcon.Get()) icon->SetActive(visible);
}

void GameTextUI::SetBackgroundAlpha(float alpha) {
  _backgroundAlpha = alpha < 0.0f ? 0.0f : std::min(alpha, 1.0f);
  // NaN fails both comparisons above and would come through the clamp, so it is turned into 0
  // here.
  if (std::isnan(alpha)) _backgroundAlpha = 0.0f;
  for (platform::ui::Image* image : {_textBg.Get(), _speakerBg.Get()}) {
    if (!image) continue;
    platform::Color color = image->GetColor();
    color.a = _backgroundAlpha;
    image->SetColor(color);
  }
}

void GameTextUI::OnAutoBtn() {
  // Both buttons land here. The off button shows while auto mode is off, so its being active means
  // the click asks for on.
  platform::GameObject* off = _autoOffBtn.Get();
  engine::Engine::SetAutoMode(off && off->ActiveSelf(), true, true);
}

void GameTextUI::OnCloseBtn() {
  if (!engine::Engine::IsPlaying()) return;
  for (engine::IModule* module : engine::Engine::Modules()) {
    if (auto* content = dynamic_cast<commands::Content*>(module)) {
      content->Pause();
      return;
    }
  }
}

void GameTextUI::Update() { Advance(GetWorld().Clock().DeltaTime()); }

void GameTextUI::Advance(float dt) {
  if (!_typing) return;
  _typingElapsed += dt;
  // Characters due so far, rounded down: 0.256 s at speed 100 gives 25. It is compared with the
  // length as a double, so a huge value is never cast to int32_t.
  const double reach = std::floor(static_cast<double>(_typingElapsed) * typingSpeed);
  const int32_t visible = _typing->VisibleLength();
  const int32_t n = reach >= visible ? visible : static_cast<int32_t>(reach);
  // _typedCount starts at -1, so a count of 0 is written too; after that the label changes only
  // when the count does.
  if (n != _typedCount) {
    _typedCount = n;
    if (Label* label = ActiveLabel()) {
      if (_revealing) {
        label->ShowCodePoints(_typing->VisibleCodePoints(n));
      } else {
        label->SetText(_typing->GetTypedText(n));
      }
    }
  }
  // The label ends with the full source, and clearing _typing makes IsTyping false. A text with no
  // visible characters gets here on its first step.
  if (n >= visible) {
    if (Label* label = ActiveLabel()) label->SetText(_typing->Source());
    _typing.reset();
    _typedCount = -1;
  }
}

}  // namespace ui
