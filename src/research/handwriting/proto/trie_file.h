// Framing of the character language model file: a 32-bit little-endian length n, n bytes of
// serialized TrieParameters, zero padding to a multiple of 4, the trie's bit vector, then
// num_nodes labels (1 byte each with at most 256 vocabulary entries, else 2, little-endian)
// and num_nodes value bytes. The bit vector is opaque here: its reader gives its length.

#ifndef RESEARCH_HANDWRITING_PROTO_TRIE_FILE_H_
#define RESEARCH_HANDWRITING_PROTO_TRIE_FILE_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "research/handwriting/proto/trie.pb.h"

namespace research_handwriting {

struct TrieHeader {
  std::vector<float> quant_factors;        // one cost factor per level, root first
  std::vector<std::string> vocab;          // symbol of each label value
  std::map<std::string, int> vocab_index;  // a symbol listed twice maps to its later position
  int32_t num_nodes = 0;
  int32_t depth = 0;
  uint64_t bit_vector_offset = 0;  // 4 + n rounded up to 4
  int label_width = 1;             // bytes per node label
};

struct TrieArrayOffsets {
  uint64_t labels_offset = 0;
  uint64_t values_offset = 0;
  uint64_t end = 0;  // one past the last value byte
};

// Offset of the bit vector after a header of `header_length` bytes: 4 + length, rounded up
// to a multiple of 4.
uint64_t TrieBitVectorOffset(uint32_t header_length);

// Reads the header at the start of `size` bytes. False with the reason in `error` when the
// length runs past the end, the header does not parse, a count is negative or there are fewer
// than depth + 1 level factors; `header` is then unchanged.
bool ReadTrieHeader(const void* data, uint64_t size, TrieHeader* header, std::string* error);

// Where the labels and values lie after a bit vector of `bit_vector_bytes`. False when they
// run past `size`.
bool TrieArrays(const TrieHeader& header, uint64_t bit_vector_bytes, uint64_t size,
                TrieArrayOffsets* arrays, std::string* error);

// The framed file: `labels` and `values` hold num_nodes entries each, every label below the
// vocabulary size (and below 256 with one-byte labels). False with the reason otherwise.
bool WriteTrieFile(const TrieParameters& parameters, const std::string& bit_vector,
                   const std::vector<uint16_t>& labels, const std::vector<uint8_t>& values,
                   std::string* bytes, std::string* error);

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_PROTO_TRIE_FILE_H_
