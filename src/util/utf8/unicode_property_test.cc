/*
 * Tests the three letter-case properties against categories rebuilt from ICU, and their span
 * methods against lengths known in advance. One table ties each property to its getter, its free
 * function, its ICU category and its expected size, and most tests loop over it. Membership is
 * checked for each code point, then spans on fixed texts and on random texts put together from
 * pieces of known kind. The iterator forms are compared with the byte forms, which the earlier
 * tests have tied to expected values.
 */
#include "util/utf8/unicode_property.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "testing/utf8_testing.h"
#include "util/utf8/rune.h"

namespace {

// General Category in Unicode 7.0, from ICU's newer data: characters ICU dates after 7.0 are
// unassigned, and the letters that became cased later (Cherokee in 8.0, Georgian Mkhedruli in
// 11.0) were other letters.
int8_t CategoryIn7(UChar32 c) {
  // ICU fills this with the version that introduced the character, major number first; 0.0 stands
  // for unassigned.
  UVersionInfo age;
  u_charAge(c, age);
  // Version 7.0 itself passes, while 7.1 or 8.0 would not. This runs before the range test below,
  // so characters added to those blocks later are already gone.
  if ((age[0] == 0 && age[1] == 0) || age[0] > 7 || (age[0] == 7 && age[1] > 0)) {
    return U_UNASSIGNED;
  }
  // The Georgian ranges leave out 0x10FB and 0x10FC, a punctuation mark and a modifier letter,
  // which keep the category ICU gives them.
  if ((c >= 0x13A0 && c <= 0x13F4) || (c >= 0x10D0 && c <= 0x10FA) ||
      (c >= 0x10FD && c <= 0x10FF)) {
    return U_OTHER_LETTER;
  }
  return static_cast<int8_t>(u_charType(c));
}

using hmm_testing::Utf8;

struct PropertyCase {
  const char* name;
  // A function and not an instance, so building this table at start-up does not create the
  // properties; the first call in a test does.
  const UnicodeProperty* (*get)();
  bool (*is_utf8_char)(const char*);
  int8_t category;
  int count;
};

const PropertyCase kProperties[] = {
    {"upper", &GetUpperProperty, &IsUpperCaseUtf8Char, U_UPPERCASE_LETTER, 1490},
    {"title", &GetTitleProperty, &IsTitleCaseUtf8Char, U_TITLECASE_LETTER, 31},
    {"lower", &GetLowerProperty, &IsLowerCaseUtf8Char, U_LOWERCASE_LETTER, 1841},
};

TEST(UnicodePropertyTest, EveryCodePointAgreesWithUnicode7Categories) {
  for (const PropertyCase& p : kProperties) {
    SCOPED_TRACE(p.name);
    const UnicodeProperty* property = p.get();
    int members = 0;
    for (int32_t c = 0; c <= 0x10FFFF; ++c) {
      const bool expected = CategoryIn7(c) == p.category;
      ASSERT_EQ(property->Contains(c), expected) << std::hex << c;
      const std::string bytes = Utf8(c);
      // The free function must give the same answer from bytes that Contains gives from the
      // number, although Contains does its own encoding.
      ASSERT_EQ(p.is_utf8_char(bytes.c_str()), expected) << std::hex << c;
      members += expected;
    }
    // The loop only shows that the tables and CategoryIn7 agree. The fixed total also catches a
    // mistake that both might share, such as a range missing from each.
    EXPECT_EQ(members, p.count);
    // These are encoded as U+FFFD on the way to the lookup and so must be members of nothing.
    for (int32_t c : {-1, 0x110000, INT32_MIN, INT32_MAX}) EXPECT_FALSE(property->Contains(c));
  }
}

TEST(UnicodePropertyTest, InstancesAreCreatedOnceAcrossThreads) {
  // Sized in advance so that each thread writes only its own three elements: thread 2 with k = 1
  // writes seen[7]. No lock is needed, and the vector must not grow while the threads run.
  std::vector<const UnicodeProperty*> seen(8 * 3);
  std::vector<std::thread> threads;
  threads.reserve(8);
  for (int t = 0; t < 8; ++t) {
    // The index is captured by value, because the loop changes it while the threads are running.
    threads.emplace_back([&seen, t] {
      for (int k = 0; k < 3; ++k) seen[t * 3 + k] = kProperties[k].get();
    });
  }
  // All writes to seen are finished after the joins, and only then is it read.
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < 8; ++t) {
    for (int k = 0; k < 3; ++k) EXPECT_EQ(seen[t * 3 + k], kProperties[k].get());
  }
  EXPECT_NE(GetUpperProperty(), GetLowerProperty());
}

TEST(UnicodePropertyTest, CharacterCases) {
  struct Case {
    int32_t c;
    bool upper, title, lower;
  };
  // Picks neighbours that are easy to confuse: 01C4, 01C5 and 01C6 are the upper, title and lower
  // forms of one letter. Roman numerals and circled letters have case pairs but are numbers and
  // symbols, 00AA and 00BA are other letters, and 02B0 is a modifier letter. AB70, 104B0, 1E900
  // and 1C90 were assigned after 7.0.
  const Case cases[] = {
      {'A', true, false, false},      {0x00C0, true, false, false},   {0x03A3, true, false, false},
      {0x10400, true, false, false},  {'a', false, false, true},      {0x2160, false, false, false},
      {'7', false, false, false},     {0x01C5, false, true, false},   {0x1F88, false, true, false},
      {0x01C4, true, false, false},   {0x01C6, false, false, true},   {0x00DF, false, false, true},
      {0x00B5, false, false, true},   {0xAB64, false, false, true},   {0x00AA, false, false, false},
      {0xAB70, false, false, false},  {0x00BA, false, false, false},  {0x02B0, false, false, false},
      {0x2170, false, false, false},  {0x24B6, false, false, false},  {0x13A0, false, false, false},
      {0x104B0, false, false, false}, {0x1E900, false, false, false}, {0x1C90, false, false, false},
  };
  for (const Case& c : cases) {
    const std::string bytes = Utf8(c.c);
    EXPECT_EQ(IsUpperCaseUtf8Char(bytes.c_str()), c.upper) << std::hex << c.c;
    EXPECT_EQ(IsTitleCaseUtf8Char(bytes.c_str()), c.title) << std::hex << c.c;
    EXPECT_EQ(IsLowerCaseUtf8Char(bytes.c_str()), c.lower) << std::hex << c.c;
  }
}

// Spans over a heap copy of exactly the text, so that reading past it trips the sanitizer.
struct Spans {
  int32_t span, backward, span_not;
};

Spans Measure(const UnicodeProperty* property, const std::string& text) {
  std::vector<char> copy(text.begin(), text.end());
  // Empty text is passed as a null pointer with length 0, so the span methods have to cope with
  // that pair.
  const char* data = copy.empty() ? nullptr : copy.data();
  const int32_t n = static_cast<int32_t>(copy.size());
  // Filled by position, and the three fields have the same type, so reordering Spans would swap
  // results without a compile error.
  return {property->Span(data, n), property->SpanBackward(data, n), property->SpanNot(data, n)};
}

TEST(UnicodePropertyTest, SpanCases) {
  struct Case {
    const UnicodeProperty* property;
    std::string text;
    Spans expected;
  };
  // Each omega takes two bytes. In the case that uses them, the forward span is omega and Q, 2 + 1
  // = 3, and the backward span is the last omega, 2, because the small one stops it.
  const std::string upper_omega = Utf8(0x03A9), lower_omega = Utf8(0x03C9);
  const Case cases[] = {
      {GetUpperProperty(), "ABCdef", {3, 0, 0}},
      {GetUpperProperty(), "", {0, 0, 0}},
      {GetLowerProperty(), "ABCdef", {0, 3, 3}},
      {GetLowerProperty(), "abc", {3, 3, 0}},
      {GetLowerProperty(), "ABC", {0, 0, 3}},
      {GetLowerProperty(), "AB1\xE2\x82", {0, 0, 3}},  // a truncated tail ends SpanNot
      {GetLowerProperty(),
       "\xFF"
       "A\x80"
       "a",
       {0, 1, 3}},  // undecodable bytes are not letters
      {GetUpperProperty(), upper_omega + "Q" + lower_omega + upper_omega, {3, 2, 0}},
      {GetUpperProperty(), "\xE2\x82", {0, 0, 0}},
      {GetUpperProperty(),
       "\x80\x80"
       "A",
       {0, 1, 2}},  // stray continuation bytes first
      {GetUpperProperty(),
       "\xC1\x81"
       "B",
       {0, 1, 2}},                                  // overlong A is no letter
      {GetUpperProperty(), "\xC1\x81", {0, 0, 1}},  // a lone byte left is short
      {GetUpperProperty(),
       "\xED\xA0\x80"
       "A",
       {0, 1, 3}},  // an encoded surrogate is no letter
      {GetTitleProperty(), Utf8(0x01C5) + Utf8(0x1F88) + "x", {5, 0, 0}},
  };
  for (const Case& c : cases) {
    const Spans s = Measure(c.property, c.text);
    // Prints the text with unprintable bytes escaped, since many cases are not valid UTF-8.
    EXPECT_EQ(s.span, c.expected.span) << testing::PrintToString(c.text);
    EXPECT_EQ(s.backward, c.expected.backward) << testing::PrintToString(c.text);
    EXPECT_EQ(s.span_not, c.expected.span_not) << testing::PrintToString(c.text);
  }
}

// Texts assembled from members, other characters and undecodable bytes, whose spans follow
// from how they were assembled.
TEST(UnicodePropertyTest, SpansOfAssembledTexts) {
  // SpanNot passes all of these when other text follows: the surrogate ED A0 80 decodes as one
  // character without the property, and the others are skipped one byte at a time.
  const std::string invalid[] = {"\xFF", "\x80", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80"};
  // The fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937 random(17);
  for (const PropertyCase& p : kProperties) {
    SCOPED_TRACE(p.name);
    std::vector<int32_t> in, out;
    for (int32_t c = 0; c <= 0x10FFFF; ++c) {
      // Surrogates are kept out of both lists, as they are not valid in UTF-8; they enter the
      // texts only as an undecodable piece.
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      (CategoryIn7(c) == p.category ? in : out).push_back(c);
    }
    for (int round = 0; round < 4000; ++round) {
      // kind 0: member, 1: other character, 2: undecodable bytes.
      std::vector<std::pair<int, std::string>> pieces(random() % 8);
      for (auto& piece : pieces) {
        piece.first = random() % 3;
        piece.second = piece.first == 0   ? Utf8(in[random() % in.size()])
                       : piece.first == 1 ? Utf8(out[random() % out.size()])
                                          : invalid[random() % 5];
      }
      // Undecodable bytes at the very end would read as a short sequence, which ends SpanNot
      // early; end such texts with another character.
      if (!pieces.empty() && pieces.back().first == 2) pieces.push_back({1, "."});
      const bool truncated = random() % 4 == 0;
      std::string text;
      for (const auto& piece : pieces) text += piece.second;
      // Three bytes of a four-byte character. Both forward spans stop in front of it at the
      // latest, and the backward span meets it first and is 0.
      if (truncated) text += "\xF0\x9F\x98";
      Spans expected = {0, 0, 0};
      // The expected spans come from the kinds of the pieces alone, without decoding, so they do
      // not depend on the code under test.
      for (const auto& piece : pieces) {
        if (piece.first != 0) break;
        expected.span += static_cast<int32_t>(piece.second.size());
      }
      // Kinds 1 and 2 both count, because SpanNot treats undecodable bytes as characters without
      // the property.
      for (const auto& piece : pieces) {
        if (piece.first == 0) break;
        expected.span_not += static_cast<int32_t>(piece.second.size());
      }
      // The truncated flag is in the loop condition, so a cut-off tail leaves the backward length
      // at 0.
      for (size_t i = pieces.size(); !truncated && i > 0 && pieces[i - 1].first == 0; --i) {
        expected.backward += static_cast<int32_t>(pieces[i - 1].second.size());
      }
      const Spans s = Measure(p.get(), text);
      ASSERT_EQ(s.span, expected.span) << testing::PrintToString(text);
      ASSERT_EQ(s.backward, expected.backward) << testing::PrintToString(text);
      ASSERT_EQ(s.span_not, expected.span_not) << testing::PrintToString(text);
    }
  }
}

// The iterator forms over UnicodeText agree with the byte forms, character by character.
TEST(UnicodePropertyTest, IteratorForms) {
  // Mixes characters of one, two and four bytes, so an iterator moving by bytes instead of
  // characters would end up at the wrong address.
  const std::string text =
      "AB" + Utf8(0x03A3) + Utf8(0x10400) + "c" + Utf8(0x01C5) + "D" + Utf8(0x00DF) + "7";
  UnicodeText unicode;
  unicode.WrapUtf8(text.data(), static_cast<int>(text.size()));
  for (const PropertyCase& p : kProperties) {
    SCOPED_TRACE(p.name);
    const UnicodeProperty* property = p.get();
    for (UnicodeText::Iterator from = unicode.begin(); from != unicode.end(); ++from) {
      EXPECT_EQ(property->ContainsAt(from), property->Contains(*from));
      const int32_t offset = static_cast<int32_t>(from.utf8_data() - unicode.utf8_data());
      // The byte forms get the length from this position to the end of the text, the same range
      // the iterator forms are given.
      const int32_t rest = unicode.utf8_length() - offset;
      EXPECT_EQ(property->SpanIterator(from, unicode.end()).utf8_data(),
                from.utf8_data() + property->Span(from.utf8_data(), rest));
      EXPECT_EQ(property->SpanNotIterator(from, unicode.end()).utf8_data(),
                from.utf8_data() + property->SpanNot(from.utf8_data(), rest));
    }
    // An empty range must return its end without looking at a character.
    EXPECT_EQ(property->SpanIterator(unicode.end(), unicode.end()), unicode.end());
    EXPECT_EQ(property->SpanNotIterator(unicode.end(), unicode.end()), unicode.end());
  }
  // Upper: A B Sigma Deseret-capital pass; c stops the span and starts nothing for SpanNot.
  const UnicodeProperty* upper = GetUpperProperty();
  // The passing characters take 1 + 1 + 2 + 4 = 8 bytes.
  EXPECT_EQ(upper->SpanIterator(unicode.begin(), unicode.end()).utf8_data() - unicode.utf8_data(),
            8);
  EXPECT_EQ(upper->SpanNotIterator(unicode.begin(), unicode.end()), unicode.begin());
  // The eight bytes of capitals and the one byte of c come before 01C5, the only title-case letter
  // in the text.
  EXPECT_EQ(GetTitleProperty()->SpanNotIterator(unicode.begin(), unicode.end()).utf8_data() -
                unicode.utf8_data(),
            9);
}

}  // namespace
