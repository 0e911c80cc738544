/*
 * Checks the simple label rewriters against hand-written cases, random words and reference orders
 * made with fribidi. The tests look rewriters up by registry key through Create, and E2I and I2E
 * wrap a single conversion in each direction. The random tests judge the rewriters from outside:
 * ICU's NFKC undoes the shaping, fribidi's maps give the visual order, and round trips compare a
 * text with itself. Their generators have fixed seeds, so a failing word turns up again on the
 * next run. The last test shares two rewriters among threads.
 */
#include "research/handwriting/segmentation/simple_rewriters.h"

#include <gtest/gtest.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "research/handwriting/segmentation/rewriter_testing.h"
#include "testing/log_capture.h"
#include "testing/utf8_testing.h"

namespace research_handwriting {
namespace {

// Hands the rewriter back to the registry instead of deleting it. unique_ptr skips the deleter for
// null, so the result of an unknown key needs no special care.
struct Release {
  void operator()(LabelRewriter* r) const { LabelRewriterRegistry::Release(r); }
};
typedef std::unique_ptr<LabelRewriter, Release> RewriterPtr;

RewriterPtr Create(const std::string& name) {
  return RewriterPtr(LabelRewriterRegistry::Create(name, true));
}

// The output starts as "old", so a conversion that appends to it or leaves it untouched fails the
// comparison. The temporary RewriterPtr lives until the end of its statement and so outlasts the
// call.
std::string E2I(const std::string& kind, const std::string& text) {
  std::string labels = "old";
  Create(kind)->ExternalToInternal(text, &labels);
  return labels;
}

std::string I2E(const std::string& kind, const std::string& labels) {
  std::string text = "old";
  Create(kind)->InternalToExternal(labels, &text);
  return text;
}

// Splits with the base class, the kind registered as "codepoints", so no shaping or reordering
// gets into the expected values built from these symbols.
std::vector<std::string> Symbols(const std::string& label) {
  std::vector<std::string> symbols;
  LabelRewriter().SplitIntoSymbols(label, &symbols);
  return symbols;
}

using hmm_testing::Utf8;

TEST(HwSimpleRewriterTest, RegistryGivesEachClassAndItsName) {
  const struct {
    const char* key;
    const std::type_info& type;
    const char* name;
  } kKinds[] = {
      {"codepoints", typeid(LabelRewriter), "codepoints"},
      {"fullwidth", typeid(FullWidthRewriter), "fullwidth"},
      {"directionality", typeid(RemoveDirectionalityControlCharsRewriter), "codepoints"},
      {"presentationforms", typeid(ArabicPresentationFormsRewriter), "codepoints"},
      {"traditionalarabic", typeid(ArabicTraditionalFontRewriter), "codepoints"},
      {"fa_presentationforms", typeid(PersianPresentationFormsRewriter), "codepoints"},
      {"reverse_pf", typeid(ArabicReverseDisplayOrderPresentationFormsRewriter), "codepoints"},
      {"fa_reverse_pf", typeid(PersianReverseDisplayOrderPresentationFormsRewriter), "codepoints"},
      {"reverse", typeid(ReverseDisplayOrderRewriter), "codepoints"},
      {"fa_reverse", typeid(PersianReverseDisplayOrderRewriter), "codepoints"},
      {"scribble", typeid(ScribbleRewriter), "scribble"},
  };
  for (const auto& k : kKinds) {
    RewriterPtr r = Create(k.key);
    ASSERT_NE(r, nullptr) << k.key;
    // The exact dynamic type is compared because name() cannot tell these kinds apart: nine of the
    // eleven answer "codepoints".
    EXPECT_TRUE(typeid(*r) == k.type) << k.key;
    EXPECT_EQ(r->name(), k.name) << k.key;
  }
  // Keys are case-sensitive, and an unknown or empty key gives null.
  EXPECT_EQ(Create("Fullwidth"), nullptr);
  EXPECT_EQ(Create(""), nullptr);
}

// For the reversed kinds, take beh, teh, blank, 1, 2, 3. On screen this reads, from the left, 1,
// 2, 3, blank, teh, beh; reversed, it is beh, teh, blank, 3, 2, 1. So the letters stay in logical
// order and only the digits turn round. The Persian kinds differ from the Arabic ones only on the
// way back, where U+0663 becomes U+06F3.
TEST(HwSimpleRewriterTest, Conversions) {
  const struct {
    const char* kind;
    bool to_internal;
    std::string in, out;
  } kCases[] = {
      {"fullwidth", true, "(a,b)!", "\uFF08a\uFF0Cb\uFF09\uFF01"},
      {"fullwidth", true, "?;:\"'", "\uFF1F\uFF1B\uFF1A\uFF02\uFF07"},
      {"fullwidth", false, "\uFF08a\uFF09", "\uFF08a\uFF09"},
      {"directionality", true, "a\u202Ab\u202Bc\u202Cd\u200Ce\u202D\u202E\u200E\u200F",
       "abcd e\u202D\u202E\u200E\u200F"},
      {"directionality", false, "a\u200Cb", "a\u200Cb"},
      {"presentationforms", true, "\u06F3", "\u0663"},
      {"presentationforms", false, "\u0663", "\u0663"},
      {"fa_presentationforms", false, "\u0663", "\u06F3"},
      // Beh, teh, beh: initial, medial, final forms.
      {"presentationforms", true, "\u0628\u062A\u0628", "\uFE91\uFE98\uFE90"},
      {"presentationforms", false, "\uFE91\uFE98\uFE90", "\u0628\u062A\u0628"},
      // Lam alef is one ligature form.
      {"presentationforms", true, "\u0644\u0627", "\uFEFB"},
      {"presentationforms", false, "\uFEFB", "\u0644\u0627"},
      // Right-to-left text keeps its order; the digits after it are reversed.
      {"reverse", true, "\u0628\u062A 123", "\u0628\u062A 321"},
      {"reverse_pf", true, "\u0628\u062A 123", "\uFE91\uFE96 321"},
      {"reverse", true, "abc", "cba"},
      {"reverse", true, "\u06F1\u06F2", "\u0662\u0661"},
      {"reverse", false, "\u0628\u062A 321", "\u0628\u062A 123"},
      {"reverse_pf", false, "\uFE91\uFE96 321", "\u0628\u062A 123"},
      {"fa_reverse_pf", false, "\uFE91\uFE96 \u0663\u0662", "\u0628\u062A \u06F2\u06F3"},
      {"fa_reverse", false, "\u0663\u0662", "\u06F2\u06F3"},
      // Brackets are not mirrored: the reversal of visual order turns them back.
      {"reverse", true, "\u0628(\u062A)", "\u0628(\u062A)"},
      {"reverse", true, "", ""},
      {"reverse_pf", true, "", ""},
      {"scribble", true, "\u2230", "\u2230"},
      {"scribble", true, "abc", "\u222D"},
      {"scribble", true, "", "\u222D"},
      {"scribble", false, "abc", "abc"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.to_internal ? E2I(c.kind, c.in) : I2E(c.kind, c.in), c.out)
        << c.kind << " " << c.to_internal << " " << c.in;
  }
}

TEST(HwSimpleRewriterTest, SymbolOperations) {
  RewriterPtr fullwidth = Create("fullwidth");
  EXPECT_EQ(fullwidth->NumSymbols("(a,b)!"), 6);
  EXPECT_EQ(fullwidth->NumSymbols("\uFF08a\uFF0Cb\uFF09\uFF01"), 6);
  std::string out;
  // The range is half-open and counts symbols of the internal form: 0 is the bracket, 1 is a, 2
  // the comma, 3 is b, so [2, 4) is the full-width comma and b.
  fullwidth->SymbolSubstring("(a,b)!", 2, 4, &out);
  EXPECT_EQ(out, "\uFF0Cb");
  std::vector<std::string> symbols = {"kept"};
  fullwidth->SplitIntoSymbols("a!", &symbols);
  EXPECT_EQ(symbols, (std::vector<std::string>{"kept", "a", "\uFF01"}));

  RewriterPtr directionality = Create("directionality");
  // The embedding control is dropped before counting, so three code points make two symbols.
  EXPECT_EQ(directionality->NumSymbols("a\u202Ab"), 2);

  // Lam alef: one symbol fewer than the text.
  RewriterPtr arabic = Create("presentationforms");
  // Lam and alef merge into one ligature, which leaves two symbols. The ligature does not join to
  // the letter after it, so the beh at index 1 takes its isolated form, U+FE8F.
  EXPECT_EQ(arabic->NumSymbols("\u0644\u0627\u0628"), 2);
  arabic->SymbolSubstring("\u0644\u0627\u0628", 1, 2, &out);
  EXPECT_EQ(out, "\uFE8F");

  RewriterPtr traditional = Create("traditionalarabic");
  // Labels are shaped first (ICU shapes presentation forms by their context too), so the
  // cases start from letters.
  const struct {
    std::string label;
    std::vector<std::string> symbols;
  } kSplits[] = {
      // Beh heh beh: initial beh and medial heh are a pair.
      {"\u0628\u0647\u0628", {"\uFE91\uFEEC", "\uFE90"}},
      // Beh lam yeh: initial beh, then the pair medial lam and final yeh.
      {"\u0628\u0644\u064A", {"\uFE91", "\uFEE0\uFEF2"}},
      // Heh beh: initial heh is no first form.
      {"\u0647\u0628", {"\uFEEB", "\uFE90"}},
      // Teh meem, teh meem: two pairs.
      {"\u062A\u0645 \u062A\u0645", {"\uFE97\uFEE2", " ", "\uFE97\uFEE2"}},
      {"a\tb", {"a", "\t", "b"}},
      {"", {}},
  };
  for (const auto& s : kSplits) {
    // The old entry must be gone afterwards, whereas "kept" survived the full-width split above.
    std::vector<std::string> got = {"replaced"};
    traditional->SplitIntoSymbols(s.label, &got);
    EXPECT_EQ(got, s.symbols) << s.label;
    EXPECT_EQ(traditional->NumSymbols(s.label), static_cast<int32_t>(s.symbols.size()));
  }
  // Its substrings count shaped code points.
  traditional->SymbolSubstring("\u0628\u0647\u0628", 1, 2, &out);
  // The shaped text is U+FE91, U+FEEC, U+FE90, and index 1 falls inside the pair that NumSymbols
  // counts as one. Indices for this kind's substrings therefore do not match its symbol list.
  EXPECT_EQ(out, "\uFEEC");

  RewriterPtr scribble = Create("scribble");
  EXPECT_EQ(scribble->NumSymbols(""), 1);
  EXPECT_EQ(scribble->NumSymbols("abc"), 1);
  symbols.clear();
  scribble->SplitIntoSymbols("abc", &symbols);
  EXPECT_EQ(symbols, (std::vector<std::string>{"\u222D"}));
  // ScribbleRewriter does not override SymbolSubstring, so the inherited cut works on the code
  // points of the label itself: [1, 3) of "abc" is "bc", although the label counts as one symbol.
  scribble->SymbolSubstring("abc", 1, 3, &out);
  EXPECT_EQ(out, "bc");
}

TEST(HwSimpleRewriterTest, InvalidUtf8ComesBackUnchanged) {
  hmm_testing::ScopedLogCapture log;
  // The byte 0xFF cannot occur in UTF-8. Valid Arabic letters stand on both sides, so a conversion
  // that handled the valid parts and skipped the bad byte would show.
  const std::string bad = "\u0628\xff\u062A";
  for (const char* kind : {"presentationforms", "reverse_pf", "reverse", "fa_reverse"}) {
    EXPECT_EQ(E2I(kind, bad), bad) << kind;
    EXPECT_EQ(I2E(kind, bad), bad) << kind;
  }
  ArabicPresentationFormsRewriter arabic;
  std::string out;
  arabic.ShapeArabic(bad, &out, 8);
  EXPECT_EQ(out, bad);
  // An invalid label has no symbols, even though the conversions return it whole.
  EXPECT_EQ(Create("reverse")->NumSymbols(bad), 0);
}

// Reads a comma-separated list, "2,0,1" giving {2, 0, 1}; empty text gives an empty map. std::stoi
// throws on an item that is not a number.
std::vector<int> ParseMap(const std::string& text) {
  std::vector<int> map;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) map.push_back(std::stoi(item));
  return map;
}

// Entry v of the map is the logical index of the symbol shown at position v: a, b, c with {2, 0,
// 1} gives "cab". Indices are not checked, so the map must belong to these symbols.
std::string Permute(const std::vector<std::string>& symbols, const std::vector<int>& vtol) {
  std::string out;
  for (int i : vtol) out += symbols[i];
  return out;
}

// Moves ten consecutive digits from one block to another, so U+06F3 becomes U+0663 with the
// arguments used here. The search resumes behind the replacement, which also works when the two
// encodings differ in length. A byte search is enough, because one UTF-8 character never matches
// inside another.
std::string MapDigits(std::string text, char32_t from, char32_t to) {
  for (int d = 0; d < 10; ++d) {
    const std::string f = Utf8(from + d);
    const std::string t = Utf8(to + d);
    for (size_t p = text.find(f); p != std::string::npos; p = text.find(f, p + t.size())) {
      text.replace(p, f.size(), t);
    }
  }
  return text;
}

// Random words of Arabic and Persian letters, Persian digits and blanks: the compatibility
// decomposition of the shaped text (ICU's NFKC, independent of its shaping) is the text with
// Arabic-Indic digits.
TEST(HwSimpleRewriterTest, ShapingDecomposesBackToTheText) {
  std::vector<char32_t> letters;
  for (char32_t c = 0x0621; c <= 0x063A; ++c) letters.push_back(c);
  for (char32_t c = 0x0641; c <= 0x064A; ++c) letters.push_back(c);
  for (char32_t c : {0x067E, 0x0686, 0x0698, 0x06AF, 0x06A9, 0x06CC}) letters.push_back(c);
  UErrorCode status = U_ZERO_ERROR;
  // NFKC recomposes after decomposing, so a form of alef with madda comes back as the single
  // letter U+0622 and not as alef plus a mark. ICU owns the instance; it must not be deleted.
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
  ASSERT_TRUE(U_SUCCESS(status));
  std::mt19937 rng(5000);
  RewriterPtr arabic = Create("presentationforms");
  RewriterPtr persian = Create("fa_presentationforms");
  int changed = 0;
  for (int i = 0; i < 5000; ++i) {
    std::string text;
    const int n = 1 + static_cast<int>(rng() % 8);
    for (int j = 0; j < n; ++j) {
      const unsigned pick = rng() % 8;
      text += pick == 0   ? std::string(" ")
              : pick == 1 ? Utf8(0x06F0 + rng() % 10)
                          : Utf8(letters[rng() % letters.size()]);
    }
    for (LabelRewriter* r : {arabic.get(), persian.get()}) {
      std::string shaped;
      r->ExternalToInternal(text, &shaped);
      changed += shaped != text;
      // toUTF8String appends, so each pass needs a new, empty string.
      std::string back;
      nfkc->normalize(icu::UnicodeString::fromUTF8(shaped), status).toUTF8String(back);
      ASSERT_TRUE(U_SUCCESS(status));
      ASSERT_EQ(back, MapDigits(text, 0x06F0, 0x0660));
    }
  }
  // Without this count, shaping that did nothing would pass for words without digits, since NFKC
  // leaves plain letters alone. There are 10000 conversions, 5000 words by two kinds.
  EXPECT_GT(changed, 9000);
}

// Random mixed strings: each reversed kind gives the reversal of its shaped (or plain) text put
// in visual order by fribidi's visual-to-logical map (fribidi's own output mirrors brackets;
// these converters do not, so the map is applied here).
TEST(HwSimpleRewriterTest, ReversedOrderAgreesWithFribidi) {
  std::ifstream in(RewriterTestDataPath("bidi_cases.txt"));
  ASSERT_TRUE(in.good());
  RewriterPtr arabic = Create("presentationforms");
  std::string hex, raw_map, shaped_map;
  int lines = 0;
  // The text is in hex because >> splits at white space, which the text itself may contain.
  while (in >> hex >> raw_map >> shaped_map) {
    const std::string text = FromHex(hex);
    const std::vector<std::string> plain = Symbols(text);
    // Digits are mapped after reordering here, since Persian digits count as European numbers for
    // the bidi algorithm and Arabic-Indic ones as Arabic numbers, which can change the order.
    // Shaping maps them before reordering, hence the separate map for shaped text. For beh, teh,
    // blank, 1, 2, 3 a map of 3,4,5,2,1,0 gives 1, 2, 3, blank, teh, beh, and the reversal gives
    // beh, teh, blank, 3, 2, 1.
    const std::string reversed =
        MapDigits(simple_rewriters_internal::ReverseCodePoints(Permute(plain, ParseMap(raw_map))),
                  0x06F0, 0x0660);
    EXPECT_EQ(E2I("reverse", text), reversed) << hex;
    EXPECT_EQ(E2I("fa_reverse", text), reversed) << hex;
    std::string shaped;
    arabic->ExternalToInternal(text, &shaped);
    const std::vector<std::string> shaped_symbols = Symbols(shaped);
    // Permute would read out of range if shaping had shortened the text, as it does for lam alef,
    // so the cases must not contain such text.
    ASSERT_EQ(shaped_symbols.size(), plain.size()) << hex;
    const std::string reversed_pf =
        simple_rewriters_internal::ReverseCodePoints(Permute(shaped_symbols, ParseMap(shaped_map)));
    EXPECT_EQ(E2I("reverse_pf", text), reversed_pf) << hex;
    EXPECT_EQ(E2I("fa_reverse_pf", text), reversed_pf) << hex;
    ++lines;
  }
  // The loop ends silently at the first failed read; the count catches a missing or cut-off file.
  EXPECT_EQ(lines, 3000);
}

// Words of Arabic letters, digits and blanks come back from their internal form (digits in the
// form the kind gives back).
TEST(HwSimpleRewriterTest, InternalToExternalInvertsTheReversedKinds) {
  std::vector<char32_t> letters;
  for (char32_t c = 0x0621; c <= 0x063A; ++c) letters.push_back(c);
  for (char32_t c = 0x0641; c <= 0x064A; ++c) letters.push_back(c);
  // Each kind is paired with digits it can return. Persian digits are left out for "reverse", for
  // instance, because they go in as Arabic-Indic and would not come back as Persian.
  const struct {
    const char* kind;
    char32_t digits;
  } kKinds[] = {{"reverse", '0'},           {"reverse", 0x0660},
                {"reverse_pf", '0'},        {"reverse_pf", 0x0660},
                {"fa_reverse", 0x06F0},     {"fa_reverse_pf", 0x06F0},
                {"presentationforms", '0'}, {"fa_presentationforms", 0x06F0}};
  // One generator runs through the whole table, so adding or moving a row changes the words of the
  // rows after it.
  std::mt19937 rng(79);
  for (const auto& k : kKinds) {
    // A single rewriter serves all 500 words, so state left behind by one conversion would show in
    // the next.
    RewriterPtr r = Create(k.kind);
    for (int i = 0; i < 500; ++i) {
      std::string text;
      const int n = 1 + static_cast<int>(rng() % 10);
      for (int j = 0; j < n; ++j) {
        const unsigned pick = rng() % 8;
        text += pick == 0  ? std::string(" ")
                : pick < 3 ? Utf8(k.digits + rng() % 10)
                           : Utf8(letters[rng() % letters.size()]);
      }
      // At least one letter: a text of digits alone is left-to-right, and the digit table
      // turns European-class digits into Arabic-class ones that reorder inside it.
      text += Utf8(letters[rng() % letters.size()]);
      std::string labels, back;
      r->ExternalToInternal(text, &labels);
      r->InternalToExternal(labels, &back);
      ASSERT_EQ(back, text) << k.kind << " " << text;
    }
  }
}

TEST(HwSimpleRewriterTest, ConcurrentUseGivesOneThreadsResults) {
  RewriterPtr reversed = Create("fa_reverse_pf");
  RewriterPtr shaped = Create("presentationforms");
  const std::vector<std::string> labels = {"\u0628\u062A 123", "abc (\u0644\u0627)",
                                           "\u06F1\u06F2 \u0633\u0644\u0627\u0645", "x\u0628y",
                                           "\u0645\u0631\u062D\u0628\u0627 [1]"};
  // Only the first round is recorded, 15 strings from five labels. The other rounds keep the
  // threads busy at the same time on the shared converters and the shaping.
  auto run = [&] {
    std::vector<std::string> out;
    for (int round = 0; round < 50; ++round) {
      for (const std::string& l : labels) {
        std::string a, b, c;
        reversed->ExternalToInternal(l, &a);
        reversed->InternalToExternal(a, &b);
        shaped->ExternalToInternal(l, &c);
        if (round == 0) {
          out.push_back(a);
          out.push_back(b);
          out.push_back(c);
        }
      }
    }
    return out;
  };
  const std::vector<std::string> expected = run();
  // Sized before any thread starts, because the threads hold references to its elements and a
  // later reallocation would leave them dangling.
  std::vector<std::vector<std::string>> results(8);
  std::vector<std::thread> threads;
  threads.reserve(results.size());
  // r names the vector element itself, so the captured reference outlives the loop step, and each
  // thread writes only its own slot. The results are read after the joins.
  for (auto& r : results) threads.emplace_back([&r, &run] { r = run(); });
  for (auto& t : threads) t.join();
  for (const auto& r : results) EXPECT_EQ(r, expected);
}

}  // namespace
}  // namespace research_handwriting
