/*
 * Pins the byte layout produced by the image builders with hand-written expected bytes, then
 * checks that a whole trie block can be read back. The first two tests compare exact strings,
 * covering field order, zero padding and bit packing. The last one goes through the real loader
 * instead: it builds a block, loads it into a MarisaTrie and looks up each key and its value.
 */
#include "i18n/input/engine/hmm/internal/storage/trie/image_writer_testing.h"

#include <cstdint>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/trie/marisa_trie.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/storage_testing.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using image_testing::FlatVectorImage;
using image_testing::ImageWriter;
using image_testing::MarisaTrieBlock;
using image_testing::MinimalWidth;

TEST(ImageWriterTest, WritesLittleEndianFieldsAndPadding) {
  // The first three fields take 1 + 2 + 4 = 7 bytes, so Pad8 adds one zero and the 64-bit field
  // starts at offset 8.
  const std::string bytes = ImageWriter()
                                .U8(0x01)
                                .U16(0x0302)
                                .U32(0x07060504)
                                .Pad8()
                                .U64(0x0F0E0D0C0B0A0908)
                                .F32(1.0f)
                                .I32(-2)
                                .str();
  // The explicit length keeps the embedded zero bytes, which would otherwise end the string early.
  // 1.0f is 0x3F800000, stored low byte first.
  EXPECT_EQ(bytes, std::string("\x01\x02\x03\x04\x05\x06\x07\x00"
                               "\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F"
                               "\x00\x00\x80\x3F\xFE\xFF\xFF\xFF",
                               24));
  // The literal is split before "ab" because a and b are hex digits and would be absorbed into the
  // \x00 escape.
  EXPECT_EQ(ImageWriter().TypedBlob("ab", "xyz").str(),
            std::string("\x02\x00\x00\x00" "ab\x00\x00" "xyz\x00\x00\x00\x00\x00", 16));
  // The 64-bit length counts the 3 payload bytes, not the 5 bytes of padding after them.
  EXPECT_EQ(ImageWriter().SizedChunk("abc").str(),
            std::string("\x03\x00\x00\x00\x00\x00\x00\x00" "abc\x00\x00\x00\x00\x00", 16));
}

TEST(ImageWriterTest, FlatVectorImagesSetBitsFromTheLowEnd) {
  EXPECT_EQ(MinimalWidth({}), 0u);
  EXPECT_EQ(MinimalWidth({0, 0}), 0u);
  // The largest element decides: 5 is binary 101, so 3 bits.
  EXPECT_EQ(MinimalWidth({5, 1}), 3u);
  EXPECT_EQ(MinimalWidth({0xFFFFFFFF}), 32u);
  // Width 5: elements 1, 2, 3 are bits 00001 00010 00011 from bit 0 up.
  EXPECT_EQ(FlatVectorImage({1, 2, 3}, 5, 32),
            std::string("\x03\x00\x00\x00\x05\x00\x00\x00" "\x41\x0C\x00\x00\x00\x00\x00\x00",
                        16));
  // The 15 bits fit in one unit of either size, and padding the 32-bit unit to 8 bytes gives the
  // same image.
  EXPECT_EQ(FlatVectorImage({1, 2, 3}, 5, 64), FlatVectorImage({1, 2, 3}, 5, 32));
  // Width 0 stores no element data, so only the count and the width remain.
  EXPECT_EQ(FlatVectorImage({0, 0}, 0, 32), std::string("\x02\x00\x00\x00\x00\x00\x00\x00", 8));
}

TEST(ImageWriterTest, MarisaTrieBlockLoadsWithItsValuesByKeyId) {
  // The keys are unsorted and "app" is a prefix of "apple", so ids need not follow input order;
  // key_ids links each input index to its id.
  const std::vector<std::string> keys = {"banana", "apple", "cherry", "app"};
  const std::vector<std::string> values = {"BBBB", "AAAA", "CCCC", "PPPP"};
  std::vector<uint32_t> key_ids;
  const std::string block = MarisaTrieBlock(keys, values, 4, MARISA_LABEL_ORDER, &key_ids);
  ASSERT_EQ(block.size() % 8, 0u);
  MarisaTrie trie;
  // Load must consume the entire block, padding included.
  ASSERT_EQ(trie.Load(storage_testing::ChunkFromString(block)), block.size());
  ASSERT_EQ(key_ids.size(), keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    uint32_t id;
    ASSERT_TRUE(trie.Find(keys[i].data(), static_cast<int>(keys[i].size()), &id));
    EXPECT_EQ(id, key_ids[i]);
    MemoryChunk value;
    ASSERT_TRUE(trie.GetValue(id, 0, &value));
    EXPECT_EQ(storage_testing::ChunkToString(value), values[i]);
  }
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
