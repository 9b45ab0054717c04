#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "storage/save_data.h"

namespace storage {

// Keeps the player's place in the current drama on the device, one file per language
// ("<language>/save.data", falling back to the legacy "save.data" on reading). Progress reported
// command by command is written 2 seconds after the last report, or at once on the sixth report
// since the last write. Created and ticked once per frame by the app; main thread only.
class LocalProgressStore {
 public:
  using Callback = std::function<void()>;
  // Gives the script variables for the saves of reported progress; none when no story runs. The
  // app wires it to the engine's live map (taking the map also makes the engine look for changed
  // variables in the next frame). A record handed over whole keeps its own variables until play
  // reports again: a restarted chapter must not get the old story's back.
  using VariableSource = std::function<std::optional<VariableMap>()>;

  static constexpr float SaveDelay = 2.0f;
  static constexpr float MaxFrameTime = 0.2f;
  static constexpr int32_t RequestsBeforeWrite = 6;
  static constexpr std::string_view LegacyFileName = "save.data";
  static constexpr std::string_view PlayerVariable = "player";

  explicit LocalProgressStore(VariableSource variables = {});

  // Writes a pending save under the old name first, then reads the language's record (an empty
  // one when there is none or it cannot be decoded) and binds it to `userId`.
  void Load(std::string_view userId, std::string_view language);
  // Writes the record now.
  void Save();
  // Runs a deferred write once its time has come; `deltaTime` counts at most 0.2 s.
  void Tick(float deltaTime);
  // Runs a deferred write now, with its callback; nothing when none waits. For the app's exit.
  void Flush();
  // Asks for a deferred write; `callback` runs after it (a later request replaces it).
  void RequestSave(Callback callback);
  // Records the command play resumes from, then saves deferred or at once. A deferred call with
  // the current command does nothing.
  void SetCommand(std::optional<std::string> commandId, bool deferred, Callback callback);
  // Makes `save` the current record and writes at once.
  void ReplaceAndSave(SaveData save);
  // As ReplaceAndSave, only when there is no current record or its episode or chapter differs.
  void ReplaceIfChapterChanged(SaveData save);

  // The current saved game, or null.
  const SaveData* GetSaveData() const;
  bool HasNickname() const;

  const std::optional<std::string>& FileName() const { return _fileName; }
  const LocalSaveData& Record() const { return _record; }
  bool HasPendingSave() const { return _saveDelay > 0.0f; }

 private:
  // Writes the waiting save, then runs its callback once.
  void WritePending();

  VariableSource _variables;
  std::optional<std::string> _fileName;
  LocalSaveData _record;
  int32_t _deferredCount = 0;
  float _saveDelay = -1.0f;
  Callback _pendingCallback;
  bool _takeVariables = false;
};

}  // namespace storage
