/*
 * Keeps one user's saved game in memory and writes it to a file per language, at once or after a
 * delay that Tick counts down. Load has to come first, because Save does nothing until a file name
 * is set. Deferred changes gather in RequestSave until enough of them arrive or the delay runs
 * out. A callback that runs does so after the write attempt and is not told whether it succeeded.
 */
#include "storage/local_progress_store.h"

#include <exception>
#include <utility>

#include "platform/log.h"
#include "storage/binary_serializer.h"
#include "storage/user_data_store.h"
#include "platform/out_of_memory.h"

namespace storage {
namespace {

void Run(const LocalProgressStore::Callback& callback) {
  if (callback) callback();
}

bool SameText(const std::optional<std::string>& a, const std::optional<std::string>& b) { return a == b; }

}  // namespace

LocalProgressStore::LocalProgressStore(VariableSource variables) : _variables(std::move(variables)) {}

void LocalProgressStore::Load(std::string_view userId, std::string_view language) {
  // A delayed save belongs to the old record and file name, so it must be written before both are
  // replaced.
  if (_saveDelay > 0.0f) Save();
  _record = LocalSaveData{};
  _takeVariables = false;
  _fileName = std::string(language) + "/save.data";

  std::string_view readFrom = *_fileName;
  std::optional<std::vector<std::byte>> bytes = UserDataStore::Read(readFrom);
  // The legacy file is only read, and only when the language's own file gives nothing. Later saves
  // go to `_fileName`.
  if (!bytes) {
    readFrom = LegacyFileName;
    bytes = UserDataStore::Read(readFrom);
  }
  if (bytes) {
    RegisterRecords<SaveData, LocalSaveData>();
    DeserializeOptions options;
    // Ignores the name it is given and always makes a LocalSaveData.
    options.typeFactory = [](std::string_view) { return AnyRecord::Make<LocalSaveData>(); };
    options.onError = [](const std::string& message) { platform::Log::Warning("storage", "save data: " + message); };
    try {
      std::optional<LocalSaveData> decoded = BinarySerializer::Deserialize<LocalSaveData>(*bytes, &options);
      if (decoded) {
        _record = std::move(*decoded);
      } else {
        platform::Log::Error("storage", "Unable to load save data no save record in " + std::string(readFrom));
      }
    } catch (const std::exception& error) {
      platform::RethrowOutOfMemory();
      platform::Log::Error("storage", std::string("Unable to load save data ") + error.what());
      _record = LocalSaveData{};
    }
  }
  // Set last, since decoding or a failure replaces the whole record; the caller's id wins over the
  // one in the file.
  _record.userId = std::string(userId);
}

void LocalProgressStore::Save() {
  if (!_fileName) return;
  // Reset before the check below, so that a save without a game also ends the countdown.
  _deferredCount = 0;
  _saveDelay = -1.0f;
  if (!_record.data) {
    // Writing a record without a game would push the good file out to the backup.
    platform::Log::Warning("storage", "Not writing " + *_fileName + ": no saved game yet");
    return;
  }
  SaveData& data = *_record.data;
  if (_variables && _takeVariables) {
    // The stored variables stay when the source returns none.
    if (std::optional<VariableMap> live = _variables()) data.variables = std::move(*live);
  }
  // Removed after the live variables are taken, as they could bring it back. This changes the
  // record in memory too, not just the file.
  if (data.variables) data.variables->erase(std::string(PlayerVariable));
  if (data.variablesInit) data.variablesInit->erase(std::string(PlayerVariable));

  // Stays empty when encoding throws, and is still handed to WriteEncoded.
  std::optional<std::vector<std::byte>> bytes;
  try {
    SerializeOptions options;
    options.compression = Compression::Deflate;
    bytes = BinarySerializer::Serialize(_record, &options);
  } catch (const std::exception& error) {
    platform::RethrowOutOfMemory();
    platform::Log::Error("storage", "Unable to encode save data: " + std::string(error.what()));
  }
  // A failed write keeps the previous version; the next save tries again.
  (void)WriteEncoded(*_fileName, bytes, "save data");
}

void LocalProgressStore::Tick(float deltaTime) {
  if (!(_saveDelay > 0.0f)) return;
  // Counts NaN and negative frame times as 0.
  const float counted = deltaTime > 0.0f ? (deltaTime < MaxFrameTime ? deltaTime : MaxFrameTime) : 0.0f;
  // A long stall takes at most MaxFrameTime off the delay.
  _saveDelay -= counted;
  if (_saveDelay > 0.0f) return;
  WritePending();
}

void LocalProgressStore::Flush() {
  if (HasPendingSave()) WritePending();
}

void LocalProgressStore::WritePending() {
  Save();
  // Taken out before it runs, so a callback that requests another save can leave a new one pending
  // without it being cleared here.
  Callback callback = std::exchange(_pendingCallback, nullptr);
  Run(callback);
}

void LocalProgressStore::RequestSave(Callback callback) {
  ++_deferredCount;
  // Each request below restarts the delay, so a steady stream could postpone the write forever;
  // the count puts a bound on that. Save sets it back to 0.
  if (_deferredCount >= RequestsBeforeWrite) {
    Save();
    Run(callback);
    return;
  }
  _saveDelay = SaveDelay;
  _pendingCallback = std::move(callback);
}

void LocalProgressStore::SetCommand(std::optional<std::string> commandId, bool deferred, Callback callback) {
  if (!_record.data) {
    // The controllers always hand the store a game first; without one there is nothing to resume.
    platform::Log::Warning("storage", "Progress reported before a saved game was set");
    Run(callback);
    return;
  }
  // A repeated deferred command changes nothing and does not run its callback. An immediate one is
  // written even if the command is the same.
  if (deferred && SameText(commandId, _record.data->commandId)) return;
  _record.data->commandId = std::move(commandId);
  _takeVariables = true;
  if (deferred) {
    RequestSave(std::move(callback));
  } else {
    Save();
    Run(callback);
  }
}

void LocalProgressStore::ReplaceAndSave(SaveData save) {
  _record.data = std::move(save);
  // The new save brings its own variables; live ones must not overwrite them until SetCommand
  // reports progress again.
  _takeVariables = false;
  Save();
}

void LocalProgressStore::ReplaceIfChapterChanged(SaveData save) {
  // Two absent ids count as equal. On a match the stored game keeps its progress and nothing is
  // written.
  if (_record.data && SameText(_record.data->episodeId, save.episodeId) &&
      SameText(_record.data->chapterId, save.chapterId))
    return;
  ReplaceAndSave(std::move(save));
}

// Points into the record, so it must not be kept across a Load.
const SaveData* LocalProgressStore::GetSaveData() const { return _record.data ? &*_record.data : nullptr; }

bool LocalProgressStore::HasNickname() const { return _record.data && _record.data->nickName.has_value(); }

}  // namespace storage
