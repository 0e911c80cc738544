/*
 * Tests the label predicates twice: on a hand-written table of typical and malformed labels, and
 * on each code point of four blocks against the Unicode Character Database text files. The file
 * readers turn those files into maps by code point, and two converters translate their text values
 * into ICU's numbers. The expected predicates are then derived from the maps without calling ICU.
 * The data files must be installed and match ICU's Unicode version, or code points that changed
 * between versions fail.
 */
#include "research/handwriting/util/char_props.h"

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include "testing/utf8_testing.h"
#include "util/utf8/rune.h"

namespace research_handwriting {
namespace {

using hmm_testing::Utf8;

TEST(HwCharPropsTest, TheTableOfCases) {
  // Each row ends with the joining type and the decomposition type as bare numbers, so the
  // integers handed to callers are pinned and not just ICU's names for them. In these rows joining
  // 2 is dual-joining, and decompositions 4, 7, 8 and 9 are final, initial, isolated and medial.
  const struct {
    const char* name;
    std::string label;
    bool devanagari, arabic_letter, alphabetic, connected, isolated, dual;
    int32_t joining, decomposition;
  } kCases[] = {
      {"KA", Utf8(0x0915), true, false, true, false, false, false, 0, 0},
      {"U+097F", Utf8(0x097F), true, false, true, false, false, false, 0, 0},
      {"Bengali", Utf8(0x0980), false, false, true, false, false, false, 0, 0},
      {"LAM", Utf8(0x0644), false, true, true, false, false, true, 2, 0},
      {"ALEF", Utf8(0x0627), false, true, true, false, false, false, 4, 0},
      {"LAM isolated", Utf8(0xFEDD), false, true, true, false, true, false, 0, 8},
      {"LAM initial", Utf8(0xFEDF), false, true, true, true, false, false, 0, 7},
      {"LAM medial", Utf8(0xFEE0), false, true, true, true, false, false, 0, 9},
      {"LAM final", Utf8(0xFEDE), false, true, true, true, false, false, 0, 4},
      {"digit zero", Utf8(0x0660), false, false, false, false, false, false, 0, 0},
      {"FATHA", Utf8(0x064E), false, false, true, false, false, false, 5, 0},
      {"ALLAH ligature", Utf8(0xFDF2), false, true, true, false, true, false, 0, 8},
      {"ab", "ab", false, false, true, false, false, false, 0, 0},
      {"LAM then a", Utf8(0x0644) + "a", false, true, true, false, false, true, 2, 0},
      {"invalid first byte", "\xff" + Utf8(0x0644), false, false, false, false, false, false, 0, 0},
      {"cut-off character", "\xd9", false, false, false, false, false, false, 0, 0},
      {"empty", "", false, false, false, false, false, false, 0, 0},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(IsDevanagari(c.label), c.devanagari) << c.name;
    EXPECT_EQ(IsArabicLetterCodepoint(c.label), c.arabic_letter) << c.name;
    EXPECT_EQ(IsAlphabeticCodepoint(c.label), c.alphabetic) << c.name;
    EXPECT_EQ(IsConnectedArabicForm(c.label), c.connected) << c.name;
    EXPECT_EQ(IsIsolatedArabicForm(c.label), c.isolated) << c.name;
    EXPECT_EQ(IsDualJoiningArabic(c.label), c.dual) << c.name;
    EXPECT_EQ(GetJoiningType(c.label), c.joining) << c.name;
    EXPECT_EQ(GetDecompositionType(c.label), c.decomposition) << c.name;
  }
}

// Unicode Character Database files of Debian's unicode-data (the version of this ICU).
const char kUcd[] = "/usr/share/unicode/";

// "XXXX" or "XXXX..YYYY" at the start of a data line.
bool ParseCodeRange(const std::string& field, int32_t* first, int32_t* last) {
  // "0620..063F" gives 0x0620 and 0x063F; a single "0640" gives the same value twice. std::stol
  // throws on a field that does not start with a hex number, so callers must pass data lines only.
  const size_t dots = field.find("..");
  *first = static_cast<int32_t>(std::stol(field.substr(0, dots), nullptr, 16));
  *last = dots == std::string::npos
              ? *first
              : static_cast<int32_t>(std::stol(field.substr(dots + 2), nullptr, 16));
  return true;
}

std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  // Both ends are inclusive, hence the + 1: for " R " b and the last position are both 1, and the
  // length is 1. Only spaces are removed, not tabs.
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Code point -> value of a "range ; value # comment" file, for lines whose value `accept` keeps.
std::map<int32_t, std::string> ReadPropertyFile(const std::string& path, const std::string& only) {
  std::map<int32_t, std::string> values;
  std::ifstream in(path);
  // A missing file is recorded as a failure but still gives an empty map; the size checks in the
  // test then stop it before the comparison.
  EXPECT_TRUE(in.good()) << path;
  for (std::string line; std::getline(in, line);) {
    // The comment goes first, so that a semicolon inside it is not taken for the separator.
    // Comment-only and blank lines are left without one and are skipped.
    line = line.substr(0, line.find('#'));
    const size_t semi = line.find(';');
    if (semi == std::string::npos) continue;
    const std::string value = Trim(line.substr(semi + 1));
    // An empty `only` keeps every value, as the joining types need; "Alphabetic" picks one
    // property out of a file that lists many.
    if (!only.empty() && value != only) continue;
    int32_t first, last;
    ParseCodeRange(Trim(line.substr(0, semi)), &first, &last);
    for (int32_t c = first; c <= last; ++c) values[c] = value;
  }
  return values;
}

// Code point -> decomposition field of UnicodeData.txt.
std::map<int32_t, std::string> ReadDecompositions() {
  std::map<int32_t, std::string> decompositions;
  std::ifstream in(std::string(kUcd) + "UnicodeData.txt");
  EXPECT_TRUE(in.good());
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::stringstream s(line);
    for (std::string f; std::getline(s, f, ';');) fields.push_back(f);
    // Guards the access to fields[5]. The line for U+FEDF has "<initial> 0644" there, and a
    // character without decomposition has an empty string.
    if (fields.size() < 6) continue;
    decompositions[static_cast<int32_t>(std::stol(fields[0], nullptr, 16))] = fields[5];
  }
  return decompositions;
}

// The decomposition type that ICU reports for a UnicodeData decomposition field.
int32_t DecompositionTypeOf(const std::string& field) {
  static const std::map<std::string, int32_t> kTags = {
      {"<compat>", U_DT_COMPAT},
      {"<circle>", U_DT_CIRCLE},
      {"<final>", 4},
      {"<font>", U_DT_FONT},
      {"<fraction>", U_DT_FRACTION},
      {"<initial>", 7},
      {"<isolated>", 8},
      {"<medial>", 9},
      {"<narrow>", U_DT_NARROW},
      {"<noBreak>", U_DT_NOBREAK},
      {"<small>", U_DT_SMALL},
      {"<square>", U_DT_SQUARE},
      {"<sub>", U_DT_SUB},
      {"<super>", U_DT_SUPER},
      {"<vertical>", U_DT_VERTICAL},
      {"<wide>", U_DT_WIDE},
  };
  if (field.empty()) return U_DT_NONE;
  // A mapping without a tag, such as "0928 093C" for U+0929, is a canonical one.
  if (field[0] != '<') return U_DT_CANONICAL;
  // Keeps the tag with its brackets: "<initial> 0644" becomes "<initial>" and maps to 7. Without a
  // '>' the sum wraps to 0 and the empty key is not found, so the field is reported and -1
  // returned.
  const auto it = kTags.find(field.substr(0, field.find('>') + 1));
  EXPECT_NE(it, kTags.end()) << field;
  return it == kTags.end() ? -1 : it->second;
}

int32_t JoiningTypeOf(const std::string& letter) {
  static const std::map<std::string, int32_t> kLetters = {{"U", 0}, {"C", 1}, {"D", 2},
                                                          {"L", 3}, {"R", 4}, {"T", 5}};
  if (letter.empty()) return 0;  // unlisted: non-joining
  // at() throws for a letter outside the table, so an unexpected value ends the test instead of
  // passing as non-joining.
  return kLetters.at(letter);
}

TEST(HwCharPropsTest, ArabicAndDevanagariBlocksMatchTheCharacterDatabase) {
  const std::map<int32_t, std::string> alphabetic =
      ReadPropertyFile(std::string(kUcd) + "DerivedCoreProperties.txt", "Alphabetic");
  const std::map<int32_t, std::string> joining =
      ReadPropertyFile(std::string(kUcd) + "extracted/DerivedJoiningType.txt", "");
  const std::map<int32_t, std::string> decompositions = ReadDecompositions();
  // Stops here if a file was missing or hardly parsed, instead of reporting a mismatch for one
  // code point after another.
  ASSERT_GT(alphabetic.size(), 100000u);
  ASSERT_GT(joining.size(), 500u);
  const std::pair<int32_t, int32_t> kBlocks[] = {
      {0x0600, 0x06FF}, {0x0900, 0x097F}, {0xFB50, 0xFDFF}, {0xFE70, 0xFEFF}};
  int connected = 0, isolated = 0, dual = 0;
  for (const auto& block : kBlocks) {
    for (int32_t c = block.first; c <= block.second; ++c) {
      // The trailing "x" must not affect any answer, since only the first code point counts.
      const std::string label = Utf8(c) + "x";
      const bool is_alphabetic = alphabetic.count(c) > 0;
      const auto j = joining.find(c);
      // Code points absent from the file, unassigned ones included, become "" and so type 0. The
      // decomposition lookup below does the same.
      const int32_t joining_type = JoiningTypeOf(j == joining.end() ? "" : j->second);
      const auto d = decompositions.find(c);
      const int32_t decomposition = DecompositionTypeOf(d == decompositions.end() ? "" : d->second);
      // Repeats the ranges of IsArabicLetter, so a change there must be made here too. U+FDD0 to
      // U+FDEF, inside the third block, is the gap that must give false.
      const bool letter = (c >= 0x0620 && c <= 0x064A) || (c >= 0x066E && c <= 0x06D3) ||
                          (c >= 0xFB50 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFDFF) ||
                          (c >= 0xFE70 && c <= 0xFEFF);
      // Adds the code point to each failure message below; without it a mismatch among the 1216
      // code points could not be located.
      SCOPED_TRACE(testing::Message() << "U+" << std::hex << c);
      EXPECT_EQ(IsDevanagari(label), c >= 0x0900 && c <= 0x097F);
      EXPECT_EQ(IsArabicLetterCodepoint(label), letter);
      EXPECT_EQ(IsAlphabeticCodepoint(label), is_alphabetic);
      EXPECT_EQ(GetJoiningType(label), joining_type);
      EXPECT_EQ(GetDecompositionType(label), decomposition);
      const bool expect_connected =
          letter && is_alphabetic &&
          (decomposition == 4 || decomposition == 7 || decomposition == 9);
      const bool expect_isolated = letter && is_alphabetic && decomposition == 8;
      const bool expect_dual = letter && is_alphabetic && joining_type == 2;
      EXPECT_EQ(IsConnectedArabicForm(label), expect_connected);
      EXPECT_EQ(IsIsolatedArabicForm(label), expect_isolated);
      EXPECT_EQ(IsDualJoiningArabic(label), expect_dual);
      connected += expect_connected;
      isolated += expect_isolated;
      dual += expect_dual;
    }
  }
  // Every kind occurs, so the comparison above is not vacuous.
  EXPECT_GT(connected, 300);
  // Lower bounds and not exact counts, so the totals may grow with the character data.
  EXPECT_GT(isolated, 200);
  EXPECT_GT(dual, 50);
}

}  // namespace
}  // namespace research_handwriting
