#include "i18n/input/engine/hmm/internal/storage/trie/succinct_bit_vector.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/trie/load_padded_object.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/saved_testing.h"
#include "i18n/input/engine/storage/storage_persister.h"
#include "i18n/input/engine/storage/storage_testing.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using storage_testing::ChunkFromString;
using storage_testing::ChunkToString;

std::string U64(uint64_t v) { return std::string(reinterpret_cast<const char*>(&v), 8); }

using storage_testing::ExpectSaved;

// The stored form of a marisa image: u64 size, the image, padding to 8.
std::string StoredForm(const MarisaBitVector& bits) {
  std::string image(reinterpret_cast<const char*>(bits.image_data()), bits.image_size());
  std::string stored = U64(image.size()) + image;
  stored.append((8 - stored.size() % 8) % 8, '\0');
  return stored;
}

void ExpectSameAnswers(const SuccinctBitVector& a, const SuccinctBitVector& b) {
  ASSERT_EQ(a.size(), b.size());
  ASSERT_EQ(a.num_1s(), b.num_1s());
  for (uint32_t i = 0; i <= a.size(); ++i) {
    ASSERT_EQ(a[i], b[i]) << i;
    ASSERT_EQ(a.rank1(i), b.rank1(i)) << i;
    ASSERT_EQ(a.select0(i), b.select0(i)) << i;
    ASSERT_EQ(a.select1(i), b.select1(i)) << i;
  }
}

TEST(SuccinctBitVectorTest, SaveThenLoadGivesTheSameVectorWithoutCopying) {
  std::mt19937 rng(3);
  for (uint32_t size : {0u, 1u, 64u, 65u, 600u, 5000u}) {
    SCOPED_TRACE(size);
    SuccinctBitVector built;
    for (uint32_t i = 0; i < size; ++i) built.push_back(rng() % 3 == 0);
    built.build();
    EXPECT_TRUE(built.has_select0() && built.has_select1());

    const uint32_t serialized_size = built.GetSerializedSize();
    const std::string bytes = ExpectSaved(built);
    EXPECT_EQ(bytes.size(), serialized_size);
    EXPECT_EQ(bytes, StoredForm(built.bit_vector()));

    const MemoryChunk chunk = ChunkFromString(bytes);
    SuccinctBitVector loaded;
    EXPECT_EQ(loaded.Load(chunk), serialized_size);
    EXPECT_EQ(loaded.GetSerializedSize(), serialized_size);
    ExpectSameAnswers(built, loaded);
    // The arrays are read where the chunk holds them.
    EXPECT_EQ(reinterpret_cast<const char*>(loaded.bit_vector().image_data()), chunk.data() + 8);
    // Saving a loaded vector writes the same bytes.
    EXPECT_EQ(ExpectSaved(loaded), bytes);
  }
}

TEST(SuccinctBitVectorTest, LoadsVectorsWithoutSelectTables) {
  // 100 bits with a rank index only (the form of marisa's link flags): 80 image bytes, 88 stored.
  MarisaBitVector bits;
  for (int i = 0; i < 100; ++i) bits.PushBack(i % 7 == 0);
  bits.Build(false, false);
  const std::string stored = StoredForm(bits);
  ASSERT_EQ(stored.size(), 88u);
  SuccinctBitVector v;
  EXPECT_EQ(v.Load(ChunkFromString(stored)), 88u);
  EXPECT_EQ(v.GetSerializedSize(), 88u);
  EXPECT_FALSE(v.has_select0());
  EXPECT_FALSE(v.has_select1());
  EXPECT_EQ(v.rank1(100), 15u);
  EXPECT_EQ(v.select1(2), 14u);  // answered from the rank index
}

TEST(SuccinctBitVectorTest, LoadRefusesMalformedStoredForms) {
  SuccinctBitVector source;
  for (int i = 0; i < 300; ++i) source.push_back(i % 2 == 0);
  source.build();
  const std::string good = ExpectSaved(source);
  std::string bad_body = good;
  bad_body[8] = 7;  // unit byte count no longer a multiple of 8
  std::string huge_count = good;
  huge_count.replace(0, 8, U64(uint64_t{1} << 40));
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty chunk", ""},
      {"count only", good.substr(0, 8)},
      {"image cut short", good.substr(0, good.size() - 16)},
      {"zero count", U64(0)},
      {"count past the data", U64(good.size()) + good.substr(8)},
      {"count of 2^40", huge_count},
      {"image the mapper refuses", bad_body},
  };
  SuccinctBitVector v;
  ASSERT_GT(v.Load(ChunkFromString(good)), 0u);
  for (const auto& c : cases) {
    EXPECT_EQ(v.Load(ChunkFromString(c.bytes)), 0u) << c.what;
    // The vector keeps what it held.
    EXPECT_EQ(v.size(), 300u) << c.what;
    EXPECT_EQ(v.rank1(300), 150u) << c.what;
  }
}

TEST(SuccinctBitVectorTest, SaveNeedsABuiltVector) {
  SuccinctBitVector empty;
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  EXPECT_FALSE(empty.Save(&persister));
  EXPECT_EQ(empty.GetSerializedSize(), 8u);
  SuccinctBitVector built;
  built.build();
  EXPECT_FALSE(built.Save(nullptr));
}

TEST(LoadPaddedObjectTest, AdvancesByThePaddedSizeOrNotAtAll) {
  // Two stored vectors back to back, then 8 bytes that hold no vector.
  SuccinctBitVector a, b;
  for (int i = 0; i < 70; ++i) a.push_back(i % 2 == 0);
  a.build();
  for (int i = 0; i < 10; ++i) b.push_back(true);
  b.build();
  const std::string first = ExpectSaved(a), second = ExpectSaved(b);
  const MemoryChunk chunk = ChunkFromString(first + second + U64(0));

  uint32_t offset = 0;
  SuccinctBitVector v;
  EXPECT_EQ(LoadPaddedObject(chunk, 8, &offset, &v), first.size());
  EXPECT_EQ(offset, first.size());
  EXPECT_EQ(LoadPaddedObject(chunk, 8, &offset, &v), second.size());
  EXPECT_EQ(v.size(), 10u);
  const uint32_t before = offset;
  EXPECT_EQ(LoadPaddedObject(chunk, 8, &offset, &v), 0u);  // a zero count
  EXPECT_EQ(offset, before);
  offset = chunk.size() + 1;
  EXPECT_EQ(LoadPaddedObject(chunk, 8, &offset, &v), 0u);  // past the end
  EXPECT_EQ(offset, chunk.size() + 1);
}

// An object whose Load consumes a set number of bytes and records the view it was given.
struct FixedSizeObject {
  uint32_t consumes = 0;
  uint32_t view_size = 0;
  const char* view_data = nullptr;
  uint32_t Load(const MemoryChunk& chunk) {
    view_size = chunk.size();
    view_data = chunk.data();
    return consumes;
  }
};

TEST(LoadPaddedObjectTest, ThePaddedSizeMustFitTheParent) {
  const MemoryChunk chunk = ChunkFromString(std::string(12, 'x'));
  FixedSizeObject object;
  uint32_t offset = 0;
  object.consumes = 5;
  EXPECT_EQ(LoadPaddedObject(chunk, 8, &offset, &object), 5u);
  EXPECT_EQ(offset, 8u);
  EXPECT_EQ(object.view_size, 12u);
  // 3 bytes at offset 8 fit, but their padding to 8 would pass the end.
  object.consumes = 3;
  EXPECT_EQ(LoadPaddedObject(chunk, 8, &offset, &object), 0u);
  EXPECT_EQ(offset, 8u);
  EXPECT_EQ(object.view_size, 4u);
  EXPECT_EQ(object.view_data, chunk.data() + 8);
  // Without padding they fit.
  EXPECT_EQ(LoadPaddedObject(chunk, 1, &offset, &object), 3u);
  EXPECT_EQ(offset, 11u);
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
