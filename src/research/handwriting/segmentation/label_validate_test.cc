#include "research/handwriting/segmentation/label_validate.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "research/handwriting/segmentation/rewriter_testing.h"

namespace research_handwriting {
namespace {

TEST(HwLabelValidatorTest, Cases) {
  const struct {
    const char* label;
    bool valid;
  } kCases[] = {
      {"\u0D46", true},  // a left-side vowel sign alone
      {"\u0D47", true},
      {"\u0D48", true},
      {"\u0D46\u0D15", false},  // a vowel sign cannot start a unit
      {"\u0D3E", false},
      {"", false},
      {"abc, d.!", true},       // other scripts: one unit per character
      {"\u0D15\u0D4D", true},   // consonant and virama
      {"\u0D4D", false},        // virama alone
      {"\u0D05\u0D3E", false},  // independent vowel and vowel sign
      {"\u0D05\u0D02", true},
      {"\u0D66\u0D75\u0D79", true},                                      // digits and the date mark
      {"\u0D15\u0D4D\u0D37\u0D4D\u0D15\u0D4D\u0D37\u0D4D\u0D15", true},  // five consonants
      {"\u0D7B\u0D4D\u0D31\u0D3F", true},  // the three-character consonant with a sign
      {"\u0D7A\u0D7F", true},              // chillus
      {"\u0D4E\u0D15", true},              // dot reph
      {"\u0D15\u0D41\u0D4D\u0D02", true},  // u sign, virama, sign
      {"\u0D15\u0D3F\u0D41", false},
      {"\u0D46\u0D46", false},
  };
  LabelValidator validator;
  for (const auto& c : kCases) EXPECT_EQ(validator.IsValid(c.label), c.valid) << c.label;
}

// Random strings of Malayalam letters, signs, viramas, digits and ASCII, judged by Python's
// re.fullmatch of the same pattern.
TEST(HwLabelValidatorTest, AgreesWithPythonRe) {
  std::ifstream in(RewriterTestDataPath("malayalam_cases.txt"));
  ASSERT_TRUE(in.good());
  LabelValidator validator;
  std::string hex;
  int valid = 0;
  int lines = 0;
  int valid_count = 0;
  while (in >> hex >> valid) {
    EXPECT_EQ(validator.IsValid(FromHex(hex)), valid != 0) << hex;
    valid_count += valid;
    ++lines;
  }
  EXPECT_EQ(lines, 2000);
  EXPECT_GT(valid_count, 500);
  EXPECT_LT(valid_count, 1500);
}

}  // namespace
}  // namespace research_handwriting
