// Loads arbitrary bytes as each packed array kind, as their owners do (LoadPaddedObject at
// offset 0), and reads every element of what loads.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "i18n/input/engine/hmm/internal/storage/trie/load_padded_object.h"
#include "i18n/input/engine/storage/flat_vector.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/simple_array.h"

namespace {

using i18n_input::engine::MemoryChunk;
using i18n_input::engine::hmm::FlatVector;
using i18n_input::engine::hmm::LoadPaddedObject;
using i18n_input::engine::hmm::SimpleArray;

// Reads at most this many elements, spread over the whole vector.
constexpr uint32_t kMaxReads = 1 << 16;

template <typename T>
uint32_t ReadAll(const T& array, uint32_t size) {
  const uint32_t step = size / kMaxReads + 1;
  uint32_t sink = 0;
  for (uint64_t i = 0; i < size; i += step) sink += array[static_cast<uint32_t>(i)];
  if (size > 0) sink += array[size - 1];
  return sink;
}

template <int N>
struct Getter {
  const FlatVector<N>& vector;
  uint32_t operator[](uint32_t i) const { return vector.Get(i); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size heap chunk, so that a read past the input is a read past the allocation.
  MemoryChunk chunk;
  if (size == 0 || size > (1u << 24) || !chunk.Resize(static_cast<uint32_t>(size))) return 0;
  std::memcpy(chunk.mutable_data(), data, size);
  uint32_t sink = 0;
  uint32_t offset = 0;
  FlatVector<32> narrow;
  if (LoadPaddedObject(chunk, 8, &offset, &narrow) != 0) {
    sink += ReadAll(Getter<32>{narrow}, narrow.size());
  }
  offset = 0;
  FlatVector<64> wide;
  if (LoadPaddedObject(chunk, 8, &offset, &wide) != 0) {
    sink += ReadAll(Getter<64>{wide}, wide.size());
  }
  offset = 0;
  SimpleArray<uint8_t> bytes;
  if (LoadPaddedObject(chunk, 8, &offset, &bytes) != 0) sink += ReadAll(bytes, bytes.size());
  offset = 0;
  SimpleArray<uint16_t> shorts;
  if (LoadPaddedObject(chunk, 8, &offset, &shorts) != 0) sink += ReadAll(shorts, shorts.size());
  return sink == 0xFFFFFFFFu ? 1 : 0;
}
