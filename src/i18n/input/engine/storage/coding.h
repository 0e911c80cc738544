// Byte coding of the engine's data files: fixed-width little-endian integers, the zero padding
// that aligns a field, and the largest chunk a file may hold.
//
// Every file the library writes is little-endian, and its integers are read and written by
// copying host words; the one check below keeps that true.

#ifndef I18N_INPUT_ENGINE_STORAGE_CODING_H_
#define I18N_INPUT_ENGINE_STORAGE_CODING_H_

#include <cstdint>
#include <cstring>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "data files are little-endian and read by copying host words");

namespace i18n_input {
namespace engine {

// A chunk (a file, a mapping, a buffer) holds at most this many bytes: offsets and sizes inside
// one are u32.
constexpr uint64_t kMaxChunkSize = 0xFFFFFFFFu;

inline uint32_t DecodeFixed32(const void* p) {
  uint32_t value;
  std::memcpy(&value, p, sizeof(value));
  return value;
}

inline uint64_t DecodeFixed64(const void* p) {
  uint64_t value;
  std::memcpy(&value, p, sizeof(value));
  return value;
}

inline void EncodeFixed32(void* p, uint32_t value) { std::memcpy(p, &value, sizeof(value)); }

inline void EncodeFixed64(void* p, uint64_t value) { std::memcpy(p, &value, sizeof(value)); }

// Zero bytes that follow a field of n bytes: 0 when n is a multiple of A, else A - n mod A.
// An alignment of 0 or 1 means no padding.
inline uint32_t PaddingSize(uint64_t n, uint32_t alignment) {
  if (alignment <= 1) return 0;
  const uint32_t rest = static_cast<uint32_t>(n % alignment);
  return rest == 0 ? 0 : alignment - rest;
}

// n rounded up to the alignment: the size of a field of n bytes with its padding.
inline uint64_t PaddedSize(uint64_t n, uint32_t alignment) { return n + PaddingSize(n, alignment); }

}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_STORAGE_CODING_H_
