#include "storage/adler32.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace storage {
namespace {

constexpr uint32_t Base = 65521;  // largest prime below 65536
// Bytes per round before the sums are reduced; keeps every 32-bit lane below overflow (the
// byte loop's bound, which the vector sums stay far inside too), a multiple of 16.
constexpr size_t Round = 5552 / 16 * 16;

void Bytes(uint32_t& a, uint32_t& b, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    a += p[i];
    b += a;
  }
}

#if defined(__SSE2__)
uint32_t HorizontalSum(__m128i v) {
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(v));
}

// Sixteen bytes b0..b15 after sums a, b give a + sum(b_i) and b + 16a + sum((16 - i) b_i). Over
// k steps, the 16a terms add up to 16 (k a0 + the byte sums of all earlier steps), kept in
// `prefix`.
void Blocks(uint32_t& a, uint32_t& b, const uint8_t* p, size_t blocks) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i weightsLow = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
  const __m128i weightsHigh = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
  __m128i sum = zero;     // byte sums (two 64-bit lanes of small values)
  __m128i prefix = zero;  // sum over steps of `sum` before the step
  __m128i weighted = zero;
  for (size_t i = 0; i < blocks; ++i) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    prefix = _mm_add_epi32(prefix, sum);
    sum = _mm_add_epi32(sum, _mm_sad_epu8(bytes, zero));
    weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(bytes, zero), weightsLow));
    weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(bytes, zero), weightsHigh));
  }
  const uint64_t bytesTotal = HorizontalSum(sum);
  const uint64_t bTotal = b + 16 * (blocks * uint64_t{a} + HorizontalSum(prefix)) + HorizontalSum(weighted);
  a = static_cast<uint32_t>((a + bytesTotal) % Base);
  b = static_cast<uint32_t>(bTotal % Base);
}
#endif

}  // namespace

uint32_t Adler32(uint32_t adler, std::span<const std::byte> data) {
  uint32_t a = adler & 0xFFFF;
  uint32_t b = adler >> 16;
  const auto* p = reinterpret_cast<const uint8_t*>(data.data());
  size_t n = data.size();
  while (n > 0) {
    const size_t step = std::min(n, Round);
    size_t done = 0;
#if defined(__SSE2__)
    done = step / 16 * 16;
    Blocks(a, b, p, done / 16);
#endif
    Bytes(a, b, p + done, step - done);
    a %= Base;
    b %= Base;
    p += step;
    n -= step;
  }
  return b << 16 | a;
}

}  // namespace storage
