/*
 * Checks validity, repair and case folding in two ways: against slow reference versions built on
 * ICU's decoder, over random text, and against fixed cases with known results. The reference
 * functions walk a string one character at a time and share IcuCharLength, which reports 0 for a
 * malformed position. The random generator is seeded with a constant, so a failing round comes up
 * again on the next run. The folding tests also capture the log, to check what is written there
 * and what is kept out.
 */
#include "util/utf8/internal/unilib.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/utf.h>
#include <unicode/utf8.h>

#include <random>
#include <string>
#include <vector>

#include "testing/log_capture.h"

namespace {

// Taking ints lets callers write 0xFF without a cast, which a braced list of char would reject as
// narrowing where char is signed.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

// Length of the well-formed character at s[i] by ICU's strict decoder, or 0.
int IcuCharLength(const std::string& s, int i, UChar32* c) {
  int32_t j = i;
  // U8_NEXT sets the character negative on malformed input and may step over several bytes. That
  // step is dropped here, so callers decide how far to advance.
  U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), j, static_cast<int32_t>(s.size()), *c);
  return *c < 0 ? 0 : j - i;
}

// ED followed by A0-BF and a trail byte would decode to U+D800-U+DFFF. The length test comes first
// and keeps the later indexes inside the string.
bool EncodedSurrogateAt(const std::string& s, size_t i) {
  return i + 3 <= s.size() && static_cast<uint8_t>(s[i]) == 0xED &&
         static_cast<uint8_t>(s[i + 1]) >= 0xA0 && static_cast<uint8_t>(s[i + 1]) <= 0xBF &&
         UniLib::IsTrailByte(s[i + 2]);
}

bool InterchangeValid(UChar32 c) {
  if (c < 0x20) return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D;
  if (c >= 0x7F && c <= 0x9F) return false;
  return !U_IS_UNICODE_NONCHAR(c);
}

// Oracles built on ICU: every byte that does not start a well-formed character becomes one
// replacement; for interchange repair, a well-formed character that is not valid for interchange
// (or an encoded surrogate) becomes one space as a whole.
std::string ReplaceInvalidOracle(const std::string& s, char replacement) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    UChar32 c;
    int n = IcuCharLength(s, static_cast<int>(i), &c);
    if (n > 0) {
      out.append(s, i, n);
      i += n;
    } else {
      out.push_back(replacement);
      // Advances one byte even inside a truncated sequence, so E2 82 41 gives two replacements and
      // then "A".
      ++i;
    }
  }
  return out;
}

std::string RepairOracle(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    UChar32 c;
    int n = IcuCharLength(s, static_cast<int>(i), &c);
    if (n > 0 && InterchangeValid(c)) {
      out.append(s, i, n);
    } else {
      out.push_back(' ');
      // A well-formed but rejected character keeps its own length: C2 85 is skipped as two bytes
      // for one space. Only a malformed position needs a length chosen here.
      if (n == 0) n = EncodedSurrogateAt(s, i) ? 3 : 1;
    }
    i += n;
  }
  return out;
}

int InterchangeSpanOracle(const std::string& s) {
  int i = 0;
  UChar32 c;
  // The condition does the work: it stops at the end, at a malformed position (n is 0) or at a
  // rejected character, and i then stands on a character boundary.
  for (int n; i < static_cast<int>(s.size()) && (n = IcuCharLength(s, i, &c)) > 0 &&
              InterchangeValid(c);) {
    i += n;
  }
  return i;
}

std::string RandomText(std::mt19937* rng) {
  // Mixes valid characters, characters rejected only for interchange, and malformed sequences.
  // Neighbours can also join up: "\xE2\x82" followed by "\x80" forms the valid U+2080.
  static const char* const kPieces[] = {
      "a",
      "Zz",
      "hello world ",
      "\t",
      "\x01",
      "\x7F",
      "\xC2\x85",
      "\xC3\xA9",
      "\xE2\x82\xAC",
      "\xEF\xBF\xBD",
      "\xEF\xBF\xBE",
      "\xEF\xB7\x90",
      "\xF0\x9F\x98\x80",
      "\xF4\x8F\xBF\xBF",
      "\xED\xA0\x80",
      "\xC0\x80",
      "\xE0\x80\x80",
      "\xF4\x90\x80\x80",
      "\xE2\x82",
      "\xFF",
      "\x80",
  };
  std::string s;
  int n = (*rng)() % 16;
  for (int k = 0; k < n; ++k) {
    // About one piece in eight is a random byte, the only source of NUL, since the pieces above
    // are appended as C strings.
    if ((*rng)() % 8 == 0) {
      s.push_back(static_cast<char>((*rng)()));
    } else {
      s += kPieces[(*rng)() % (sizeof(kPieces) / sizeof(kPieces[0]))];
    }
  }
  return s;
}

TEST(UniLibTest, ValidityAndRepairAgreeWithIcuOnRandomText) {
  std::mt19937 rng(448);
  for (int round = 0; round < 20000; ++round) {
    std::string s = RandomText(&rng);
    // Replacements are ASCII and stand in only for bytes that differ from them, so the result
    // equals the input exactly when nothing was invalid. The validity checks below rest on this,
    // as they do for the spaces in the repaired text.
    std::string replaced = ReplaceInvalidOracle(s, '?');
    std::string repaired = RepairOracle(s);
    const int n = static_cast<int>(s.size());
    ASSERT_EQ(replaced == s, UniLib::IsStructurallyValid(s.data(), n)) << testing::PrintToString(s);
    ASSERT_EQ(replaced == s, UniLib::IsStructurallyValid(TextSpan(s)));
    ASSERT_EQ(repaired == s, UniLib::IsInterchangeValid(s.data(), n)) << testing::PrintToString(s);
    ASSERT_EQ(replaced, UniLib::CopyReplacingInvalid(s.data(), n, '?'))
        << testing::PrintToString(s);
    std::string buffer = s;
    // The repair runs before resize, which then cuts the buffer to the returned length; a
    // multi-byte character turned into one space leaves stale bytes at the end.
    buffer.resize(RepairToInterchangeValid(&buffer[0], n));
    ASSERT_EQ(repaired, buffer) << testing::PrintToString(s);
    ASSERT_EQ(InterchangeSpanOracle(s), UniLib::SpanInterchangeValid(s.data(), n))
        << testing::PrintToString(s);
  }
}

TEST(UniLibTest, MakeStructurallyValidCopiesOnlyWhenNeeded) {
  std::string valid = "ab\xC3\xA9";
  char dst[8] = {};
  EXPECT_EQ(valid.data(), UniLib::MakeStructurallyValid(valid, dst, '?'));
  // The zeroed buffer shows that nothing was written to dst when the input was already valid.
  EXPECT_EQ('\0', dst[0]);

  struct Case {
    std::string in, out;
  } cases[] = {
      {Bytes({0xE2, 0x82, 0x41}), "??A"},
      {Bytes({0x61, 0xED, 0xA0, 0x80, 0x62}), "a???b"},  // an encoded surrogate: three bytes
      {Bytes({0x61, 0xFF, 0x62}), "a?b"},
      {Bytes({0xC0, 0x80}), "??"},
      {Bytes({0xF0, 0x9F, 0x98}), "???"},
  };
  for (const Case& c : cases) {
    // Sized exactly like the input, because structural repair replaces byte for byte.
    std::vector<char> out(c.in.size());
    const char* result = UniLib::MakeStructurallyValid(c.in, out.data(), '?');
    EXPECT_EQ(out.data(), result);
    EXPECT_EQ(c.out, std::string(result, c.in.size()));
  }
}

TEST(UniLibTest, IsTrailByte) {
  // Covers all 256 values, including those that are negative where char is signed.
  for (int b = 0; b < 256; ++b)
    EXPECT_EQ(b >= 0x80 && b <= 0xBF, UniLib::IsTrailByte(static_cast<char>(b)));
}

TEST(UniLibTest, CopyReplacingInvalid) {
  std::string in = Bytes({0x61, 0xFF, 0x62});
  char out[3];
  EXPECT_EQ(3, UniLib::CopyReplacingInvalid(in.data(), 3, '?', out, 3));
  // The buffer has no terminator, so the string is built with an explicit length.
  EXPECT_EQ("a?b", std::string(out, 3));
  EXPECT_EQ("abc", UniLib::CopyReplacingInvalid("abc", 3, '?'));  // valid: copied as it is
  EXPECT_EQ("", UniLib::CopyReplacingInvalid("", 0, '?'));
}

TEST(UniLibDeathTest, CopyReplacingInvalidChecksItsArguments) {
  char out[3];
  // The literal is split because a hex escape would otherwise take the following "b" as another
  // digit. 0x7F is the first value above the permitted range.
  EXPECT_DEATH(UniLib::CopyReplacingInvalid("a\xFF"
                                            "b",
                                            3, 0x7F, out, 3),
               "Check failed: replace_char >= 0x20 && replace_char <= 0x7E ");
  EXPECT_DEATH(UniLib::CopyReplacingInvalid("a\xFF"
                                            "b",
                                            3, '?', out, 2),
               "Check failed: dst_bytes >= src_bytes ");
}

TEST(CaseFoldUtf8Test, FoldsAndRepairsInvalidText) {
  EXPECT_EQ("strasse", CaseFoldUtf8("Stra\xC3\x9F"
                                    "e"));
  EXPECT_EQ("", CaseFoldUtf8(""));
  struct Case {
    std::string in, out, logged;
  } cases[] = {
      {Bytes({0x41, 0xFF, 0x5A}), "a z", "Invalid UTF-8: 3 bytes\n"},
      {Bytes({0x41, 0xFF, 0x42}), "a b", "Invalid UTF-8: 3 bytes\n"},
      {Bytes({0xED, 0xA0, 0x80, 0xC3, 0x89}), "   \xC3\xA9", "Invalid UTF-8: 5 bytes\n"},
  };
  for (const Case& c : cases) {
    hmm_testing::ScopedLogCapture log;
    EXPECT_EQ(c.out, CaseFoldUtf8(c.in));
    // Exactly one entry: the repaired copy is folded by a second call, which finds it valid and
    // logs nothing.
    ASSERT_EQ(1u, log.entries().size());
    EXPECT_EQ(6, log.entries()[0].priority);  // ERROR
    EXPECT_NE(std::string::npos, log.entries()[0].text.find(c.logged)) << log.text();
    // The text itself stays out of the log, raw or escaped.
    EXPECT_EQ(std::string::npos, log.text().find(c.in));
    EXPECT_EQ(std::string::npos, log.text().find("\\x"));
  }
}

TEST(CaseFoldUtf8Test, GrowsItsBufferForExpandingText) {
  // U+0390 (two bytes) folds to six bytes: the text outgrows the first buffer several times, on
  // the stack and on the heap.
  for (int count : {1, 5, 40, 41, 1000}) {
    std::string in, expected;
    for (int i = 0; i < count; ++i) {
      in +=
          "\xCE\x90"
          "A";
      expected +=
          "\xCE\xB9\xCC\x88\xCC\x81"
          "a";
    }
    EXPECT_EQ(expected, CaseFoldUtf8(in)) << count;
  }
}

}  // namespace
