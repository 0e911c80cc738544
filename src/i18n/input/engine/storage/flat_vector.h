// FlatVector<N>: unsigned integers of one bit width (0 to 32) packed into little-endian words of
// N bits (32 or 64), read in place from a memory chunk.
//
// Element i occupies bits [i * width, (i + 1) * width) of the word sequence, from bit 0 of word 0
// upward, and may straddle two consecutive words. Stored form (little-endian):
//   0      u32 element count
//   4      u32 bit width
//   8      W packed bytes, W = ceil(count * width / N) * (N / 8)
//   8 + W  zero padding to a multiple of 8
// A width of 0 stores no words: every element is 0.
//
// A vector loaded from data is validated once: a width above 32, or a count * width that does not
// fit 32 bits, is refused, so the bit positions of Get never wrap. Words are read with
// unaligned-safe loads and never past the W packed bytes. Get of an index out of range is a fatal
// check: owners check indexes that come from data against size().

#ifndef I18N_INPUT_ENGINE_STORAGE_FLAT_VECTOR_H_
#define I18N_INPUT_ENGINE_STORAGE_FLAT_VECTOR_H_

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "base/port/logging.h"
#include "i18n/input/engine/storage/chunk_io.h"
#include "i18n/input/engine/storage/coding.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/storage_persister.h"

namespace i18n_input {
namespace engine {
namespace hmm {

template <int N>
class FlatVector {
  static_assert(N == 32 || N == 64, "FlatVector packs into 32-bit or 64-bit words");

 public:
  using Word = typename std::conditional<N == 32, uint32_t, uint64_t>::type;
  static constexpr uint32_t kMaxBits = 32;

  FlatVector() = default;
  FlatVector(const FlatVector&) = delete;
  FlatVector& operator=(const FlatVector&) = delete;

  // Bytes of packed words for `count` elements of `bits` bits; false when the width is above 32
  // or the bit count (count * bits, rounded up to whole words) does not fit 32 bits.
  static bool PackedSize(uint32_t count, uint32_t bits, uint32_t* bytes) {
    if (bits > kMaxBits) return false;
    const uint64_t total_bits = static_cast<uint64_t>(count) * bits;
    if (total_bits + (N - 1) > kMaxChunkSize) return false;
    *bytes = static_cast<uint32_t>((total_bits + (N - 1)) / N * (N / 8));
    return true;
  }

  // Reads the stored form from the start of `chunk` and keeps a view of its packed bytes.
  // Returns 8 + W rounded up to 8 (whether that fits is the caller's to check, see
  // LoadPaddedObject), or 0 when the header or the packed bytes do not fit, or when a padding
  // byte after the packed bytes that lies inside the chunk is not zero (Save writes zeros, so
  // such bytes would not survive a save); the vector is unchanged then.
  uint32_t Load(const MemoryChunk& chunk) {
    if (chunk.size() < 8) return 0;
    const uint32_t count = DecodeFixed32(chunk.data());
    const uint32_t bits = DecodeFixed32(chunk.data() + 4);
    uint32_t packed;
    if (!PackedSize(count, bits, &packed)) return 0;
    if (packed > chunk.size() - 8) return 0;
    if (!PaddingIsZero(chunk, 8 + uint64_t{packed}, 8 + PaddedSize(packed, 8))) return 0;
    chunk_ = packed == 0 ? MemoryChunk() : chunk.SubChunk(8, packed);
    Set(count, bits);
    return static_cast<uint32_t>(8 + PaddedSize(packed, 8));
  }

  // Element idx; fatal when idx >= size(). One bound test, one unaligned 64-bit load at the
  // element's first byte, a shift and the mask; no branch on the word boundary. The elements in
  // the last 8 packed bytes, whose load would pass the end, and indexes out of range take the
  // out-of-line path. The fields are read into locals before the test so that callers' loops
  // keep them in registers.
  uint32_t Get(uint32_t idx) const {
    const uint32_t bits = element_bits_;
    const uint32_t mask = element_mask_;
    const char* words = words_;
    if (__builtin_expect(idx >= fast_count_, 0)) return GetSlow(idx);
    // count * width fits 32 bits, so the position does too.
    const uint32_t position = idx * bits;
    const uint64_t window = DecodeFixed64(words + position / 8);
    return static_cast<uint32_t>(window >> (position % 8)) & mask;
  }

  uint32_t size() const { return vector_size_; }
  uint32_t element_bits() const { return element_bits_; }
  uint32_t element_mask() const { return element_mask_; }

  // Packs `values` with the smallest width that holds their maximum (0 for an empty or all-zero
  // list, 32 when the maximum is 0xFFFFFFFF). False, with the vector unchanged, when the packed
  // bytes cannot be sized.
  bool Build(const std::vector<uint32_t>& values) {
    uint32_t max = 0;
    for (uint32_t v : values) max = v > max ? v : max;
    const uint32_t bits = max == 0 ? 0 : 32 - __builtin_clz(max);
    const uint64_t size = values.size();  // in 64 bits: a 32-bit size_t never exceeds the limit
    if (size > UINT32_MAX) return false;
    const uint32_t count = static_cast<uint32_t>(values.size());
    uint32_t packed;
    if (!PackedSize(count, bits, &packed)) return false;
    MemoryChunk chunk;
    if (packed != 0) {
      std::vector<Word> words(packed / sizeof(Word), 0);
      for (uint32_t i = 0; i < count; ++i) {
        const uint32_t position = i * bits;
        const uint32_t word = position / N;
        const uint32_t shift = position % N;
        words[word] |= static_cast<Word>(values[i]) << shift;
        if (shift + bits > N) words[word + 1] |= static_cast<Word>(values[i]) >> (N - shift);
      }
      if (!chunk.Resize(packed)) return false;
      char* out = chunk.mutable_data();
      if (out == nullptr) return false;
      std::memcpy(out, words.data(), packed);  // little-endian words, as coding.h requires
    }
    chunk_ = chunk;
    Set(count, bits);
    return true;
  }

  // 8 + W rounded up to 8: what Save writes with alignment 8.
  uint32_t GetSerializedSize() const {
    return static_cast<uint32_t>(8 + PaddedSize(chunk_.size(), 8));
  }

  // Writes the stored form, then zero padding that brings it to a multiple of `alignment`. True
  // only when every write succeeded.
  bool Save(int alignment, StoragePersisterInterface* out) const {
    if (out == nullptr) return false;
    char header[8];
    EncodeFixed32(header, vector_size_);
    EncodeFixed32(header + 4, element_bits_);
    if (!out->Write(header, sizeof(header))) return false;
    if (!WriteAlignedChunk(chunk_, 8, out)) return false;
    const uint32_t pad = alignment > 0 ? PaddingSize(GetSerializedSize(), alignment) : 0;
    return pad == 0 || WriteZeros(pad, out);
  }

 private:
  // The failed check of Get, kept out of line so that Get stays small enough to inline.
  [[noreturn]] __attribute__((noinline, cold)) static void IndexOutOfRange() {
    LOG(FATAL) << "Check failed: idx < vector_size_ ";
    __builtin_unreachable();
  }

  // Get of an element at or past fast_count_: the index check, then a read of the last 8
  // packed bytes.
  __attribute__((noinline)) uint32_t GetSlow(uint32_t idx) const {
    if (idx >= vector_size_) IndexOutOfRange();
    const uint32_t position = idx * element_bits_;
    const uint64_t window = DecodeFixed64(words_ + last_window_);
    return static_cast<uint32_t>(window >> (position - 8 * last_window_)) & element_mask_;
  }

  void Set(uint32_t count, uint32_t bits) {
    vector_size_ = count;
    element_bits_ = bits;
    element_mask_ = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    // Get reads 8 bytes at a time: fewer packed bytes than that (none for width 0, one 32-bit
    // word for a short vector) are read from a zero-extended copy.
    if (chunk_.size() >= 8) {
      words_ = chunk_.data();
      last_window_ = chunk_.size() - 8;
    } else {
      short_words_ = 0;
      if (chunk_.size() != 0) std::memcpy(&short_words_, chunk_.data(), chunk_.size());
      words_ = reinterpret_cast<const char*>(&short_words_);
      last_window_ = 0;
    }
    // Element i starts in byte i * bits / 8, which must not pass last_window_ on the fast path:
    // i * bits < 8 * (last_window_ + 1).
    const uint64_t window_bits = 8 * (static_cast<uint64_t>(last_window_) + 1);
    const uint64_t fast = bits == 0 ? count : (window_bits + bits - 1) / bits;
    fast_count_ = static_cast<uint32_t>(fast < count ? fast : count);
  }

  uint32_t vector_size_ = 0;
  uint32_t element_bits_ = 0;
  uint32_t element_mask_ = 0;
  MemoryChunk chunk_;
  // Where Get reads: the packed bytes inside chunk_, or short_words_.
  const char* words_ = reinterpret_cast<const char*>(&short_words_);
  // The last byte offset at which 8 bytes can be read.
  uint32_t last_window_ = 0;
  // Elements below this index are read on Get's fast path.
  uint32_t fast_count_ = 0;
  uint64_t short_words_ = 0;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_STORAGE_FLAT_VECTOR_H_
