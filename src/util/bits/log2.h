// Bits needed to tell `n` values apart.

#ifndef UTIL_BITS_LOG2_H_
#define UTIL_BITS_LOG2_H_

#include <cstdint>

// ceil(log2(n)) for a count n > 0: 1 gives 0, 2 gives 1, 3 and 4 give 2, 5 gives 3. 0 (and any
// negative value) gives -1.
inline int32_t Log2Ceiling(int32_t n) {
  if (n <= 0) return -1;
  const uint32_t v = static_cast<uint32_t>(n);
  const int32_t floor_log2 = 31 - __builtin_clz(v);
  return (v & (v - 1)) == 0 ? floor_log2 : floor_log2 + 1;
}

#endif  // UTIL_BITS_LOG2_H_
