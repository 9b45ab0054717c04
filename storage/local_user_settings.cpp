/*
 * Loads and stores the user's settings through the binary object format. Read starts from
 * defaults, replaces them when the file exists and decodes, then sets the file name that Write
 * later uses; Write compresses the record and reports failure by its result instead of an
 * exception, except for what RethrowOutOfMemory passes on.
 */
#include "storage/local_user_settings.h"

#include <exception>

#include "platform/log.h"
#include "storage/binary_serializer.h"
#include "storage/user_data_store.h"
#include "platform/out_of_memory.h"

namespace storage {
namespace {

std::optional<LocalUserSettings> Decode(std::string_view fileName, std::span<const std::byte> bytes) {
  RegisterRecords<PlaySettings, LocalUserSettings>();
  DeserializeOptions options;
  // The requested type name is ignored: the factory answers with a new LocalUserSettings for
  // whatever name it is given.
  options.typeFactory = [](std::string_view) { return AnyRecord::Make<LocalUserSettings>(); };
  options.onError = [&](const std::string& message) {
    platform::Log::Warning("storage", std::string(fileName) + ": " + message);
  };
  // Undecodable settings must not stop the start sequence: the defaults take their place.
  try {
    return BinarySerializer::Deserialize<LocalUserSettings>(bytes, &options);
  } catch (const std::exception& error) {
    platform::RethrowOutOfMemory();
    platform::Log::ErrorOnce("storage", "Unable to load settings " + std::string(fileName) + ": " + error.what());
  }
  return std::nullopt;
}

}  // namespace

LocalUserSettings LocalUserSettings::Read(std::string_view fileName) {
  LocalUserSettings settings;
  if (std::optional<std::vector<std::byte>> bytes = UserDataStore::Read(fileName)) {
    if (std::optional<LocalUserSettings> decoded = Decode(fileName, *bytes)) settings = std::move(*decoded);
  }
  // Set last, because taking over a decoded record replaces the whole object, including the name,
  // which is not among the stored members.
  settings._fileName = std::string(fileName);
  return settings;
}

bool LocalUserSettings::Write() const {
  try {
    SerializeOptions options;
    options.compression = Compression::Deflate;
    return WriteEncoded(_fileName, BinarySerializer::Serialize(*this, &options), "settings");
  } catch (const std::exception& error) {
    platform::RethrowOutOfMemory();
    platform::Log::Error("storage", "Unable to write settings " + _fileName + ": " + error.what());
    return false;
  }
}

}  // namespace storage
