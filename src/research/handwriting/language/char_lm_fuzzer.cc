// Reads any bytes as a character language model file and looks strings up in it: refused or
// answered, never a read outside the bytes.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "research/handwriting/language/succinct.h"
#include "research/handwriting/language/trie.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using research_handwriting::HwrSuccinctBitVector;
  using research_handwriting::HwrTrie;
  const std::vector<uint8_t> copy(data, data + size);  // exact-size block for the sanitizers
  std::string error;
  HwrTrie trie;
  if (trie.DeserializeSuccinct(copy.data(), copy.size(), &error)) {
    std::deque<std::string> history;
    float cost = 0;
    for (const char* symbol : {"<S>", "a", "b", "c", "a", "\xc3\xa9", "</S>", "zz", "b", "a"}) {
      trie.Lookup(symbol, &history, &cost);
    }
    for (size_t i = 0; i < size && i < 64; ++i) {
      trie.Lookup(std::string(1, static_cast<char>(data[i])), &history, &cost);
    }
  }
  // The bit vector alone, at the start of the bytes.
  HwrSuccinctBitVector bits;
  if (bits.Deserialize(copy.data(), copy.size(), &error) != 0) {
    for (uint64_t k = 0; k <= bits.num_ones() + 1 && k < 4096; ++k) bits.Select(k);
  }
  return 0;
}
