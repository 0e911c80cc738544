/*
 * Tests the byte view on null and empty input, on positions outside the view and on bytes that C
 * strings handle badly. Tables fix the clamping and search edges, and a random test then compares
 * each search with its std::string counterpart.
 */
#include "strings/text_span.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(TextSpanTest, NullAndNegativeLengthAreEmpty) {
  // Four ways to an empty view: the default, null with a length, null as a C string, and a
  // negative length on real bytes.
  const TextSpan spans[] = {TextSpan(), TextSpan(nullptr, 5),
                            TextSpan(static_cast<const char*>(nullptr)), TextSpan("abc", -1)};
  for (const TextSpan& span : spans) {
    EXPECT_TRUE(span.empty());
    EXPECT_EQ(span.ToString(), "");
    // The old content shows that copying an empty view clears the target; appending one must then
    // leave it empty.
    std::string target = "old";
    span.CopyToString(&target);
    EXPECT_EQ(target, "");
    span.AppendToString(&target);
    EXPECT_EQ(target, "");
  }
}

TEST(TextSpanTest, StringsInAndOut) {
  // The explicit length keeps the bytes after the NUL, which a plain literal would lose.
  const std::string with_nul("a\0b", 3);
  const TextSpan span(with_nul);
  EXPECT_EQ(span.length(), 3);
  EXPECT_EQ(span.ToString(), with_nul);
  std::string target = "xyz-long-old-content";
  span.CopyToString(&target);
  EXPECT_EQ(target, with_nul);
  span.AppendToString(&target);
  EXPECT_EQ(target, with_nul + with_nul);
  std::ostringstream out;
  out << "<" << span << ">" << TextSpan();
  EXPECT_EQ(out.str(), "<" + with_nul + ">");
  EXPECT_EQ(TextSpan("hello").length(), 5);
}

TEST(TextSpanTest, ConsumePrefix) {
  struct Case {
    const char* text;
    const char* prefix;
    bool consumed;
    const char* rest;
  };
  // The failing rows cover a view shorter than the prefix and one of equal length with a differing
  // byte; both must keep their full text.
  const Case cases[] = {
      {"key=value", "key=", true, "value"},
      {"key=value", "key=value", true, ""},
      {"key=value", "", true, "key=value"},
      {"key", "key=", false, "key"},
      {"kex=", "key=", false, "kex="},
      {"", "", true, ""},
      {"", "a", false, ""},
  };
  for (const Case& c : cases) {
    TextSpan span(c.text);
    EXPECT_EQ(span.ConsumePrefix(c.prefix), c.consumed) << c.text << " / " << c.prefix;
    EXPECT_EQ(span.ToString(), c.rest);
  }
}

TEST(TextSpanTest, RemovePrefixAndSubstrClampToTheView) {
  const std::string text = "abcdef";
  struct RemoveCase {
    int32_t n;
    const char* rest;
  };
  const RemoveCase removes[] = {{0, "abcdef"}, {2, "cdef"},   {6, ""},
                                {7, ""},       {1000000, ""}, {-3, "abcdef"}};
  for (const RemoveCase& c : removes) {
    TextSpan span(text);
    span.RemovePrefix(c.n);
    EXPECT_EQ(span.ToString(), c.rest) << c.n;
    // Comparing text is not enough here: an emptied view equals "" wherever it points, so its
    // pointers are checked against the buffer too.
    EXPECT_GE(span.data(), text.data());
    EXPECT_LE(span.data() + span.length(), text.data() + text.size());
  }
  // This view has a null pointer, which must survive a removal longer than the view.
  TextSpan empty;
  empty.RemovePrefix(4);
  EXPECT_TRUE(empty.empty());

  struct SubstrCase {
    int32_t pos, count;
    const char* result;
  };
  // A negative pos is raised to 0 without shortening count, so (-2, 2) gives "ab" and not an empty
  // view.
  const SubstrCase substrs[] = {{0, 6, "abcdef"}, {1, 3, "bcd"}, {4, 10, "ef"}, {6, 1, ""},
                                {9, 1, ""},       {-2, 2, "ab"}, {2, -1, ""},   {0, 0, ""}};
  for (const SubstrCase& c : substrs) {
    EXPECT_EQ(TextSpan(text).Substr(c.pos, c.count).ToString(), c.result)
        << c.pos << "," << c.count;
  }
}

TEST(TextSpanTest, FindEdges) {
  const TextSpan text("abcabc");
  struct Case {
    const char* needle;
    int32_t pos;
    int32_t found;
  };
  // "abc" from 4 fails because only two bytes remain. The empty needle matches at 6, the end of
  // the text, but not at 7.
  const Case cases[] = {
      {"abc", 0, 0}, {"abc", 1, 3}, {"abc", 4, -1}, {"c", 5, 5},  {"abcd", 0, -1},
      {"", 0, 0},    {"", 6, 6},    {"", 7, -1},    {"", -1, -1}, {"bca", 0, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text.Find(c.needle, c.pos), c.found) << c.needle << " @" << c.pos;
  }
  // A null view acts like any empty text: position 0 is its end and position 1 lies outside.
  EXPECT_EQ(TextSpan().Find("", 0), 0);
  EXPECT_EQ(TextSpan().Find("", 1), -1);
  EXPECT_EQ(TextSpan().Find("a", 0), -1);
  EXPECT_EQ(TextSpan().FindChar('a', 0), -1);
  EXPECT_EQ(text.FindChar('a', 6), -1);
  EXPECT_EQ(text.FindChar('a', -1), -1);
  EXPECT_EQ(text.FindFirstOf("", 0, 0), -1);
  EXPECT_EQ(TextSpan().FindFirstOf("ab", 2, 0), -1);
  // Position 6 is the end of the text, so there is no byte left to test against the set.
  EXPECT_EQ(text.FindFirstOf("cb", 2, 6), -1);
}

// std::string's searches are the oracle over random texts from a small alphabet.
TEST(TextSpanTest, SearchesAgreeWithStdString) {
  std::mt19937 random(11);
  auto random_text = [&](int max_length) {
    std::string s(random() % (max_length + 1), ' ');
    // The alphabet includes NUL and 0xff, so a search that stops at a zero byte or mishandles
    // negative chars would disagree. Four letters and short texts make matches and near misses
    // frequent.
    for (char& c : s) c = "ab\0\xff"[random() % 4];
    return s;
  };
  for (int i = 0; i < 20000; ++i) {
    const std::string haystack = random_text(12);
    const std::string needle = random_text(4);
    // Positions run to 14 while haystacks end at 12 bytes, so some searches start past the end.
    const int32_t pos = static_cast<int32_t>(random() % 15);
    const TextSpan span(haystack);
    const size_t find = pos <= static_cast<int32_t>(haystack.size()) ? haystack.find(needle, pos)
                                                                     : std::string::npos;
    ASSERT_EQ(span.Find(needle, pos), find == std::string::npos ? -1 : static_cast<int32_t>(find))
        << i;
    const size_t first_of =
        needle.empty() ? std::string::npos : haystack.find_first_of(needle, pos);
    ASSERT_EQ(span.FindFirstOf(needle.data(), static_cast<int32_t>(needle.size()), pos),
              first_of == std::string::npos ? -1 : static_cast<int32_t>(first_of))
        << i;
    if (!needle.empty()) {
      const size_t chr = haystack.find(needle[0], pos);
      ASSERT_EQ(span.FindChar(needle[0], pos),
                chr == std::string::npos ? -1 : static_cast<int32_t>(chr));
    }
    // FindBytes takes no start position, so it is compared with a search from the beginning, and
    // by address.
    const size_t whole = haystack.find(needle);
    const char* bytes = FindBytes(haystack.data(), static_cast<int32_t>(haystack.size()),
                                  needle.data(), static_cast<int32_t>(needle.size()));
    ASSERT_EQ(bytes, whole == std::string::npos ? nullptr : haystack.data() + whole) << i;
  }
}

TEST(FindBytesTest, EmptyAndLongNeedles) {
  // The array has no NUL, so the length alone can bound the search.
  const char haystack[] = {'a', 'b'};
  EXPECT_EQ(FindBytes(haystack, 2, "", 0), haystack);
  EXPECT_EQ(FindBytes(haystack, 2, "abc", 3), nullptr);
  EXPECT_EQ(FindBytes(haystack, 2, "b", 1), haystack + 1);
  // The 'a' is there in memory, but a length of 0 must hide it.
  EXPECT_EQ(FindBytes(haystack, 0, "a", 1), nullptr);
}

}  // namespace
