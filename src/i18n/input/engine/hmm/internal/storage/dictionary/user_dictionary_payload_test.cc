/*
 * Pins the payload bytes of both encoders, the header checksum and the score levels to written-out
 * values, since files on disk depend on them. The encoder test compares encoded bytes with
 * literals and then decodes those literals, so matching mistakes in Encode and Decode cannot
 * cancel out. The remaining checks cover short payloads and totals or counts that give no
 * probability.
 */
#include "i18n/input/engine/hmm/internal/storage/dictionary/user_dictionary_payload.h"

#include <cmath>
#include <string>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/dictionary_testing.h"
#include "i18n/input/engine/storage/storage_testing.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using storage_testing::ChunkFromString;
using storage_testing::ChunkToString;

using dictionary_testing::ReferenceCrc32;

TEST(UserDictionaryPayloadTest, HeaderChecksumOfTheCurrentVersion) {
  const uint64_t checksum = UserDictionaryHeaderChecksum(3, 1);
  // The explicit length keeps the zero bytes, as the string would otherwise end after the first
  // byte.
  EXPECT_EQ(checksum, ReferenceCrc32(std::string("\x03\0\0\0\x01\0\0\0", 8)));
  // Stored little-endian: 96 A4 CB A7 00 00 00 00.
  EXPECT_EQ(checksum, 0xA7CBA496u);
  EXPECT_NE(UserDictionaryHeaderChecksum(4, 1), checksum);
}

// Runs one set of inputs through both layouts, so the table shows where they part: bits 27-29 are
// entry_flag and kind in V21 but count bits in V10.
TEST(UserDictionaryPayloadTest, EncodersTable) {
  struct Case {
    int64_t count;
    bool modified, key_flag, entry_flag;
    uint16_t day;
    int32_t kind;
    std::string v21, v10;
  };
  // In the third case V21 caps the count and adds kind 2, giving 0x27FFFFFF, while V10 still holds
  // 0x10000000 exactly. The last case produces that same word in V21 from count 0 and kind 1, so a
  // word can't be read without knowing its layout.
  const Case cases[] = {
      {1, false, false, false, 0, 0, std::string("\x01\0\0\0\0\0", 6),
       std::string("\x01\0\0\0\0\0", 6)},
      {5, true, true, true, 0x1234, 3, std::string("\x05\0\0\xf8\x34\x12", 6),
       std::string("\x05\0\0\xc0\x34\x12", 6)},
      // Saturation at 0x7FFFFFF and 0x3FFFFFFF.
      {0x10000000, false, false, false, 1, 2, std::string("\xff\xff\xff\x27\x01\0", 6),
       std::string("\0\0\0\x10\x01\0", 6)},
      {int64_t{1} << 40, false, true, false, 2, 0, std::string("\xff\xff\xff\x47\x02\0", 6),
       std::string("\xff\xff\xff\x7f\x02\0", 6)},
      {-3, false, false, false, 0, 1, std::string("\0\0\0\x10\0\0", 6),
       std::string("\0\0\0\0\0\0", 6)},
  };
  const PayloadEncoderV21 v21;
  const PayloadEncoderV10 v10;
  for (const Case& c : cases) {
    MemoryChunk out;
    ASSERT_TRUE(v21.Encode(c.count, c.modified, c.key_flag, c.entry_flag, c.day, c.kind, &out));
    EXPECT_EQ(ChunkToString(out), c.v21) << c.count;
    ASSERT_TRUE(v10.Encode(c.count, c.modified, c.key_flag, c.entry_flag, c.day, c.kind, &out));
    EXPECT_EQ(ChunkToString(out), c.v10) << c.count;
    int32_t count, kind;
    bool modified, key_flag, entry_flag;
    uint16_t day;
    ASSERT_TRUE(
        v21.Decode(ChunkFromString(c.v21), &count, &modified, &key_flag, &entry_flag, &day, &kind));
    // The expected count is the input clamped to the layout's range, so -3 comes back as 0.
    EXPECT_EQ(count, std::min<int64_t>(std::max<int64_t>(c.count, 0), 0x7FFFFFF));
    EXPECT_EQ(modified, c.modified);
    EXPECT_EQ(key_flag, c.key_flag);
    EXPECT_EQ(entry_flag, c.entry_flag);
    EXPECT_EQ(day, c.day);
    EXPECT_EQ(kind, c.kind);
    ASSERT_TRUE(
        v10.Decode(ChunkFromString(c.v10), &count, &modified, &key_flag, &entry_flag, &day, &kind));
    EXPECT_EQ(count, std::min<int64_t>(std::max<int64_t>(c.count, 0), 0x3FFFFFFF));
    // False even for the second case, which was encoded with the flag set.
    EXPECT_FALSE(entry_flag);
    // The kind comes from key_flag and not from the encoded argument: the second case passes 3 and
    // reads back 0.
    EXPECT_EQ(kind, c.key_flag ? 0 : 2);
  }
  int32_t count;
  uint16_t day;
  // Three bytes can't hold the word, four are enough when the day is not asked for, and five are
  // too few when it is.
  EXPECT_FALSE(
      v21.Decode(ChunkFromString("abc"), &count, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_TRUE(
      v21.Decode(ChunkFromString("abcd"), &count, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_FALSE(
      v21.Decode(ChunkFromString("abcde"), &count, nullptr, nullptr, nullptr, &day, nullptr));
  EXPECT_EQ(v21.GetPayloadSize(), 6);
}

TEST(UserDictionaryPayloadTest, ScoreLevels) {
  const ScoreQuantizer quantizer;
  int level = -1;
  ASSERT_TRUE(CountScoreLevel(1, 1 << 20, 0, quantizer, &level));
  EXPECT_EQ(level, 177);  // cost 20 ln 2 = 13.86
  // A count equal to the total has probability 1 and cost 0, the lowest level.
  ASSERT_TRUE(CountScoreLevel(7, 7, 0, quantizer, &level));
  EXPECT_EQ(level, 0);
  // The offset counts towards the total, so p is 3 / 12. That is a power of two, where the table's
  // logarithm needs no interpolation.
  ASSERT_TRUE(CountScoreLevel(3, 5, 7, quantizer, &level));
  EXPECT_EQ(level, quantizer.FindNearestLevel(static_cast<float>(-std::log(3.0 / 12.0))));
  // No probability without a positive total, and none for a count of 0.
  EXPECT_FALSE(CountScoreLevel(1, 0, 0, quantizer, &level));
  // The offset cancels the dictionary count, leaving a total of 0.
  EXPECT_FALSE(CountScoreLevel(1, 5, -5, quantizer, &level));
  EXPECT_FALSE(CountScoreLevel(0, 5, 0, quantizer, &level));
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
