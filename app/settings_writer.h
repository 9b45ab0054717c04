#pragma once

#include <functional>
#include <optional>

#include "platform/routine.h"
#include "storage/local_user_settings.h"

namespace app {

// Writes the user settings one second after the last change: changes that follow each other
// within a second cause one write, of the latest settings. A write still pending when it goes is
// made at once, so that no change is lost.
class DelayedSettingsWrite {
 public:
  using Writer = std::function<bool(const storage::LocalUserSettings&)>;
  // The settings file by default.
  explicit DelayedSettingsWrite(Writer writer = nullptr);
  ~DelayedSettingsWrite();
  DelayedSettingsWrite(const DelayedSettingsWrite&) = delete;
  DelayedSettingsWrite& operator=(const DelayedSettingsWrite&) = delete;

  void Changed(const storage::LocalUserSettings& settings);
  bool Pending() const;

 private:
  Writer _writer;
  platform::RoutineHandle _pending;
  std::optional<storage::LocalUserSettings> _latest;
};

}  // namespace app
