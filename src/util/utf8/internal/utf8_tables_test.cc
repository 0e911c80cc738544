// The generated tables against independent oracles: ICU's strict UTF-8 decoder for validity, and
// ICU's Unicode data (general categories, full case folding) restricted to the characters that
// Unicode 7.0 had assigned, for the letter-case and case-folding tables.

#include "util/utf8/internal/utf8_tables.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "testing/utf8_testing.h"
#include "util/utf8/internal/utf8statetable.h"

namespace {

using hmm_testing::Utf8;

bool AssignedBy7(UChar32 c) {
  UVersionInfo age;
  u_charAge(c, age);
  return u_getIntPropertyValue(c, UCHAR_GENERAL_CATEGORY) != U_UNASSIGNED &&
         (age[0] < 7 || (age[0] == 7 && age[1] == 0));
}

// Letters whose General Category changed after Unicode 7.0 (Cherokee capitals Lo to Lu in 8.0,
// Georgian Mkhedruli Lo to Ll in 11.0); in 7.0 they were Lo.
bool WasOtherLetterIn7(UChar32 c) {
  return (c >= 0x13A0 && c <= 0x13F4) || (c >= 0x10D0 && c <= 0x10FA) ||
         (c >= 0x10FD && c <= 0x10FF);
}

int8_t GeneralCategory7(UChar32 c) {
  if (!AssignedBy7(c)) return U_UNASSIGNED;
  if (WasOtherLetterIn7(c)) return U_OTHER_LETTER;
  return u_charType(c);
}

// Oracle for the scans: the end of the longest prefix of characters that ICU's strict decoder
// accepts (and that `qualifies`), and the exit code the table should give there.
struct Expected {
  int consumed;
  int exit;
};

template <typename Qualifies>
Expected Oracle(const std::string& s, Qualifies qualifies) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(s.data());
  int32_t n = static_cast<int32_t>(s.size());
  int32_t i = 0;
  while (i < n) {
    int32_t start = i;
    UChar32 c;
    U8_NEXT(p, i, n, c);
    if (c < 0) {
      // ICU refuses encoded surrogates; the tables reject them with 242.
      bool surrogate = n - start >= 3 && p[start] == 0xED && p[start + 1] >= 0xA0 &&
                       (p[start + 1] & 0xC0) == 0x80 && (p[start + 2] & 0xC0) == 0x80;
      return {start, surrogate ? kExitReject : kExitIllegalStructure};
    }
    if (!qualifies(c)) return {start, kExitReject};
  }
  return {n, kExitOK};
}

bool InterchangeValid(UChar32 c) {
  if (c < 0x20) return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D;
  if (c >= 0x7F && c <= 0x9F) return false;
  return !U_IS_UNICODE_NONCHAR(c);
}

bool AnyScalar(UChar32) { return true; }

void ExpectScans(const std::string& s) {
  Expected structural = Oracle(s, AnyScalar);
  int consumed = -1;
  int e = Utf8StateTableScanFastAscii(&kUtf8StructurallyValidTable, s.data(),
                                      static_cast<int>(s.size()), &consumed);
  ASSERT_EQ(structural.consumed, consumed) << "structural, bytes of " << testing::PrintToString(s);
  ASSERT_EQ(structural.exit, e) << "structural, bytes of " << testing::PrintToString(s);
  e = Utf8StateTableScan(&kUtf8StructurallyValidTable, s.data(), static_cast<int>(s.size()),
                         &consumed);
  ASSERT_EQ(structural.consumed, consumed) << "structural scan of " << testing::PrintToString(s);
  ASSERT_EQ(structural.exit, e);

  Expected interchange = Oracle(s, InterchangeValid);
  e = Utf8StateTableScan(&kUtf8InterchangeValidTable, s.data(), static_cast<int>(s.size()),
                         &consumed);
  ASSERT_EQ(interchange.consumed, consumed)
      << "interchange, bytes of " << testing::PrintToString(s);
  ASSERT_EQ(interchange.exit, e) << "interchange, bytes of " << testing::PrintToString(s);
}

TEST(Utf8ValidityTablesTest, AgreeWithStrictDecoderOnEveryStringOfUpToThreeBytes) {
  std::string s;
  for (int a = 0; a < 256; ++a) {
    ExpectScans(std::string(1, static_cast<char>(a)));
    for (int b = 0; b < 256; ++b) {
      ExpectScans(std::string{static_cast<char>(a), static_cast<char>(b)});
      for (int c = 0; c < 256; ++c) {
        s = {static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)};
        ExpectScans(s);
        if (HasFatalFailure()) return;
      }
    }
  }
}

TEST(Utf8ValidityTablesTest, AgreeWithStrictDecoderOnFourBytePatterns) {
  // Every lead byte with continuation and boundary bytes: the range limits of each position.
  const int kBytes[] = {0x00, 0x09, 0x1F, 0x20, 0x41, 0x7E, 0x7F, 0x80, 0x81, 0x8E,
                        0x8F, 0x90, 0x9F, 0xA0, 0xAF, 0xB0, 0xBE, 0xBF, 0xC0, 0xC2,
                        0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
  for (int a = 0x80; a < 256; ++a) {
    for (int b : kBytes) {
      for (int c : kBytes) {
        for (int d : kBytes) {
          ExpectScans({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c),
                       static_cast<char>(d)});
          if (HasFatalFailure()) return;
        }
      }
    }
  }
}

TEST(Utf8ValidityTablesTest, AgreeWithStrictDecoderOnRandomText) {
  // Mostly well-formed text with runs of ASCII (to drive the eight-byte paths), characters of
  // every length, noncharacters and controls, and now and then a random byte.
  std::mt19937 rng(20150616);
  const int32_t kSamples[] = {0x41,    0x20,     0x7E,    0x7F,   0x09,   0x01,   0xE9,
                              0x85,    0x20AC,   0xFFFD,  0xFDD0, 0xFFFE, 0xFFFF, 0x4E2D,
                              0x1F600, 0x10FFFF, 0x1FFFE, 0xD7FF, 0xE000, 0x10000};
  for (int round = 0; round < 20000; ++round) {
    std::string s;
    int pieces = rng() % 24;
    for (int k = 0; k < pieces; ++k) {
      int kind = rng() % 10;
      if (kind < 5) {
        s.append(rng() % 12, static_cast<char>('a' + rng() % 26));
      } else if (kind < 9) {
        s += Utf8(kSamples[rng() % (sizeof(kSamples) / sizeof(kSamples[0]))]);
      } else {
        s.push_back(static_cast<char>(rng()));
      }
    }
    ExpectScans(s);
    if (HasFatalFailure()) return;
  }
}

TEST(Utf8ValidityTablesTest, ScanEdgeCases) {
  struct Case {
    const Utf8StateTable* table;
    std::string text;
    int consumed;
    int exit;
  } cases[] = {
      {&kUtf8StructurallyValidTable, "\xED\xA0\x80", 0, kExitReject},
      {&kUtf8StructurallyValidTable, "ab\xE2\x82", 2, kExitIllegalStructure},
      {&kUtf8StructurallyValidTable, "", 0, kExitOK},
      {&kUtf8InterchangeValidTable,
       std::string("ab\x01"
                   "cd"),
       2, kExitReject},
      {&kUtf8InterchangeValidTable,
       "ab\xEF\xBF\xBE"
       "cd",
       2, kExitReject},
      {&kUtf8InterchangeValidTable, "\t\n\f\r ~", 6, kExitOK},
      {&kUtf8InterchangeValidTable, "\v", 0, kExitReject},
  };
  for (const Case& c : cases) {
    int consumed = -1;
    int e = Utf8StateTableScanFastAscii(c.table, c.text.data(), static_cast<int>(c.text.size()),
                                        &consumed);
    EXPECT_EQ(c.exit, e) << testing::PrintToString(c.text);
    EXPECT_EQ(c.consumed, consumed) << testing::PrintToString(c.text);
  }
}

std::u32string FoldOracle(UChar32 c) {
  if (!AssignedBy7(c)) return std::u32string(1, c);
  UChar in[2];
  int32_t n = 0;
  U16_APPEND_UNSAFE(in, n, c);
  UChar out[8];
  UErrorCode status = U_ZERO_ERROR;
  int32_t m = u_strFoldCase(out, 8, in, n, U_FOLD_CASE_DEFAULT, &status);
  EXPECT_TRUE(U_SUCCESS(status));
  std::u32string result;
  for (int32_t i = 0; i < m;) {
    UChar32 d;
    U16_NEXT(out, i, m, d);
    result.push_back(d);
  }
  return result;
}

std::string Fold(const std::string& s) {
  std::vector<char> buf(s.size() * 4 + 16);
  int consumed = -1, filled = -1, changes = -1;
  int e = CaseFoldReplace(s.data(), static_cast<int>(s.size()), buf.data(),
                          static_cast<int>(buf.size()), &consumed, &filled, &changes);
  EXPECT_EQ(kExitOK, e);
  EXPECT_EQ(static_cast<int>(s.size()), consumed);
  return std::string(buf.data(), filled);
}

bool IsScalar(UChar32 c) { return c < 0xD800 || c > 0xDFFF; }

TEST(Utf8CaseFoldTableTest, FoldsEveryCodePointAsUnicode7FullFolding) {
  // One character at a time, alone and between ASCII (the ASCII step hands over to the table
  // and back).
  int folded = 0;
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    if (!IsScalar(c)) continue;
    std::string expected = Utf8(FoldOracle(c));
    std::string text = Utf8(c);
    folded += expected != text;
    ASSERT_EQ(expected, Fold(text)) << "U+" << std::hex << c;
    ASSERT_EQ("xa" + expected + "bcdefghi", Fold("xA" + text + "BCDEFGHI"))
        << "U+" << std::hex << c;
  }
  // 1,076 common and 104 full mappings in Unicode 7.0; the code points that fold to themselves
  // under full folding are none of them.
  EXPECT_EQ(1076 + 104, folded);
}

TEST(Utf8CaseFoldTableTest, FoldsTheWholeRangeInOneText) {
  std::string text, expected;
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    if (!IsScalar(c)) continue;
    text += Utf8(c);
    expected += Utf8(FoldOracle(c));
  }
  EXPECT_TRUE(expected == Fold(text));
}

TEST(Utf8CaseFoldTableTest, FoldingEdgeCases) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"ABC", "abc"},
      {"Stra\xC3\x9F"
       "e",
       "strasse"},
      {"\xE1\xBA\x9E\xE1\xBA\x9E", "ssss"},      // U+1E9E U+1E9E
      {"\xE2\x84\xAA", "k"},                     // KELVIN SIGN
      {"\xCF\x82", "\xCF\x83"},                  // final sigma
      {"\xC4\xB1", "\xC4\xB1"},                  // dotless i stays
      {"\xE1\x8E\xA0", "\xE1\x8E\xA0"},          // U+13A0 stays (7.0 had no fold)
      {"\xEF\xAC\x83", "ffi"},                   // U+FB03
      {"\xE1\xBE\x80", "\xE1\xBC\x80\xCE\xB9"},  // U+1F80
      {"\xC4\xB0", "i\xCC\x87"},                 // U+0130, not Turkic
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},  // U+10400
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.out, Fold(c.in)) << testing::PrintToString(c.in);
}

TEST(Utf8CaseFoldTableTest, ReplacementRoomIsChecked) {
  // U+0390 folds to three characters of two bytes each: with room for only the source length,
  // the walk stops before it with 239 and everything before it done.
  std::string text =
      "ab\xCE\x90"
      "cd";
  char buf[6];
  int consumed, filled, changes;
  EXPECT_EQ(kExitDstSpaceFull,
            CaseFoldReplace(text.data(), 6, buf, 6, &consumed, &filled, &changes));
  EXPECT_EQ(2, consumed);
  EXPECT_EQ(2, filled);
  EXPECT_EQ("ab", std::string(buf, 2));
  char big[10];
  EXPECT_EQ(kExitOK, CaseFoldReplace(text.data(), 6, big, 10, &consumed, &filled, &changes));
  EXPECT_EQ(6, consumed);
  EXPECT_EQ(
      "ab\xCE\xB9\xCC\x88\xCC\x81"
      "cd",
      std::string(big, filled));
  EXPECT_EQ(1, changes);
}

struct PropertyCase {
  const char* name;
  const Utf8StateTable* lookup;
  const Utf8StateTable* span;
  int8_t category;
  int count;
};

class PropertyTablesTest : public testing::TestWithParam<PropertyCase> {};

TEST_P(PropertyTablesTest, HoldExactlyTheUnicode7Category) {
  const PropertyCase& p = GetParam();
  int members = 0;
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    std::string s = Utf8(c);
    bool expected = IsScalar(c) && GeneralCategory7(c) == p.category;
    members += expected;
    ASSERT_EQ(expected, Utf8StateTableLookup(p.lookup, s.data())) << "U+" << std::hex << c;
    int consumed = -1;
    int e = Utf8StateTableScan(p.span, s.data(), static_cast<int>(s.size()), &consumed);
    ASSERT_EQ(expected ? kExitOK : kExitReject, e) << "U+" << std::hex << c;
    ASSERT_EQ(expected ? static_cast<int>(s.size()) : 0, consumed) << "U+" << std::hex << c;
  }
  EXPECT_EQ(p.count, members);
}

TEST_P(PropertyTablesTest, SpansStopAtTheFirstNonMember) {
  const PropertyCase& p = GetParam();
  std::vector<UChar32> in, out;
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    if (!IsScalar(c)) continue;
    (GeneralCategory7(c) == p.category ? in : out).push_back(c);
  }
  std::mt19937 rng(7);
  for (int round = 0; round < 3000; ++round) {
    std::string s;
    int n = rng() % 30;
    for (int k = 0; k < n; ++k) s += Utf8(in[rng() % in.size()]);
    const int prefix = static_cast<int>(s.size());
    const int tail = rng() % 3;
    if (tail == 0) s += Utf8(out[rng() % out.size()]);
    if (tail == 1) s += "\xE2\x82";  // truncated
    s += Utf8(in[rng() % in.size()]);
    const int expected = tail == 2 ? static_cast<int>(s.size()) : prefix;
    int consumed = -1;
    Utf8StateTableScan(p.span, s.data(), static_cast<int>(s.size()), &consumed);
    ASSERT_EQ(expected, consumed) << testing::PrintToString(s);
  }
}

INSTANTIATE_TEST_SUITE_P(
    LetterCases, PropertyTablesTest,
    testing::Values(
        PropertyCase{"Upper", &kUpperLookupTable, &kUpperSpanTable, U_UPPERCASE_LETTER, 1490},
        PropertyCase{"Title", &kTitleLookupTable, &kTitleSpanTable, U_TITLECASE_LETTER, 31},
        PropertyCase{"Lower", &kLowerLookupTable, &kLowerSpanTable, U_LOWERCASE_LETTER, 1841}),
    [](const testing::TestParamInfo<PropertyCase>& info) { return std::string(info.param.name); });

// The layout guarantees the walks rely on, for every generated table.
struct NamedTable {
  const char* name;
  const Utf8StateTable* table;
  int fast_lo, fast_hi;  // fast range [lo, hi), empty when equal
};

const NamedTable kAllTables[] = {
    {"structural", &kUtf8StructurallyValidTable, 0x20, 0x80},
    {"interchange", &kUtf8InterchangeValidTable, 0x20, 0x7F},
    {"casefold", &kUtf8CaseFoldTable, 0, 0},
    {"upper_lookup", &kUpperLookupTable, 0, 0},
    {"upper_span", &kUpperSpanTable, 0x41, 0x5B},
    {"title_lookup", &kTitleLookupTable, 0, 0},
    {"title_span", &kTitleSpanTable, 0, 0},
    {"lower_lookup", &kLowerLookupTable, 0, 0},
    {"lower_span", &kLowerSpanTable, 0x61, 0x7B},
};

TEST(Utf8TablesLayoutTest, EveryReachableRowLiesInsideItsTable) {
  // Walk the rows from the start state: entries below 240 name rows (in lookup tables every entry
  // does), and a row named must fit in the table, so no walk over any bytes reads outside it.
  for (const NamedTable& t : kAllTables) {
    const Utf8StateTable& st = *t.table;
    EXPECT_EQ(1u, st.entry_width) << t.name;
    EXPECT_EQ(8u, st.row_shift) << t.name;
    const bool lookup = st.fast_exit == nullptr;
    std::vector<bool> seen(st.table_size / 256 + 1, false);
    std::vector<uint32_t> todo = {st.start_state};
    while (!todo.empty()) {
      uint32_t row = todo.back();
      todo.pop_back();
      ASSERT_LE(row + 256, st.table_size) << t.name;
      if (seen[row / 256]) continue;
      seen[row / 256] = true;
      for (int b = 0; b < 256; ++b) {
        uint32_t e = st.entries[row + b];
        if (lookup || e < kExitIllegalStructure)
          todo.push_back(st.start_state + (e << st.row_shift));
      }
    }
  }
}

TEST(Utf8TablesLayoutTest, FastPathsCannotChangeTheWalk) {
  for (const NamedTable& t : kAllTables) {
    const Utf8StateTable& st = *t.table;
    if (st.fast_exit == nullptr || t.table == &kUtf8CaseFoldTable) continue;
    for (int b = 0; b < 256; ++b) {
      // A byte is in the fast range when eight copies of it pass the word test.
      uint32_t w = static_cast<uint32_t>(b) * 0x01010101u;
      bool fast = (((w - st.fast_low) | (w + st.fast_high)) & 0x80808080u) == 0;
      EXPECT_EQ(b >= t.fast_lo && b < t.fast_hi, fast) << t.name << " byte " << b;
      // Bytes the skip may pass (fast range or clear flag) leave the start state as it is.
      if (fast || st.fast_exit[b] == 0) {
        EXPECT_EQ(0, st.entries[st.start_state + b]) << t.name << " byte " << b;
      }
    }
  }
}

TEST(Utf8TablesLayoutTest, CaseFoldingDeclaresItsGrowthBound) {
  // Up to three characters of up to four bytes replace one character.
  EXPECT_EQ(12u, kUtf8CaseFoldTable.max_expansion);
  EXPECT_NE(nullptr, kUtf8CaseFoldTable.remap_entries);
  EXPECT_EQ(0u, kUtf8StructurallyValidTable.max_expansion);
}

}  // namespace
