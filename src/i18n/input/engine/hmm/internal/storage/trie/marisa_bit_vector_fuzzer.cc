// Maps arbitrary bytes as a bit vector image and runs every kind of query over the result.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/trie/marisa_bit_vector.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so that a read past the input is a read past the allocation.
  std::vector<uint8_t> bytes(data, data + size);
  i18n_input::engine::hmm::MarisaBitVector v;
  if (v.Map(bytes.data(), bytes.size()) == 0) return 0;
  const uint32_t n = v.size();
  const uint32_t step = n / 4096 + 1;
  uint32_t sink = 0;
  for (uint64_t i = 0; i <= uint64_t{n} + 1; i += step) {
    const uint32_t k = static_cast<uint32_t>(i);
    sink += v.Get(k) + v.Rank1(k) + v.Rank0(k) + v.Select0(k) + v.Select1(k);
  }
  return sink == 0xFFFFFFFFu ? 1 : 0;
}
