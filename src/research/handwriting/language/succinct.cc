/*
 * Writes, loads and queries a bit vector that finds its k-th one through sampled positions.
 * SerializeHwrSuccinctBitVector lays out header, words, explicit positions and blocks. Deserialize
 * checks that layout and keeps pointers into the caller's bytes, so those bytes must outlive the
 * object. Select goes from block to sub-entry or explicit position and then scans words.
 * Deserialize checks the header but not the table contents, so Select tests the indexes it derives
 * from them before reading.
 */
#include "research/handwriting/language/succinct.h"

#include <cstring>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/internal/storage/trie/marisa_bit_vector.h"
#include "i18n/input/engine/storage/coding.h"

namespace research_handwriting {
namespace {

using i18n_input::engine::DecodeFixed32;
using i18n_input::engine::EncodeFixed32;
using i18n_input::engine::hmm::MarisaBitVector;

uint16_t DecodeFixed16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void EncodeFixed16(char* p, uint16_t value) {
  p[0] = static_cast<char>(value & 0xff);
  p[1] = static_cast<char>(value >> 8);
}

uint32_t PopCount32(uint32_t x) { return MarisaBitVector::PopCount(x); }

void AppendFixed32(uint32_t value, std::string* out) {
  char bytes[4];
  EncodeFixed32(bytes, value);
  out->append(bytes, 4);
}

}  // namespace

uint64_t HwrSuccinctBitVector::Deserialize(const uint8_t* data, uint64_t size, std::string* error) {
  if (size < kHeaderBytes) {
    *error = "bit vector header past the end";
    return 0;
  }
  uint32_t header[10];
  // Words 2 and 3, where the serializer puts the bit and one counts, are read here but not used;
  // the ones are counted again below.
  for (int i = 0; i < 10; ++i) header[i] = DecodeFixed32(data + 4 * i);
  if (header[0] != version_) {
    *error = "Check failed: version == version_ ";
    return 0;
  }
  if (header[9] != kSubIndexSize) {
    *error = "Check failed: sub_index_size == kSubIndexSize ";
    return 0;
  }
  const uint64_t words = header[1], blocks = header[4], per_block = header[5],
                 per_entry = header[6], explicit_count = header[7];
  // Select divides by both values, so neither may be 0. The upper limit keeps its sub-entry number
  // below 32: with 256 ones per block and 8 per entry, the largest r, 255, gives entry 31.
  if (per_block < 1 || per_entry < 1 || per_block > uint64_t{kSubIndexSize} * per_entry) {
    *error = "bit vector with " + std::to_string(per_block) + " ones per block and " +
             std::to_string(per_entry) + " per entry";
    return 0;
  }
  // Every term is below 2^38: the sum cannot wrap.
  const uint64_t total = kHeaderBytes + 4 * words + 4 * explicit_count + kBlockBytes * blocks;
  if (total > size) {
    *error =
        "bit vector of " + std::to_string(total) + " bytes past the end of " + std::to_string(size);
    return 0;
  }
  // Members change only from here on, so a failed call leaves an earlier successful load usable.
  num_words_ = header[1];
  num_blocks_ = header[4];
  ones_per_block_ = header[5];
  ones_per_entry_ = header[6];
  num_explicit_ = header[7];
  sparse_span_ = header[8];
  words_ = data + kHeaderBytes;
  explicit_ = words_ + 4 * words;
  blocks_ = explicit_ + 4 * explicit_count;
  num_ones_ = 0;
  // This pass reads every word, so loading takes time linear in the bit vector. HwrTrie compares
  // the count with its number of nodes.
  for (uint64_t i = 0; i < words; ++i) num_ones_ += PopCount32(Word(i));
  return total;
}

uint32_t HwrSuccinctBitVector::Word(uint64_t i) const { return DecodeFixed32(words_ + 4 * i); }

uint32_t HwrSuccinctBitVector::BlockStart(uint64_t q) const {
  return DecodeFixed32(blocks_ + kBlockBytes * q);
}

// With R = 256 and C = 8, k = 300 gives q = 1 and r = 43, then j = 5 and d = 3: sub-entry 5 of
// block 1 locates one number 297, and the word scan moves on three more ones.
uint64_t HwrSuccinctBitVector::Select(uint64_t k) const {
  const uint64_t none = num_bits();
  if (k == 0) return none;
  const uint64_t q = (k - 1) / ones_per_block_;
  const uint64_t r = (k - 1) % ones_per_block_;
  if (q >= num_blocks_) return none;
  const uint32_t first = BlockStart(q);
  if (r == 0) return first;
  // The last block measures its span to the end of the bits.
  const uint64_t next = q + 1 < num_blocks_ ? uint64_t{BlockStart(q + 1)} : none;
  const uint8_t* block = blocks_ + kBlockBytes * q;
  // This must stay the same test as the serializer's, 32-bit cast included, because nothing in a
  // block says which of the two payloads it holds.
  if (static_cast<uint32_t>(next - first) >= sparse_span_) {
    const uint64_t index = uint64_t{DecodeFixed32(block + 4)} + r;
    if (index >= num_explicit_) return none;
    return DecodeFixed32(explicit_ + 4 * index);
  }
  const uint64_t j = r / ones_per_entry_, d = r % ones_per_entry_;  // j < 32: R <= 32*C
  const uint64_t p = uint64_t{first} + DecodeFixed16(block + 4 + 2 * j);
  if (d == 0) return p;
  uint64_t i = p / 32;
  if (i >= num_words_) return none;
  uint32_t word = Word(i);
  // The target is recounted from the start of the word: the ones below p, the one at p, and d
  // more. For p = 35, d = 1 and a word with bits 1, 3 and 9 set, need is 1 + 1 + 1 = 3, and the
  // third one, bit 9, gives 41.
  uint64_t need = d + 1 + PopCount32(word & ((uint32_t{1} << (p % 32)) - 1));
  while (PopCount32(word) < need) {
    need -= PopCount32(word);
    if (++i >= num_words_) return none;
    word = Word(i);
  }
  return 32 * i + MarisaBitVector::SelectInWord(word, static_cast<uint32_t>(need - 1));
}

std::string SerializeHwrSuccinctBitVector(const std::vector<bool>& bits, uint32_t ones_per_block,
                                          uint32_t ones_per_entry, uint32_t sparse_span) {
  CHECK(ones_per_block >= 1 && ones_per_entry >= 1 &&
        uint64_t{ones_per_block} <= uint64_t{HwrSuccinctBitVector::kSubIndexSize} * ones_per_entry)
      << ": ones per block and per entry";
  // A dense block spans less than this limit, so its largest offset is 65535 and fits the u16
  // sub-entries.
  CHECK(sparse_span <= 65536) << ": sparse span above 16-bit offsets";
  const uint64_t num_words = (uint64_t{bits.size()} + 31) / 32;
  // Keeps 32*W within 32 bits, so positions, and the end used as a filler, can be stored as u32.
  CHECK(num_words <= UINT32_MAX / 32) << ": bit vector too large";
  std::vector<uint32_t> words(num_words, 0);
  std::vector<uint32_t> ones;
  for (size_t p = 0; p < bits.size(); ++p) {
    if (!bits[p]) continue;
    words[p / 32] |= uint32_t{1} << (p % 32);
    ones.push_back(static_cast<uint32_t>(p));
  }
  const uint64_t end = 32 * num_words;
  const uint64_t num_blocks = (uint64_t{ones.size()} + ones_per_block - 1) / ones_per_block;
  std::vector<uint32_t> explicit_positions;
  std::string blocks;
  for (uint64_t q = 0; q < num_blocks; ++q) {
    const uint64_t base = q * ones_per_block;
    const uint32_t first = ones[base];
    // With 300 ones and R = 256 there are two blocks: block 0 measures up to ones[256], and block
    // 1, having no successor, up to the end of the words.
    const uint64_t next = q + 1 < num_blocks ? uint64_t{ones[base + ones_per_block]} : end;
    std::string block;
    AppendFixed32(first, &block);
    if (static_cast<uint32_t>(next - first) >= sparse_span) {
      // The block's own first position sits at the index, so index + r is one r.
      AppendFixed32(static_cast<uint32_t>(explicit_positions.size()), &block);
      for (uint64_t r = 0; r < ones_per_block && base + r < ones.size(); ++r) {
        explicit_positions.push_back(ones[base + r]);
      }
    } else {
      // Slots past the last one hold the end, so in a dense last block Select answers 32*W for a k
      // beyond the ones. Slots with j*C >= R are filler that Select does not reach, since r < R.
      for (uint64_t j = 0; j < HwrSuccinctBitVector::kSubIndexSize; ++j) {
        const uint64_t one = base + j * ones_per_entry;
        const uint64_t position =
            j * ones_per_entry < ones_per_block && one < ones.size() ? ones[one] : end;
        char bytes[2];
        EncodeFixed16(bytes, static_cast<uint16_t>(position - first));
        block.append(bytes, 2);
      }
    }
    // A sparse block has 8 bytes of payload. Padding it to 68 keeps the fixed stride by which
    // block q is found.
    block.resize(HwrSuccinctBitVector::kBlockBytes, '\0');
    blocks += block;
  }
  std::string out;
  // The order is the header's word order, which Deserialize reads by index; the leading 1 is the
  // version it accepts.
  for (uint32_t value :
       {uint32_t{1}, static_cast<uint32_t>(num_words), static_cast<uint32_t>(bits.size()),
        static_cast<uint32_t>(ones.size()), static_cast<uint32_t>(num_blocks), ones_per_block,
        ones_per_entry, static_cast<uint32_t>(explicit_positions.size()), sparse_span,
        HwrSuccinctBitVector::kSubIndexSize}) {
    AppendFixed32(value, &out);
  }
  for (uint32_t word : words) AppendFixed32(word, &out);
  for (uint32_t position : explicit_positions) AppendFixed32(position, &out);
  out += blocks;
  return out;
}

}  // namespace research_handwriting
