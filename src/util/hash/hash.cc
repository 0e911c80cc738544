/*
 * Computes a seeded string hash in rounds of up to 12 bytes. Each round folds a block into the
 * running c to get a, then mixes a, b and c; b and c carry over to the next round. The fingerprint
 * runs that hash twice with different fixed seeds.
 */
#include "util/hash/hash.h"

namespace {

const uint32_t kMultipliers[16] = {
    0x10001, 0x10003, 0x10007, 0x1000f, 0x10015, 0x1001b, 0x1002b, 0x1002d,
    0x10033, 0x1003f, 0x10049, 0x10051, 0x1005d, 0x10061, 0x1006f, 0x10073,
};

// Bob Jenkins' lookup2 96-bit mix.
inline void Mix(uint32_t& a, uint32_t& b, uint32_t& c) {
  a -= b;
  a -= c;
  a ^= (c >> 13);
  b -= c;
  b -= a;
  b ^= (a << 8);
  c -= a;
  c -= b;
  c ^= (b >> 13);
  a -= b;
  a -= c;
  a ^= (c >> 12);
  b -= c;
  b -= a;
  b ^= (a << 16);
  c -= a;
  c -= b;
  c ^= (b >> 5);
  a -= b;
  a -= c;
  a ^= (c >> 3);
  b -= c;
  b -= a;
  b ^= (a << 10);
  c -= a;
  c -= b;
  c ^= (b >> 15);
}

}  // namespace

uint32_t Lookup2MixResult(uint32_t a, uint32_t b, uint32_t c) {
  Mix(a, b, c);
  return c;
}

uint32_t HashBlockWithMultipliers(const char* data, size_t length, uint32_t a) {
  // Read as unsigned, so bytes from 0x80 up are not sign-extended where char is signed.
  const unsigned char* p = reinterpret_cast<const unsigned char*>(data);
  unsigned i = 0;
  unsigned j = 8;
  for (; length >= 2; length -= 2, p += 2) {
    const uint32_t w = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8);
    a = (a * kMultipliers[i]) ^ (w * kMultipliers[j]);
    i = (i + 1) & 15;
    j = (j + 1) & 15;
  }
  if (length == 1) a = (a * kMultipliers[i]) ^ (static_cast<uint32_t>(p[0]) * kMultipliers[j]);
  return a;
}

uint32_t SeededHash32(const char* data, size_t length, uint32_t seed) {
  if (length == 0) return seed;
  uint32_t b = 0x12F905FF;
  uint32_t c = seed;
  // Stops with 1 to 12 bytes left, so the final fold is never empty: 24 bytes go as 12 + 12, 25 as
  // 12 + 12 + 1.
  for (; length > 12; length -= 12, data += 12) {
    uint32_t a = HashBlockWithMultipliers(data, 12, c);
    Mix(a, b, c);
  }
  uint32_t a = HashBlockWithMultipliers(data, length, c);
  Mix(a, b, c);
  return c;
}

uint64_t Fingerprint64(const char* data, size_t length) {
  uint32_t hi = SeededHash32(data, length, 0xABC);
  uint32_t lo = SeededHash32(data, length, 0xDEF);
  // 0 and 1 are kept free for callers that use them as markers.
  if (hi == 0 && lo < 2) {
    hi = 0x130F9BEF;
    // The XOR keeps the results for lo 0 and lo 1 distinct.
    lo ^= 0x94A0A928;
  }
  return (static_cast<uint64_t>(hi) << 32) | lo;
}
