/*
 * Tests UnicodeText through its public interface and its Repr buffer directly. The text tests
 * check when bytes are borrowed or copied, what replaces invalid input and what is logged, then
 * compare iteration with ICU and counting with known totals. The Repr tests pin down exact
 * capacities and the change from borrowed to owned.
 */
#include "util/utf8/internal/unicodetext.h"

#include <gtest/gtest.h>
#include <unicode/utf8.h>

#include <random>
#include <string>
#include <vector>

#include "testing/log_capture.h"

namespace {

const int kWarning = 5;  // Android priority of WARNING

std::string Text(const UnicodeText& t) { return std::string(t.utf8_data(), t.utf8_length()); }

TEST(UnicodeTextTest, WrapsValidTextWithoutCopying) {
  std::string abc = "abc";
  UnicodeText text;
  hmm_testing::ScopedLogCapture log;
  text.WrapUtf8(abc.data(), 3);
  // Equal addresses, not just equal contents, prove that nothing was copied.
  EXPECT_EQ(abc.data(), text.utf8_data());
  EXPECT_FALSE(text.repr().owns_buffer());
  EXPECT_EQ(3, text.utf8_length());
  EXPECT_TRUE(log.entries().empty());
}

TEST(UnicodeTextTest, WrapRepairsWhatIsNotInterchangeValid) {
  // Literals are split after a hex escape where the next letter is b, since b is a hex digit and
  // would be taken into the escape.
  struct Case {
    std::string in, out;
  } cases[] = {
      {std::string("a\x01"
                   "b"),
       "a b"},  // a control character
      {"a\xED\xA0\x80"
       "b",
       "a b"},  // an encoded surrogate is one space
      {"a\xFF"
       "b",
       "a b"},
      {"a\xE2\x82", "a  "},                           // a truncated character: one space per byte
      {"\xEF\xBF\xBF\xC2\x85\xEF\xB7\x90z", "   z"},  // noncharacters and a C1 control
  };
  for (const Case& c : cases) {
    // A fresh capture for each case, so that the single expected entry belongs to this input
    // alone.
    hmm_testing::ScopedLogCapture log;
    UnicodeText text;
    text.WrapUtf8(c.in.data(), static_cast<int>(c.in.size()));
    EXPECT_EQ(c.out, Text(text)) << testing::PrintToString(c.in);
    EXPECT_TRUE(text.repr().owns_buffer());
    // The repair must happen in a separate buffer, leaving the caller's bytes as they were.
    EXPECT_NE(c.in.data(), text.utf8_data());
    ASSERT_EQ(1u, log.entries().size());
    EXPECT_EQ(kWarning, log.entries()[0].priority);
    EXPECT_NE(std::string::npos, log.text().find("UTF-8 buffer is not interchange-valid."));
  }
}

TEST(UnicodeTextTest, PushBackAppendsCharactersOrSpaces) {
  // The logged value is the plain hexadecimal form without padding, so 1 appears as 0x1 and -1 as
  // its 32-bit pattern 0xffffffff.
  struct Case {
    int32_t c;
    std::string appended;
    std::string logged;  // empty: nothing logged
  } cases[] = {
      {0x41, "A", ""},
      {0xE9, "\xC3\xA9", ""},
      {0x1F600, "\xF0\x9F\x98\x80", ""},
      {0x09, "\t", ""},
      {0xFFFE, " ", "Unicode value 0xfffe is not valid for interchange"},
      {0x01, " ", "Unicode value 0x1 is not valid for interchange"},
      {0xD800, " ", "Illegal Unicode value: 0xd800"},
      {0x110000, " ", "Illegal Unicode value: 0x110000"},
      {-1, " ", "Illegal Unicode value: 0xffffffff"},
  };
  for (const Case& c : cases) {
    hmm_testing::ScopedLogCapture log;
    UnicodeText text;
    // A leading character shows that the replacement space is appended and does not overwrite what
    // is there.
    text.push_back('x');
    text.push_back(c.c);
    EXPECT_EQ("x" + c.appended, Text(text)) << c.c;
    if (c.logged.empty()) {
      EXPECT_TRUE(log.entries().empty()) << log.text();
    } else {
      ASSERT_EQ(1u, log.entries().size());
      EXPECT_EQ(kWarning, log.entries()[0].priority);
      EXPECT_NE(std::string::npos, log.text().find(c.logged)) << log.text();
    }
  }
}

TEST(UnicodeTextTest, PushBackOntoBorrowedTextCopiesFirst) {
  std::string abc = "abc";
  UnicodeText text;
  text.WrapUtf8(abc.data(), 3);
  text.push_back(0x20AC);
  // The caller's string is unchanged although the text grew by the three bytes of U+20AC.
  EXPECT_EQ("abc", abc);
  EXPECT_EQ("abc\xE2\x82\xAC", Text(text));
  EXPECT_TRUE(text.repr().owns_buffer());
  text.clear();
  EXPECT_EQ(0, text.utf8_length());
  EXPECT_EQ(nullptr, text.utf8_data());
  EXPECT_TRUE(text.repr().owns_buffer());
}

TEST(UnicodeTextTest, IteratesAndCountsCodePoints) {
  // Random interchange-valid texts of every character length; ICU decodes them as the oracle.
  std::mt19937 rng(253);
  // Includes the edges of the encoding lengths (0x7FF and 0x800, 0x10000) and the neighbours of
  // the surrogate range. All are valid for interchange; otherwise push_back would store a space
  // and the expected list would be wrong.
  const int32_t kChars[] = {'a',    0x7E,   0xE9,   0x7FF,   0x800,   0x20AC,
                            0xFFFD, 0xD7FF, 0xE000, 0x10000, 0x1F600, 0x10FFFD};
  for (int round = 0; round < 500; ++round) {
    UnicodeText text;
    std::vector<int32_t> expected;
    // From 0 to 39 characters, so empty texts occur, as do texts long enough for the 16-byte
    // counting loop.
    int n = rng() % 40;
    for (int i = 0; i < n; ++i) {
      int32_t c = kChars[rng() % (sizeof(kChars) / sizeof(kChars[0]))];
      text.push_back(c);
      expected.push_back(c);
    }
    ASSERT_EQ(static_cast<int>(expected.size()), text.CodepointCount());
    std::vector<int32_t> forward;
    for (UnicodeText::Iterator it = text.begin(); it != text.end(); ++it) {
      forward.push_back(*it);
      char buf[4];
      int len = it.GetUtf8(buf);
      UChar32 icu;
      int32_t j = 0;
      // ICU advances j by the bytes it consumed, which must equal the length GetUtf8 reports. The
      // limit of 4 fits the longest character.
      U8_NEXT(reinterpret_cast<const uint8_t*>(it.utf8_data()), j, 4, icu);
      ASSERT_EQ(icu, *it);
      ASSERT_EQ(j, len);
      ASSERT_EQ(std::string(it.utf8_data(), len), std::string(buf, len));
    }
    ASSERT_EQ(expected, forward);
    std::vector<int32_t> backward;
    // The end iterator is not on a character, so it is decremented before it is read; the
    // condition stops the loop before it could step in front of the first character.
    for (UnicodeText::Iterator it = text.end(); text.begin() < it;)
      backward.insert(backward.begin(), *--it);
    ASSERT_EQ(expected, backward);
  }
}

TEST(UnicodeTextTest, CountsCodePointsInLongAndShortTexts) {
  UnicodeText text;
  std::string ten = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // 10 bytes, 4 characters
  text.WrapUtf8(ten.data(), 10);
  EXPECT_EQ(4, text.CodepointCount());
  std::string many;
  // Characters cross the block boundaries: the two bytes of the fourth copy's second character are
  // bytes 31 and 32, in different blocks. The expected total is 7 * 4 = 28.
  for (int i = 0; i < 7; ++i) many += ten;  // 70 bytes: four 16-byte blocks and the rest
  text.WrapUtf8(many.data(), 70);
  EXPECT_EQ(28, text.CodepointCount());
  UnicodeText empty;
  EXPECT_EQ(0, empty.CodepointCount());
}

TEST(UnicodeTextReprTest, ReserveGrowsByHalfPlusTwenty) {
  UnicodeText::Repr owned;
  owned.reserve(10);
  // Starting from capacity 0, the growth rule gives 0 + 20, more than the 10 requested.
  EXPECT_EQ(20, owned.capacity());
  owned.reserve(20);  // enough already
  EXPECT_EQ(20, owned.capacity());
  owned.reserve(21);
  // 20 * 3 / 2 + 20 = 50.
  EXPECT_EQ(50, owned.capacity());
  owned.reserve(200);
  // The rule would give only 50 * 3 / 2 + 20 = 95, so the request wins.
  EXPECT_EQ(200, owned.capacity());

  std::string hundred(100, 'x');
  UnicodeText::Repr borrowed;
  borrowed.PointTo(hundred.data(), 100);
  EXPECT_FALSE(borrowed.owns_buffer());
  borrowed.reserve(10);  // a borrowed buffer is always copied
  // A borrowed buffer's capacity is its length, so this is 100 * 3 / 2 + 20, although only 10
  // bytes were asked for.
  EXPECT_EQ(170, borrowed.capacity());
  EXPECT_TRUE(borrowed.owns_buffer());
  EXPECT_EQ(100, borrowed.size());
  EXPECT_EQ(hundred, std::string(borrowed.data(), borrowed.size()));
  EXPECT_NE(hundred.data(), borrowed.data());
}

TEST(UnicodeTextReprTest, ResizeCopyAppendAndClear) {
  UnicodeText::Repr r;
  r.Copy("abc", 3);
  EXPECT_EQ("abc", std::string(r.data(), r.size()));
  r.resize(5);
  EXPECT_EQ(std::string("abc\0\0", 5), std::string(r.data(), r.size()));
  // Shrinking to a size above zero keeps the buffer, and the append below continues right after
  // "ab", over the old bytes.
  r.resize(2);
  EXPECT_EQ("ab", std::string(r.data(), r.size()));
  r.Append("cd", 2);
  EXPECT_EQ("abcd", std::string(r.data(), r.size()));
  // Size zero, in contrast, releases the buffer, so the pointer becomes null and the capacity 0.
  r.resize(0);
  EXPECT_EQ(nullptr, r.data());
  EXPECT_EQ(0, r.capacity());

  std::string borrowed = "xyz";
  r.PointTo(borrowed.data(), 3);
  // All three bytes are copied to an owned buffer before the size drops to 2.
  r.resize(2);  // writing makes the buffer owned
  EXPECT_TRUE(r.owns_buffer());
  EXPECT_EQ("xyz", borrowed);
  EXPECT_EQ("xy", std::string(r.data(), r.size()));
  r.clear();
  EXPECT_EQ(nullptr, r.data());
  EXPECT_EQ(0, r.size());
  EXPECT_TRUE(r.owns_buffer());
}

}  // namespace
