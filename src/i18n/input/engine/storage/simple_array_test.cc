/*
 * Builds sized chunks in memory and loads them into SimpleArray, checking the bytes consumed, the
 * element count and the element values. Good images go straight to Load. Truncated ones go through
 * LoadPaddedObject, which calls for the padding as well as the elements.
 */
#include "i18n/input/engine/storage/simple_array.h"

#include <cstdint>
#include <string>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/trie/load_padded_object.h"
#include "i18n/input/engine/storage/storage_testing.h"
#include "kit/writers/image_writer.h"
#include "testing/log_capture.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using image_writer::ImageWriter;
using storage_testing::ChunkFromString;

TEST(SimpleArrayTest, ReadsLittleEndianElementsInPlace) {
  // Three uint16 values make L = 6, so the image is 8 + 6 bytes plus 2 of padding, 16 in all.
  const std::string image =
      ImageWriter().SizedChunk(ImageWriter().U16(1).U16(0xABCD).U16(0xFFFF).str()).str();
  ASSERT_EQ(image.size(), 16u);
  SimpleArray<uint16_t> wide;
  EXPECT_EQ(wide.Load(ChunkFromString(image)), 16u);
  EXPECT_EQ(wide.size(), 3u);
  EXPECT_EQ(wide[0], 1u);
  EXPECT_EQ(wide[1], 0xABCDu);
  EXPECT_EQ(wide[2], 0xFFFFu);

  // The same 6 bytes read as uint8 are 01 00 CD AB FF FF, so index 3 is the high byte of the
  // second value.
  SimpleArray<uint8_t> narrow;
  EXPECT_EQ(narrow.Load(ChunkFromString(image)), 16u);
  EXPECT_EQ(narrow.size(), 6u);
  EXPECT_EQ(narrow[3], 0xABu);
}

TEST(SimpleArrayTest, SizeRoundsDownToWholeElements) {
  SimpleArray<uint16_t> array;
  // L = 3 gives 3 / 2 = 1 element; the odd byte is dropped from size() but still counts in the 16
  // bytes consumed.
  EXPECT_EQ(array.Load(ChunkFromString(ImageWriter().SizedChunk("abc").str())), 16u);
  EXPECT_EQ(array.size(), 1u);
  // An empty chunk is a success that consumes its 8 length bytes, and loading again replaces the
  // earlier view.
  EXPECT_EQ(array.Load(ChunkFromString(ImageWriter().SizedChunk("").str())), 8u);
  EXPECT_EQ(array.size(), 0u);
}

TEST(SimpleArrayTest, TruncatedChunksAreRefusedWithTheError) {
  // 8 length bytes, 10 elements and 6 of padding make 24 bytes, so the elements end at 18.
  const std::string image = ImageWriter().SizedChunk("0123456789").str();
  const std::string prefix(8, 'p');
  for (size_t length = 0; length < image.size(); ++length) {
    SCOPED_TRACE(length);
    SimpleArray<uint8_t> array;
    // A known earlier load lets the checks below tell an untouched array from a cleared one.
    ASSERT_EQ(array.Load(ChunkFromString(ImageWriter().SizedChunk("xy").str())), 16u);
    const MemoryChunk parent = ChunkFromString(prefix + image.substr(0, length));
    // Starting at 8 rather than 0 shows that a failed load leaves the caller's offset where it
    // was.
    uint32_t offset = static_cast<uint32_t>(prefix.size());
    hmm_testing::ScopedLogCapture log;
    EXPECT_EQ(LoadPaddedObject(parent, 8, &offset, &array), 0u);
    EXPECT_EQ(offset, prefix.size());
    // Missing padding after whole elements is found by LoadPaddedObject; the array itself
    // refuses missing element bytes and then stays as it was.
    if (length < 18) {
      EXPECT_TRUE(log.Contains("Failed to read edge chunk.")) << log.text();
      EXPECT_EQ(array.size(), 2u);
      EXPECT_EQ(array[1], 'y');
    }
  }
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
