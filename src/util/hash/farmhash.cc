/*
 * Hashes a byte string to 32 bits with unsigned arithmetic that wraps at 2^32, picking the routine
 * by length. Inputs up to 24 bytes go to one of three short routines; longer ones seed three
 * running values from the last 20 bytes, mix in 20-byte rounds from the front and fold the three
 * into one. Loads are little-endian on either byte order, so results agree between machines.
 */
#include "util/hash/farmhash.h"

#include <cstring>

namespace {

const uint32_t kC1 = 0xcc9e2d51;
const uint32_t kC2 = 0x1b873593;
const uint32_t kRound = 0xe6546b64;

inline uint32_t Fetch32(const char* p) {
  uint32_t v;
  memcpy(&v, p, sizeof(v));
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap32(v);
#endif
  return v;
}

// Shift 0 is handled apart because v << 32 is undefined.
inline uint32_t Rotate32(uint32_t v, int shift) {
  return shift == 0 ? v : (v >> shift) | (v << (32 - shift));
}

// The final avalanche of MurmurHash3.
inline uint32_t Fmix(uint32_t h) {
  h ^= h >> 16;
  h *= 0x85ebca6b;
  h ^= h >> 13;
  h *= 0xc2b2ae35;
  h ^= h >> 16;
  return h;
}

// One MurmurHash3 step: mixes `a` into `h`.
inline uint32_t Mur(uint32_t a, uint32_t h) {
  a *= kC1;
  a = Rotate32(a, 17);
  a *= kC2;
  h ^= a;
  h = Rotate32(h, 19);
  return h * 5 + kRound;
}

uint32_t Hash32Len0to4(const char* s, size_t len) {
  uint32_t b = 0;
  uint32_t c = 9;
  for (size_t i = 0; i < len; ++i) {
    // Bytes of short inputs count as signed values.
    const signed char v = static_cast<signed char>(s[i]);
    // The byte is sign-extended before the addition: 0xff adds 0xffffffff, which is the same as
    // subtracting 1.
    b = b * kC1 + static_cast<uint32_t>(static_cast<int32_t>(v));
    c ^= b;
  }
  return Fmix(Mur(b, Mur(static_cast<uint32_t>(len), c)));
}

uint32_t Hash32Len5to12(const char* s, size_t len) {
  uint32_t a = static_cast<uint32_t>(len);
  uint32_t b = a * 5;
  uint32_t c = 9;
  const uint32_t d = b;
  a += Fetch32(s);
  b += Fetch32(s + len - 4);
  // The offset is 0 for lengths 5 to 7 and 4 for 8 to 12. At 12 the loads start at 0, 8 and 4 and
  // cover every byte; shorter inputs overlap.
  c += Fetch32(s + ((len >> 1) & 4));
  return Fmix(Mur(c, Mur(b, Mur(a, d))));
}

uint32_t Hash32Len13to24(const char* s, size_t len) {
  // The six loads cover every byte and overlap below 24. At 24 they start at 8, 4, 16, 12, 0 and
  // 20; at 13, at 2, 4, 5, 6, 0 and 9.
  uint32_t a = Fetch32(s - 4 + (len >> 1));
  const uint32_t b = Fetch32(s + 4);
  const uint32_t c = Fetch32(s + len - 8);
  const uint32_t d = Fetch32(s + (len >> 1));
  const uint32_t e = Fetch32(s);
  const uint32_t f = Fetch32(s + len - 4);
  uint32_t h = d * kC1 + static_cast<uint32_t>(len);
  a = Rotate32(a, 12) + f;
  h = Mur(c, h) + a;
  a = Rotate32(a, 3) + c;
  h = Mur(e, h) + a;
  a = Rotate32(a + f, 12) + d;
  h = Mur(b, h) + a;
  return Fmix(h);
}

}  // namespace

uint32_t FarmHash32(const char* s, size_t len) {
  if (len <= 4) return Hash32Len0to4(s, len);
  if (len <= 12) return Hash32Len5to12(s, len);
  if (len <= 24) return Hash32Len13to24(s, len);

  uint32_t h = static_cast<uint32_t>(len);
  uint32_t g = kC1 * h;
  uint32_t f = g;
  const uint32_t a0 = Rotate32(Fetch32(s + len - 4) * kC1, 17) * kC2;
  const uint32_t a1 = Rotate32(Fetch32(s + len - 8) * kC1, 17) * kC2;
  const uint32_t a2 = Rotate32(Fetch32(s + len - 16) * kC1, 17) * kC2;
  const uint32_t a3 = Rotate32(Fetch32(s + len - 12) * kC1, 17) * kC2;
  const uint32_t a4 = Rotate32(Fetch32(s + len - 20) * kC1, 17) * kC2;
  h ^= a0;
  h = Rotate32(h, 19);
  h = h * 5 + kRound;
  h ^= a2;
  h = Rotate32(h, 19);
  h = h * 5 + kRound;
  g ^= a1;
  g = Rotate32(g, 19);
  g = g * 5 + kRound;
  g ^= a3;
  g = Rotate32(g, 19);
  g = g * 5 + kRound;
  f += a4;
  f = Rotate32(f, 19) + 113;
  // 20 bytes per round; the last round may reread bytes that the tail loads above covered.
  size_t rounds = (len - 1) / 20;
  do {
    const uint32_t a = Fetch32(s);
    const uint32_t b = Fetch32(s + 4);
    const uint32_t c = Fetch32(s + 8);
    const uint32_t d = Fetch32(s + 12);
    const uint32_t e = Fetch32(s + 16);
    h += a;
    g += b;
    f += c;
    h = Mur(d, h) + e;
    g = Mur(c, g) + a;
    f = Mur(b + e * kC1, f) + d;
    f += g;
    // Adds the f just updated, so the order of these two lines matters.
    g += f;
    s += 20;
  } while (--rounds != 0);
  g = Rotate32(g, 11) * kC1;
  g = Rotate32(g, 17) * kC1;
  f = Rotate32(f, 11) * kC1;
  f = Rotate32(f, 17) * kC1;
  h = Rotate32(h + g, 19);
  h = h * 5 + kRound;
  h = Rotate32(h, 17) * kC1;
  h = Rotate32(h + f, 19);
  h = h * 5 + kRound;
  h = Rotate32(h, 17) * kC1;
  return h;
}
