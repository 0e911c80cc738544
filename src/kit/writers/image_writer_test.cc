#include "kit/writers/image_writer.h"

#include <marisa.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/trie/marisa_trie.h"
#include "i18n/input/engine/hmm/internal/storage/trie/marisa_trie_image.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/storage_testing.h"
#include "testing/log_capture.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using image_writer::FlatVectorImage;
using image_writer::ImageWriter;
using image_writer::MarisaTrieBlock;
using image_writer::MinimalWidth;
using image_writer::ZeroUnusedLinkExtrasBits;

TEST(ImageWriterTest, WritesLittleEndianFieldsAndPadding) {
  const std::string bytes = ImageWriter()
                                .U8(0x01)
                                .U16(0x0302)
                                .U32(0x07060504)
                                .Pad8()
                                .U64(0x0F0E0D0C0B0A0908)
                                .F32(1.0f)
                                .I32(-2)
                                .str();
  EXPECT_EQ(bytes, std::string("\x01\x02\x03\x04\x05\x06\x07\x00"
                               "\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F"
                               "\x00\x00\x80\x3F\xFE\xFF\xFF\xFF",
                               24));
  EXPECT_EQ(ImageWriter().TypedBlob("ab", "xyz").str(), std::string("\x02\x00\x00\x00"
                                                                    "ab\x00\x00"
                                                                    "xyz\x00\x00\x00\x00\x00",
                                                                    16));
  EXPECT_EQ(ImageWriter().SizedChunk("abc").str(), std::string("\x03\x00\x00\x00\x00\x00\x00\x00"
                                                               "abc\x00\x00\x00\x00\x00",
                                                               16));
}

TEST(ImageWriterTest, FlatVectorImagesSetBitsFromTheLowEnd) {
  EXPECT_EQ(MinimalWidth({}), 0u);
  EXPECT_EQ(MinimalWidth({0, 0}), 0u);
  EXPECT_EQ(MinimalWidth({5, 1}), 3u);
  EXPECT_EQ(MinimalWidth({0xFFFFFFFF}), 32u);
  // Width 5: elements 1, 2, 3 are bits 00001 00010 00011 from bit 0 up.
  EXPECT_EQ(FlatVectorImage({1, 2, 3}, 5, 32), std::string("\x03\x00\x00\x00\x05\x00\x00\x00"
                                                           "\x41\x0C\x00\x00\x00\x00\x00\x00",
                                                           16));
  EXPECT_EQ(FlatVectorImage({1, 2, 3}, 5, 64), FlatVectorImage({1, 2, 3}, 5, 32));
  EXPECT_EQ(FlatVectorImage({0, 0}, 0, 32), std::string("\x02\x00\x00\x00\x00\x00\x00\x00", 8));
}

TEST(ImageWriterTest, MarisaTrieBlockLoadsWithItsValuesByKeyId) {
  const std::vector<std::string> keys = {"banana", "apple", "cherry", "app"};
  const std::vector<std::string> values = {"BBBB", "AAAA", "CCCC", "PPPP"};
  std::vector<uint32_t> key_ids;
  const std::string block = MarisaTrieBlock(keys, values, 4, MARISA_LABEL_ORDER, &key_ids);
  ASSERT_EQ(block.size() % 8, 0u);
  MarisaTrie trie;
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

// libmarisa's image of `keys` under `flags`, as a MarisaTrie block holds it (after its u64 image
// size and u64 value size).
std::string LibmarisaImage(const std::vector<std::string>& keys, int flags) {
  const std::string block = MarisaTrieBlock(keys, {}, 0, flags);
  uint64_t size = 0;
  for (int b = 0; b < 8; ++b) size |= uint64_t{static_cast<unsigned char>(block[b])} << (8 * b);
  return block.substr(16, static_cast<size_t>(size));
}

// The writer finds the link extras by the arrays' byte counts alone; the trie reader finds them
// by mapping and validating the whole image. With any one byte of an image flipped, whenever the
// reader still maps it, both zero exactly the same bits.
TEST(ImageWriterTest, ZeroesTheUnusedLinkExtrasBitsTheTrieReaderFinds) {
  std::vector<std::string> keys;
  keys.reserve(120);
  for (int i = 0; i < 120; ++i) {
    // Long unshared endings: link nodes with multi-byte labels, in the tail or in nested tries.
    keys.push_back(std::to_string(i * 7919 % 1000) + "-" + std::string(1 + i % 7, 'a' + i % 26) +
                   std::to_string(i * 104729));
  }
  const int configurations[] = {
      MARISA_DEFAULT_NUM_TRIES | MARISA_LABEL_ORDER, 1 | MARISA_TEXT_TAIL | MARISA_LABEL_ORDER,
      2 | MARISA_BINARY_TAIL | MARISA_LABEL_ORDER, 4 | MARISA_TEXT_TAIL | MARISA_WEIGHT_ORDER};
  for (int flags : configurations) {
    SCOPED_TRACE(flags);
    const std::string image = LibmarisaImage(keys, flags);
    int zeroed = 0;
    // The reader names the fault of every image it refuses.
    hmm_testing::ScopedLogCapture log;
    for (size_t at = 0; at <= image.size(); ++at) {
      log.Clear();
      std::string flipped = image;
      if (at < image.size()) flipped[at] = static_cast<char>(flipped[at] ^ 0xFF);
      std::string expected = flipped;
      std::string actual = flipped;
      if (!MarisaTrieImage::ZeroUnusedExtrasBits(&expected[0], expected.size())) continue;
      ASSERT_TRUE(ZeroUnusedLinkExtrasBits(&actual)) << "byte " << at;
      ASSERT_EQ(actual, expected) << "byte " << at;
      if (expected != flipped) ++zeroed;
    }
    // Some of the flipped bytes fell in unused extras bits, and both zeroed them.
    EXPECT_GT(zeroed, 0);
    // The block's image has been zeroed already: nothing changes.
    std::string again = image;
    ASSERT_TRUE(ZeroUnusedLinkExtrasBits(&again));
    EXPECT_EQ(again, image);
  }
}

TEST(ImageWriterTest, ZeroUnusedLinkExtrasBitsRefusesWhatIsNoImage) {
  const std::string image = LibmarisaImage({"alphabet", "alphanumeric", "beta"}, 0);
  std::string no_header = image;
  no_header[0] = 'w';
  EXPECT_FALSE(ZeroUnusedLinkExtrasBits(&no_header));
  EXPECT_EQ(no_header.substr(1), image.substr(1));
  for (size_t size : {size_t{0}, size_t{16}, image.size() / 2}) {
    std::string truncated = image.substr(0, size);
    EXPECT_FALSE(ZeroUnusedLinkExtrasBits(&truncated)) << size;
    EXPECT_EQ(truncated, image.substr(0, size));
  }
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
