/*
 * Exercises FixedPhraseTable through its file bytes as much as through its calls: expected images
 * are built with U32 and compared with what Save returns. The tests add and look up records by
 * byte offset, load a table as a view that is copied on the first write, feed it damaged input,
 * and create a table from its type name. A table accepts records after a successful Init, which
 * needs a nonzero record length, or after a successful Load, which brings the length with it.
 */
#include "i18n/input/engine/storage/phrase_table.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "i18n/input/engine/storage/chunk_io.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/storage_persister.h"
#include "i18n/input/engine/storage/storage_testing.h"

namespace i18n_input {
namespace engine {
namespace {

using storage_testing::ChunkFromString;
using storage_testing::ChunkToString;

// Copies the four bytes as they lie in memory. The explicit length keeps the zero bytes, at which
// a C string would end.
std::string U32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// Also checks that the bytes written match GetSerializedSize, so each test that saves through here
// covers that agreement too.
std::string Save(const PhraseTableInterface& table) {
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  EXPECT_TRUE(table.Save(&persister));
  EXPECT_EQ(out.size(), table.GetSerializedSize());
  return ChunkToString(out);
}

TEST(FixedPhraseTableTest, AppendsRecordsAndSavesThem) {
  FixedPhraseTable table(4);
  EXPECT_FALSE(table.IsInitialized());
  // Refused for want of Init alone: the same record is accepted just below.
  EXPECT_FALSE(table.AddPhrase("abcd", 4, nullptr));
  ASSERT_TRUE(table.Init());
  uint32_t offsets[3];
  ASSERT_TRUE(table.AddPhrase("abcd", 4, &offsets[0]));
  ASSERT_TRUE(table.AddPhrase("efgh", 4, &offsets[1]));
  ASSERT_TRUE(table.AddPhrase("ijkl", 4, &offsets[2]));
  EXPECT_EQ(offsets[0], 0u);
  EXPECT_EQ(offsets[1], 4u);
  EXPECT_EQ(offsets[2], 8u);
  EXPECT_EQ(table.GetPhraseCount(), 3u);
  // Two 4-byte words and 12 record bytes, the latter padded to a multiple of 8: 8 + 16 = 24.
  EXPECT_EQ(table.GetSerializedSize(), 24u);
  EXPECT_EQ(Save(table), U32(3) + U32(4) + "abcdefghijkl" + std::string(4, '\0'));

  struct Case {
    uint32_t offset;
    const char* record;  // Null: refused.
  } cases[] = {{0, "abcd"},  {4, "efgh"},   {8, "ijkl"},
               {2, nullptr}, {12, nullptr}, {UINT32_MAX - 3, nullptr}};
  // Offsets count bytes, not records. 2 falls inside a record and 12 is the end of the data.
  // UINT32_MAX - 3 is a multiple of 4, but adding the record length wraps to 0 in 32 bits, so a
  // plain end check would accept it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    const char* data = nullptr;
    uint32_t length = 0;
    EXPECT_EQ(table.GetPhrase(c.offset, &data, &length), c.record != nullptr);
    if (c.record != nullptr) {
      EXPECT_EQ(std::string(data, length), c.record);
      // Both results are optional; a lookup may serve as a mere validity check.
      EXPECT_TRUE(table.GetPhrase(c.offset, nullptr, nullptr));
    }
  }
  EXPECT_FALSE(table.AddPhrase("abcde", 5, nullptr));
  EXPECT_FALSE(table.AddPhrase("abc", 3, nullptr));
  EXPECT_FALSE(table.AddPhrase(nullptr, 4, nullptr));
  EXPECT_EQ(table.GetPhraseCount(), 3u);
}

TEST(FixedPhraseTableTest, NeedsARecordLength) {
  FixedPhraseTable table;
  EXPECT_FALSE(table.Init());
  EXPECT_EQ(table.GetSerializedSize(), 0u);
  EXPECT_EQ(table.GetPhraseCount(), 0u);
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  EXPECT_FALSE(table.Save(&persister));
  EXPECT_EQ(table.GetTypeName(), "FixedPhraseTable");
}

TEST(FixedPhraseTableTest, LoadViewsTheRecordsAndRoundTrips) {
  FixedPhraseTable original(3);
  ASSERT_TRUE(original.Init());
  for (const char* record : {"one", "two", "six", "ten", "end"}) {
    ASSERT_TRUE(original.AddPhrase(record, 3, nullptr));
  }
  const std::string file = Save(original);
  ASSERT_EQ(file.size(), 8u + 16);  // 15 record bytes padded to 16.
  // The extra bytes show that Load reports what the table itself takes up, not the size of the
  // chunk.
  const MemoryChunk chunk = ChunkFromString(file + "trailing");
  FixedPhraseTable loaded;
  ASSERT_EQ(loaded.Load(chunk), original.GetSerializedSize());
  EXPECT_EQ(loaded.record_length(), 3u);
  EXPECT_EQ(loaded.GetPhraseCount(), 5u);
  const char* data = nullptr;
  // Offset 9 is 3 records of 3 bytes, so this is the fourth record, behind the 8-byte header.
  ASSERT_TRUE(loaded.GetPhrase(9, &data, nullptr));
  EXPECT_EQ(data, chunk.data() + 8 + 9);  // A view of the chunk.
  EXPECT_EQ(Save(loaded), file);

  // Writing copies the viewed bytes first.
  char* writable = nullptr;
  ASSERT_TRUE(loaded.GetMutablePhrase(3, &writable, nullptr));
  std::copy_n("TWO", 3, writable);
  EXPECT_EQ(ChunkToString(chunk), file + "trailing");
  ASSERT_TRUE(loaded.GetPhrase(3, &data, nullptr));
  EXPECT_EQ(std::string(data, 3), "TWO");
  uint32_t offset = 0;
  // The record lands at 15, right behind the fifth one, and not at 16: padding belongs to the file
  // form, not to the records.
  ASSERT_TRUE(loaded.AddPhrase("new", 3, &offset));
  EXPECT_EQ(offset, 15u);
  EXPECT_EQ(loaded.GetPhraseCount(), 6u);
  EXPECT_EQ(ChunkToString(chunk), file + "trailing");
}

TEST(FixedPhraseTableTest, LoadRefusesTruncatedOrOverflowingInput) {
  const std::string file = U32(2) + U32(4) + "abcdefgh";
  FixedPhraseTable table(4);
  ASSERT_TRUE(table.Init());
  ASSERT_TRUE(table.AddPhrase("keep", 4, nullptr));
  // Tries each proper prefix, 0 to 15 bytes of a 16-byte file, so cuts fall in both header words
  // and in the records.
  for (size_t length = 0; length < file.size(); ++length) {
    EXPECT_EQ(table.Load(ChunkFromString(file.substr(0, length))), 0u) << length;
  }
  // count x length of 2^32 or more is refused rather than wrapped.
  EXPECT_EQ(table.Load(ChunkFromString(U32(0x40000000) + U32(4) + "abcd")), 0u);
  // The product here is 0x100010000, which 32 bits would cut to 0x10000; the product in the case
  // above would be cut to 0.
  EXPECT_EQ(table.Load(ChunkFromString(U32(0x10001) + U32(0x10000) + "abcd")), 0u);
  EXPECT_EQ(table.Load(ChunkFromString(U32(1) + U32(0) + "abcd")), 0u);
  // The table is unchanged by the failures.
  EXPECT_EQ(table.GetPhraseCount(), 1u);
  EXPECT_EQ(table.record_length(), 4u);
  // Missing trailing padding still loads; the consumed size counts it.
  EXPECT_EQ(table.Load(ChunkFromString(U32(1) + U32(3) + "abc")), 16u);
  EXPECT_EQ(table.GetPhraseCount(), 1u);
  // An empty table.
  EXPECT_EQ(table.Load(ChunkFromString(U32(0) + U32(7))), 8u);
  EXPECT_EQ(table.GetPhraseCount(), 0u);
  // With no records the record length of 7 adds nothing, and the header stands alone.
  EXPECT_EQ(table.GetSerializedSize(), 8u);
}

TEST(FixedPhraseTableTest, GrowthAndClear) {
  FixedPhraseTable table(8);
  ASSERT_TRUE(table.Init());
  std::string all;
  for (int i = 0; i < 100; ++i) {
    char record[8];
    // Each record starts one letter later than the one before, so a record copied to the wrong
    // place during growth shows up in the comparison.
    for (int j = 0; j < 8; ++j) record[j] = static_cast<char>('a' + (i + j) % 26);
    uint32_t offset = 0;
    ASSERT_TRUE(table.AddPhrase(record, 8, &offset));
    ASSERT_EQ(offset, 8u * i);
    all.append(record, 8);
  }
  EXPECT_EQ(Save(table), U32(100) + U32(8) + all);
  table.Clear();
  EXPECT_EQ(table.GetPhraseCount(), 0u);
  EXPECT_TRUE(table.IsInitialized());
  EXPECT_FALSE(table.GetPhrase(0, nullptr, nullptr));
  // Starts at 1 so that the 0 expected below must have been written by AddPhrase.
  uint32_t offset = 1;
  ASSERT_TRUE(table.AddPhrase("zzzzzzzz", 8, &offset));
  EXPECT_EQ(offset, 0u);
  EXPECT_EQ(Save(table), U32(1) + U32(8) + "zzzzzzzz");
}

TEST(CreatePhraseTableByNameTest, KnowsOneKind) {
  std::unique_ptr<PhraseTableInterface> table(CreatePhraseTableByName("FixedPhraseTable"));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->GetTypeName(), "FixedPhraseTable");
  EXPECT_FALSE(table->IsInitialized());
  EXPECT_FALSE(table->Init());  // Record length 0 until loaded.
  // Names match by exact case.
  EXPECT_EQ(CreatePhraseTableByName("fixedphrasetable"), nullptr);
  EXPECT_EQ(CreatePhraseTableByName(""), nullptr);
}

// The typed blob form: the type name, then the table, as enclosing files hold it.
TEST(CreatePhraseTableByNameTest, LoadsATypedBlob) {
  FixedPhraseTable original(2);
  ASSERT_TRUE(original.Init());
  ASSERT_TRUE(original.AddPhrase("hi", 2, nullptr));
  MemoryChunk blob;
  MemoryChunkStoragePersister persister(&blob);
  const std::string name = original.GetTypeName();
  ASSERT_TRUE(WriteAlignedLengthPrefixedString(name.data(), name.size(), 8, &persister));
  ASSERT_TRUE(original.Save(&persister));
  uint32_t offset = 0;
  std::string type_name;
  ASSERT_TRUE(ReadAlignedTypeName(blob.data(), blob.size(), 8, &offset, &type_name));
  std::unique_ptr<PhraseTableInterface> table(CreatePhraseTableByName(type_name));
  ASSERT_NE(table, nullptr);
  // The table is the last thing in the blob, so it must consume everything from the offset on, its
  // padding included.
  EXPECT_EQ(table->Load(blob.SubChunk(offset, blob.size() - offset)), blob.size() - offset);
  const char* data = nullptr;
  uint32_t length = 0;
  ASSERT_TRUE(table->GetPhrase(0, &data, &length));
  EXPECT_EQ(std::string(data, length), "hi");
}

}  // namespace
}  // namespace engine
}  // namespace i18n_input
