#include "research/ocr/util/segment_iterator.h"

#include <gtest/gtest.h>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testing/utf8_testing.h"

namespace ocr {
namespace {

using hmm_testing::Utf8;

// Byte offsets of the boundaries inside `text` (not 0 or the end) by the grapheme rules.
std::vector<int> Breaks(const std::string& text) {
  std::vector<int> breaks;
  SegmentIterator it(NewGraphemeBreakIterator());
  int offset = 0;
  for (it.Reset(text); !it.Done(); it.Next()) {
    EXPECT_EQ(it.Current().data(), text.data() + offset);
    offset += it.Current().length();
    if (offset < static_cast<int>(text.size())) breaks.push_back(offset);
  }
  EXPECT_EQ(offset, static_cast<int>(text.size()));
  return breaks;
}

std::vector<int> IcuBreaks(const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  EXPECT_TRUE(U_SUCCESS(status));
  UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  it->setText(ut, status);
  std::vector<int> breaks;
  for (int32_t b = it->next(); b != icu::BreakIterator::DONE; b = it->next()) {
    if (b < static_cast<int32_t>(text.size())) breaks.push_back(b);
  }
  utext_close(ut);
  return breaks;
}

TEST(HwGraphemeRewriterSegmentTest, EmptyTextHasNoSegment) {
  EXPECT_TRUE(Breaks("").empty());
  SegmentIterator it(NewGraphemeBreakIterator());
  it.Reset("");
  EXPECT_TRUE(it.Done());
  it.Reset("ab");  // the UText is reused
  ASSERT_FALSE(it.Done());
  EXPECT_EQ(std::string(it.Current().data(), it.Current().length()), "a");
}

bool Excluded(UChar32 c) {
  static const std::set<UChar32> kVirama = {
      0x094D, 0x09CD, 0x0A4D, 0x0ACD, 0x0B4D,  0x0BCD,  0x0C4D,  0x0CCD,  0x0D4D, 0x0DCA,
      0x0E3A, 0x0F84, 0x1039, 0x103A, 0x1714,  0x1734,  0x17D2,  0x1A60,  0x1BAB, 0x2D7F,
      0xA806, 0xA8C4, 0xAAF6, 0xABED, 0x10A3F, 0x11046, 0x110B9, 0x11133, 0x11134};
  const int gcb = u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK);
  return kVirama.count(c) > 0 || gcb == U_GCB_PREPEND || gcb == U_GCB_ZWJ ||
         gcb == U_GCB_REGIONAL_INDICATOR || u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC);
}

// Unicode's own conformance cases (Unicode 15, as ICU 72), without the properties these rules
// treat otherwise (Prepend, ZWJ, pictographs, regional indicators, viramas).
TEST(HwGraphemeRewriterSegmentTest, AgreesWithGraphemeBreakTest) {
  std::ifstream in("/usr/share/unicode/auxiliary/GraphemeBreakTest.txt");
  ASSERT_TRUE(in.good());
  std::string line;
  int checked = 0;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    if (line.empty()) continue;
    std::istringstream fields(line);
    std::string field;
    std::string text;
    std::vector<int> breaks;
    bool skip = false;
    while (fields >> field) {
      if (field == "\xC3\xB7") {  // ÷
        if (!text.empty()) breaks.push_back(static_cast<int>(text.size()));
      } else if (field != "\xC3\x97") {  // ×
        const UChar32 c = static_cast<UChar32>(std::stoul(field, nullptr, 16));
        skip |= Excluded(c);
        text += Utf8(c);
      }
    }
    if (skip) continue;
    if (!breaks.empty() && breaks.back() == static_cast<int>(text.size())) breaks.pop_back();
    EXPECT_EQ(Breaks(text), breaks) << line;
    ++checked;
  }
  EXPECT_EQ(checked, 345);
}

// Random strings of Latin, Greek, Cyrillic, CJK, Hangul jamo and syllables, marks, spacing
// marks, CR LF and controls: the same boundaries as ICU's default character iterator.
TEST(HwGraphemeRewriterSegmentTest, AgreesWithIcuOnOtherScripts) {
  const std::vector<std::pair<UChar32, UChar32>> kRanges = {
      {'a', 'z'},       {0x0391, 0x03A9}, {0x0410, 0x044F}, {0x4E00, 0x4E20}, {0x1100, 0x1112},
      {0x1161, 0x1175}, {0x11A8, 0x11C2}, {0xAC00, 0xAC20}, {0x0300, 0x0310}, {0x0903, 0x0903},
      {'\r', '\r'},     {'\n', '\n'},     {0x0001, 0x0003}, {'0', '9'},       {' ', ' '}};
  std::mt19937 rng(140);
  for (int i = 0; i < 5000; ++i) {
    std::string text;
    const int n = 1 + static_cast<int>(rng() % 8);
    for (int j = 0; j < n; ++j) {
      const auto& r = kRanges[rng() % kRanges.size()];
      text += Utf8(r.first + static_cast<UChar32>(rng() % (r.second - r.first + 1)));
    }
    ASSERT_EQ(Breaks(text), IcuBreaks(text)) << i;
  }
  // A run of regional indicators holds together here; ICU pairs them.
  std::string flags;
  for (int i = 0; i < 5; ++i) flags += Utf8(0x1F1E6 + i);
  EXPECT_TRUE(Breaks(flags).empty());
  EXPECT_EQ(IcuBreaks(flags).size(), 2u);
}

// Random strings of the virama scripts, ZWJ/ZWNJ, Latin, digits, jamo, regional indicators and
// controls, split by tools/grapheme_rules_reference.py (the rules as joining pairs over
// unicode-data's properties): the same boundaries.
TEST(HwGraphemeRewriterSegmentTest, AgreesWithThePairReference) {
  std::ifstream in(std::string(HMM_SOURCE_DIR) +
                   "/src/research/ocr/util/testdata/grapheme_cases.txt");
  ASSERT_TRUE(in.good());
  std::string hex, breaks_text;
  int lines = 0;
  while (in >> hex >> breaks_text) {
    std::string text;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
      text.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    std::vector<int> breaks;
    if (breaks_text != "-") {
      std::stringstream items(breaks_text);
      std::string item;
      while (std::getline(items, item, ',')) breaks.push_back(std::stoi(item));
    }
    ASSERT_EQ(Breaks(text), breaks) << hex;
    ++lines;
  }
  EXPECT_EQ(lines, 20000);
}

}  // namespace
}  // namespace ocr
