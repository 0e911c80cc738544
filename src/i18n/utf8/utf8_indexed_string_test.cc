/*
 * Checks the character index in three ways: against offsets written out by hand, against ICU's
 * decoder on random text, and by requiring that malformed text ends the process. Text is appended
 * in several pieces, so offsets must carry on correctly from one call to the next.
 */
#include "i18n/utf8/utf8_indexed_string.h"

#include <gtest/gtest.h>
#include <unicode/utf8.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Offsets = std::vector<int32_t>;

TEST(UTF8IndexedStringTest, AppendIndexesEveryCharacter) {
  UTF8IndexedString s;
  EXPECT_EQ(s.num_chars(), 0);
  EXPECT_EQ(s.char_starts(), Offsets({0}));
  // One byte and then two: the characters end at 1 and 3.
  s.Append("a\xC3\xA9", 3);
  EXPECT_EQ(s.char_starts(), Offsets({0, 1, 3}));
  s.Append("\xE2\x82\xAC", 3);
  EXPECT_EQ(s.char_starts(), Offsets({0, 1, 3, 6}));
  // Empty appends add no offset, even with a null pointer.
  s.Append("", 0);
  s.Append(nullptr, 0);
  EXPECT_EQ(s.char_starts(), Offsets({0, 1, 3, 6}));
  s.Append("\xF0\x9F\x98\x80z", 5);
  EXPECT_EQ(s.char_starts(), Offsets({0, 1, 3, 6, 10, 11}));
  EXPECT_EQ(s.num_chars(), 5);
  EXPECT_EQ(s.str(), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z");
  const int32_t widths[] = {1, 2, 3, 4, 1};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(s.char_num_bytes(i), widths[i]) << i;
  EXPECT_EQ(s.char_start(5), 11);
}

// The offsets agree with ICU's decoder over random texts of one- to four-byte characters.
TEST(UTF8IndexedStringTest, OffsetsAgreeWithIcu) {
  // Mostly the first and last code points of each encoded length; 0 puts NUL bytes inside the
  // text.
  const UChar32 samples[] = {'x', 0x7F, 0x80, 0x7FF, 0x800, 0xFFFD, 0xFFFF, 0x10000, 0x10FFFF, 0};
  // The fixed seed makes every run use the same texts.
  std::mt19937 random(4);
  for (int round = 0; round < 500; ++round) {
    UTF8IndexedString s;
    std::string all;
    for (int piece = random() % 4; piece > 0; --piece) {
      std::string text;
      for (int k = random() % 6; k > 0; --k) {
        uint8_t buffer[4];
        int32_t n = 0;
        U8_APPEND_UNSAFE(buffer, n, samples[random() % 10]);
        text.append(reinterpret_cast<char*>(buffer), n);
      }
      s.Append(text.data(), static_cast<int>(text.size()));
      all += text;
    }
    Offsets expected = {0};
    for (int32_t i = 0; i < static_cast<int32_t>(all.size());) {
      UChar32 c;
      U8_NEXT(all.data(), i, static_cast<int32_t>(all.size()), c);
      // U8_NEXT gives a negative value for malformed bytes, so this confirms that the generated
      // text is valid.
      ASSERT_GE(c, 0);
      expected.push_back(i);
    }
    ASSERT_EQ(s.str(), all);
    ASSERT_EQ(s.char_starts(), expected);
  }
}

TEST(UTF8IndexedStringDeathTest, InvalidTextIsFatal) {
  UTF8IndexedString s;
  EXPECT_DEATH(s.Append("a\xFF", 2),
               "Check failed: UniLib::IsStructurallyValid\\(str, num_bytes\\) ");
  // A three-byte character missing its last byte.
  EXPECT_DEATH(s.Append("\xE2\x82", 2), "Check failed: UniLib::IsStructurallyValid");
}

}  // namespace
