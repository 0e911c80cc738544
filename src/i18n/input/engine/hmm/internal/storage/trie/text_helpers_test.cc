/*
 * Checks the text helpers against fixed cases and, for reversal, against random text. The random
 * check builds both the input and the expected result with a separate encoder, so it does not rely
 * on the code under test. Other cases cover damaged UTF-8, empty and negative lengths, and output
 * that must stay untouched.
 */
#include "i18n/input/engine/hmm/internal/storage/trie/text_helpers.h"

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

// Plain UTF-8 encoding of a scalar value, written out as the standard gives it.
std::string Encode(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // For 0x4E2D the three bytes are 0xE0 | 4 = 0xE4, 0x80 | 0x38 = 0xB8 and 0x80 | 0x2D = 0xAD.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

std::string Reverse(const std::string& text) {
  return ReverseUtf8ByCodepoints(text.data(), static_cast<int>(text.size()));
}

TEST(TextHelpersTest, ReverseByCodepoints) {
  EXPECT_EQ("cba", Reverse("abc"));
  // The two bytes of the accented letter keep their order; a bytewise reversal would give broken
  // UTF-8.
  EXPECT_EQ("x\xC3\xA9", Reverse("\xC3\xA9x"));
  EXPECT_EQ("", Reverse(""));
  // Undecodable bytes are reversed in their repaired form, which keeps the byte length.
  const std::string repaired = Reverse(
      "a\xFF"
      "b");
  EXPECT_EQ(3u, repaired.size());
  EXPECT_EQ('b', repaired[0]);
  EXPECT_EQ('a', repaired[2]);

  // Random text of characters valid for interchange, against the reversed code point list.
  std::mt19937 rng(3);
  // Both bounds are inclusive. The gaps leave out the control characters from 0x7F to 0x9F, the
  // surrogates and the noncharacters, which could be repaired and then differ from the expected
  // text.
  const char32_t ranges[][2] = {
      {0x20, 0x7E}, {0xA0, 0x7FF}, {0x800, 0xD7FF}, {0xE000, 0xFDCF}, {0x10000, 0x1FFFD}};
  for (int round = 0; round < 200; ++round) {
    // Lengths run from 0 to 11, so empty text is tried too.
    std::vector<char32_t> points(rng() % 12);
    for (char32_t& c : points) {
      // Choosing a range before a code point keeps one-byte and two-byte characters common; a draw
      // over all the values together would yield mostly four-byte ones.
      const auto& r = ranges[rng() % 5];
      c = r[0] + rng() % (r[1] - r[0] + 1);
    }
    std::string text, want;
    for (char32_t c : points) text += Encode(c);
    for (auto it = points.rbegin(); it != points.rend(); ++it) want += Encode(*it);
    ASSERT_EQ(want, Reverse(text));
  }
}

TEST(TextHelpersTest, CodepointsAndUtf8) {
  const std::pair<int32_t, std::string> cases[] = {
      {'a', "a"}, {0xE9, "\xC3\xA9"}, {0x4E2D, "\xE4\xB8\xAD"}, {0x1F600, "\xF0\x9F\x98\x80"}};
  for (const auto& [codepoint, utf8] : cases) {
    EXPECT_EQ(utf8, CodepointToUtf8(codepoint));
    // The added "zz" shows that decoding stops after the first character.
    EXPECT_EQ(codepoint, FirstCodepoint((utf8 + "zz").data(), static_cast<int>(utf8.size()) + 2));
  }
  EXPECT_EQ(0, FirstCodepoint("", 0));
  EXPECT_EQ(0, FirstCodepoint(nullptr, 0));
  // Surrogates and values past U+10FFFF are no scalar values: UnicodeText appends a space.
  EXPECT_EQ(" ", CodepointToUtf8(0xD800));
  EXPECT_EQ(" ", CodepointToUtf8(0x110000));
}

TEST(TextHelpersTest, SplitByLeadBytes) {
  struct Case {
    std::string bytes;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {"a\xC3\xA9"
       "b",
       {"a", "\xC3\xA9", "b"}},
      {"\x80", {"\x80"}},                                      // A lone continuation byte.
      {"\xE4\xB8\xAD\xF0\x9F", {"\xE4\xB8\xAD", "\xF0\x9F"}},  // Cut at the end.
      {"\xFF"
       "abc",
       {"\xFF"
        "abc"}},  // 0xF0-0xFF lead four bytes.
      {"", {}},
  };
  for (const Case& c : cases) {
    // The existing element shows that pieces are appended and that the returned count leaves out
    // what was there before.
    std::vector<std::string> out = {"kept"};
    EXPECT_EQ(static_cast<int>(c.pieces.size()),
              SplitUtf8Characters(c.bytes.data(), static_cast<int>(c.bytes.size()), &out));
    std::vector<std::string> want = {"kept"};
    want.insert(want.end(), c.pieces.begin(), c.pieces.end());
    EXPECT_EQ(want, out);
  }
  std::vector<std::string> out;
  // A negative length is treated as empty input, so the bytes are not read.
  EXPECT_EQ(0, SplitUtf8Characters("abc", -2, &out));
  EXPECT_TRUE(out.empty());
}

TEST(TextHelpersTest, IntersectRanges) {
  struct Case {
    std::pair<int32_t, int32_t> a, b;
    bool overlap;
    std::pair<int32_t, int32_t> result;
  };
  // The cases cover touching, overlapping in both argument orders, nested, empty and negative
  // ranges. For (-5, -1) and (-3, 7) the larger start is -3 and the smaller end is -1.
  const Case cases[] = {
      {{0, 5}, {5, 9}, false, {}},    {{0, 5}, {3, 9}, true, {3, 5}},
      {{3, 9}, {0, 5}, true, {3, 5}}, {{2, 8}, {3, 4}, true, {3, 4}},
      {{4, 4}, {0, 9}, false, {}},    {{-5, -1}, {-3, 7}, true, {-3, -1}},
  };
  for (const Case& c : cases) {
    // The value 77 appears in no case, so a write on the failing path would show up.
    std::pair<int32_t, int32_t> out = {77, 77};
    EXPECT_EQ(c.overlap, IntersectRanges(c.a, c.b, &out));
    EXPECT_EQ(c.overlap ? c.result : std::make_pair(77, 77), out);
    EXPECT_EQ(c.overlap, IntersectRanges(c.a, c.b, nullptr));
  }
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
