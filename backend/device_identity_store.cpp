#include "backend/device_identity_store.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <random>

#include "platform/log.h"

namespace backend {
namespace {

constexpr const char* UuidKey = "uuid";
constexpr const char* GuidKey = "guid";

std::string Hex(const uint8_t* bytes, size_t count) {
  static constexpr char Digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(count * 2);
  for (size_t i = 0; i < count; ++i) {
    out.push_back(Digits[bytes[i] >> 4]);
    out.push_back(Digits[bytes[i] & 0x0F]);
  }
  return out;
}

std::string GetOrCreate(platform::StoredSettings& settings, const char* key) {
  std::string value = settings.GetString(key, "");
  if (!value.empty()) return value;
  value = DeviceIdentityStore::NewIdentifier();
  settings.SetString(key, value);
  if (!settings.Save()) platform::Log::Error("backend", std::string("Device identity: cannot save ") + key);
  return value;
}

}  // namespace

std::string DeviceIdentityStore::NewIdentifier() {
  std::array<uint8_t, 16> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    // OpenSSL without entropy: the kernel's generator, through random_device, still answers.
    std::random_device device;
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(device());
  }
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return Hex(bytes.data(), bytes.size());
}

std::string DeviceIdentityStore::GetOrCreateUUID(platform::StoredSettings& settings) { return GetOrCreate(settings, UuidKey); }
std::string DeviceIdentityStore::GetOrCreateGUID(platform::StoredSettings& settings) { return GetOrCreate(settings, GuidKey); }
std::string DeviceIdentityStore::GetUUID(platform::StoredSettings& settings) { return settings.GetString(UuidKey, ""); }
std::string DeviceIdentityStore::GetGUID(platform::StoredSettings& settings) { return settings.GetString(GuidKey, ""); }

std::string DeviceIdentityStore::GetOrCreateDebugUUID(std::string_view suffix, platform::StoredSettings& settings) {
  return GetHashString(GetOrCreateUUID(settings) + std::string(suffix));
}

std::array<uint8_t, 16> DeviceIdentityStore::GetHash(std::string_view input) {
  std::array<uint8_t, 16> digest{};
  unsigned int size = 0;
  EVP_Digest(input.data(), input.size(), digest.data(), &size, EVP_md5(), nullptr);
  return digest;
}

std::string DeviceIdentityStore::GetHashString(std::string_view input) {
  const auto digest = GetHash(input);
  return Hex(digest.data(), digest.size());
}

}  // namespace backend
