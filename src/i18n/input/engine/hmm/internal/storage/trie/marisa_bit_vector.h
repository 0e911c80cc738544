// marisa-trie's rank/select bit vector, in the serialized form marisa writes and maps.
//
// Image (little-endian; every array is a u64 byte count, the bytes, zero padding to 8):
//   units        64-bit words, bit i is bit (i mod 64) of word i / 64; ceil(size / 64) words
//   size         u32 number of bits
//   ones         u32 number of set bits
//   rank index   12-byte entries, one per 512-bit block plus one; empty when never indexed
//   select-0     u32 position of every 512th zero, then size; empty when not built
//   select-1     u32 position of every 512th one, then size; empty when not built
//
// A vector is either built here (PushBack, then Build; or BuildFromUnits over packed words),
// which writes the image into an owned buffer, or mapped over an image owned by someone else
// (Map, which copies nothing). Queries read the image in place in both cases.
//
// Mapped images come from data files. Map refuses an image whose array sizes disagree with its
// bit count, and every query stays inside the image whatever its index and select contents hold:
// a corrupt index gives wrong answers, never an out-of-bounds read. Arguments out of range give
// defined answers: Get is false, Rank clamps its position to size(), and Select answers size().

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_MARISA_BIT_VECTOR_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_MARISA_BIT_VECTOR_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "i18n/input/engine/storage/coding.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class MarisaBitVector {
 public:
  MarisaBitVector() = default;
  MarisaBitVector(const MarisaBitVector&) = delete;
  MarisaBitVector& operator=(const MarisaBitVector&) = delete;

  // Appends one bit to a vector that is being built. Fatal on a built or mapped vector.
  void PushBack(bool bit);

  // Finishes building: computes the rank index and the select tables asked for, and writes the
  // image into the vector's own buffer. The engine's writers always build both select tables;
  // marisa itself leaves some out, which the switches reproduce.
  void Build(bool enable_select0, bool enable_select1);

  // Builds the vector from `size` bits packed as an image packs them (bit i is bit i mod 64 of
  // little-endian 64-bit word i / 64; `units` needs no alignment, bits past `size` in the last
  // word are ignored), with the same result as PushBack of each bit and Build. Fatal on a vector
  // that is built, mapped or has bits pushed.
  void BuildFromUnits(const void* units, uint32_t size, bool enable_select0, bool enable_select1);

  // Maps the vector over the image at `data`; nothing is copied and `data` must outlive the
  // vector. Returns the image size (a multiple of 8), or 0 when the bytes are not a well-formed
  // image; the vector is unchanged then.
  size_t Map(const void* data, size_t size);

  // Back to an empty, unbuilt vector.
  void Clear();

  // Whether the image is byte for byte the one Build makes from its bits (with the same select
  // tables): the one count, the rank index and select tables as derived, and zeros in every
  // padding byte and past the last bit. Reads the image once and allocates nothing.
  bool IsInBuiltForm() const;

  // The image of a built or mapped vector (null and 0 otherwise).
  const uint8_t* image_data() const { return view_.image; }
  size_t image_size() const { return view_.image_size; }

  uint32_t size() const { return view_.size; }
  uint32_t num_ones() const { return view_.num_ones; }
  uint32_t num_zeros() const { return view_.size - view_.num_ones; }
  bool empty() const { return view_.size == 0; }

  bool has_rank_index() const { return view_.num_ranks != 0; }
  bool has_select0() const { return view_.num_select0s != 0; }
  bool has_select1() const { return view_.num_select1s != 0; }

  // Bit i; false for i >= size().
  bool Get(uint32_t i) const {
    if (i >= view_.size) return false;
    return (Unit(i / 64) >> (i % 64)) & 1;
  }
  bool operator[](uint32_t i) const { return Get(i); }

  // Number of ones (zeros) in positions [0, i); i is clamped to size().
  uint32_t Rank1(uint32_t i) const {
    if (i > view_.size) i = view_.size;
    if (view_.num_ranks == 0) return RankWithoutIndex(i);
    const uint8_t* entry = view_.ranks + 12 * static_cast<size_t>(i / 512);
    uint32_t result = DecodeFixed32(entry);
    result += RelativeRank(entry, (i / 64) % 8);
    if (i % 64 != 0) {
      result += PopCount(Unit(i / 64) & ((uint64_t{1} << (i % 64)) - 1));
    }
    return result < i ? result : i;
  }
  uint32_t Rank0(uint32_t i) const {
    if (i > view_.size) i = view_.size;
    return i - Rank1(i);
  }

  // Position of the one (zero) with 0-based index k; size() when k >= num_ones() (num_zeros()).
  // Without a select table the answer is found by bisecting the rank index.
  uint32_t Select1(uint32_t k) const;
  uint32_t Select0(uint32_t k) const;

  // Number of set bits of a 64-bit word, and the position of its set bit with 0-based index k
  // (64 when it has k or fewer).
  static uint32_t PopCount(uint64_t x) {
    x = x - ((x >> 1) & 0x5555555555555555ULL);
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<uint32_t>((x * 0x0101010101010101ULL) >> 56);
  }
  static uint32_t SelectInWord(uint64_t x, uint32_t k);

 private:
  uint64_t Unit(size_t word) const { return DecodeFixed64(view_.units + 8 * word); }
  // Ones in the first k (0..7) sub-blocks of the block whose rank entry is at `entry`: rel1-rel4
  // are packed 7/8/8/9 bits into the entry's second word, rel5-rel7 9/9/9 bits into its third.
  // Table-driven, without branches: rank queries come in no predictable order.
  static uint32_t RelativeRank(const uint8_t* entry, uint32_t k) {
    static constexpr uint8_t kShift[8] = {0, 0, 7, 15, 23, 0, 9, 18};
    static constexpr uint16_t kMask[8] = {0, 0x7F, 0xFF, 0xFF, 0x1FF, 0x1FF, 0x1FF, 0x1FF};
    const uint32_t word = DecodeFixed32(entry + (k < 5 ? 4 : 8));
    return (word >> kShift[k]) & kMask[k];
  }

  uint32_t RankWithoutIndex(uint32_t i) const;
  template <bool kOnes>
  uint32_t Select(uint32_t k) const;

  // Bits being built, before Build.
  std::vector<uint64_t> pending_;
  uint32_t pending_size_ = 0;
  // Image buffer of a built vector (8-byte words keep it aligned).
  std::vector<uint64_t> owned_image_;
  bool ready_ = false;  // built or mapped

  // Where the arrays of a built or mapped image are.
  struct View {
    const uint8_t* image = nullptr;
    size_t image_size = 0;
    const uint8_t* units = nullptr;
    size_t num_units = 0;
    uint32_t size = 0;
    uint32_t num_ones = 0;
    const uint8_t* ranks = nullptr;
    size_t num_ranks = 0;
    const uint8_t* select0s = nullptr;
    size_t num_select0s = 0;
    const uint8_t* select1s = nullptr;
    size_t num_select1s = 0;
  };
  View view_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_MARISA_BIT_VECTOR_H_
