// MurmurHash64A: the 64-bit MurmurHash2 variant. The perfect-hash index of the darts-clone tries
// stores bucket choices made with it, so its values must not change.

#ifndef UTIL_HASH_MURMUR_H_
#define UTIL_HASH_MURMUR_H_

#include <cstddef>
#include <cstdint>

// Hash of `length` bytes at `data` with `seed`. The length enters as an unsigned 32-bit count.
uint64_t MurmurHash64A(const void* data, size_t length, uint64_t seed);

#endif  // UTIL_HASH_MURMUR_H_
