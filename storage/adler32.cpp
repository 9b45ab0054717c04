#include "storage/adler32.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define NARRIO_ADLER32_AVX2 1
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

// N bytes b0..b(N-1) (N = 16 per step here) after sums a, b give a + sum(b_i) and
// b + N a + sum((N - i) b_i). Over k steps the N a terms add up to N (k a0 + the byte sums of all
// earlier steps), kept in `prefix`. Two steps of 16 go together, so that the additions of one
// do not wait for the other's.
void Blocks(uint32_t& a, uint32_t& b, const uint8_t* p, size_t blocks) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i weights1 = _mm_setr_epi16(32, 31, 30, 29, 28, 27, 26, 25);
  const __m128i weights2 = _mm_setr_epi16(24, 23, 22, 21, 20, 19, 18, 17);
  const __m128i weights3 = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
  const __m128i weights4 = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
  __m128i sum = zero;     // byte sums (two 64-bit lanes of small values)
  __m128i prefix = zero;  // sum over pairs of steps of `sum` before the pair
  __m128i weighted1 = zero, weighted2 = zero;
  const size_t pairs = blocks / 2;
  for (size_t i = 0; i < pairs; ++i) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32 * i));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32 * i + 16));
    prefix = _mm_add_epi32(prefix, sum);
    sum = _mm_add_epi32(sum, _mm_add_epi32(_mm_sad_epu8(first, zero), _mm_sad_epu8(second, zero)));
    weighted1 = _mm_add_epi32(weighted1, _mm_madd_epi16(_mm_unpacklo_epi8(first, zero), weights1));
    weighted2 = _mm_add_epi32(weighted2, _mm_madd_epi16(_mm_unpackhi_epi8(first, zero), weights2));
    weighted1 = _mm_add_epi32(weighted1, _mm_madd_epi16(_mm_unpacklo_epi8(second, zero), weights3));
    weighted2 = _mm_add_epi32(weighted2, _mm_madd_epi16(_mm_unpackhi_epi8(second, zero), weights4));
  }
  uint64_t bytesTotal = HorizontalSum(sum);
  uint64_t bTotal =
      b + 32 * (pairs * uint64_t{a} + HorizontalSum(prefix)) + HorizontalSum(_mm_add_epi32(weighted1, weighted2));
  if (blocks % 2) {  // one step of 16 left
    const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32 * pairs));
    const uint64_t aBefore = a + bytesTotal;
    bytesTotal += HorizontalSum(_mm_sad_epu8(last, zero));
    bTotal += 16 * aBefore + HorizontalSum(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(last, zero), weights3),
                                                         _mm_madd_epi16(_mm_unpackhi_epi8(last, zero), weights4)));
  }
  a = static_cast<uint32_t>((a + bytesTotal) % Base);
  b = static_cast<uint32_t>(bTotal % Base);
}
#endif

#if defined(NARRIO_ADLER32_AVX2)
[[gnu::target("avx2")]] uint32_t HorizontalSum(__m256i v) {
  return HorizontalSum(_mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
}

// The same 32 bytes at a step on machines that have AVX2 (checked at run time): the weights
// 32..1 multiply the bytes in one instruction.
[[gnu::target("avx2")]] void BlocksAvx2(uint32_t& a, uint32_t& b, const uint8_t* p, size_t blocks) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i weights = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14,
                                           13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
  const __m256i ones = _mm256_set1_epi16(1);
  __m256i sum = zero, prefix = zero, weighted = zero;
  const size_t pairs = blocks / 2;
  for (size_t i = 0; i < pairs; ++i) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * i));
    prefix = _mm256_add_epi32(prefix, sum);
    sum = _mm256_add_epi32(sum, _mm256_sad_epu8(bytes, zero));
    weighted = _mm256_add_epi32(weighted, _mm256_madd_epi16(_mm256_maddubs_epi16(bytes, weights), ones));
  }
  const uint64_t bTotal = b + 32 * (pairs * uint64_t{a} + HorizontalSum(prefix)) + HorizontalSum(weighted);
  a = static_cast<uint32_t>((a + uint64_t{HorizontalSum(sum)}) % Base);
  b = static_cast<uint32_t>(bTotal % Base);
  if (blocks % 2) Blocks(a, b, p + 32 * pairs, 1);
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

// `wide`: the machine has AVX2 (never true where the AVX2 steps are not built).
uint32_t Sum(uint32_t adler, std::span<const std::byte> data, [[maybe_unused]] bool wide) {
  uint32_t a = adler & 0xFFFF;
  uint32_t b = adler >> 16;
  const auto* p = reinterpret_cast<const uint8_t*>(data.data());
  size_t n = data.size();
  while (n > 0) {
    const size_t step = std::min(n, Round);
    size_t done = 0;
#if defined(__SSE2__)
    done = step / 16 * 16;
#if defined(NARRIO_ADLER32_AVX2)
    if (wide) {
      BlocksAvx2(a, b, p, done / 16);
    } else
#endif
    {
      Blocks(a, b, p, done / 16);
    }
#endif
    Bytes(a, b, p + done, step - done);
    a %= Base;
    b %= Base;
    p += step;
    n -= step;
  }
  return b << 16 | a;
}

}  // namespace

uint32_t Adler32(uint32_t adler, std::span<const std::byte> data) {
#if defined(NARRIO_ADLER32_AVX2)
  return Sum(adler, data, HasAvx2());
#else
  return Sum(adler, data, false);
#endif
}

uint32_t Adler32Narrow(uint32_t adler, std::span<const std::byte> data) { return Sum(adler, data, false); }

}  // namespace storage
