/*
 * Compares the static letter tables of Keyboard with ICU, then checks what a keyboard built from a
 * layout answers about letters, keys and geometry. The two table tests derive their expected
 * values from ICU, narrow or override them by rule, and pin totals so that a wrong expectation
 * shows too. The other tests go through Keyboard::Create, which returns null for a refused layout,
 * and mostly use LayoutOf, where a key's place in the list is the index the expectations use.
 */
#include "inputmethod/keyboard/decoder/internal/keyboard.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/utypes.h>

#include <cmath>
#include <string>
#include <vector>

#include "inputmethod/keyboard/decoder/internal/decoder_testing.h"
#include "testing/log_capture.h"

namespace keyboard {
namespace decoder {
namespace {

// ICU gives an unassigned code point the age 0.0, so a zero major version means no character, not
// an old one. Version 6.0 passes and 6.1 does not, which keeps the expected set from growing with
// newer ICU data.
bool AgeAtMostSix(UChar32 c) {
  UVersionInfo age;
  u_charAge(c, age);
  return age[0] != 0 && (age[0] < 6 || (age[0] == 6 && age[1] == 0));
}

TEST(KeyboardTablesTest, LowercaseTableIsIcuLowerOfUnicodeSixCharacters) {
  int pairs = 0;
  UChar32 first = 0, last = 0;
  for (UChar32 c = 0x80; c <= 0xFFFF; ++c) {
    const UChar32 icu = u_tolower(c);
    // Both halves of a pair must be old enough: when only one of them passes the age test, the
    // table is expected to return the code point unchanged.
    const bool in_table = icu != c && AgeAtMostSix(c) && AgeAtMostSix(icu);
    EXPECT_EQ(Keyboard::LowercaseCodepoint(c), in_table ? icu : c) << std::hex << c;
    if (in_table) {
      ++pairs;
      if (first == 0) first = c;
      last = c;
    }
  }
  EXPECT_EQ(pairs, 972);
  EXPECT_EQ(first, 0x00C0);
  EXPECT_EQ(last, 0xFF3A);
  // The last two rows lie outside the loop's range: 'A' and 0x10400 come back as they are although
  // both have lower-case forms. Lower, checked below, does turn 'A' into 'a'.
  const std::vector<std::pair<int32_t, int32_t>> telling = {
      {0x00C0, 0x00E0}, {0x0130, 0x0069}, {0x0178, 0x00FF}, {0x1E9E, 0x00DF},
      {0x2126, 0x03C9}, {0x212A, 0x006B}, {0x212B, 0x00E5}, {0x10A0, 0x2D00},
      {0x24B6, 0x24D0}, {0xFF3A, 0xFF5A}, {'A', 'A'},       {0x10400, 0x10400}};
  for (const auto& row : telling) {
    EXPECT_EQ(Keyboard::LowercaseCodepoint(row.first), row.second) << std::hex << row.first;
  }
  EXPECT_EQ(Keyboard::Lower('A'), 'a');
  EXPECT_EQ(Keyboard::Lower(0x0531), 0x0561);
  EXPECT_EQ(Keyboard::Lower(-5), -5);
}

TEST(KeyboardTablesTest, BaseTableIsIcuNfkdFirstCodePointButForSeventeenLetters) {
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* nfkd = unorm2_getNFKDInstance(&status);
  ASSERT_TRUE(U_SUCCESS(status));
  // Here the table departs from the first code point of the decomposition. 0x00D8 has no
  // decomposition yet folds to O, while 0x0419 decomposes to 0x0418 and a breve but stays itself.
  const std::vector<std::pair<int32_t, int32_t>> exceptions = {
      {0x00D8, 0x004F}, {0x00DF, 0x0073}, {0x00F8, 0x006F}, {0x0131, 0x0049}, {0x0141, 0x004C},
      {0x0142, 0x006C}, {0x01FE, 0x004F}, {0x01FF, 0x006F}, {0x0385, 0x00A8}, {0x0390, 0x03CA},
      {0x03B0, 0x03CB}, {0x03D3, 0x03D2}, {0x03D4, 0x03D2}, {0x0419, 0x0419}, {0x042A, 0x042C},
      {0x0439, 0x0439}, {0x044A, 0x044C}};
  int differing = 0;
  for (UChar32 c = 0; c < 0x500; ++c) {
    UChar source[2];
    int32_t source_length = 0;
    U16_APPEND_UNSAFE(source, source_length, c);
    UChar decomposed[32];
    status = U_ZERO_ERROR;
    // The length is passed explicitly, so code point 0 is normalized as a character instead of
    // ending the string.
    const int32_t length = unorm2_normalize(nfkd, source, source_length, decomposed, 32, &status);
    ASSERT_TRUE(U_SUCCESS(status));
    UChar32 expected = c;
    if (length > 0) U16_GET_UNSAFE(decomposed, 0, expected);
    bool is_exception = false;
    for (const auto& row : exceptions) {
      if (row.first == c) {
        is_exception = true;
        expected = row.second;
      }
    }
    if (is_exception) ++differing;
    EXPECT_EQ(Keyboard::BaseLetter(c), expected) << std::hex << c;
  }
  // Holds only if the listed code points are distinct and below 0x500, so no exception goes
  // untested.
  EXPECT_EQ(differing, 17);
  EXPECT_EQ(Keyboard::BaseLetter(0x00C9), 0x0045);
  EXPECT_EQ(Keyboard::BaseLetter(0x00A0), 0x0020);
  EXPECT_EQ(Keyboard::BaseLetter(0x00B2), 0x0032);
  EXPECT_EQ(Keyboard::BaseLetter(0x0451), 0x0435);
  EXPECT_EQ(Keyboard::BaseLetter(0x0500), 0x0500);
}

KeyboardLayout LayoutOf(const std::vector<int32_t>& codes) {
  KeyboardLayout layout;
  layout.set_key_width(100.0f);
  for (size_t i = 0; i < codes.size(); ++i) {
    Key* key = layout.add_keys();
    key->set_code_point(codes[i]);
    key->set_x(50.0f + 100.0f * i);
    key->set_y(50.0f);
    key->set_width(100.0f);
  }
  return layout;
}

TEST(KeyboardTest, LetterLookups) {
  struct Case {
    const char* what;
    std::vector<int32_t> keys;
    int32_t letter;
    std::vector<int16_t> for_codepoint;
    std::vector<std::pair<int16_t, bool>> matches;
    // Key index and expected second key. For ä, which expands to a and e, {0, 2} says that key 0
    // (a) is followed by key 2 (e); -1 means there is no second key.
    std::vector<std::pair<int16_t, int32_t>> second_keys;
  };
  // Letters are lowered before the lookup but key codes are taken as they are, so a key with code
  // 'A' answers neither 'a' nor 'A'. Key index -1 is expected to match where no key carries the
  // lowered letter itself, even if its base letter has a key.
  const std::vector<Case> cases = {
      {"ä with an ä key",
       {'a', 0xE4, 'e'},
       0xE4,
       {0, 1},
       {{0, true}, {1, true}, {2, false}},
       {{0, 2}, {1, -1}}},
      {"ä without an ä key", {'a', 'e'}, 0xE4, {0}, {{0, true}, {1, false}, {-1, true}}, {{0, 1}}},
      {"Ä lowers to ä", {'a', 0xE4}, 0xC4, {0, 1}, {{0, true}, {1, true}}, {{0, -1}}},
      {"œ without an œ key", {'o', 'e'}, 0x153, {0}, {{0, false}, {-1, true}}, {{0, 1}, {1, -1}}},
      {"É", {'e'}, 0xC9, {0}, {{0, true}, {-1, true}}, {{0, -1}}},
      {"É with an é key", {'e', 0xE9}, 0xC9, {0, 1}, {{0, true}, {1, true}}, {}},
      {"é with only an e key matches -1", {'e'}, 0xE9, {0}, {{-1, true}, {0, true}}, {}},
      {"ß folds to s", {'s'}, 0xDF, {0}, {{0, true}}, {}},
      {"dotless ı folds to i", {'i'}, 0x131, {0}, {{0, true}}, {}},
      {"ъ folds to ь", {0x44C, 0x44A}, 0x44A, {0, 1}, {{0, true}, {1, true}}, {}},
      {"й stays й", {0x438, 0x439}, 0x439, {1}, {{0, false}, {1, true}}, {}},
      {"Armenian capital lowers", {0x561}, 0x531, {0}, {{0, true}}, {}},
      {"upper-case A key", {'A'}, 'a', {}, {{0, false}, {-1, true}}, {}},
      {"upper-case A key, letter A", {'A'}, 'A', {}, {{0, false}, {-1, true}}, {}},
      {"two keys with one code point", {'a', 'a'}, 'a', {0}, {{0, true}, {1, false}}, {}},
      {"no key", {'b'}, 'x', {}, {{-1, true}, {0, false}}, {{-1, -1}}},
      {"ü", {'u', 'e'}, 0xFC, {0}, {{0, true}}, {{0, 1}, {1, -1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<Keyboard> keyboard = Keyboard::Create(LayoutOf(c.keys));
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(keyboard->KeysForCodepoint(c.letter), c.for_codepoint);
    for (const auto& m : c.matches) {
      EXPECT_EQ(keyboard->KeyMatchesCodepoint(c.letter, m.first), m.second) << m.first;
    }
    for (const auto& s : c.second_keys) {
      EXPECT_EQ(keyboard->SecondKeyOfExpansion(c.letter, s.first), s.second) << s.first;
    }
  }
  std::unique_ptr<Keyboard> upper = Keyboard::Create(LayoutOf({'A'}));
  EXPECT_EQ(upper->KeyIndexOf('A'), 0);
  EXPECT_EQ(upper->KeyIndexOf('a'), -1);
  EXPECT_EQ(Keyboard::GetLetterExpansion('a').size(), 0u);
  EXPECT_EQ(Keyboard::GetLetterExpansion(0xF6), (std::vector<int32_t>{'o', 'e'}));
}

TEST(KeyboardTest, GeometryAndNearestKey) {
  KeyboardLayout layout = LayoutOf({'a', 'b', 'c'});
  layout.mutable_keys(2)->set_x(50.0f);  // c on top of a
  layout.mutable_keys(2)->set_code_point('a');
  std::unique_ptr<Keyboard> keyboard = Keyboard::Create(layout);
  ASSERT_NE(keyboard, nullptr);
  EXPECT_EQ(keyboard->distance(0, 1), 100.0f);
  EXPECT_EQ(keyboard->distance(1, 0), 100.0f);
  EXPECT_EQ(keyboard->direction(0, 1), 0.0f);
  EXPECT_FLOAT_EQ(keyboard->direction(1, 0), static_cast<float>(M_PI));
  EXPECT_EQ(keyboard->distance(0, 2), 0.0f);
  EXPECT_EQ(keyboard->direction(0, 2), 0.0f);
  EXPECT_EQ(keyboard->direction(2, 0), 0.0f);
  // The point is about 51 units from b at (150, 50) and about 103 from the keys at (50, 50).
  EXPECT_EQ(keyboard->NearestKeyCodepoint(140.0f, 0.0f), 'b');
  EXPECT_EQ(keyboard->NearestKeyCodepoint(100.0f, 50.0f), 'a');  // tie: the lower index
  // Comparisons with a NaN distance are false, yet a key must still come back: the first one.
  EXPECT_EQ(keyboard->NearestKeyCodepoint(NAN, 0.0f), 'a');
  EXPECT_EQ(keyboard->KeyIndexOf('a'), 0);

  std::unique_ptr<Keyboard> single = Keyboard::Create(LayoutOf({'x'}));
  ASSERT_NE(single, nullptr);
  EXPECT_EQ(single->distance(0, 0), 0.0f);
  EXPECT_EQ(single->direction(0, 0), 0.0f);

  std::unique_ptr<Keyboard> qwerty = Keyboard::Create(decoder_testing::QwertyLayout());
  EXPECT_EQ(qwerty->num_keys(), 27);
  EXPECT_EQ(qwerty->KeyIndexOf(' '), 26);
  EXPECT_EQ(qwerty->key_width(), 100.0f);
}

TEST(KeyboardTest, RefusesEmptyAndOversizedLayouts) {
  hmm_testing::ScopedLogCapture log;
  EXPECT_EQ(Keyboard::Create(KeyboardLayout()), nullptr);
  EXPECT_TRUE(log.Contains("Cannot create a keyboard with 0 valid keys"));
  log.Clear();
  // All codes are equal, so only the count can cause the refusal: 129 keys fail, and 128 pass
  // after the pop below.
  std::vector<int32_t> many(Keyboard::kMaxKeys + 1, 'a');
  EXPECT_EQ(Keyboard::Create(LayoutOf(many)), nullptr);
  EXPECT_TRUE(log.Contains("129 keys"));
  many.pop_back();
  EXPECT_NE(Keyboard::Create(LayoutOf(many)), nullptr);
}

}  // namespace
}  // namespace decoder
}  // namespace keyboard
