#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "storage/record.h"

namespace storage {

// The settings that play uses: what the engine's modules take when settings change.
struct PlaySettings {
  float mainVolume = 1.0f;
  float textBackgroundAlpha = 0.6f;
  float autoModeSpeed = 0.5f;
  bool textAnimation = true;
};

// The user's settings, kept in a user-data file ("cfg.dat"). The app reads them once per start
// sequence and writes them after changes.
struct LocalUserSettings : PlaySettings {
  static constexpr std::string_view DefaultFileName = "cfg.dat";

  std::optional<std::string> language;  // a language code; it also names the progress folder
  int32_t lastAskedForReviewTime = 0;   // seconds since 1970-01-01 UTC
  bool userReviewedAsPerfect = false;

  // The settings stored under `fileName`, or the defaults when there are none or they cannot be
  // decoded (logged once); either way bound to that name.
  static LocalUserSettings Read(std::string_view fileName);
  // Writes the settings under the name they were read from; false on any failure.
  [[nodiscard]] bool Write() const;

  const std::string& FileName() const { return _fileName; }

 private:
  std::string _fileName;  // not a setting; never stored
};

}  // namespace storage

template <>
struct storage::RecordInfo<storage::PlaySettings> {
  static constexpr std::string_view fullName = "Narrio.Player.PlaySettings";
  static constexpr auto members = std::tuple{
      Member<&PlaySettings::mainVolume>("mainVolume"), Member<&PlaySettings::textBackgroundAlpha>("textBackgroundAlpha"),
      Member<&PlaySettings::autoModeSpeed>("autoModeSpeed"), Member<&PlaySettings::textAnimation>("textAnimation")};
};

template <>
struct storage::RecordInfo<storage::LocalUserSettings> {
  static constexpr std::string_view fullName = "Narrio.Player.LocalUserSettings";
  using Base = PlaySettings;
  static constexpr auto members =
      std::tuple{Member<&LocalUserSettings::language>("language"),
                 Member<&LocalUserSettings::lastAskedForReviewTime>("lastAskedForReviewTime"),
                 Member<&LocalUserSettings::userReviewedAsPerfect>("userReviewedAsPerfect")};
};
