#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace storage {

// The Adler-32 checksum that ends a zlib stream, continuing from `adler` (1 to start). The same
// value as zlib's adler32(), sixteen bytes at a step: the inflater checks a stream's trailer with
// it instead of summing the output once more in zlib's byte loop.
uint32_t Adler32(uint32_t adler, std::span<const std::byte> data);
// The same without the 32-byte steps some machines have (what Adler32 does elsewhere), so that
// the tests hold both to zlib.
uint32_t Adler32Narrow(uint32_t adler, std::span<const std::byte> data);

}  // namespace storage
