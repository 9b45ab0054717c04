#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/stored_settings.h"

namespace backend {

// The installation's account for the token request: the user identifier under "uuid" and its
// password under "guid" in the stored settings, each made once as a random UUID of 32 lower-case
// hexadecimal digits and never changed. No state of its own; the settings default to the
// process's. Neither value is ever logged. Main thread only.
class DeviceIdentityStore {
 public:
  static std::string GetOrCreateUUID(platform::StoredSettings& settings = platform::StoredSettings::Default());
  static std::string GetOrCreateGUID(platform::StoredSettings& settings = platform::StoredSettings::Default());
  // The stored value, or the empty text; never creates.
  static std::string GetUUID(platform::StoredSettings& settings = platform::StoredSettings::Default());
  static std::string GetGUID(platform::StoredSettings& settings = platform::StoredSettings::Default());
  // MD5 of the user identifier followed by `suffix`, in lower-case hexadecimal.
  static std::string GetOrCreateDebugUUID(std::string_view suffix,
                                          platform::StoredSettings& settings = platform::StoredSettings::Default());
  static std::string GetHashString(std::string_view input);
  static std::array<uint8_t, 16> GetHash(std::string_view input);

  // A fresh random version-4 UUID without hyphens.
  static std::string NewIdentifier();
};

}  // namespace backend
