#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "resources/resource_provider.h"

namespace resources {

// Key and block size together: 128-bit key and block, or 256-bit key and block.
enum class CipherStrength : uint8_t { Bits128 = 0, Bits256 = 1 };

// The local cipher of cached catalogue entries: Rijndael in CBC mode with zero padding. With
// Bits256 the block is 256 bits wide, which is Rijndael but not AES, so no AES library serves.
// The key is used as given (16, 24 or 32 bytes); the initialisation vector is the pass phrase's
// bytes and must be exactly one block long.
class EntryCipher {
 public:
  // Whole blocks, the last completed with zero bytes; none for an illegal key or vector.
  static std::optional<Bytes> Encrypt(std::span<const std::byte> bytes, std::string_view passPhrase,
                                      std::string_view key, CipherStrength strength);
  // As long as the input, padding zeros kept; none for an illegal key or vector or input that
  // is not a whole number of blocks.
  static std::optional<Bytes> Decrypt(std::span<const std::byte> bytes, std::string_view passPhrase,
                                      std::string_view key, CipherStrength strength);
};

}  // namespace resources
