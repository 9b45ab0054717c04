#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace resources {

using Md5Digest = std::array<uint8_t, 16>;

Md5Digest Md5(std::span<const std::byte> bytes);
Md5Digest Md5(std::string_view text);
// 32 lower-case hexadecimal digits.
std::string HexOf(const Md5Digest& digest);
// Standard Base64 with "+", "/" and "=" padding.
std::string Base64(std::span<const std::byte> bytes);
std::string Base64(std::string_view text);
// True for exactly 32 hexadecimal digits of either case: the only names a cached file may have.
bool IsMd5Hex(std::string_view text);
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

// An MD5 fed piece by piece, for bodies that stream to disk.
class Md5Stream {
 public:
  Md5Stream();
  ~Md5Stream();
  Md5Stream(const Md5Stream&) = delete;
  Md5Stream& operator=(const Md5Stream&) = delete;
  void Reset();
  void Add(std::span<const std::byte> bytes);
  // The digest of everything added since the last reset; the stream can go on afterwards.
  Md5Digest Digest() const;

 private:
  struct Context;
  std::unique_ptr<Context> _context;
};

}  // namespace resources
