/*
 * Encrypts and decrypts byte buffers with a Rijndael written out here, for blocks of 16 or 32
 * bytes. Both entry points let Prepare check the key and vector, build a Rijndael whose
 * constructor expands the key into round keys, and then walk the blocks in order, chaining each to
 * the ciphertext before it. The substitution tables are computed once, on first use, and shared by
 * all instances. Block operations change the caller's buffer in place and leave the cipher object
 * untouched.
 */
#include "resources/entry_cipher.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace resources {
namespace {

using Table = std::array<uint8_t, 256>;

// Doubles in GF(2^8): a bit shifted out at the top is folded back by XOR with 0x1B, so 0x80
// becomes 0x1B and 0x57 becomes 0xAE.
uint8_t Times2(uint8_t x) { return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1B : 0)); }

// Shift-and-add multiplication with XOR as the addition: 0x57 times 3 is 0x57 ^ 0xAE = 0xF9.
uint8_t Multiply(uint8_t a, uint8_t b) {
  uint8_t product = 0;
  while (b) {
    if (b & 1) product ^= a;
    a = Times2(a);
    b >>= 1;
  }
  return product;
}

struct Boxes {
  Table forward{};
  Table inverse{};
  Boxes() {
    // The S-box: the multiplicative inverse in GF(2^8) followed by the affine map.
    for (int i = 0; i < 256; ++i) {
      // Zero has no inverse and keeps 0 here, which makes its entry 0x63.
      uint8_t inv = 0;
      for (int j = 1; j < 256 && i != 0; ++j) {
        if (Multiply(static_cast<uint8_t>(i), static_cast<uint8_t>(j)) == 1) {
          inv = static_cast<uint8_t>(j);
          break;
        }
      }
      uint8_t s = inv;
      uint8_t x = inv;
      // XORs the inverse with its four left rotations. For i = 1 that is 1 ^ 2 ^ 4 ^ 8 ^ 16 =
      // 0x1F, and with 0x63 the entry is 0x7C.
      for (int k = 0; k < 4; ++k) {
        x = static_cast<uint8_t>((x << 1) | (x >> 7));
        s ^= x;
      }
      s ^= 0x63;
      forward[static_cast<size_t>(i)] = s;
      inverse[s] = static_cast<uint8_t>(i);
    }
  }
};

const Boxes& Sbox() {
  static const Boxes boxes;
  return boxes;
}

// One Rijndael instance: a block of nb 32-bit columns, a key of nk words.
class Rijndael {
 public:
  // Expects what Prepare lets through: a key of 16, 24 or 32 bytes, and 4 or 8 columns.
  Rijndael(std::span<const uint8_t> key, int nb) : _nb(nb) {
    const int nk = static_cast<int>(key.size() / 4);
    // The larger of key and block sets the rounds: 4 and 4 words give 10 rounds and 44 schedule
    // words, 8 and 8 give 14 and 120.
    _rounds = std::max(nk, nb) + 6;
    const int words = nb * (_rounds + 1);
    _schedule.resize(static_cast<size_t>(words) * 4);
    std::memcpy(_schedule.data(), key.data(), key.size());
    const Table& s = Sbox().forward;
    uint8_t rcon = 1;
    for (int i = nk; i < words; ++i) {
      uint8_t t[4];
      std::memcpy(t, &_schedule[static_cast<size_t>(i - 1) * 4], 4);
      if (i % nk == 0) {
        // Saved because t[0] is overwritten before its old value is needed for t[3].
        const uint8_t first = t[0];
        t[0] = static_cast<uint8_t>(s[t[1]] ^ rcon);
        t[1] = s[t[2]];
        t[2] = s[t[3]];
        t[3] = s[first];
        rcon = Times2(rcon);
      } else if (nk > 6 && i % nk == 4) {
        // Reached only with 32-byte keys, where the word halfway through each group of eight is
        // substituted too, without rotation or round constant.
        for (uint8_t& b : t) b = s[b];
      }
      for (int k = 0; k < 4; ++k) {
        _schedule[static_cast<size_t>(i) * 4 + static_cast<size_t>(k)] =
            static_cast<uint8_t>(_schedule[static_cast<size_t>(i - nk) * 4 + static_cast<size_t>(k)] ^ t[k]);
      }
    }
    // Row shifts: 1, 2, 3 for blocks up to 192 bits, 1, 3, 4 for 256.
    _shift[0] = 0;
    _shift[1] = 1;
    _shift[2] = nb == 8 ? 3 : 2;
    _shift[3] = nb == 8 ? 4 : 3;
  }

  // The state is column-major: byte r of column c is block[4c + r].
  void EncryptBlock(uint8_t* block) const {
    const Table& s = Sbox().forward;
    AddRoundKey(block, 0);
    for (int round = 1; round <= _rounds; ++round) {
      for (int i = 0; i < 4 * _nb; ++i) block[i] = s[block[i]];
      ShiftRows(block, false);
      // The last round has no column mix, and DecryptBlock relies on that.
      if (round != _rounds) MixColumns(block, false);
      AddRoundKey(block, round);
    }
  }

  // Undoes EncryptBlock from the last round key back to key 0. Each key must be removed before the
  // column mix is inverted, since encryption mixes first and adds the key afterwards. Round 0
  // removes only the initial key, so there is no mix to invert.
  void DecryptBlock(uint8_t* block) const {
    const Table& inv = Sbox().inverse;
    AddRoundKey(block, _rounds);
    for (int round = _rounds - 1; round >= 0; --round) {
      ShiftRows(block, true);
      for (int i = 0; i < 4 * _nb; ++i) block[i] = inv[block[i]];
      AddRoundKey(block, round);
      if (round != 0) MixColumns(block, true);
    }
  }

 private:
  void AddRoundKey(uint8_t* block, int round) const {
    const uint8_t* key = &_schedule[static_cast<size_t>(round * _nb) * 4];
    for (int i = 0; i < 4 * _nb; ++i) block[i] ^= key[i];
  }

  void ShiftRows(uint8_t* block, bool inverse) const {
    // Holds the widest row, 8 columns; without the copy, the loop below would read bytes it had
    // already replaced.
    uint8_t row[8];
    for (int r = 1; r < 4; ++r) {
      for (int c = 0; c < _nb; ++c) row[c] = block[4 * c + r];
      for (int c = 0; c < _nb; ++c) {
        // With 4 columns and a shift of 1, column 0 reads from column 1 going forward and from
        // column 3 in the inverse. Adding _nb keeps the left side of % from going negative.
        const int from = inverse ? (c - _shift[r] + _nb) % _nb : (c + _shift[r]) % _nb;
        block[4 * c + r] = row[from];
      }
    }
  }

  void MixColumns(uint8_t* block, bool inverse) const {
    for (int c = 0; c < _nb; ++c) {
      uint8_t* col = block + 4 * c;
      const uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
      if (!inverse) {
        col[0] = static_cast<uint8_t>(Multiply(a0, 2) ^ Multiply(a1, 3) ^ a2 ^ a3);
        col[1] = static_cast<uint8_t>(a0 ^ Multiply(a1, 2) ^ Multiply(a2, 3) ^ a3);
        col[2] = static_cast<uint8_t>(a0 ^ a1 ^ Multiply(a2, 2) ^ Multiply(a3, 3));
        col[3] = static_cast<uint8_t>(Multiply(a0, 3) ^ a1 ^ a2 ^ Multiply(a3, 2));
      } else {
        // These factors form the inverse of the 2, 3, 1, 1 matrix above, so the two branches must
        // change together.
        col[0] = static_cast<uint8_t>(Multiply(a0, 14) ^ Multiply(a1, 11) ^ Multiply(a2, 13) ^ Multiply(a3, 9));
        col[1] = static_cast<uint8_t>(Multiply(a0, 9) ^ Multiply(a1, 14) ^ Multiply(a2, 11) ^ Multiply(a3, 13));
        col[2] = static_cast<uint8_t>(Multiply(a0, 13) ^ Multiply(a1, 9) ^ Multiply(a2, 14) ^ Multiply(a3, 11));
        col[3] = static_cast<uint8_t>(Multiply(a0, 11) ^ Multiply(a1, 13) ^ Multiply(a2, 9) ^ Multiply(a3, 14));
      }
    }
  }

  int _nb;
  int _rounds = 0;
  int _shift[4]{};
  std::vector<uint8_t> _schedule;
};

// The spans point into the caller's strings, which must outlive the setup.
struct Setup {
  size_t blockBytes;
  std::span<const uint8_t> key;
  std::span<const uint8_t> iv;
};

std::optional<Setup> Prepare(std::string_view passPhrase, std::string_view key, CipherStrength strength) {
  // The strength fixes only the block and vector length; any of the three key lengths goes with
  // either.
  const size_t block = strength == CipherStrength::Bits256 ? 32 : 16;
  if (key.size() != 16 && key.size() != 24 && key.size() != 32) return std::nullopt;
  if (passPhrase.size() != block) return std::nullopt;
  return Setup{block, {reinterpret_cast<const uint8_t*>(key.data()), key.size()},
               {reinterpret_cast<const uint8_t*>(passPhrase.data()), passPhrase.size()}};
}

}  // namespace

std::optional<Bytes> EntryCipher::Encrypt(std::span<const std::byte> bytes, std::string_view passPhrase,
                                          std::string_view key, CipherStrength strength) {
  const auto setup = Prepare(passPhrase, key, strength);
  if (!setup) return std::nullopt;
  const size_t block = setup->blockBytes;
  const Rijndael cipher(setup->key, static_cast<int>(block / 4));
  // Rounds up: with 16-byte blocks, 17 bytes become 32, while 16 stay 16 and empty input gives
  // empty output. The original length is not stored, so a caller that needs it must keep it.
  const size_t blocks = (bytes.size() + block - 1) / block;
  Bytes out(blocks * block, std::byte{0});
  if (!bytes.empty()) std::memcpy(out.data(), bytes.data(), bytes.size());
  auto* data = reinterpret_cast<uint8_t*>(out.data());
  const uint8_t* previous = setup->iv.data();
  for (size_t b = 0; b < blocks; ++b) {
    uint8_t* current = data + b * block;
    for (size_t i = 0; i < block; ++i) current[i] ^= previous[i];
    cipher.EncryptBlock(current);
    // The block just encrypted is the chaining value for the next, so blocks must be handled in
    // order.
    previous = current;
  }
  return out;
}

std::optional<Bytes> EntryCipher::Decrypt(std::span<const std::byte> bytes, std::string_view passPhrase,
                                          std::string_view key, CipherStrength strength) {
  const auto setup = Prepare(passPhrase, key, strength);
  if (!setup) return std::nullopt;
  const size_t block = setup->blockBytes;
  if (bytes.size() % block != 0) return std::nullopt;
  const Rijndael cipher(setup->key, static_cast<int>(block / 4));
  Bytes out(bytes.begin(), bytes.end());
  auto* data = reinterpret_cast<uint8_t*>(out.data());
  const auto* input = reinterpret_cast<const uint8_t*>(bytes.data());
  for (size_t b = 0; b < out.size() / block; ++b) {
    uint8_t* current = data + b * block;
    cipher.DecryptBlock(current);
    // Taken from the input because the previous block in `out` is already plaintext by now.
    const uint8_t* previous = b == 0 ? setup->iv.data() : input + (b - 1) * block;
    for (size_t i = 0; i < block; ++i) current[i] ^= previous[i];
  }
  return out;
}

}  // namespace resources
