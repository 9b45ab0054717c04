/*
 * Gathers shown lines in a pending text, moves them to the committed log at the next Preload and
 * stores that log under the name given to Load. Apply only schedules; the line is written when its
 * event fires. Preload has to come before Begin, because Begin drops whatever is still pending.
 */
#include "commands/text_log_module.h"

#include <memory>

#include "commands/markup_text.h"
#include "commands/text_formatter.h"
#include "engine/engine.h"
#include "engine/timeline.h"
#include "platform/log.h"
#include "storage/user_data_store.h"

namespace commands {

std::optional<std::string> TextLogModule::FileName(std::string_view language, int32_t episodeIndex) {
  if (!storage::UserDataStore::IsLanguageCode(language) || episodeIndex < 1) {
    platform::Log::Warning("commands", "no text log for language \"" + std::string(language) + "\"");
    return std::nullopt;
  }
  std::string name = std::string(language) + "/backlog";
  if (episodeIndex > 1) name += std::to_string(episodeIndex);
  return name;
}

// The old log is emptied before the name is checked, so a refused name leaves an empty log and no
// storage name, and Save then returns false. Pending lines are left alone.
bool TextLogModule::Load(std::string_view name) {
  _log.clear();
  if (!storage::UserDataStore::IsSafeName(name)) {
    platform::Log::Warning("commands", "text log name refused: " + std::string(name));
    _storageName.clear();
    return false;
  }
  _storageName = std::string(name);
  // A missing or empty stored log is no failure: the log starts empty and the name is still
  // accepted.
  if (auto stored = storage::UserDataStore::ReadText(_storageName); stored && !stored->empty()) _log += *stored;
  return true;
}

bool TextLogModule::Save() const {
  if (_storageName.empty()) return false;
  return storage::UserDataStore::WriteText(_storageName, _log);
}

// The storage name stays, so a Save after this overwrites the stored log with an empty one.
void TextLogModule::Clear() {
  _log.clear();
  _pending.clear();
}

void TextLogModule::Preload(const engine::CommandList&, resources::IPreloadQueue&) {
  _log += _pending;
  _pending.clear();
}

bool TextLogModule::Apply(engine::Timeline& timeline, const engine::CommandPtr& command, resources::IAssetProvider&) {
  // The module may be replaced while its chapter's timeline still holds this event.
  if (auto text = std::dynamic_pointer_cast<const engine::Text>(command)) {
    // The event shares ownership of the command, so the text is still there when it fires.
    timeline.AddEvent("", text->startTime, [self = platform::Handle<TextLogModule>(this), text](float) {
      if (TextLogModule* log = self.Get()) log->Log(*text);
    });
  }
  return false;
}

void TextLogModule::Begin(engine::Timeline&, const engine::CommandList&, resources::IAssetProvider&) {
  _pending.clear();
}

void TextLogModule::Log(const engine::Text& text) {
  // A text shown again at once without typing is logged only the first time. The comparison uses
  // the raw text, before variables are put in, and ignores the speaker.
  if (text.disableTyping && _lastText == text.text) return;
  _lastText = text.text;
  const std::string speaker = engine::Engine::SubstituteVariables(text.speaker);
  std::string line = engine::Engine::SubstituteVariables(text.text);
  if (!speaker.empty()) line = speaker + ": " + line;
  // Markup is stripped first so that tags do not count towards the line width. The speaker's name
  // does count, as it is already part of the line.
  if (japaneseLayout && LogCharsPerLine > 0) line = TextFormatter::BreakLines(MarkupText(line).GetPlainText(), LogCharsPerLine);
  _pending += line;
  _pending += '\n';
}

}  // namespace commands
