/*
 * Tests the packed vector in both word sizes by comparing it with images that FlatVectorImage
 * makes separately. Values go through Build and Save to bytes, and bytes go through Load and Get
 * back to values. The refusal tests damage an image or its header and check that the vector keeps
 * its earlier state. The typed tests take N from TypeParam::kBits, while the death and
 * failed-write tests name the word size themselves.
 */
#include "i18n/input/engine/storage/flat_vector.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/trie/load_padded_object.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/saved_testing.h"
#include "i18n/input/engine/storage/storage_persister.h"
#include "i18n/input/engine/storage/storage_testing.h"
#include "kit/writers/image_writer.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using image_writer::FlatVectorImage;
using image_writer::ImageWriter;
using storage_testing::ChunkFromString;
using storage_testing::ChunkToString;

using storage_testing::ExpectSaved;

template <typename T>
class FlatVectorTest : public ::testing::Test {};
// gtest parameterizes a typed suite by types, not by numbers, so N travels as the kBits constant
// of an empty struct.
struct Words32 {
  static constexpr int kBits = 32;
};
struct Words64 {
  static constexpr int kBits = 64;
};
using WordSizes = ::testing::Types<Words32, Words64>;
TYPED_TEST_SUITE(FlatVectorTest, WordSizes);

// Hand-made images: every element read back, and the consumed size.
TYPED_TEST(FlatVectorTest, LoadsHandMadeImages) {
  constexpr int N = TypeParam::kBits;
  struct Case {
    const char* name;
    std::vector<uint32_t> values;
    uint32_t width;
  };
  // With 5 bits, element 6 covers bits 30 to 34 and straddles two 32-bit words; element 12 covers
  // bits 60 to 64 and straddles two 64-bit words, so both word sizes meet a split element.
  const std::vector<Case> cases = {
      {"width 0", {0, 0, 0, 0, 0}, 0},
      {"width 5 crossing a word at index 6",
       {1, 2, 3, 4, 5, 6, 0x1F, 7, 9, 0x15, 0x0A, 0x1E, 31},
       5},
      {"width 32", {0xFFFFFFFF, 0, 0x80000001, 0x12345678}, 32},
      {"width 17", {0x1FFFF, 1, 0x10000, 0xABCD, 0x1FFFE}, 17},
      {"no elements", {}, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string image = FlatVectorImage(c.values, c.width, N);
    FlatVector<N> vector;
    EXPECT_EQ(vector.Load(ChunkFromString(image)), image.size());
    ASSERT_EQ(vector.size(), c.values.size());
    EXPECT_EQ(vector.element_bits(), c.width);
    EXPECT_EQ(vector.element_mask(), c.width == 32 ? 0xFFFFFFFFu : (1u << c.width) - 1);
    for (uint32_t i = 0; i < c.values.size(); ++i) EXPECT_EQ(vector.Get(i), c.values[i]) << i;
  }
}

TYPED_TEST(FlatVectorTest, WidthZeroConsumesEightBytes) {
  constexpr int N = TypeParam::kBits;
  const std::string image = ImageWriter().U32(1000).U32(0).str();
  FlatVector<N> vector;
  // With no packed bytes there is no padding to inspect, so the nonzero text right after the
  // header is not refused and is left unconsumed.
  EXPECT_EQ(vector.Load(ChunkFromString(image + "trailing")), 8u);
  EXPECT_EQ(vector.size(), 1000u);
  EXPECT_EQ(vector.Get(0), 0u);
  EXPECT_EQ(vector.Get(999), 0u);
}

TYPED_TEST(FlatVectorTest, BuildPicksTheSmallestWidth) {
  constexpr int N = TypeParam::kBits;
  struct Case {
    std::vector<uint32_t> values;
    uint32_t width;
  };
  // The width follows the maximum alone: 8 needs 4 bits, so 8 and 7 both pack at 4, and a list of
  // zeros needs none.
  const std::vector<Case> cases = {
      {{}, 0},        {{0, 0}, 0},     {{1}, 1},           {{5}, 3},           {{8, 7}, 4},
      {{0xFFFF}, 16}, {{0x10000}, 17}, {{0x7FFFFFFF}, 31}, {{0x80000000}, 32}, {{0xFFFFFFFF}, 32},
  };
  for (const Case& c : cases) {
    FlatVector<N> vector;
    ASSERT_TRUE(vector.Build(c.values));
    EXPECT_EQ(vector.element_bits(), c.width);
    EXPECT_EQ(ExpectSaved(vector, 8), FlatVectorImage(c.values, c.width, N));
  }
}

// Build + Save give the bit-by-bit bytes, and Load of those bytes answers every element.
TYPED_TEST(FlatVectorTest, RandomVectorsMatchTheBitByBitImage) {
  constexpr int N = TypeParam::kBits;
  std::mt19937 rng(N);
  for (uint32_t width = 0; width <= 32; ++width) {
    // At width 1, 32 elements fill a 32-bit word and 33 open the next; 64 and 65 do the same for
    // 64-bit words.
    for (uint32_t count : {0u, 1u, 2u, 31u, 32u, 33u, 64u, 65u, 2000u}) {
      std::vector<uint32_t> values(count);
      // Held in 64 bits because width 32 makes it 2^32; at width 0 it is 1, so each value becomes
      // 0.
      const uint64_t limit = uint64_t{1} << width;
      for (uint32_t& v : values) v = static_cast<uint32_t>(rng() % limit);
      // The top value makes the width the smallest one.
      if (count > 0 && width > 0) values[rng() % count] = static_cast<uint32_t>(limit - 1);
      FlatVector<N> built;
      ASSERT_TRUE(built.Build(values));
      // An empty list is built with width 0 whatever the loop's width is, hence element_bits()
      // here.
      const std::string expected = FlatVectorImage(values, built.element_bits(), N);
      ASSERT_EQ(ExpectSaved(built, 8), expected) << "width " << width << " count " << count;
      EXPECT_EQ(built.GetSerializedSize(), expected.size());
      FlatVector<N> loaded;
      ASSERT_EQ(loaded.Load(ChunkFromString(expected)), expected.size());
      for (uint32_t i = 0; i < count; ++i) {
        ASSERT_EQ(loaded.Get(i), values[i]) << "width " << width << " index " << i;
        ASSERT_EQ(built.Get(i), values[i]) << "width " << width << " index " << i;
      }
    }
  }
}

TYPED_TEST(FlatVectorTest, SavePadsToTheAlignment) {
  constexpr int N = TypeParam::kBits;
  FlatVector<N> vector;
  ASSERT_TRUE(vector.Build({1, 2, 3}));
  const std::string saved = ExpectSaved(vector, 8);
  // The 2-bit values fit one word, which with the header and padding gives 16 bytes for either N;
  // alignment 32 adds 16 zeros.
  EXPECT_EQ(ExpectSaved(vector, 32), saved + std::string(32 - saved.size() % 32, '\0'));
}

// Every truncation fails: alone (the packed words do not fit) or through LoadPaddedObject (the
// padding does not fit), and the offset does not move.
TYPED_TEST(FlatVectorTest, TruncatedImagesAreRefused) {
  constexpr int N = TypeParam::kBits;
  // For N = 32 the packed word ends at byte 12, so cuts at 12 to 15 lose padding alone; for N = 64
  // it ends at 16, the image's full size.
  const std::string image = FlatVectorImage({3, 1, 4, 1, 9}, 4, N);
  const std::string prefix(16, 'x');
  for (size_t length = 0; length < image.size(); ++length) {
    SCOPED_TRACE(length);
    FlatVector<N> vector;
    ASSERT_TRUE(vector.Build({7, 7}));
    const MemoryChunk parent = ChunkFromString(prefix + image.substr(0, length));
    uint32_t offset = static_cast<uint32_t>(prefix.size());
    EXPECT_EQ(LoadPaddedObject(parent, 8, &offset, &vector), 0u);
    EXPECT_EQ(offset, prefix.size());
    // A vector whose own bytes are cut stays as it was; missing padding after whole words is
    // found by LoadPaddedObject.
    if (length < 8u + N / 8) {  // 20 bits: one packed word
      EXPECT_EQ(vector.size(), 2u);
      EXPECT_EQ(vector.Get(1), 7u);
    }
  }
  FlatVector<N> vector;
  const MemoryChunk parent = ChunkFromString(prefix + image);
  uint32_t offset = static_cast<uint32_t>(prefix.size());
  EXPECT_EQ(LoadPaddedObject(parent, 8, &offset, &vector), image.size());
  EXPECT_EQ(offset, parent.size());
  EXPECT_EQ(vector.Get(4), 9u);
}

TYPED_TEST(FlatVectorTest, RefusesWidthsAboveThirtyTwoAndOverflowingCounts) {
  constexpr int N = TypeParam::kBits;
  const std::string words(64, '\xFF');
  struct Case {
    uint32_t count;
    uint32_t width;
  };
  // 0x08000000 elements of 32 bits are 2^32 bits: the packed size would wrap to 0 in 32 bits.
  for (const Case& c : std::vector<Case>{
           {1, 33}, {0, 33}, {2, 0xFFFFFFFF}, {0x08000000, 32}, {0xFFFFFFFF, 2}, {0x20000000, 8}}) {
    FlatVector<N> vector;
    // A count of 0 does not excuse width 33, as the width is tested before the product. 0x20000000
    // elements of 8 bits also reach 2^32 bits.
    EXPECT_EQ(vector.Load(ChunkFromString(ImageWriter().U32(c.count).U32(c.width).str() + words)),
              0u)
        << c.count << " x " << c.width;
    EXPECT_EQ(vector.size(), 0u);
  }
}

TYPED_TEST(FlatVectorTest, LoadKeepsAViewOfTheChunk) {
  constexpr int N = TypeParam::kBits;
  const std::string image = FlatVectorImage({9, 8, 7}, 4, N);
  FlatVector<N> vector;
  {
    const MemoryChunk chunk = ChunkFromString(image);
    ASSERT_EQ(vector.Load(chunk), image.size());
  }
  // The chunk handle is gone by now; the view made by Load holds a reference on its storage.
  EXPECT_EQ(vector.Get(2), 7u);
  EXPECT_EQ(ExpectSaved(vector, 8), image);
}

TEST(FlatVectorDeathTest, GetOutOfRangeIsFatal) {
  FlatVector<32> narrow;
  ASSERT_TRUE(narrow.Build({1, 2, 3}));
  // Index 3 is one past the end although its 2 bits lie inside the packed word, so the element
  // count is what stops it.
  EXPECT_DEATH(narrow.Get(3), "Check failed: idx < vector_size_ ");
  FlatVector<64> wide;
  EXPECT_DEATH(wide.Get(0), "Check failed: idx < vector_size_ ");
}

TEST(FlatVectorSaveTest, StopsAtTheFirstFailedWrite) {
  FlatVector<32> vector;
  ASSERT_TRUE(vector.Build({1, 2, 3, 400}));
  storage_testing::FailingPersister counting(-1);
  // 400 needs 9 bits, so the 36 bits take two words and the stored form is 16 bytes; alignment 32
  // then makes Save write extra zeros, which adds a write that can fail.
  ASSERT_TRUE(vector.Save(32, &counting));
  for (int fail_at = 0; fail_at < counting.calls(); ++fail_at) {
    storage_testing::FailingPersister out(fail_at);
    EXPECT_FALSE(vector.Save(32, &out)) << fail_at;
    // One call beyond the successful ones means that nothing was attempted after the failure.
    EXPECT_EQ(out.calls(), fail_at + 1);
  }
  EXPECT_FALSE(vector.Save(8, nullptr));
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
