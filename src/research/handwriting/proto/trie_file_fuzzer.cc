// Reads outside bytes as a character language model file: the header, then the array offsets
// for bit vectors of several lengths.

#include <cstddef>
#include <cstdint>
#include <string>

#include "research/handwriting/proto/trie_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  research_handwriting::TrieHeader header;
  std::string error;
  if (!research_handwriting::ReadTrieHeader(data, size, &header, &error)) return 0;
  const uint64_t nodes = static_cast<uint64_t>(header.num_nodes);
  const uint64_t arrays = nodes * static_cast<uint64_t>(header.label_width + 1);
  const uint64_t rest = size > header.bit_vector_offset ? size - header.bit_vector_offset : 0;
  for (uint64_t bit_vector :
       {uint64_t{0}, rest, rest > arrays ? rest - arrays : uint64_t{0}, ~uint64_t{0}}) {
    research_handwriting::TrieArrayOffsets offsets;
    if (research_handwriting::TrieArrays(header, bit_vector, size, &offsets, &error) &&
        offsets.end > size) {
      __builtin_trap();
    }
  }
  return 0;
}
