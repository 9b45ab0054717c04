/*
 * Turns a language title into a string for file names, keeping valid codes and hashing other
 * titles.
 */
#include "app/language_code.h"

#include "backend/device_identity_store.h"
#include "storage/user_data_store.h"

namespace app {

std::string LanguageFileCode(std::string_view title) {
  if (storage::UserDataStore::IsLanguageCode(title)) return std::string(title);
  return "l" + backend::DeviceIdentityStore::GetHashString(title).substr(0, 15);
}

}  // namespace app
