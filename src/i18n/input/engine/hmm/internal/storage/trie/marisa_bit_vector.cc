#include "i18n/input/engine/hmm/internal/storage/trie/marisa_bit_vector.h"

#include <algorithm>
#include <limits>

#include "base/port/logging.h"
#include "i18n/input/engine/storage/coding.h"

namespace i18n_input {
namespace engine {
namespace hmm {

namespace {

constexpr uint64_t kBytes01 = 0x0101010101010101ULL;
constexpr uint64_t kBytes80 = 0x8080808080808080ULL;

// kSelectInByte.at[k][b]: position of the set bit with index k in byte b, 8 when b has none.
struct SelectInByteTable {
  uint8_t at[8][256];
  constexpr SelectInByteTable() : at() {
    for (int b = 0; b < 256; ++b) {
      int seen = 0;
      for (int k = 0; k < 8; ++k) at[k][b] = 8;
      for (int pos = 0; pos < 8; ++pos) {
        if (b & (1 << pos)) at[seen++][b] = static_cast<uint8_t>(pos);
      }
    }
  }
};
constexpr SelectInByteTable kSelectInByte;

uint64_t CeilDiv(uint64_t n, uint64_t d) { return (n + d - 1) / d; }

// Writes one array (u64 byte count, the bytes; the padding is already zero) and returns the
// position after its padding.
uint8_t* WriteArray(uint8_t* out, const void* bytes, uint64_t length) {
  EncodeFixed64(out, length);
  if (length != 0) std::memcpy(out + 8, bytes, length);
  return out + 8 + PaddedSize(length, 8);
}

}  // namespace

uint32_t MarisaBitVector::SelectInWord(uint64_t x, uint32_t k) {
  if (k >= 64) return 64;
  uint64_t counts = x - ((x >> 1) & 0x5555555555555555ULL);
  counts = (counts & 0x3333333333333333ULL) + ((counts >> 2) & 0x3333333333333333ULL);
  counts = (counts + (counts >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  // Byte j of `prefix`: ones in bytes 0..j of x (at most 64).
  const uint64_t prefix = counts * kBytes01;
  // Bit 7 of byte j is set when prefix byte j <= k; no byte borrows from its neighbour because
  // every byte of the difference stays within [0x40, 0xC0).
  const uint64_t at_most_k = ((0x80 + k) * kBytes01 - prefix) & kBytes80;
  const uint32_t byte = static_cast<uint32_t>(((at_most_k >> 7) * kBytes01) >> 56);
  if (byte >= 8) return 64;
  const uint32_t before = byte == 0 ? 0 : static_cast<uint32_t>((prefix >> (8 * byte - 8)) & 0xFF);
  const uint32_t in_byte = static_cast<uint32_t>((x >> (8 * byte)) & 0xFF);
  return 8 * byte + kSelectInByte.at[k - before][in_byte];
}

void MarisaBitVector::PushBack(bool bit) {
  CHECK(!ready_) << ": bits pushed into a built or mapped bit vector";
  CHECK(pending_size_ < std::numeric_limits<uint32_t>::max()) << ": bit vector is full";
  if (pending_size_ % 64 == 0) pending_.push_back(0);
  if (bit) pending_.back() |= uint64_t{1} << (pending_size_ % 64);
  ++pending_size_;
}

void MarisaBitVector::Build(bool enable_select0, bool enable_select1) {
  CHECK(!ready_) << ": bit vector built twice";
  const uint32_t size = pending_size_;
  const size_t num_units = pending_.size();
  const size_t num_blocks = CeilDiv(size, 512);

  // Rank index: per block the ones before it and the ones in its first 1..7 sub-blocks; bits
  // past the end are zero, so sub-blocks past the end repeat the block's total.
  std::vector<uint32_t> ranks(3 * (num_blocks + 1), 0);
  uint32_t ones = 0;
  for (size_t b = 0; b < num_blocks; ++b) {
    ranks[3 * b] = ones;
    uint32_t rel[8] = {0};
    uint32_t in_block = 0;
    for (size_t w = 0; w < 8; ++w) {
      rel[w] = in_block;
      const size_t unit = 8 * b + w;
      if (unit < num_units) in_block += PopCount(pending_[unit]);
    }
    ranks[3 * b + 1] = rel[1] | (rel[2] << 7) | (rel[3] << 15) | (rel[4] << 23);
    ranks[3 * b + 2] = rel[5] | (rel[6] << 9) | (rel[7] << 18);
    ones += in_block;
  }
  ranks[3 * num_blocks] = ones;

  // Select samples: the position of every 512th one (zero), then the size.
  std::vector<uint32_t> select0s, select1s;
  uint32_t seen0 = 0, seen1 = 0;
  for (size_t w = 0; w < num_units; ++w) {
    const uint64_t unit = pending_[w];
    const uint32_t bits = (w + 1 < num_units || size % 64 == 0) ? 64 : size % 64;
    const uint64_t valid = bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
    const uint32_t c1 = PopCount(unit);
    const uint32_t c0 = bits - c1;
    if (enable_select1) {
      for (uint32_t next = CeilDiv(seen1, 512) * 512; next < seen1 + c1; next += 512) {
        select1s.push_back(static_cast<uint32_t>(64 * w + SelectInWord(unit, next - seen1)));
      }
    }
    if (enable_select0) {
      for (uint32_t next = CeilDiv(seen0, 512) * 512; next < seen0 + c0; next += 512) {
        select0s.push_back(
            static_cast<uint32_t>(64 * w + SelectInWord(~unit & valid, next - seen0)));
      }
    }
    seen1 += c1;
    seen0 += c0;
  }
  if (enable_select0) select0s.push_back(size);
  if (enable_select1) select1s.push_back(size);

  const uint64_t units_bytes = 8 * num_units;
  const uint64_t ranks_bytes = 4 * ranks.size();
  const uint64_t select0_bytes = 4 * select0s.size();
  const uint64_t select1_bytes = 4 * select1s.size();
  const uint64_t total = 40 + units_bytes + PaddedSize(ranks_bytes, 8) +
                         PaddedSize(select0_bytes, 8) + PaddedSize(select1_bytes, 8);
  std::vector<uint64_t> image(total / 8, 0);
  uint8_t* out = reinterpret_cast<uint8_t*>(image.data());
  out = WriteArray(out, pending_.data(), units_bytes);
  EncodeFixed32(out, size);
  EncodeFixed32(out + 4, ones);
  out = WriteArray(out + 8, ranks.data(), ranks_bytes);
  out = WriteArray(out, select0s.data(), select0_bytes);
  WriteArray(out, select1s.data(), select1_bytes);

  std::vector<uint64_t>().swap(pending_);
  pending_size_ = 0;
  const size_t mapped = Map(image.data(), total);
  CHECK_EQ(mapped, total);
  owned_image_.swap(image);
}

void MarisaBitVector::BuildFromUnits(const void* units, uint32_t size, bool enable_select0,
                                     bool enable_select1) {
  CHECK(!ready_ && pending_size_ == 0) << ": bit vector built from units after other bits";
  pending_.assign(CeilDiv(size, 64), 0);
  if (size != 0) std::memcpy(pending_.data(), units, 8 * pending_.size());
  if (size % 64 != 0) pending_.back() &= (uint64_t{1} << (size % 64)) - 1;
  pending_size_ = size;
  Build(enable_select0, enable_select1);
}

size_t MarisaBitVector::Map(const void* data, size_t size) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  if (bytes == nullptr) return 0;
  size_t offset = 0;
  // One array: u64 byte count (a multiple of `element`), the bytes, padding to 8, all present.
  auto read_array = [&](uint64_t element, const uint8_t** out, size_t* count) {
    if (size - offset < 8) return false;
    const uint64_t length = DecodeFixed64(bytes + offset);
    offset += 8;
    if (length % element != 0 || length > size - offset) return false;
    const uint64_t padded = PaddedSize(length, 8);
    if (padded > size - offset) return false;
    *out = bytes + offset;
    *count = static_cast<size_t>(length / element);
    offset += static_cast<size_t>(padded);
    return true;
  };

  View v;
  if (!read_array(8, &v.units, &v.num_units)) return 0;
  if (size - offset < 8) return 0;
  v.size = DecodeFixed32(bytes + offset);
  v.num_ones = DecodeFixed32(bytes + offset + 4);
  offset += 8;
  if (!read_array(12, &v.ranks, &v.num_ranks) || !read_array(4, &v.select0s, &v.num_select0s) ||
      !read_array(4, &v.select1s, &v.num_select1s)) {
    return 0;
  }

  // The array sizes must be the ones marisa derives from the counts; queries rely on them.
  if (v.num_ones > v.size) return 0;
  if (v.num_units != CeilDiv(v.size, 64)) return 0;
  if (v.num_ranks != 0 && v.num_ranks != CeilDiv(v.size, 512) + 1) return 0;
  if (v.num_select0s != 0 && v.num_select0s != CeilDiv(v.size - v.num_ones, 512) + 1) return 0;
  if (v.num_select1s != 0 && v.num_select1s != CeilDiv(v.num_ones, 512) + 1) return 0;
  // marisa builds the select tables only together with the rank index.
  if (v.num_ranks == 0 && (v.num_select0s != 0 || v.num_select1s != 0)) return 0;

  v.image = bytes;
  v.image_size = offset;
  Clear();
  ready_ = true;
  view_ = v;
  return offset;
}

void MarisaBitVector::Clear() {
  std::vector<uint64_t>().swap(pending_);
  pending_size_ = 0;
  std::vector<uint64_t>().swap(owned_image_);
  ready_ = false;
  view_ = View();
}

bool MarisaBitVector::IsInBuiltForm() const {
  const View& v = view_;
  if (!ready_ || v.num_ranks == 0) return false;
  if (v.size % 64 != 0 && (Unit(v.num_units - 1) >> (v.size % 64)) != 0) return false;
  auto padded_with_zeros = [](const uint8_t* array, uint64_t length) {
    for (uint64_t i = length; i < PaddedSize(length, 8); ++i) {
      if (array[i] != 0) return false;
    }
    return true;
  };
  if (!padded_with_zeros(v.ranks, 12 * uint64_t{v.num_ranks}) ||
      !padded_with_zeros(v.select0s, 4 * uint64_t{v.num_select0s}) ||
      !padded_with_zeros(v.select1s, 4 * uint64_t{v.num_select1s})) {
    return false;
  }

  // One pass over the words, as Build makes the index: per 512-bit block the ones before it and
  // in its first sub-blocks, and the position of every 512th one (zero) where it falls.
  const size_t num_blocks = v.num_ranks - 1;
  const size_t num_samples1 = v.num_select1s == 0 ? 0 : v.num_select1s - 1;
  const size_t num_samples0 = v.num_select0s == 0 ? 0 : v.num_select0s - 1;
  size_t samples1 = 0, samples0 = 0;
  uint32_t ones = 0, zeros = 0;
  for (size_t b = 0; b < num_blocks; ++b) {
    const uint8_t* entry = v.ranks + 12 * b;
    if (DecodeFixed32(entry) != ones) return false;
    const size_t first_unit = 8 * b;
    const size_t units = std::min<size_t>(8, v.num_units - first_unit);
    const uint32_t block_bits =
        static_cast<uint32_t>(std::min<uint64_t>(512, uint64_t{v.size} - 512 * uint64_t{b}));
    uint32_t counts[8] = {0};
    uint32_t in_block = 0;
    for (size_t w = 0; w < units; ++w) {
      counts[w] = PopCount(Unit(first_unit + w));
      in_block += counts[w];
    }
    uint32_t rel[8] = {0};
    for (size_t w = 1; w < 8; ++w) rel[w] = rel[w - 1] + counts[w - 1];
    if (DecodeFixed32(entry + 4) != (rel[1] | (rel[2] << 7) | (rel[3] << 15) | (rel[4] << 23)) ||
        DecodeFixed32(entry + 8) != (rel[5] | (rel[6] << 9) | (rel[7] << 18))) {
      return false;
    }
    const uint32_t block_zeros = block_bits - in_block;
    // A block of at most 512 bits holds at most one sample of each kind: the one with index
    // 512 * samples1 (samples0) when it is below the block's end count.
    if (v.num_select1s != 0 && 512 * uint64_t{samples1} < uint64_t{ones} + in_block) {
      const uint32_t local = static_cast<uint32_t>(512 * uint64_t{samples1} - ones);
      size_t w = 0;
      while (w + 1 < units && rel[w + 1] <= local) ++w;
      if (samples1 == num_samples1 ||
          DecodeFixed32(v.select1s + 4 * samples1) !=
              64 * (first_unit + w) + SelectInWord(Unit(first_unit + w), local - rel[w])) {
        return false;
      }
      ++samples1;
    }
    if (v.num_select0s != 0 && 512 * uint64_t{samples0} < uint64_t{zeros} + block_zeros) {
      const uint32_t local = static_cast<uint32_t>(512 * uint64_t{samples0} - zeros);
      size_t w = 0;  // zeros before word w of the block: 64 w - rel[w]
      while (w + 1 < units && 64 * (w + 1) - rel[w + 1] <= local) ++w;
      const uint32_t bits = std::min<uint32_t>(64, block_bits - 64 * static_cast<uint32_t>(w));
      const uint64_t valid = bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
      if (samples0 == num_samples0 ||
          DecodeFixed32(v.select0s + 4 * samples0) !=
              64 * (first_unit + w) +
                  SelectInWord(~Unit(first_unit + w) & valid,
                               local - static_cast<uint32_t>(64 * w - rel[w]))) {
        return false;
      }
      ++samples0;
    }
    ones += in_block;
    zeros += block_zeros;
  }
  const uint8_t* last = v.ranks + 12 * num_blocks;
  if (DecodeFixed32(last) != ones || DecodeFixed32(last + 4) != 0 || DecodeFixed32(last + 8) != 0 ||
      ones != v.num_ones || samples1 != num_samples1 || samples0 != num_samples0) {
    return false;
  }
  return (v.num_select1s == 0 || DecodeFixed32(v.select1s + 4 * num_samples1) == v.size) &&
         (v.num_select0s == 0 || DecodeFixed32(v.select0s + 4 * num_samples0) == v.size);
}

uint32_t MarisaBitVector::RankWithoutIndex(uint32_t i) const {
  uint32_t result = 0;
  for (size_t w = 0; w < i / 64; ++w) result += PopCount(Unit(w));
  if (i % 64 != 0) result += PopCount(Unit(i / 64) & ((uint64_t{1} << (i % 64)) - 1));
  return result < i ? result : i;
}

template <bool kOnes>
uint32_t MarisaBitVector::Select(uint32_t k) const {
  const uint32_t count = kOnes ? view_.num_ones : num_zeros();
  if (k >= count) return view_.size;
  // Unit w as seen by this select: the ones, or the zeros inside the vector.
  auto unit = [this](size_t w) {
    const uint64_t u = Unit(w);
    if (kOnes) return u;
    const uint64_t past_end = (w + 1 == view_.num_units && view_.size % 64 != 0)
                                  ? ~((uint64_t{1} << (view_.size % 64)) - 1)
                                  : 0;
    return ~u & ~past_end;
  };

  if (view_.num_ranks == 0) {
    // Never indexed: scan the words.
    for (size_t w = 0; w < view_.num_units; ++w) {
      const uint64_t u = unit(w);
      const uint32_t c = PopCount(u);
      if (k < c) return static_cast<uint32_t>(64 * w + SelectInWord(u, k));
      k -= c;
    }
    return view_.size;
  }

  // Ones (zeros) before block b, and in its first w sub-blocks, as the index records them;
  // saturating so that a corrupt index cannot wrap around.
  auto block_rank = [this](size_t b) -> uint64_t {
    const uint64_t ones = DecodeFixed32(view_.ranks + 12 * b);
    if (kOnes) return ones;
    return 512 * uint64_t{b} > ones ? 512 * uint64_t{b} - ones : 0;
  };
  auto sub_block_rank = [](const uint8_t* entry, uint32_t w) -> uint32_t {
    const uint32_t ones = RelativeRank(entry, w);
    if (kOnes) return ones;
    return 64 * w > ones ? 64 * w - ones : 0;
  };

  // The block holding the answer lies in [lo, hi): between the samples around k when there is a
  // select table, anywhere otherwise.
  const size_t num_blocks = view_.num_ranks - 1;
  size_t lo = 0, hi = num_blocks;
  const uint8_t* table = kOnes ? view_.select1s : view_.select0s;
  if ((kOnes ? view_.num_select1s : view_.num_select0s) != 0) {
    const size_t s = k / 512;  // s + 1 is inside the table: its length was checked at Map
    const uint32_t sample = DecodeFixed32(table + 4 * s);
    if (k % 512 == 0) return sample < view_.size ? sample : view_.size;
    lo = sample / 512;
    hi = static_cast<size_t>(CeilDiv(DecodeFixed32(table + 4 * (s + 1)), 512));
    if (hi > num_blocks) hi = num_blocks;
    if (lo >= hi) lo = 0, hi = num_blocks;
  }
  // The last block in [lo, hi) whose rank is at most k.
  if (hi - lo <= 8) {
    while (lo + 1 < hi && block_rank(lo + 1) <= k) ++lo;
  } else {
    while (lo + 1 < hi) {
      const size_t mid = lo + (hi - lo) / 2;
      if (block_rank(mid) <= k) {
        lo = mid;
      } else {
        hi = mid;
      }
    }
  }
  const size_t block = lo;
  const uint64_t before = block_rank(block);
  k -= static_cast<uint32_t>(before <= k ? before : k);

  // The last sub-block whose rank is at most k (sub-block ranks never decrease).
  const uint8_t* entry = view_.ranks + 12 * block;
  uint32_t w = 0;
  if (sub_block_rank(entry, 4) <= k) w = 4;
  if (sub_block_rank(entry, w + 2) <= k) w += 2;
  if (sub_block_rank(entry, w + 1) <= k) w += 1;
  k -= sub_block_rank(entry, w);

  const size_t word = 8 * block + w;
  if (word >= view_.num_units) return view_.size;
  const uint32_t pos = SelectInWord(unit(word), k);
  if (pos >= 64) return view_.size;
  const uint64_t result = 64 * uint64_t{word} + pos;
  return result < view_.size ? static_cast<uint32_t>(result) : view_.size;
}

uint32_t MarisaBitVector::Select1(uint32_t k) const { return Select<true>(k); }
uint32_t MarisaBitVector::Select0(uint32_t k) const { return Select<false>(k); }

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
