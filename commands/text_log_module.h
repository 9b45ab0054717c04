#pragma once

// The story's text log ("backlog"): every line a text command shows, with its speaker, in the
// order shown. It claims no command; it adds an event beside each text. Lines of the timeline now
// playing stay pending until the next command list is prepared, and only committed lines are
// saved, in one user-data file per episode and language. Main thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/module.h"
#include "engine/ui_commands.h"
#include "platform/handle.h"

namespace commands {

// A world object only so that the events it schedules can find it while it lives.
class TextLogModule final : public engine::IModule, public platform::EngineObject {
 public:
  static inline int32_t LogCharsPerLine = 18;

  // "{lang}/backlog" for the first episode (index 1), "{lang}/backlog{n}" for the n-th; none
  // for a language code that could not name a folder or an index below 1.
  static std::optional<std::string> FileName(std::string_view language, int32_t episodeIndex);

  // Empties the committed log and reads the stored one; false when the name is refused.
  bool Load(std::string_view name);
  // Stores the committed log; false when nothing could be written.
  [[nodiscard]] bool Save() const;
  std::string GetText() const { return _log + _pending; }
  void Clear();

  void SetActive(bool) override {}
  void Preload(const engine::CommandList& commands, resources::IPreloadQueue& queue) override;
  bool Apply(engine::Timeline& timeline, const engine::CommandPtr& command, resources::IAssetProvider& assets) override;
  void Begin(engine::Timeline& timeline, const engine::CommandList& commands, resources::IAssetProvider& assets) override;
  void UpdateModule(engine::Timeline&, float) override {}

  bool japaneseLayout = false;

 private:
  void Log(const engine::Text& text);

  std::string _log;
  std::string _pending;
  std::string _storageName;
  std::optional<std::string> _lastText;
};

}  // namespace commands
