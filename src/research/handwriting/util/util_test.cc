/*
 * Checks the handwriting helpers against fixed tables, hand-computed hashes and the output of a
 * Python script. Ink fingerprints are tested on inks built from raw float bits, so that signed
 * zeros and NaNs can be written down exactly. The readers of character lists, class texts and
 * restricts get accepted and refused input, and a refusal must leave the output as it was. Many of
 * the list and class texts also go through CheckCharList or CheckCharClassText, which must give
 * the same verdict.
 */
#include "research/handwriting/util/util.h"

#include <cmath>
#include <cstring>
#include <iomanip>
#include <sstream>

#include <gtest/gtest.h>

#include "research/handwriting/features/preprocessing_test_util.h"
#include "research/handwriting/proto/config_checks.h"
#include "testing/log_capture.h"

namespace research_handwriting {
namespace {

TEST(GetDecoderWeightTest, FirstExactNameElseTheDefault) {
  varkel::DecoderWeights empty;
  varkel::DecoderWeights zero_default;
  zero_default.set_default_weight(0.0);
  varkel::DecoderWeights weights;
  const auto add = [&weights](const char* name, double weight) {
    auto* w = weights.add_weight();
    w->set_name(name);
    w->set_weight(weight);
  };
  add("lm1", 0.5);
  add("lm1", 0.25);
  add("", 7);
  // An entry that exists but carries no weight answers with the field's own default 1.0; the
  // message-wide -2 is only for names that no entry has.
  weights.add_weight()->set_name("unset");
  weights.set_default_weight(-2);

  const struct {
    const varkel::DecoderWeights& weights;
    const char* name;
    double weight;
  } kCases[] = {
      {empty, "lm1", 1.0},      {empty, "", 1.0},     {zero_default, "lm1", 0.0},
      {weights, "lm1", 0.5},    {weights, "LM1", -2}, {weights, "lm1 ", -2},
      {weights, "lm1_end", -2}, {weights, "lm", -2},  {weights, "", 7},
      {weights, "unset", 1.0},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(GetDecoderWeight(c.weights, c.name), c.weight) << '"' << c.name << '"';
  }
}

// --- Fingerprints.

void AddBits(uint32_t bits, google::protobuf::RepeatedField<float>* values) {
  float v;
  // Copies the bit pattern instead of converting the number, which would turn 0x80000000 into
  // 2147483648.0 where -0.0 is meant.
  std::memcpy(&v, &bits, sizeof(v));
  values->Add(v);
}

// An ink of "X/Y|X/Y" strokes, X and Y comma-separated hexadecimal float bits; "-" for none.
Ink InkFromBits(const std::string& text) {
  Ink ink;
  if (text == "-") return ink;
  for (const std::string& stroke_text : hw_testing::SplitFields(text + "|", '|')) {
    Stroke* stroke = ink.add_strokes();
    // The slash is required even when one side is empty. Without it find returns npos, npos + 1
    // wraps to 0, and both halves would be the whole text.
    const size_t slash = stroke_text.find('/');
    const std::string halves[2] = {stroke_text.substr(0, slash), stroke_text.substr(slash + 1)};
    for (int h = 0; h < 2; ++h) {
      for (const std::string& value : hw_testing::SplitFields(halves[h], ',')) {
        AddBits(static_cast<uint32_t>(std::stoul(value, nullptr, 16)),
                h == 0 ? stroke->mutable_x() : stroke->mutable_y());
      }
    }
  }
  return ink;
}

TEST(HwUtilTest, FingerprintsMatchThePythonReference) {
  const std::string output =
      hw_testing::RunCommand(std::string(HMM_PYTHON3) + " " + HMM_SOURCE_DIR +
                             "/src/research/handwriting/util/fingerprint_oracle.py 81 300");
  std::stringstream lines(output);
  int count = 0, empty_strokes = 0, unequal = 0, specials = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    const size_t tab = line.find('\t');
    // Each line is the ink text, a tab and the 16 hexadecimal digits expected for it. The check is
    // fatal because the two substr calls below depend on the tab.
    ASSERT_NE(tab, std::string::npos) << line;
    const Ink ink = InkFromBits(line.substr(0, tab));
    EXPECT_EQ(InkFingerprintString(ink), line.substr(tab + 1)) << line;
    std::ostringstream hex;
    // Formats the number a second time through a stream, independently of InkFingerprintString;
    // the width and zero fill supply the leading zeros that std::hex alone drops.
    hex << std::hex << std::setw(16) << std::setfill('0') << FingerprintInk(ink);
    EXPECT_EQ(hex.str(), line.substr(tab + 1));
    for (const Stroke& s : ink.strokes()) {
      empty_strokes += s.x_size() == 0 && s.y_size() == 0;
      unequal += s.x_size() != s.y_size();
      // Counts NaNs and negative zeros among the x values: for -0.0 the sign bit is set although x
      // < 0 is false, while for ordinary numbers the two agree.
      for (float x : s.x()) specials += std::isnan(x) || std::signbit(x) != (x < 0);
    }
  }
  // Catches a script that failed or stopped early: without any lines the loop would check nothing.
  // The number has to agree with the 300 on the command line.
  EXPECT_EQ(count, 300);
  // The cases the reference is there for occur.
  EXPECT_GT(empty_strokes, 5);
  EXPECT_GT(unequal, 20);
  EXPECT_GT(specials, 20);
}

TEST(HwUtilTest, FingerprintCases) {
  Ink none;
  EXPECT_EQ(FingerprintInk(none), 0u);
  EXPECT_EQ(InkFingerprintString(none), "0000000000000000");
  Ink one_empty;
  one_empty.add_strokes();
  // A stroke without points still absorbs its point count 0 into the hash 0, which keeps this ink
  // apart from one without strokes.
  EXPECT_EQ(FingerprintInk(one_empty), FingerprintMix(0, 0));
  EXPECT_NE(FingerprintInk(one_empty), 0u);

  // 3 x and 2 y: n = 3, then x0 y0 x1 y1 x2.
  Ink uneven = InkFromBits("3f800000,40000000,40400000/40800000,40a00000");
  uint64_t h = FingerprintMix(3, 0);
  for (uint64_t bits : {0x3f800000u, 0x40800000u, 0x40000000u, 0x40a00000u, 0x40400000u}) {
    h = FingerprintMix(bits, h);
  }
  EXPECT_EQ(FingerprintInk(uneven), h);

  // x only or y only: the same absorbed values.
  EXPECT_EQ(FingerprintInk(InkFromBits("3f800000/")), FingerprintInk(InkFromBits("/3f800000")));
  // 0.0 and -0.0 differ; times, pressures and other fields do not count.
  EXPECT_NE(FingerprintInk(InkFromBits("0/0")), FingerprintInk(InkFromBits("80000000/0")));
  Ink timed = InkFromBits("3f800000,0/40000000,0|1/2");
  const uint64_t plain = FingerprintInk(timed);
  timed.mutable_strokes(0)->add_t(5.0f);
  timed.mutable_strokes(0)->add_t(6.0f);
  timed.mutable_strokes(1)->add_pressure(1.0f);
  timed.set_language("en");
  timed.mutable_writing_guide()->set_writing_area_width(100);
  EXPECT_EQ(FingerprintInk(timed), plain);
  // The stroke structure counts.
  EXPECT_NE(FingerprintInk(InkFromBits("1,2/3,4")), FingerprintInk(InkFromBits("1/3|2/4")));
  EXPECT_EQ(InkFingerprintString(timed).size(), 16u);
}

// --- Control characters.

TEST(HwUtilTest, ReplaceControlWithSpace) {
  // The texts are std::string rather than const char* because the row with the zero byte needs its
  // explicit length; as a C string it would end after "x".
  const struct {
    std::string in, out;
    bool logged;
  } kCases[] = {
      {"a\tb\x01", "a b ", false},
      {"\xc3\xa9", "\xc3\xa9", false},
      {std::string("x\0y", 3), "x y", false},
      {"\x7f\xc2\x85\n\x1f", "\x7f\xc2\x85  ", false},
      {"", "", false},
      {"secret\xff", "", true},
      {"\xed\xa0\x80", "", true},  // an encoded surrogate
  };
  for (const auto& c : kCases) {
    hmm_testing::ScopedLogCapture log;
    std::string text = c.in;
    UTF8ReplaceControlWithSpace(&text);
    EXPECT_EQ(text, c.out);
    EXPECT_EQ(log.Contains("Invalid UTF8 string in UTF8ReplaceControlWithSpace: "), c.logged);
    // The text itself never reaches the log, its length does.
    EXPECT_FALSE(log.Contains("secret"));
    // The size is taken from the input, since the text itself has been emptied by then: 7 bytes
    // for the row with "secret", 3 for the surrogate.
    if (c.logged) {
      EXPECT_TRUE(log.Contains(std::to_string(c.in.size()) + " bytes")) << log.text();
    }
  }
}

// --- Character lists, class text and restricts.

std::vector<std::string> List(const std::string& list) {
  std::vector<std::string> chars;
  std::string error;
  EXPECT_TRUE(ParseCharList(list, &chars, &error)) << list << ": " << error;
  return chars;
}

TEST(HwUtilTest, CharLists) {
  typedef std::vector<std::string> V;
  // Only "[[" opens a range, so a single "[" and a stray "]]" are ordinary characters. Bounds may
  // carry 0x, blanks or a tail that is not hexadecimal ("41zz" reads as 41). A reversed range such
  // as 0x32-0x30 adds nothing and is no error.
  const struct {
    const char* list;
    V chars;
  } kCases[] = {
      {"a[[0x30-0x32]]b", {"a", "0", "1", "2", "b"}},
      {"[[41]]", {"A"}},
      {"a[b", {"a", "[", "b"}},
      {"a[", {"a", "["}},
      {"[[0x32-0x30]]", {}},
      {"[[ 0X41- 42]]", {"A", "B"}},
      {"[[41zz]]", {"A"}},
      {"[[10FFFF]]", {"\xf4\x8f\xbf\xbf"}},
      {"\xe4\xb8\xad[[e9]]", {"\xe4\xb8\xad", "\xc3\xa9"}},
      {"[[d800]]", {"\xed\xa0\x80"}},  // surrogates are written as they are
      {"", {}},
      {"]]", {"]", "]"}},
      {"[[41]][[42]]", {"A", "B"}},
  };
  for (const auto& c : kCases) EXPECT_EQ(List(c.list), c.chars) << c.list;
  // Appends.
  std::vector<std::string> chars = {"x"};
  std::string error;
  ASSERT_TRUE(ParseCharList("y", &chars, &error));
  EXPECT_EQ(chars, (V{"x", "y"}));
}

TEST(HwUtilTest, RefusedCharListsLeaveTheOutput) {
  // Within a range the closing brackets are checked first, then the number of bounds, the start,
  // the end and last the size. "[[-41]]" splits into "" and "41" and so fails on its start.
  // "[[0-1ffff]]" names exactly 131072 characters, and the x after it is one too many.
  const struct {
    std::string list;
    const char* error;
  } kCases[] = {
      {"[[0x30-0x31]",
       "Check failed: chars[range_end + 1] == \"]\" Char range not properly terminated"},
      {"[[0x30", "Check failed: range_end <= chars.size() - 1 Char range exceeds line end."},
      {"[[1-2-3]]", "Check failed: start_end_range.size() <= 2 Not a valid range: 1-2-3"},
      {"[[zz]]", "Check failed: start_cp != -1 Invalid range start"},
      {"[[]]", "Check failed: start_cp != -1 Invalid range start"},
      {"[[-41]]", "Check failed: start_cp != -1 Invalid range start"},
      {"[[41-]]", "Check failed: end_cp != -1 Invalid range end"},
      {"[[110000]]", "Check failed: start_cp != -1 Invalid range start"},
      {"[[0-ffffffffffffffff]]", "Check failed: end_cp != -1 Invalid range end"},
      {"[[0-110000]]", "Check failed: end_cp != -1 Invalid range end"},
      {"a\xff", "character list is not UTF-8"},
      // At most 2^17 characters, ranges counted by their length, before anything is expanded.
      {"[[0-10ffff]][[0-10ffff]]x", "character list of more than 131072 characters"},
      {"[[10-ff190]]", "character list of more than 131072 characters"},
      {"[[0-1ffff]]x", "character list of more than 131072 characters"},
  };
  for (const auto& c : kCases) {
    std::vector<std::string> chars = {"kept"};
    std::string error;
    EXPECT_FALSE(ParseCharList(c.list, &chars, &error)) << c.list;
    EXPECT_EQ(error, c.error) << c.list;
    EXPECT_EQ(chars, std::vector<std::string>{"kept"});
    // The stored-data check gives the same answer without expanding anything.
    std::string check_error;
    EXPECT_FALSE(CheckCharList(c.list, &check_error));
    EXPECT_EQ(check_error, c.error);
  }
}

// The limit holds for a whole class text and for a whole set of restricts, not for each line.
TEST(HwUtilTest, ListedCharactersAreBoundedPerText) {
  std::vector<std::string> chars;
  std::string error;
  // 0x3ffff - 0x20000 + 1 = 131072, so the limit itself is still accepted.
  ASSERT_TRUE(ParseCharList("[[20000-3ffff]]", &chars, &error)) << error;
  EXPECT_EQ(chars.size(), 131072u);
  std::map<std::string, std::string> classes = {{"kept", "k"}};
  EXPECT_TRUE(ParseCharClasses("a [[20000-2ffff]]\nb [[30000-3ffff]]", "", &classes, &error));
  EXPECT_EQ(classes.size(), 131073u);
  classes = {{"kept", "k"}};
  // The third line takes the running total from 131072 to 131073. The first two lines have been
  // merged by then, but only into a copy, which is dropped.
  EXPECT_FALSE(ParseCharClasses("a [[20000-2ffff]]\nb [[30000-3ffff]]\nc x", "", &classes, &error));
  EXPECT_EQ(error, "character list of more than 131072 characters");
  EXPECT_EQ(classes, (std::map<std::string, std::string>{{"kept", "k"}}));
  // A line that does not apply to the language counts too: the text is read whole.
  EXPECT_FALSE(ParseCharClasses("a_fr [[20000-2ffff]]\nb_fr [[20000-2ffff]]\nc_fr x", "en",
                                &classes, &error));
  std::string check_error;
  // Both ranges are the same, so only 65536 different characters occur in them, yet each listing
  // counts: 65536 + 65536 + 1 exceeds the limit.
  EXPECT_FALSE(CheckCharClassText("a [[20000-2ffff]]\nb [[20000-2ffff]]\nc x", &check_error));
  EXPECT_EQ(check_error, "character list of more than 131072 characters");

  google::protobuf::RepeatedPtrField<LanguageRestrict> restricts;
  restricts.Add()->set_charset_as_in_charclasses("[[20000-2ffff]]");
  restricts.Add()->set_charset_as_in_charclasses("[[30000-3ffff]]");
  std::map<std::string, std::set<std::string>> sets;
  ASSERT_TRUE(LoadLanguageRestricts(restricts, &sets, &error)) << error;
  EXPECT_EQ(sets[""].size(), 131072u);
  restricts.Add()->set_charset_as_in_charclasses("x");
  sets.clear();
  EXPECT_FALSE(LoadLanguageRestricts(restricts, &sets, &error));
  EXPECT_EQ(error, "character list of more than 131072 characters");
  EXPECT_TRUE(sets.empty());
}

TEST(HwUtilTest, CharRangeReturnsItsLength) {
  const std::vector<std::string> s = {"a", "[", "[", "4", "1", "]", "]", "b"};
  std::vector<std::string> out;
  std::string error;
  // The first "]" is at index 5 and the range starts at 1, hence 4. The whole range is passed by
  // adding the result plus 2 to the start: 1 + 4 + 2 = 7, the "b".
  EXPECT_EQ(ParseCharRange(s, 1, &out, &error), 4);
  EXPECT_EQ(out, std::vector<std::string>{"A"});
}

TEST(HwUtilTest, CharClasses) {
  typedef std::map<std::string, std::string> M;
  // A name with "_" applies only when it ends in "_" plus the language. In "latin_en_gb", "_en" is
  // found at 5 but would have to be at 11 - 3 = 8, so "en" skips the line; "_gb" is at 8, and
  // cutting off the language leaves "latin_en_". With the empty language the suffix is just "_",
  // so "a_" applies and "a_en" does not.
  const struct {
    const char* text;
    const char* language;
    M classes;
  } kCases[] = {
      {"digits_en 0123456789",
       "en",
       {{"0", "digits_"},
        {"1", "digits_"},
        {"2", "digits_"},
        {"3", "digits_"},
        {"4", "digits_"},
        {"5", "digits_"},
        {"6", "digits_"},
        {"7", "digits_"},
        {"8", "digits_"},
        {"9", "digits_"}}},
      {"digits_en 0123456789", "fr", {}},
      {"punct .,", "fr", {{".", "punct"}, {",", "punct"}}},
      {"latin_en_gb ab", "en", {}},
      {"latin_en_gb ab", "gb", {{"a", "latin_en_"}, {"b", "latin_en_"}}},
      {"# comment a\n\nname\nx_en", "en", {}},
      {"lower ab\nupper_en bA", "en", {{"a", "lower"}, {"b", "upper_"}, {"A", "upper_"}}},
      {"a_en x\n", "", {}},
      {"a_ x\nb c", "", {{"x", "a_"}, {"c", "b"}}},
      {"", "en", {}},
      {"name ", "en", {}},
      {"cjk [[4e00-4e02]]\n",
       "zh",
       {{"\xe4\xb8\x80", "cjk"}, {"\xe4\xb8\x81", "cjk"}, {"\xe4\xb8\x82", "cjk"}}},
  };
  for (const auto& c : kCases) {
    M classes;
    std::string error;
    EXPECT_TRUE(ParseCharClasses(c.text, c.language, &classes, &error)) << c.text << error;
    EXPECT_EQ(classes, c.classes) << c.text << " / " << c.language;
    // The check takes no language, so texts whose lines are all skipped above have to be accepted
    // as well.
    EXPECT_TRUE(CheckCharClassText(c.text, &error)) << c.text;
  }
  // Adds to the map.
  M classes = {{"z", "old"}, {"a", "old"}};
  std::string error;
  ASSERT_TRUE(ParseCharClasses("new a", "en", &classes, &error));
  EXPECT_EQ(classes, (M{{"z", "old"}, {"a", "new"}}));
}

TEST(HwUtilTest, CharClassLines) {
  std::string name = "before", error;
  std::vector<std::string> chars;
  // Starts as true, so that the comment line has to reset it.
  bool defines = true;
  EXPECT_TRUE(ParseCharClassLine("#x a", &name, &chars, &defines, &error));
  EXPECT_FALSE(defines);
  EXPECT_TRUE(ParseCharClassLine("alone", &name, &chars, &defines, &error));
  EXPECT_FALSE(defines);
  EXPECT_EQ(name, "alone");
  EXPECT_TRUE(ParseCharClassLine("c ab", &name, &chars, &defines, &error));
  EXPECT_TRUE(defines);
  EXPECT_EQ(name, "c");
  EXPECT_EQ(chars, (std::vector<std::string>{"a", "b"}));
}

TEST(HwUtilTest, RefusedClassTextsLeaveTheMap) {
  // Two blanks in a row are two separators, so "digits  0123" splits into three parts, the middle
  // one empty. The "fr_only" row is refused although the language is "en", because a line is
  // parsed before the language decides whether it applies.
  const struct {
    const char* text;
    const char* error;
  } kCases[] = {
      {"ok ab\nlower_zh a b", "Check failed: parts.size() <= 2 Bad line format lower_zh a b"},
      {"digits  0123", "Check failed: parts.size() <= 2 Bad line format digits  0123"},
      {"ok a\nfr_only [[zz]]", "Check failed: start_cp != -1 Invalid range start"},
      {"ok a\nx [[41", "Check failed: range_end <= chars.size() - 1 Char range exceeds line end."},
      {"ok \xff", "character list is not UTF-8"},
  };
  for (const auto& c : kCases) {
    std::map<std::string, std::string> classes = {{"k", "kept"}};
    std::string error;
    EXPECT_FALSE(ParseCharClasses(c.text, "en", &classes, &error)) << c.text;
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(classes, (std::map<std::string, std::string>{{"k", "kept"}}));
    std::string check_error;
    EXPECT_FALSE(CheckCharClassText(c.text, &check_error));
    EXPECT_EQ(check_error, c.error);
  }
}

google::protobuf::RepeatedPtrField<LanguageRestrict> Restricts(
    std::initializer_list<std::pair<const char*, const char*>> entries) {
  google::protobuf::RepeatedPtrField<LanguageRestrict> restricts;
  for (const auto& e : entries) {
    LanguageRestrict* r = restricts.Add();
    r->set_language(e.first);
    r->set_charset_as_in_charclasses(e.second);
  }
  return restricts;
}

TEST(HwUtilTest, LanguageRestricts) {
  typedef std::map<std::string, std::set<std::string>> M;
  std::string error;
  M restricts;
  ASSERT_TRUE(LoadLanguageRestricts(Restricts({{"EN", "[[0x61-0x63]]"}}), &restricts, &error));
  EXPECT_EQ(restricts, (M{{"en", {"a", "b", "c"}}}));
  // Keys are lower-cased before the lookup, so "en" and "EN" both extend the set left by the call
  // above, and "Fr-CA" is stored as "fr-ca".
  ASSERT_TRUE(LoadLanguageRestricts(Restricts({{"en", "xa"}, {"Fr-CA", "\xc3\xa9"}, {"EN", "y"}}),
                                    &restricts, &error));
  EXPECT_EQ(restricts, (M{{"en", {"a", "b", "c", "x", "y"}}, {"fr-ca", {"\xc3\xa9"}}}));

  const M before = restricts;
  google::protobuf::RepeatedPtrField<LanguageRestrict> from_file = Restricts({{"de", "a"}});
  // The charset "a" stays set, but the filename is examined first, so the restrict is refused even
  // though it also lists characters.
  from_file.Mutable(0)->set_filename("restricts.txt");
  const struct {
    google::protobuf::RepeatedPtrField<LanguageRestrict> restricts;
    const char* error;
  } kRefused[] = {
      {from_file, "Reading restricts from files is not supported on Android."},
      {Restricts({{"de", "ab"}, {"it", ""}}),
       "One of filename and charset_as_in_charclasses has to be set for language restricts"},
      {Restricts({{"de", "a"}, {"it", "[[41-0x110000]]"}}),
       "Check failed: end_cp != -1 Invalid range end"},
  };
  // In the last two rows the "de" restrict is valid and the one after it is not; a "de" key in the
  // map would mean that part of a refused set was kept.
  for (const auto& c : kRefused) {
    EXPECT_FALSE(LoadLanguageRestricts(c.restricts, &restricts, &error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(restricts, before);
  }
}

TEST(NumWorkerThreadsTest, FourUntilSetAndPositiveOnly) {
  EXPECT_EQ(NumWorkerThreads(), 4);
  SetNumWorkerThreads(2);
  EXPECT_EQ(NumWorkerThreads(), 2);
  SetNumWorkerThreads(0);
  SetNumWorkerThreads(-3);
  EXPECT_EQ(NumWorkerThreads(), 2);
  // The count is shared by the whole process, so the starting value is put back for whatever runs
  // next.
  SetNumWorkerThreads(4);
}

}  // namespace
}  // namespace research_handwriting
