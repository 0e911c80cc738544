// Bit vector of the character language model's tree, read in place from the model file, with a
// sampled select. Layout (little-endian u32 unless noted): a ten-word header (version 1, words W,
// two unused words, blocks B, ones per block R, ones per sub-entry C, explicit positions S,
// sparse span, sub-index size 32), then W words of bits (position p is bit p % 32 of word
// p / 32), S explicit positions, and B blocks of 68 bytes. Block q covers ones q*R+1..(q+1)*R:
// the position of its first one, then either (sparse block: the span to the next block's first
// one is at least the sparse span) a u32 index into the explicit positions, or 32 u16 offsets of
// ones q*R + j*C + 1 from the first.

#ifndef RESEARCH_HANDWRITING_LANGUAGE_SUCCINCT_H_
#define RESEARCH_HANDWRITING_LANGUAGE_SUCCINCT_H_

#include <cstdint>
#include <string>
#include <vector>

namespace research_handwriting {

class HwrSuccinctBitVector {
 public:
  static constexpr uint32_t kSubIndexSize = 32;
  static constexpr uint32_t kBlockBytes = 68;
  static constexpr uint32_t kHeaderBytes = 40;

  // Reads the part at `data`, of which `size` bytes are readable, without copying it. Returns
  // the bytes the part occupies, 40 + 4*W + 4*S + 68*B, or 0 with the reason in `error` when
  // the header is inconsistent or the arrays run past `size`.
  uint64_t Deserialize(const uint8_t* data, uint64_t size, std::string* error);

  // Position of the k-th (1-based) set bit. Reads only inside the part; k = 0, k past the last
  // block and positions the tables do not lead to answer 32*W.
  uint64_t Select(uint64_t k) const;

  uint64_t num_bits() const { return 32 * uint64_t{num_words_}; }
  uint64_t num_ones() const { return num_ones_; }
  uint32_t ones_per_block() const { return ones_per_block_; }
  uint32_t num_blocks() const { return num_blocks_; }

 private:
  uint32_t Word(uint64_t i) const;
  uint32_t BlockStart(uint64_t q) const;

  uint32_t version_ = 1;
  uint32_t num_words_ = 0;
  uint32_t num_blocks_ = 0;
  uint32_t ones_per_block_ = 1;
  uint32_t ones_per_entry_ = 1;
  uint32_t num_explicit_ = 0;
  uint32_t sparse_span_ = 0;
  uint64_t num_ones_ = 0;
  const uint8_t* words_ = nullptr;
  const uint8_t* explicit_ = nullptr;
  const uint8_t* blocks_ = nullptr;
};

// Writes the part for `bits` (one bool per position) with R ones per block, C per sub-entry
// and the given sparse span; the last block's sparse test measures to the end of the words.
// Needs 1 <= R <= 32*C and a span of at most 65,536 (dense offsets are 16 bits).
std::string SerializeHwrSuccinctBitVector(const std::vector<bool>& bits, uint32_t ones_per_block,
                                          uint32_t ones_per_entry, uint32_t sparse_span);

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_LANGUAGE_SUCCINCT_H_
