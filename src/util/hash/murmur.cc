/*
 * Hashes whole 8-byte words, then a tail of 1 to 7 bytes, then scrambles the state once more.
 * Bytes are assembled low byte first, so host byte order and alignment do not matter.
 */
#include "util/hash/murmur.h"

uint64_t MurmurHash64A(const void* data, size_t length, uint64_t seed) {
  const uint64_t kMul = 0xc6a4a7935bd1e995ULL;
  const int kShift = 47;
  const unsigned char* p = static_cast<const unsigned char*>(data);
  const uint32_t len = static_cast<uint32_t>(length);

  uint64_t h = seed ^ (static_cast<uint64_t>(len) * kMul);
  const unsigned char* const blocks_end = p + (len & ~7u);
  for (; p != blocks_end; p += 8) {
    uint64_t k = 0;
    for (int i = 7; i >= 0; --i) k = (k << 8) | p[i];
    k *= kMul;
    k ^= k >> kShift;
    k *= kMul;
    h ^= k;
    h *= kMul;
  }
  const unsigned tail = len & 7;
  // An empty tail must skip the multiply as well.
  if (tail != 0) {
    uint64_t k = 0;
    for (int i = static_cast<int>(tail) - 1; i >= 0; --i) k = (k << 8) | p[i];
    h ^= k;
    h *= kMul;
  }
  h ^= h >> kShift;
  h *= kMul;
  h ^= h >> kShift;
  return h;
}
