/*
 * Tests the converter with hand-written cases, a round trip through the inverse mode, in-place
 * conversion, malformed input, write options and the Unicode conformance file. The Convert helper
 * runs one text and gathers the status, the output and the map in a Result. Expected texts are
 * written as code points and encoded with Utf8, so they can be compared with the output bytes and
 * the code-point map.
 */
#include "i18n/bidi/bidiconverter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testing/log_capture.h"
#include "testing/utf8_testing.h"
#include "util/utf8/rune.h"

namespace {

using hmm_testing::Utf8;

struct Result {
  bool ok;
  std::string out;
  std::vector<int32_t> map;
};

// An empty text still gets a one-byte buffer, because data() of an empty vector may be null. The
// output is then cut to the input's length, so the spare byte never shows. On failure the output
// bytes have no defined meaning; look at ok first.
Result Convert(BidiConverter* converter, bool rtl, const std::string& text) {
  Result r;
  // Exactly the input's length, so that a longer write trips the sanitizer.
  std::vector<char> out(text.size() + (text.empty() ? 1 : 0), '\x7f');
  r.ok =
      converter->Convert(rtl, text.data(), static_cast<int32_t>(text.size()), out.data(), &r.map);
  r.out.assign(out.data(), text.size());
  return r;
}

TEST(BidiConverterTest, EmptyTextWritesNothing) {
  BidiConverter converter(0);
  char out = 'z';
  std::vector<int32_t> map = {7};
  EXPECT_TRUE(converter.Convert(true, "", 0, &out, &map));
  EXPECT_EQ(out, 'z');
  // A null text and a null map are accepted here because a zero length returns before either is
  // used.
  EXPECT_TRUE(converter.Convert(false, nullptr, 0, &out, nullptr));
}

TEST(BidiConverterTest, CasesInBothDirections) {
  const int32_t alef = 0x05D0, bet = 0x05D1, gimel = 0x05D2;  // Hebrew, strong right-to-left
  const int32_t beh = 0x0628, teh = 0x062A;                   // Arabic letters
  const int32_t arabic_one = 0x0661, arabic_two = 0x0662;     // Arabic-Indic digits
  const int32_t phoenician = 0x10900;                         // right-to-left, outside the BMP
  const int32_t emoji = 0x1F600;                              // neutral, outside the BMP
  struct Case {
    const char* name;
    bool rtl;
    std::vector<int32_t> text;
    std::vector<int32_t> visual;
    std::vector<int32_t> map;  // logical code point -> visual code point
  };
  // In each row, map[i] is the place in visual where text[i] lands. In "arabic digits" beh goes to
  // 3 and the space to 2, while the two digits keep their left-to-right order at 0 and 1.
  const Case cases[] = {
      {"ascii ltr", false, {'a', 'b', ' ', 'c'}, {'a', 'b', ' ', 'c'}, {0, 1, 2, 3}},
      {"ascii in rtl paragraph", true, {'a', 'b', '!'}, {'!', 'a', 'b'}, {1, 2, 0}},
      {"hebrew rtl", true, {alef, bet, gimel}, {gimel, bet, alef}, {2, 1, 0}},
      {"hebrew in ltr paragraph", false, {alef, bet, gimel}, {gimel, bet, alef}, {2, 1, 0}},
      {"brackets mirrored",
       true,
       {alef, '(', bet, ']', '<'},
       {'>', '[', bet, ')', alef},
       {4, 3, 2, 1, 0}},
      {"arabic with latin and digits",
       true,
       {beh, ' ', 'a', 'b', ' ', '1', '2', ' ', teh},
       {teh, ' ', 'a', 'b', ' ', '1', '2', ' ', beh},
       {8, 7, 2, 3, 4, 5, 6, 1, 0}},
      {"arabic digits",
       true,
       {beh, ' ', arabic_one, arabic_two},
       {arabic_one, arabic_two, ' ', beh},
       {3, 2, 0, 1}},
      {"latin with hebrew inside",
       false,
       {'a', ' ', alef, bet, ' ', 'b'},
       {'a', ' ', bet, alef, ' ', 'b'},
       {0, 1, 3, 2, 4, 5}},
      {"non-BMP right-to-left",
       false,
       {'a', ' ', alef, phoenician, bet, ' ', 'b'},
       {'a', ' ', bet, phoenician, alef, ' ', 'b'},
       {0, 1, 4, 3, 2, 5, 6}},
      {"non-BMP in pure ltr",
       false,
       {emoji, 'x', emoji, 'y'},
       {emoji, 'x', emoji, 'y'},
       {0, 1, 2, 3}},
      {"non-BMP neutral in rtl",
       true,
       {alef, emoji, bet, 'a', emoji, 'b'},
       {'a', emoji, 'b', bet, emoji, alef},
       {5, 4, 3, 0, 1, 2}},
  };
  // One converter serves all rows, so state left over from one paragraph would show up in the
  // next.
  BidiConverter converter(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = Convert(&converter, c.rtl, Utf8(c.text));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.out, Utf8(c.visual));
    // For the last row ICU's unit map is {7, 6, 5, 4, 0, 1, 2, 3}, with trail surrogates at 5 and
    // 2. Dropping them and moving the rest down gives {5, 4, 3, 0, 1, 2}.
    EXPECT_EQ(r.map, c.map);
    // Without a map the same text comes out.
    std::string again(r.out.size(), '\0');
    const std::string text = Utf8(c.text);
    ASSERT_TRUE(converter.Convert(c.rtl, text.data(), static_cast<int32_t>(text.size()), &again[0],
                                  nullptr));
    EXPECT_EQ(again, r.out);
  }
}

TEST(BidiConverterTest, InverseModeTurnsVisualTextBackToLogical) {
  BidiConverter to_visual(0);
  BidiConverter to_logical(5);
  const std::string logical = Utf8({0x05E9, 0x05DC, 0x05D5, 0x05DD, ' ', '(', 'a', 'b', 'c', ')',
                                    ' ', '1', '2', '3', ' ', 0x0644, 0x0627});
  const Result visual = Convert(&to_visual, true, logical);
  ASSERT_TRUE(visual.ok);
  // Without this check the round trip would also pass if neither converter changed anything.
  EXPECT_NE(visual.out, logical);
  const Result back = Convert(&to_logical, true, visual.out);
  ASSERT_TRUE(back.ok);
  EXPECT_EQ(back.out, logical);
}

TEST(BidiConverterTest, ConvertsInPlace) {
  BidiConverter converter(0);
  // The first case takes the left-to-right shortcut, which copies with memmove onto itself; the
  // second goes through the full reordering.
  const std::pair<bool, std::string> cases[] = {{false, "plain"},
                                                {true, Utf8({0x05D0, '(', 0x05D1, ')'})}};
  for (const auto& [rtl, text] : cases) {
    const Result expected = Convert(&converter, rtl, text);
    ASSERT_TRUE(expected.ok);
    std::string buffer = text;
    ASSERT_TRUE(converter.Convert(rtl, buffer.data(), static_cast<int32_t>(buffer.size()),
                                  &buffer[0], nullptr));
    EXPECT_EQ(buffer, expected.out);
  }
}

TEST(BidiConverterTest, InvalidTextFailsAndTheConverterStaysUsable) {
  BidiConverter converter(0);
  // The first literal is split because the b would otherwise be read as part of the hex escape.
  // The second encodes a surrogate, which UTF-8 forbids, and the third ends in the middle of a
  // three-byte sequence.
  const std::string bad_texts[] = {
      "a\xff"
      "b",
      "\xed\xa0\x80", "ab\xe2\x82"};
  for (const std::string& bad : bad_texts) {
    hmm_testing::ScopedLogCapture capture;
    const Result r = Convert(&converter, true, bad);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(capture.Contains("Error in third-party ICU library: U_INVALID_CHAR_FOUND"))
        << capture.text();
    // A single entry shows that the conversion stopped at the first failing ICU call.
    EXPECT_EQ(capture.entries().size(), 1u);
  }
  const Result r = Convert(&converter, true, Utf8({0x05D0, 0x05D1}));
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.out, Utf8({0x05D1, 0x05D0}));
}

// Lines of BidiCharacterTest.txt (Unicode 15) on which ICU 72 itself resolves differently
// (code points;paragraph direction): nonspacing marks after a bracket pair that rule N0 made
// strong keep their own level in ICU, and ICU pairs brackets nested deeper than the 63-entry
// stack of rule BD16 differently.
bool IcuDiffersFromConformanceFile(const std::string& key) {
  std::string deep_brackets = "0061";
  // 64 opening brackets are one more than the 63-entry stack holds.
  for (int i = 0; i < 64; ++i) deep_brackets += " 0028";
  deep_brackets += " 0062";
  for (int i = 0; i < 64; ++i) deep_brackets += " 0029";
  const std::string known[] = {
      "0061 0028 0062 0029 0331;1", "0061 0028 0332 0062 0029 0333;1",
      "05D0 0028 05D1 0029 0331;0", "05D0 0028 0332 05D1 0029 0333;0",
      "0661 0028 0662 0029 0331;0", "0661 0028 0332 0662 0029 0333;0",
      deep_brackets + ";1",
  };
  for (const std::string& k : known) {
    if (k == key) return true;
  }
  return false;
}

// The Unicode conformance file for the bidirectional algorithm, checked through the converter:
// every line with an explicit paragraph direction and no character removed by rule X9.
TEST(BidiConverterTest, AgreesWithBidiCharacterTest) {
  std::ifstream mirroring_file("/usr/share/unicode/BidiMirroring.txt");
  std::ifstream tests("/usr/share/unicode/BidiCharacterTest.txt");
  ASSERT_TRUE(mirroring_file && tests) << "unicode-data is not installed";
  std::map<int32_t, int32_t> mirror;
  for (std::string line; std::getline(mirroring_file, line);) {
    unsigned from, to;
    // Comment and blank lines do not yield two numbers, so they are skipped here without a
    // separate test.
    if (sscanf(line.c_str(), "%x; %x", &from, &to) == 2) mirror[from] = to;
  }
  // Catches a mirroring file that opens but does not parse, which would otherwise surface as
  // puzzling mismatches below.
  ASSERT_GT(mirror.size(), 300u);

  BidiConverter converter(0);
  int checked = 0;
  for (std::string line; std::getline(tests, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::stringstream fs(line);
    for (std::string f; std::getline(fs, f, ';');) fields.push_back(f);
    ASSERT_EQ(fields.size(), 5u) << line;
    if (fields[1] != "0" && fields[1] != "1") continue;  // automatic direction is not offered
    if (fields[3].find('x') != std::string::npos) continue;
    std::vector<int32_t> text, levels, order;
    std::stringstream cs(fields[0]), ls(fields[3]), os(fields[4]);
    for (std::string v; cs >> v;) text.push_back(std::stoi(v, nullptr, 16));
    for (int v; ls >> v;) levels.push_back(v);
    for (int v; os >> v;) order.push_back(v);
    ASSERT_EQ(levels.size(), text.size());
    ASSERT_EQ(order.size(), text.size());
    std::vector<int32_t> visual, map(text.size());
    // order[k] is the logical index shown at visual position k, so the expected map is its
    // inverse: order 2 3 1 0 gives map {3, 2, 0, 1}.
    for (size_t k = 0; k < order.size(); ++k) {
      int32_t c = text[order[k]];
      // Odd levels run right to left, and only characters on those levels are replaced by their
      // mirrored form.
      if (levels[order[k]] % 2 == 1 && mirror.count(c)) c = mirror[c];
      visual.push_back(c);
      map[order[k]] = static_cast<int32_t>(k);
    }
    const Result r = Convert(&converter, fields[1] == "1", Utf8(text));
    ASSERT_TRUE(r.ok) << line;
    // The listed lines must still convert without error; only the comparison is left out, and they
    // are not counted as checked.
    if (IcuDiffersFromConformanceFile(fields[0] + ";" + fields[1])) continue;
    ASSERT_EQ(r.out, Utf8(visual)) << line;
    ASSERT_EQ(r.map, map) << line;
    ++checked;
  }
  // Guards against the filters above skipping nearly everything and letting the test pass on a
  // handful of lines.
  EXPECT_GT(checked, 50000);
}

TEST(BidiConverterTest, WriteOptionsWithoutMirroringKeepBrackets) {
  // Hebrew letters around a bracket pair: the default mirrors the brackets, options 1 (keep
  // base combining, no mirroring) leave them as they were, in reordered positions.
  const std::string logical = Utf8({0x05D0, '(', 0x05D1, ')'});
  BidiConverter mirroring(0);
  BidiConverter plain(0, UBIDI_KEEP_BASE_COMBINING);
  const Result mirrored = Convert(&mirroring, true, logical);
  const Result kept = Convert(&plain, true, logical);
  ASSERT_TRUE(mirrored.ok);
  ASSERT_TRUE(kept.ok);
  // Reversing alef ( bet ) puts the closing bracket first, as in the unmirrored result below.
  // Mirroring then swaps each bracket for its partner, so the pair again opens on the left.
  EXPECT_EQ(mirrored.out, Utf8({'(', 0x05D1, ')', 0x05D0}));
  EXPECT_EQ(kept.out, Utf8({')', 0x05D1, '(', 0x05D0}));
}

}  // namespace
