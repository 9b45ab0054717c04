/*
 * Checks EntryCipher byte for byte against libmcrypt's Rijndael in CBC mode, then pins down which
 * inputs it refuses. Random supplies repeatable plain text, and the tests pad a copy with zeros to
 * whole blocks before Reference encrypts it, because Reference adds no padding itself. Each sealed
 * result is also opened again and compared with the padded text, not the plain one, since the
 * cipher stores no length.
 */
#include "resources/entry_cipher.h"

#include <gtest/gtest.h>
#include <mcrypt.h>

#include <random>
#include <string>
#include <vector>

namespace {

using resources::Bytes;
using resources::CipherStrength;
using resources::EntryCipher;

// Used as the vector, not the key. Its 32 characters are exactly one block of the 256-bit
// strength, and the 128-bit test cuts it to 16.
const std::string PassPhrase = "Q8MW4RLC-HV2N7XEB-K3PD9FYA-MG6UR";

// The C++ standard fixes mt19937's output, so the same size and seed give the same bytes on every
// run and a failure can be repeated. Each byte is the low eight bits of one draw.
Bytes Random(size_t size, uint32_t seed) {
  std::mt19937 generator(seed);
  Bytes bytes(size);
  for (auto& b : bytes) b = static_cast<std::byte>(generator());
  return bytes;
}

// The reference: libmcrypt's Rijndael in CBC mode, on input already padded with zeros.
Bytes Reference(Bytes padded, const std::string& key, const std::string& iv, const char* algorithm, bool encrypt) {
  MCRYPT module = mcrypt_module_open(const_cast<char*>(algorithm), nullptr, const_cast<char*>("cbc"), nullptr);
  EXPECT_TRUE(module != MCRYPT_FAILED);
  EXPECT_EQ(mcrypt_generic_init(module, const_cast<char*>(key.data()), static_cast<int>(key.size()),
                                const_cast<char*>(iv.data())),
            0);
  // Empty input never reaches mcrypt; the empty buffer comes back as it is, which is what the size
  // 0 case expects.
  if (!padded.empty()) {
    if (encrypt) {
      mcrypt_generic(module, padded.data(), static_cast<int>(padded.size()));
    } else {
      mdecrypt_generic(module, padded.data(), static_cast<int>(padded.size()));
    }
  }
  mcrypt_generic_deinit(module);
  mcrypt_module_close(module);
  return padded;
}

TEST(EntryCipher, MatchesRijndael256InCbcModeForEveryKeyLength) {
  for (const size_t keyLength : {16u, 24u, 32u}) {
    const std::string key = std::string("k3y-material-for-the-cipher-test").substr(0, keyLength);
    for (const size_t size : {0u, 1u, 31u, 32u, 33u, 1000u}) {
      const Bytes plain = Random(size, static_cast<uint32_t>(size * 7 + keyLength));
      const auto sealed = EntryCipher::Encrypt(plain, PassPhrase, key, CipherStrength::Bits256);
      ASSERT_TRUE(sealed);
      // Rounds up to blocks of 32: 33 bytes give 64 / 32 * 32 = 64, 32 bytes stay 32, and 0 stays
      // 0.
      ASSERT_EQ(sealed->size(), (size + 31) / 32 * 32) << "whole blocks, no extra block for a full one";
      Bytes padded = plain;
      padded.resize(sealed->size(), std::byte{0});
      EXPECT_EQ(*sealed, Reference(padded, key, PassPhrase, "rijndael-256", true)) << keyLength << " " << size;
      const auto opened = EntryCipher::Decrypt(*sealed, PassPhrase, key, CipherStrength::Bits256);
      ASSERT_TRUE(opened);
      EXPECT_EQ(*opened, padded) << "the padding's zeros stay";
    }
  }
}

TEST(EntryCipher, MatchesRijndael128WithA16ByteVector) {
  const std::string iv = PassPhrase.substr(0, 16);
  const std::string key = "0123456789abcdef";
  const Bytes plain = Random(100, 5);
  const auto sealed = EntryCipher::Encrypt(plain, iv, key, CipherStrength::Bits128);
  ASSERT_TRUE(sealed);
  Bytes padded = plain;
  // 100 bytes round up to seven blocks of 16.
  padded.resize(112, std::byte{0});
  EXPECT_EQ(*sealed, Reference(padded, key, iv, "rijndael-128", true));
  EXPECT_EQ(*EntryCipher::Decrypt(*sealed, iv, key, CipherStrength::Bits128), padded);
}

TEST(EntryCipher, IllegalKeysVectorsAndPartialBlocksGiveNone) {
  const Bytes block(32, std::byte{1});
  const std::string key(32, 'k');
  // A Rijndael key here has 16, 24 or 32 bytes, so 20 fits none of them.
  EXPECT_FALSE(EntryCipher::Encrypt(block, PassPhrase, std::string(20, 'k'), CipherStrength::Bits256));
  EXPECT_FALSE(EntryCipher::Encrypt(block, PassPhrase, "", CipherStrength::Bits256));
  EXPECT_FALSE(EntryCipher::Encrypt(block, "short", key, CipherStrength::Bits256));
  EXPECT_FALSE(EntryCipher::Encrypt(block, PassPhrase, key, CipherStrength::Bits128)) << "the vector is one block";
  // 33 bytes are one block and a stray byte. The 64 bytes below are two whole blocks and open
  // whatever they hold, as nothing in the format tells good content from bad.
  EXPECT_FALSE(EntryCipher::Decrypt(Bytes(33), PassPhrase, key, CipherStrength::Bits256));
  EXPECT_TRUE(EntryCipher::Decrypt(Bytes(64), PassPhrase, key, CipherStrength::Bits256));
}

}  // namespace
