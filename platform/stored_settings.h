#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace platform {

// Integer and text values by key, kept in one file and written only on Save. A damaged file is
// set aside (renamed with ".bad") and the settings start empty, so nothing is silently lost.
class StoredSettings {
 public:
  static constexpr const char* FileName = "settings.dat";

  explicit StoredSettings(std::filesystem::path file);

  // The process-wide settings in the persistent data folder.
  static StoredSettings& Default();

  int32_t GetInt(std::string_view key, int32_t fallback = 0) const;
  std::string GetString(std::string_view key, std::string_view fallback = {}) const;
  void SetInt(std::string_view key, int32_t value);
  void SetString(std::string_view key, std::string_view value);
  bool HasKey(std::string_view key) const;
  void DeleteKey(std::string_view key);
  void DeleteAll();

  // Writes every value, to a file only its owner may read; false when the file could not be
  // written (the old one stays).
  [[nodiscard]] bool Save();
  // Re-reads the file, dropping unsaved changes.
  void Reload();

  const std::filesystem::path& File() const { return _file; }

 private:
  using Value = std::variant<int32_t, std::string>;
  std::filesystem::path _file;
  std::map<std::string, Value, std::less<>> _values;
};

}  // namespace platform
