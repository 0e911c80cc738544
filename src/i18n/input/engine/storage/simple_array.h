// SimpleArray<T>: a read-only array of little-endian uint8 or uint16 elements, read in place from
// a memory chunk. Stored form: u64 byte length L, L bytes of elements, zero padding to 8.
//
// No element count is stored beside the bytes; size() is L / sizeof(T), so owners can check the
// positions that their other structures give them against it once, at load. operator[] is
// unchecked and unaligned-safe.

#ifndef I18N_INPUT_ENGINE_STORAGE_SIMPLE_ARRAY_H_
#define I18N_INPUT_ENGINE_STORAGE_SIMPLE_ARRAY_H_

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "base/port/logging.h"
#include "i18n/input/engine/storage/chunk_io.h"
#include "i18n/input/engine/storage/coding.h"
#include "i18n/input/engine/storage/memory_chunk.h"

namespace i18n_input {
namespace engine {
namespace hmm {

template <typename T>
class SimpleArray {
  static_assert(std::is_same<T, uint8_t>::value || std::is_same<T, uint16_t>::value,
                "SimpleArray holds uint8_t or uint16_t elements");

 public:
  SimpleArray() = default;
  SimpleArray(const SimpleArray&) = delete;
  SimpleArray& operator=(const SimpleArray&) = delete;

  // Reads the sized chunk at the start of `chunk` and keeps a view of its elements. Returns the
  // bytes consumed (8 + L rounded up to 8), or 0 after logging "Failed to read edge chunk." when
  // it does not fit; the array is unchanged then.
  uint32_t Load(const MemoryChunk& chunk) {
    uint32_t offset = 0;
    MemoryChunk elements;
    if (!ReadAlignedSizedChunk(chunk, 8, &offset, &elements)) {
      LOG(ERROR) << "Failed to read edge chunk.";
      return 0;
    }
    chunk_ = elements;
    data_ = chunk_.data();
    size_ = chunk_.size() / sizeof(T);
    return offset;
  }

  // Element i, unchecked: i must be below size().
  T operator[](uint32_t i) const {
    T value;
    std::memcpy(&value, data_ + static_cast<size_t>(i) * sizeof(T), sizeof(T));  // host is LE
    return value;
  }

  uint32_t size() const { return size_; }

 private:
  // First element inside chunk_ (null when empty).
  const char* data_ = nullptr;
  MemoryChunk chunk_;
  uint32_t size_ = 0;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_STORAGE_SIMPLE_ARRAY_H_
