#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace resources {

// One resource of the downloadable catalogue, as the backend's resource list gives it.
struct ResourceEntry {
  // The name loaders ask for, with folders and extension.
  std::string path;
  // MD5 of the content in hexadecimal; the cached file's name.
  std::string hash;
  // Where the entry is downloaded from.
  std::string url;
  // The storage server's customer key for the object; also the local cipher's key when
  // `encrypted` is set. None or empty for plain entries.
  std::optional<std::string> encryptionKey;
  // Keep the cached copy encrypted with EntryCipher.
  bool encrypted = false;
  // Size in units of 1024 bytes, for progress and the free-space test; 0 when unknown.
  int32_t sizeKb = 0;
};

}  // namespace resources
