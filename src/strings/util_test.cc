/*
 * Checks the byte-string helpers against literal results, mostly from tables of cases. One row of
 * the replacement table drives both the copying and the in-place function, so the two must agree
 * on replacing all. Inputs with NUL and 0xFF bytes show that lengths, not terminators, bound the
 * work. The death tests use child processes: one expects an abort, the other needs process-wide
 * state that is not yet set.
 */
#include "strings/util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(ConcatPiecesTest, AllForms) {
  EXPECT_EQ(ConcatPieces("ab", TextSpan()), "ab");
  EXPECT_EQ(ConcatPieces("a", "b", "", "cd"), "abcd");
  const TextSpan pieces[] = {"1", "22", "", "333", "4", "55", "6", "", "7"};
  EXPECT_EQ(ConcatPieces(pieces, 9),
            "1223334556"
            "7");
  EXPECT_EQ(ConcatPieces(pieces, 0), "");
  EXPECT_EQ(ConcatPieces(pieces, 5), "1223334");
  std::string s = "x";
  // The explicit length keeps the NUL, at which a conversion from the bare literal would stop: 1 +
  // 2 + 2 = 5 bytes.
  AppendPieces(&s, "yy", std::string("z\0", 2));
  EXPECT_EQ(s, std::string("xyyz\0", 5));
}

TEST(RemoveCharsInPlaceTest, Cases) {
  struct Case {
    std::string text, set, result;
  };
  const Case cases[] = {
      {"a-b_c", "-_", "abc"}, {"abc", "-_", "abc"},
      {"---", "-", ""},       {"", "-", ""},
      {"a-b", "", "a-b"},     {std::string("a\0b\xff", 4), std::string("\0\xff", 2), "ab"},
  };
  for (const Case& c : cases) {
    std::string s = c.text;
    EXPECT_EQ(RemoveCharsInPlace(&s, c.set), static_cast<int>(c.result.size())) << c.text;
    EXPECT_EQ(s, c.result);
  }
}

TEST(ReplaceTest, SubstringAndAllInPlace) {
  struct Case {
    std::string text, old_piece, new_piece;
    std::string first, all;
    int count;
  };
  // In "aaa" the match at 0 uses up two bytes, so the search resumes at 2 and finds no second
  // "aa". The last row shows that inserted text is not searched again: four replacements, eight
  // bytes.
  const Case cases[] = {
      {"aaa", "aa", "b", "ba", "ba", 1},
      {"abcabc", "bc", "XYZ", "aXYZabc", "aXYZaXYZ", 2},
      {"abc", "x", "y", "abc", "abc", 0},
      {"abc", "", "y", "abc", "abc", 0},
      {"", "a", "b", "", "", 0},
      {"abab", "ab", "", "ab", "", 2},
      {"aaaa", "a", "aa", "aaaaa", "aaaaaaaa", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " / " + c.old_piece);
    EXPECT_EQ(ReplaceSubstring(c.text, c.old_piece, c.new_piece, false), c.first);
    EXPECT_EQ(ReplaceSubstring(c.text, c.old_piece, c.new_piece, true), c.all);
    std::string s = c.text;
    EXPECT_EQ(ReplaceAllInPlace(c.old_piece.data(), static_cast<int>(c.old_piece.size()),
                                c.new_piece.data(), static_cast<int>(c.new_piece.size()), &s),
              c.count);
    EXPECT_EQ(s, c.all);
  }
}

TEST(ReplaceAllInPlaceDeathTest, NullStringIsFatal) {
  EXPECT_DEATH(ReplaceAllInPlace("a", 1, "b", 1, nullptr), "Check failed: s != NULL ");
}

TEST(AsciiCaseTest, OnlyAsciiLettersChange) {
  std::string all;
  // Each byte value sits at its own index, so lower[c] is what c maps to.
  for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
  std::string lower = all, upper = all;
  AsciiToLowerInPlace(&lower);
  AsciiToUpperInPlace(&upper);
  for (int c = 0; c < 256; ++c) {
    EXPECT_EQ(static_cast<unsigned char>(lower[c]), c >= 'A' && c <= 'Z' ? c + 32 : c);
    EXPECT_EQ(static_cast<unsigned char>(upper[c]), c >= 'a' && c <= 'z' ? c - 32 : c);
  }
  std::string shared = "MiXeD";
  // Taken before the change, so a write into a buffer shared by both strings would show here.
  const std::string copy = shared;
  AsciiToLowerInPlace(&shared);
  EXPECT_EQ(shared, "mixed");
  EXPECT_EQ(copy, "MiXeD");
}

// Each case runs in a fresh process, since the first answer is kept for good.
TEST(UnderValgrindDeathTest, ReadsTheEnvironmentOnce) {
  // This style starts the test binary anew for the child; a plain fork would inherit an answer the
  // parent had already kept.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* value;  // null: unset
    int expected;
  };
  const Case cases[] = {{nullptr, 0}, {"0", 0}, {"1", 1}, {"yes", 1}, {"", 1}, {"00", 1}};
  for (const Case& c : cases) {
    // The variable is flipped between the two calls, and the exit code holds both answers. A kept
    // answer gives 0 or 11; reading the environment again would give 1 or 10.
    EXPECT_EXIT(
        {
          if (c.value == nullptr) {
            unsetenv("RUNNING_ON_VALGRIND");
          } else {
            setenv("RUNNING_ON_VALGRIND", c.value, 1);
          }
          const int first = UnderValgrind();
          setenv("RUNNING_ON_VALGRIND", first ? "0" : "1", 1);
          exit(first * 10 + UnderValgrind());
        },
        testing::ExitedWithCode(c.expected * 11), "")
        << (c.value ? c.value : "(unset)");
  }
}

}  // namespace
