/*
 * Computes MD5 digests, either in one call or piece by piece through Md5Stream, and provides the
 * text forms and comparisons that go with them. The one-shot and streaming paths share the
 * algorithm object from Md5Algorithm. A stream keeps two OpenSSL contexts: one takes in the data,
 * the other is overwritten whenever a digest is asked for.
 */
#include "resources/digest.h"

#include <openssl/evp.h>

namespace resources {

namespace {

// Fetched once: the implicit fetch behind EVP_md5() looks the algorithm up, under a lock, on
// every init, and a download inits several streams for each entry.
const EVP_MD* Md5Algorithm() {
  static const EVP_MD* const algorithm = [] {
    const EVP_MD* fetched = EVP_MD_fetch(nullptr, "MD5", nullptr);
    // Falls back to the implicit lookup if the fetch fails. A fetched object is kept for the life
    // of the process, so nothing frees it.
    return fetched ? fetched : EVP_md5();
  }();
  return algorithm;
}

}  // namespace

struct Md5Stream::Context {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_MD_CTX* finish = EVP_MD_CTX_new();  // the copy a digest is finished on
  ~Context() {
    EVP_MD_CTX_free(ctx);
    EVP_MD_CTX_free(finish);
  }
};

Md5Digest Md5(std::span<const std::byte> bytes) {
  Md5Digest digest{};
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, Md5Algorithm(), nullptr);
  return digest;
}

Md5Digest Md5(std::string_view text) {
  return Md5(std::span<const std::byte>(reinterpret_cast<const std::byte*>(text.data()), text.size()));
}

std::string HexOf(const Md5Digest& digest) {
  static constexpr char Digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(32);
  for (uint8_t b : digest) {
    // High nibble first: 0x3F gives "3f".
    out.push_back(Digits[b >> 4]);
    out.push_back(Digits[b & 15]);
  }
  return out;
}

std::string Base64(std::span<const std::byte> bytes) {
  // Every started group of 3 bytes gives 4 characters, so 4 bytes need 8. EVP_EncodeBlock also
  // writes a closing NUL, which falls on the string's own terminator.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(written));
  return out;
}

std::string Base64(std::string_view text) {
  return Base64(std::span<const std::byte>(reinterpret_cast<const std::byte*>(text.data()), text.size()));
}

bool IsMd5Hex(std::string_view text) {
  if (text.size() != 32) return false;
  for (char c : text) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    // Folds only A to Z: setting bit 0x20 on everything would make "@" (0x40) equal to "`" (0x60).
    const auto lx = (x >= 'A' && x <= 'Z') ? x | 0x20 : x;
    const auto ly = (y >= 'A' && y <= 'Z') ? y | 0x20 : y;
    if (lx != ly) return false;
  }
  return true;
}

// Reset here makes Add valid straight after construction.
Md5Stream::Md5Stream() : _context(std::make_unique<Context>()) { Reset(); }
Md5Stream::~Md5Stream() = default;

void Md5Stream::Reset() { EVP_DigestInit_ex(_context->ctx, Md5Algorithm(), nullptr); }

void Md5Stream::Add(std::span<const std::byte> bytes) { EVP_DigestUpdate(_context->ctx, bytes.data(), bytes.size()); }

Md5Digest Md5Stream::Digest() const {
  Md5Digest digest{};
  // Finishing ends a context, so it is done on a copy and `ctx` can take more data. Although
  // const, this writes to `finish`, so calls on one stream must not overlap.
  EVP_MD_CTX_copy_ex(_context->finish, _context->ctx);
  unsigned int length = 0;
  EVP_DigestFinal_ex(_context->finish, digest.data(), &length);
  return digest;
}

}  // namespace resources
