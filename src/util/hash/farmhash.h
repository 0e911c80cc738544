// FarmHash32: the FarmHash 32-bit string hash (portable farmhashmk form, no seed). Its values key
// the name-keyed class registry and other string-keyed tables, so they must not change.

#ifndef UTIL_HASH_FARMHASH_H_
#define UTIL_HASH_FARMHASH_H_

#include <cstddef>
#include <cstdint>

// Hash of `length` bytes at `data`; zero bytes are ordinary bytes.
uint32_t FarmHash32(const char* data, size_t length);

#endif  // UTIL_HASH_FARMHASH_H_
