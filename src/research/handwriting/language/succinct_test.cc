/*
 * Checks the serialized bit vector against a plain scan of the same bits, then checks how damaged
 * images are handled. ExpectSelectMatchesScan does the round trip for one shape, and the tests
 * vary density, block shape and sparse span. Random input comes from fixed seeds, so a failure can
 * be repeated.
 */
#include "research/handwriting/language/succinct.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/storage/coding.h"

namespace research_handwriting {
namespace {

std::vector<uint64_t> OnesOf(const std::vector<bool>& bits) {
  std::vector<uint64_t> ones;
  for (size_t p = 0; p < bits.size(); ++p) {
    if (bits[p]) ones.push_back(p);
  }
  return ones;
}

std::vector<bool> RandomBits(size_t n, double density, uint32_t seed) {
  std::mt19937 rng(seed);
  std::bernoulli_distribution bit(density);
  std::vector<bool> bits(n);
  for (size_t i = 0; i < n; ++i) bits[i] = bit(rng);
  return bits;
}

// A failed ASSERT returns from this helper only, so the calling test goes on with its next case.
void ExpectSelectMatchesScan(const std::vector<bool>& bits, uint32_t r, uint32_t c, uint32_t span) {
  const std::string image = SerializeHwrSuccinctBitVector(bits, r, c, span);
  HwrSuccinctBitVector vector;
  std::string error;
  const auto* data = reinterpret_cast<const uint8_t*>(image.data());
  // Equality with the image size also shows that the reader's size formula agrees with what the
  // writer produced.
  ASSERT_EQ(vector.Deserialize(data, image.size(), &error), image.size()) << error;
  const std::vector<uint64_t> ones = OnesOf(bits);
  ASSERT_EQ(vector.num_ones(), ones.size());
  for (size_t k = 1; k <= ones.size(); ++k) {
    ASSERT_EQ(vector.Select(k), ones[k - 1]) << "k=" << k << " R=" << r << " C=" << c;
  }
  const uint64_t end = 32 * ((bits.size() + 31) / 32);
  EXPECT_EQ(vector.Select(0), end);
  // One past the last one can still fall inside the last block and meet its end fillers, while
  // 2^40 lies beyond any block number and takes the early exit.
  EXPECT_EQ(vector.Select(ones.size() + 1), end);
  EXPECT_EQ(vector.Select(uint64_t{1} << 40), end);
}

TEST(HwSuccinctBitVectorTest, SelectEqualsNaiveScan) {
  struct Case {
    size_t bits;
    double density;
    uint32_t r, c, span;
  };
  // The shapes steer Select into different paths: R = 1 answers from the block start, C = 1 never
  // scans words, R = C = 256 scans from sub-entry 0 for up to 255 ones, and 7 with 3 does not
  // divide evenly.
  const Case cases[] = {
      {20000, 0.5, 256, 8, 65536},     {20000, 0.5, 1, 1, 65536},
      {20000, 0.5, 32, 1, 65536},      {20000, 0.5, 256, 256, 65536},
      {20000, 0.5, 7, 3, 65536},       {200000, 0.01, 256, 8, 65536},
      {200000, 0.01, 64, 2, 1000},     {2000000, 0.0001, 256, 8, 65536},
      {2000000, 0.0001, 16, 1, 65536}, {5000, 0.5, 256, 8, 1},  // every block sparse
  };
  uint32_t seed = 1;
  for (const Case& c : cases)
    ExpectSelectMatchesScan(RandomBits(c.bits, c.density, seed++), c.r, c.c, c.span);
}

TEST(HwSuccinctBitVectorTest, LastBlockDenseAndSparse) {
  // Dense: the last block's ones lie close together and close to the end of the words.
  std::vector<bool> dense = RandomBits(3000, 0.5, 7);
  ExpectSelectMatchesScan(dense, 256, 8, 65536);
  // Sparse: a lone one far from the end makes the last block sparse.
  std::vector<bool> sparse = RandomBits(3000, 0.5, 8);
  // The last block starts at 3001 or earlier, so its span to the end is at least 96,999, well
  // above 65536.
  sparse.resize(100000, false);
  sparse[3001] = true;
  ExpectSelectMatchesScan(sparse, 256, 8, 65536);
  ExpectSelectMatchesScan({true}, 256, 8, 65536);
  // No bits gives a header-only image of 40 bytes, in which each Select asked for must answer 0.
  ExpectSelectMatchesScan({}, 256, 8, 65536);
}

TEST(HwSuccinctBitVectorTest, RefusesInconsistentHeaders) {
  const std::string good = SerializeHwrSuccinctBitVector(RandomBits(5000, 0.3, 3), 256, 8, 65536);
  struct Case {
    int word;
    uint32_t value;
    const char* error;
  };
  // Each case overwrites one header word of a valid image. 257 ones per block is the first value
  // above 32 * 8, and the huge counts must be caught by the size check, before any array is read.
  const Case cases[] = {
      {0, 2, "Check failed: version == version_ "},
      {9, 64, "Check failed: sub_index_size == kSubIndexSize "},
      {5, 0, "bit vector with 0 ones per block and 8 per entry"},
      {6, 0, "bit vector with 256 ones per block and 0 per entry"},
      {5, 257, "bit vector with 257 ones per block and 8 per entry"},
      {1, 0xFFFFFFFF, "past the end"},
      {4, 0xFFFFFFFF, "past the end"},
      {7, 0x40000000, "past the end"},
  };
  for (const Case& c : cases) {
    std::string image = good;
    i18n_input::engine::EncodeFixed32(&image[4 * c.word], c.value);
    HwrSuccinctBitVector vector;
    std::string error;
    EXPECT_EQ(
        vector.Deserialize(reinterpret_cast<const uint8_t*>(image.data()), image.size(), &error),
        0u)
        << c.word;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  // Sizes 0 and 37 end inside the header; the longer prefixes have a whole header but arrays that
  // run past the end.
  for (size_t size = 0; size < good.size(); size += 37) {
    HwrSuccinctBitVector vector;
    std::string error;
    EXPECT_EQ(vector.Deserialize(reinterpret_cast<const uint8_t*>(good.data()), size, &error), 0u);
  }
}

TEST(HwSuccinctBitVectorTest, CorruptTablesStayInsideTheirArrays) {
  // Random bytes in the blocks and explicit positions: every answer is a position or 32*W and
  // ASan sees no read outside the image.
  std::vector<bool> bits = RandomBits(40000, 0.02, 5);
  bits.resize(200000, false);
  bits.back() = true;
  std::string good = SerializeHwrSuccinctBitVector(bits, 16, 1, 512);
  std::mt19937 rng(9);
  for (int round = 0; round < 200; ++round) {
    std::string image = good;
    for (int i = 0; i < 20; ++i) {
      // Starting at byte 40 leaves the header valid, so Deserialize must still succeed. The bit
      // words can be hit too, which changes the number of ones, so the loop below asks the vector
      // for it.
      const size_t at = 40 + rng() % (image.size() - 40);
      image[at] = static_cast<char>(rng());
    }
    std::vector<uint8_t> copy(image.begin(), image.end());  // exact-size heap block for ASan
    HwrSuccinctBitVector vector;
    std::string error;
    ASSERT_NE(vector.Deserialize(copy.data(), copy.size(), &error), 0u) << error;
    for (uint64_t k = 0; k <= vector.num_ones() + 2; ++k) {
      // A sub-entry hit returns a u32 block start plus a u16 offset without comparing it with
      // 32*W, so damaged tables can yield up to this sum.
      EXPECT_LE(vector.Select(k), uint64_t{0xFFFFFFFF} + 0xFFFF);
    }
  }
}

}  // namespace
}  // namespace research_handwriting
