#pragma once

// The story's text box: speaker plate, typing text (a second label for Japanese), auto buttons,
// close button and ready icon.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/component.h"
#include "platform/handle.h"
#include "commands/markup_text.h"
#include "platform/game_object.h"
#include "platform/ui/graphic.h"
#include "platform/ui/label.h"


namespace ui {

class GameTextUI final : public platform::Component {
 public:
  ~GameTextUI() override;
  // Finds the parts below `root` by name; false with the node's path in `error`.
  bool Bind(platform::GameObject& root, std::string& error);

  void SetVisible(bool visible);
  void SetSpeaker(const std::string& speaker);
  void SetText(const std::string& text);
  // True when it was typing (the whole text now shows).
  bool CompleteText();
  bool IsTyping() const { return _typing != nullptr; }
  bool IsJapanese() const { return _japanese; }
  void SetJapanese(bool japanese);
  void SetAutoButtons(bool autoOn);
  void SetReadyIcon(bool visible);
  void SetBackgroundAlpha(float alpha);
  float BackgroundAlpha() const { return _backgroundAlpha; }
  void OnAutoBtn();
  void OnCloseBtn();

  platform::ui::Label* ActiveLabel() const;
  platform::ui::Label* SpeakerLabel() const { return _speaker.Get(); }
  platform::GameObject* SpeakerBox() const { return _speakerBox.Get(); }
  platform::GameObject* ReadyIcon() const { return _readyIcon.Get(); }

  void Update() override;

  int32_t jpCharsPerLine = 18;
  bool useTypeAnimation = true;
  float typingSpeed = 100.0f;
  float jpReferenceWidth = 0.0f;
  // The name plate's width as laid out, taken once per run.
  static inline float defaultSpeakerWidth = 0.0f;

 private:
  void FitSpeaker();
  void Advance(float dt);

  platform::Handle<platform::GameObject> _speakerBox;
  platform::Handle<platform::ui::Image> _textBg;
  platform::Handle<platform::ui::Image> _speakerBg;
  platform::Handle<platform::ui::Label> _speaker;
  platform::Handle<platform::ui::Label> _text;
  platform::Handle<platform::ui::Label> _textJp;
  platform::Handle<platform::GameObject> _autoOnBtn;
  platform::Handle<platform::GameObject> _autoOffBtn;
  platform::Handle<platform::GameObject> _readyIcon;
  bool _japanese = false;
  float _backgroundAlpha = 1.0f;
  float _typingElapsed = 0.0f;
  int32_t _typedCount = -1;
  // A text without brackets types by revealing its one layout; one with markup is re-laid out
  // in its typewriter form for every character, since its tags shape the hidden rest.
  bool _revealing = false;
  std::unique_ptr<commands::MarkupText> _typing;
};

}  // namespace ui
