// The seeded 32-bit string hash and the 64-bit fingerprint built on it.
//
// SeededHash32 with kStringHashSeed is the hash of every map keyed by text (the registry's alias
// map, the data manager's maps by data id). Its values decide table layouts: they must not change.

#ifndef UTIL_HASH_HASH_H_
#define UTIL_HASH_HASH_H_

#include <cstddef>
#include <cstdint>

// The seed of the text-keyed maps.
const uint32_t kStringHashSeed = 314159265;

// The word c after Bob Jenkins' lookup2 96-bit mix of (a, b, c).
uint32_t Lookup2MixResult(uint32_t a, uint32_t b, uint32_t c);

// Folds up to 12 bytes into `start` with the multiplier table; the block step of SeededHash32.
uint32_t HashBlockWithMultipliers(const char* data, size_t length, uint32_t start);

// Hash of `length` bytes with `seed`, 12 bytes per round, each block mixed with lookup2's 96-bit
// mix. The empty input hashes to the seed.
uint32_t SeededHash32(const char* data, size_t length, uint32_t seed);

// Two seeded hashes joined into 64 bits; never 0 or 1.
uint64_t Fingerprint64(const char* data, size_t length);

#endif  // UTIL_HASH_HASH_H_
