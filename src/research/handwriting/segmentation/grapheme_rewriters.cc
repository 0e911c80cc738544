/*
 * Splits recognizer labels into symbols, either whole graphemes or smaller pieces of Indic,
 * Sinhala and Khmer graphemes, and folds multi-code-point vowel spellings into single letters. A
 * label is first broken into graphemes; the sub-grapheme rewriters then pass these to
 * AppendGraphemePieces, which takes pieces from a process-wide cache or cuts them with regular
 * expressions. Cut rules mark each cut with a tab, and SplitAtTabs turns the marked text into
 * pieces. The cache is keyed by rewriter name and grapheme and guarded by one mutex, which is held
 * for look-ups and stores but not while a grapheme is being cut.
 */
#include "research/handwriting/segmentation/grapheme_rewriters.h"

#include <re2/re2.h>

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <utility>

#include "base/port/logging.h"
#include "base/port/mutex.h"
#include "research/ocr/util/segment_iterator.h"
#include "util/utf8/internal/unilib.h"

namespace research_handwriting {
namespace {

using label_rewrite_internal::Replacement;

// Every row but one replaces a sequence by a single letter, such as U+0905 U+093E by U+0906. The
// U+0972 row goes the other way and produces two code points, so a replaced text can also grow.
const Replacement kDevanagariVowelReplacements[] = {
    {"\u0905\u0946", "\u0904"}, {"\u0905\u093E", "\u0906"}, {"\u0930\u094D\u0907", "\u0908"},
    {"\u0909\u0941", "\u090A"}, {"\u090F\u0945", "\u090D"}, {"\u090F\u0946", "\u090E"},
    {"\u090F\u0947", "\u0910"}, {"\u0905\u0949", "\u0911"}, {"\u0906\u0945", "\u0911"},
    {"\u0905\u094A", "\u0912"}, {"\u0906\u0946", "\u0912"}, {"\u0905\u094B", "\u0913"},
    {"\u0906\u0947", "\u0913"}, {"\u0905\u094C", "\u0914"}, {"\u0906\u0948", "\u0914"},
    {"\u0972", "\u0905\u0945"}, {"\u0905\u093A", "\u0973"}, {"\u0905\u093B", "\u0974"},
    {"\u0906\u093A", "\u0974"}, {"\u0905\u094F", "\u0975"}, {"\u0905\u0956", "\u0976"},
    {"\u0905\u0957", "\u0977"},
};

const Replacement kGurmukhiVowelReplacements[] = {
    {"\u0A05\u0A3E", "\u0A06"}, {"\u0A72\u0A3F", "\u0A07"}, {"\u0A72\u0A40", "\u0A08"},
    {"\u0A73\u0A41", "\u0A09"}, {"\u0A73\u0A42", "\u0A0A"}, {"\u0A72\u0A47", "\u0A0F"},
    {"\u0A05\u0A48", "\u0A10"}, {"\u0A73\u0A4B", "\u0A13"}, {"\u0A05\u0A4C", "\u0A14"},
};

// The three-code-point rows come before their two-code-point prefix.
const Replacement kGujaratiVowelReplacements[] = {
    {"\u0A85\u0ABE\u0AC5", "\u0A93"}, {"\u0A85\u0ABE\u0AC8", "\u0A94"}, {"\u0A85\u0ABE", "\u0A86"},
    {"\u0A85\u0AC5", "\u0A8D"},       {"\u0A85\u0AC7", "\u0A8F"},       {"\u0A85\u0AC8", "\u0A90"},
    {"\u0A85\u0AC9", "\u0A91"},       {"\u0A85\u0ACB", "\u0A93"},       {"\u0A85\u0ACC", "\u0A94"},
    {"\u0AC5\u0ABE", "\u0AC9"},
};

// Conjuncts that the half-form cut separates and that stay one piece.
const Replacement kDevanagariConjuncts[] = {
    {"\u0915\u094D\t\u0937", "\u0915\u094D\u0937"}, {"\u091C\u094D\t\u091E", "\u091C\u094D\u091E"},
    {"\u091E\u094D\t\u091C", "\u091E\u094D\u091C"}, {"\u0919\u094D\t\u0915", "\u0919\u094D\u0915"},
    {"\u0919\u094D\t\u0916", "\u0919\u094D\u0916"}, {"\u0919\u094D\t\u0917", "\u0919\u094D\u0917"},
    {"\u0919\u094D\t\u0918", "\u0919\u094D\u0918"}, {"\u091F\u094D\t\u091F", "\u091F\u094D\u091F"},
    {"\u091F\u094D\t\u0920", "\u091F\u094D\u0920"}, {"\u0920\u094D\t\u0920", "\u0920\u094D\u0920"},
};

// The symbols of a split, counted as the fatal bound check shows them.
struct SymbolList {
  std::vector<std::string> list;
  int32_t size() const { return static_cast<int32_t>(list.size()); }
};

// The sub-grapheme cache: (kind name, grapheme) -> pieces.
struct KeyHash {
  // The standard library has no hash for pairs. Shifting the first hash into the second makes the
  // result depend on the order of the two strings, so swapped strings do not collide
  // systematically.
  size_t operator()(const std::pair<std::string, std::string>& key) const {
    const size_t h = std::hash<std::string>()(key.first);
    return h ^ (std::hash<std::string>()(key.second) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
  }
};
typedef std::unordered_map<std::pair<std::string, std::string>, std::vector<std::string>, KeyHash>
    PieceCache;

Mutex* CacheMutex() {
  // Allocated on first use, which the language makes thread-safe for a local static, and never
  // deleted, so it stays usable while other static objects are being destroyed.
  static Mutex* mu = new Mutex;
  return mu;
}
PieceCache* cache = nullptr;  // guarded by CacheMutex(); made on first use, never freed

PieceCache* GetCache() {
  // The caller must hold CacheMutex(), as neither the null test nor the creation is protected
  // here. The 100 is a starting bucket count, not a limit on entries.
  if (cache == nullptr) cache = new PieceCache(100);
  return cache;
}

}  // namespace

namespace grapheme_rewriters_internal {

std::unique_ptr<re2::RE2> CompileRule(const std::string& pattern) {
  // A compiled RE2 may be matched from several threads at once, so the rules can be used without
  // taking the cache lock.
  return std::unique_ptr<re2::RE2>(new re2::RE2(pattern));
}

void SplitAtTabs(const std::string& text, std::vector<std::string>* pieces) {
  pieces->clear();
  size_t start = 0;
  while (start <= text.size()) {
    size_t tab = text.find('\t', start);
    if (tab == std::string::npos) tab = text.size();
    // Empty stretches are dropped, so a leading, trailing or doubled tab adds no piece: "a\t\tb\t"
    // gives "a" and "b". Rules may therefore put a tab at either end of a grapheme without harm.
    if (tab > start) pieces->push_back(text.substr(start, tab - start));
    start = tab + 1;
  }
}

size_t CacheSizeForTesting() {
  ScopedMutexLock lock(CacheMutex());
  // Reads the pointer directly instead of calling GetCache(), so that asking for the size does not
  // create the cache.
  return cache == nullptr ? 0 : cache->size();
}

}  // namespace grapheme_rewriters_internal

using grapheme_rewriters_internal::CompileRule;
using grapheme_rewriters_internal::SplitAtTabs;

// Graphemes.

void GraphemeRewriter::SplitIntoGraphemes(const std::string& label,
                                          std::vector<std::string>* graphemes) {
  ocr::SegmentIterator it(ocr::NewGraphemeBreakIterator());
  for (it.Reset(label); !it.Done(); it.Next()) {
    const TextSpan segment = it.Current();
    // Copies the segment, so the graphemes do not depend on the label's storage. They are
    // appended; entries already in the vector stay.
    graphemes->emplace_back(segment.data(), segment.length());
  }
}

bool GraphemeRewriter::ReplaceVowelLetters(std::string* text) {
  // The copy is what the return value is judged by: true means the text differs after all three
  // tables have run. The tables cover separate scripts, so none of them touches what another one
  // produced.
  const std::string before = *text;
  ApplyReplacements(kDevanagariVowelReplacements, text);
  ApplyReplacements(kGurmukhiVowelReplacements, text);
  ApplyReplacements(kGujaratiVowelReplacements, text);
  return *text != before;
}

int32_t GraphemeRewriter::NumSymbols(const std::string& label) const {
  std::vector<std::string> symbols;
  // Counting through SplitIntoSymbols keeps the count in line with the indices SymbolSubstring
  // accepts.
  SplitIntoSymbols(label, &symbols);
  return static_cast<int32_t>(symbols.size());
}

void GraphemeRewriter::SplitIntoSymbols(const std::string& label,
                                        std::vector<std::string>* symbols) const {
  SplitIntoGraphemes(label, symbols);
}

void GraphemeRewriter::SymbolSubstring(const std::string& label, int32_t start, int32_t end,
                                       std::string* out) const {
  SymbolList chars;
  SplitIntoSymbols(label, &chars.list);
  // The range is half-open and counted in symbols. Together the three checks keep every index
  // below within the list; start equal to end is allowed and gives an empty string.
  CHECK(start >= 0);
  CHECK(end <= chars.size());
  CHECK(start <= end);
  size_t offset = 0;
  size_t length = 0;
  // Turns symbol positions into bytes: sizes before start add to the offset, the others to the
  // length. With symbols of 3, 3 and 6 bytes, start 1 and end 3, the offset is 3 and the length 9.
  for (int32_t i = 0; i < end; ++i) (i < start ? offset : length) += chars.list[i].size();
  // Symbols of a label in the wrong form need not concatenate to it: stay inside the label.
  offset = std::min(offset, label.size());
  *out = label.substr(offset, std::min(length, label.size() - offset));
}

std::string GraphemeRewriter::name() const { return "graphemes"; }

void GraphemeRewriter::InternalToExternal(const std::string& labels, std::string* text) const {
  *text = labels;
  if (ReplaceVowelLetters(text)) {
    // Labels are user text: the line tells the sizes only.
    LOG(INFO) << "Devanagari replacement " << labels.size() << " bytes -> " << text->size()
              << " bytes";
  }
}

// Sub-graphemes.

SubGraphemeRewriter::SubGraphemeRewriter()
    : devanagari_vowel_(CompileRule("(.*)(ो|ा|ी|ॣ|ौ|ॉ)(ँ|ं|ः)?$")),
      devanagari_visarga_(CompileRule("ः$")),
      devanagari_half_(
          CompileRule("(क|ख|ग|घ|ङ|च|छ|ज|झ|ञ|ट|ठ|ड|ढ|ण|त|थ|द|ध|न|ऩ|प|फ|ब|भ|म|य|ल|ळ|ऴ|व|श|ष|स|ह)"
                      "(़)?(्)")),
      devanagari_da_(CompileRule("द्\t(घ|द|ध|ब|भ|म|य|व)")),
      devanagari_ha_(CompileRule("ह्\t(ण|न|म|य|र|ल|व)")),
      gurmukhi_vowel_(CompileRule("(.*)(ਾ|ੀ)(ਁ|ਂ|ਃ)?$")),
      gujarati_vowel_(CompileRule("(.*)(ા|ી|ૉ|ો|ૌ)(ઁ|ં|ઃ)?$")),
      sinhala_sign_(CompileRule("(.*[^\\x{200D}])([ංඃ])$")),
      khmer_vowel_(CompileRule("(.*[^\\x{200C}\\x{200D}])(\\x{200C}?[ិីឹឺុូួ])(.*)")),
      khmer_final_(CompileRule("(.+)([ំ់៍៎៏័៑][ះៈ]?)$")),
      khmer_visarga_(CompileRule("(.+)([ះៈ])$")) {}

SubGraphemeRewriter::~SubGraphemeRewriter() {}

void SubGraphemeRewriter::SplitIntoSymbols(const std::string& label,
                                           std::vector<std::string>* symbols) const {
  std::vector<std::string> graphemes;
  // The label is split as it stands, without replacing vowel letters first.
  SplitIntoGraphemes(label, &graphemes);
  AppendGraphemePieces(*this, graphemes, symbols);
}

std::string SubGraphemeRewriter::name() const { return "subgraphemes"; }

void SubGraphemeRewriter::InternalToExternal(const std::string& labels, std::string* text) const {
  *text = labels;
  ReplaceVowelLetters(text);
}

// Tries one script after another and keeps the first result with at least two pieces. Khmer comes
// last and its result is kept even when nothing was cut, so an ordinary grapheme that no rule
// matches comes back as one piece.
void SubGraphemeRewriter::SplitIntoSubgraphemes(const std::string& grapheme,
                                                std::vector<std::string>* pieces) const {
  using re2::RE2;
  // Devanagari.
  std::string s = grapheme;
  // The vowel sign at the end is cut off together with a nasal sign or visarga after it.
  RE2::Replace(&s, *devanagari_vowel_, "\\1\t\\2\\3");
  // Runs on the already marked text, so a visarga that moved along with a vowel sign is separated
  // again: काः becomes क, ा and ः.
  RE2::Replace(&s, *devanagari_visarga_, "\tः");
  // Looks at the original grapheme: one of these three characters anywhere in it turns off the
  // half-form cut and with it the joins that follow.
  if (grapheme.find("ि") == std::string::npos && grapheme.find("र") == std::string::npos &&
      grapheme.find("ऱ") == std::string::npos) {
    // Puts a tab after every consonant with virama, so स्त becomes स् and त. The next three steps
    // remove tabs again for conjuncts that stay whole, such as क्ष, and so have to run after this
    // one.
    RE2::GlobalReplace(&s, *devanagari_half_, "\\1\\2\\3\t");
    ApplyReplacements(kDevanagariConjuncts, &s);
    RE2::GlobalReplace(&s, *devanagari_da_, "द्\\1");
    RE2::GlobalReplace(&s, *devanagari_ha_, "ह्\\1");
  }
  SplitAtTabs(s, pieces);
  if (pieces->size() >= 2) return;
  // Gurmukhi, Gujarati, Sinhala: one cut each.
  const std::pair<const RE2*, const char*> kOneCut[] = {
      {gurmukhi_vowel_.get(), "\\1\t\\2\\3"},
      {gujarati_vowel_.get(), "\\1\t\\2\\3"},
      {sinhala_sign_.get(), "\\1\t\\2"},
  };
  for (const auto& cut : kOneCut) {
    // Every attempt restarts from the untouched grapheme, since the previous one may have left its
    // marks in s.
    s = grapheme;
    RE2::Replace(&s, *cut.first, cut.second);
    SplitAtTabs(s, pieces);
    if (pieces->size() >= 2) return;
  }
  // Khmer, whose result stands.
  s = grapheme;
  // The three Khmer rules build on each other's marks, so one grapheme can be cut more than once:
  // កុំ is first cut before ុ and then before ំ, which gives three pieces. A U+200C in front of
  // the vowel goes with the vowel.
  RE2::Replace(&s, *khmer_vowel_, "\\1\t\\2\\3");
  RE2::Replace(&s, *khmer_final_, "\\1\t\\2");
  RE2::Replace(&s, *khmer_visarga_, "\\1\t\\2");
  SplitAtTabs(s, pieces);
}

// False lets SplitUncached return a single code point whole, without consulting the cache or the
// rules.
bool SubGraphemeRewriter::IsReordering() const { return false; }

void ReorderingSubgraphemeRewriter::SplitIntoSymbols(const std::string& label,
                                                     std::vector<std::string>* symbols) const {
  std::string text;
  // The label is brought into external form before it is split, so the symbols need not add up to
  // the label's own bytes; SymbolSubstring limits its range for that reason.
  InternalToExternal(label, &text);
  std::vector<std::string> graphemes;
  SplitIntoGraphemes(text, &graphemes);
  AppendGraphemePieces(*this, graphemes, symbols);
}

// True sends even single code points through the cache and SplitIntoSubgraphemes.
bool ReorderingSubgraphemeRewriter::IsReordering() const { return true; }

void ReorderingSubgraphemeRewriter::SplitIntoInternalGrapheme(
    const std::string& grapheme, std::vector<std::string>* pieces) const {
  // Exactly one piece results, the converted grapheme, whatever the vector held before.
  pieces->clear();
  std::string internal;
  ExternalToInternal(grapheme, &internal);
  pieces->push_back(internal);
}

namespace {

// How a grapheme is cut without the cache, if it is: -1 cached kinds of grapheme, else the
// pieces are written to `pieces` and 1 is returned.
int SplitUncached(const SubGraphemeRewriter& rewriter, const std::string& grapheme,
                  std::vector<std::string>* pieces) {
  // An empty grapheme counts as handled and has no pieces. Returning here also keeps begin() + 1
  // below within the string.
  if (grapheme.empty()) return 1;
  // Invalid UTF-8 stays one piece and reaches neither the rules nor the cache. The test has to
  // come before the code point test, which relies on valid lead and trail bytes.
  if (!UniLib::IsStructurallyValid(grapheme.data(), static_cast<int>(grapheme.size()))) {
    label_rewrite_internal::LogInvalidUtf8(grapheme);
    pieces->push_back(grapheme);
    return 1;
  }
  // One code point: no trail byte after the first (the grapheme is valid UTF-8).
  if (!rewriter.IsReordering() && std::none_of(grapheme.begin() + 1, grapheme.end(),
                                               [](char c) { return !UniLib::IsTrailByte(c); })) {
    pieces->push_back(grapheme);
    return 1;
  }
  return -1;
}

// Cuts a grapheme that missed the cache (without the lock) and stores its pieces.
void CutAndStore(const SubGraphemeRewriter& rewriter, std::pair<std::string, std::string> key,
                 std::vector<std::string>* pieces) {
  // Two threads that miss the same grapheme may both cut it; the later store then simply
  // overwrites the entry. The key is still needed here and is moved only into the map afterwards.
  rewriter.SplitIntoSubgraphemes(key.second, pieces);
  ScopedMutexLock lock(CacheMutex());
  (*GetCache())[std::move(key)] = *pieces;
}

}  // namespace

void SplitGraphemeCached(const SubGraphemeRewriter& rewriter, const std::string& grapheme,
                         std::vector<std::string>* pieces) {
  pieces->clear();
  if (SplitUncached(rewriter, grapheme, pieces) > 0) return;
  std::pair<std::string, std::string> key(rewriter.name(), grapheme);
  {
    // The pieces are copied out while the lock is held, because another thread may write the same
    // entry. The block ends before CutAndStore, which takes the mutex itself.
    ScopedMutexLock lock(CacheMutex());
    PieceCache* map = GetCache();
    auto it = map->find(key);
    if (it != map->end()) {
      *pieces = it->second;
      return;
    }
  }
  CutAndStore(rewriter, std::move(key), pieces);
}

void AppendGraphemePieces(const SubGraphemeRewriter& rewriter,
                          const std::vector<std::string>& graphemes,
                          std::vector<std::string>* symbols) {
  // One look-up pass under one lock; graphemes that miss are cut afterwards, unlocked, and
  // their pieces put in place.
  std::vector<std::pair<size_t, size_t>> misses;  // (grapheme index, insertion position)
  // The name stays fixed for the whole call; only the grapheme half of the key changes from one
  // look-up to the next.
  std::pair<std::string, std::string> key(rewriter.name(), std::string());
  {
    ScopedMutexLock lock(CacheMutex());
    PieceCache* map = GetCache();
    for (size_t i = 0; i < graphemes.size(); ++i) {
      // Pieces are appended straight to symbols, so graphemes handled without the cache land in
      // their place in the output.
      if (SplitUncached(rewriter, graphemes[i], symbols) > 0) continue;
      key.second = graphemes[i];
      auto it = map->find(key);
      if (it != map->end()) {
        symbols->insert(symbols->end(), it->second.begin(), it->second.end());
      } else {
        // The current size is where the missing pieces belong. If the first grapheme gives two
        // cached pieces, the second misses and the third gives one, the miss is noted as (1, 2)
        // and its pieces later go in at index 2.
        misses.emplace_back(i, symbols->size());
      }
    }
  }
  // Insert from the back so earlier positions stay valid.
  std::vector<std::string> pieces;
  // Neighbouring misses can share a position; going backwards inserts the later grapheme first,
  // and the earlier one then pushes it to the right, which restores their order.
  for (auto m = misses.rbegin(); m != misses.rend(); ++m) {
    key.second = graphemes[m->first];
    // The key is passed by copy because the next round reuses its name. A grapheme that missed
    // twice in one label is cut twice, with the same entry stored again.
    CutAndStore(rewriter, key, &pieces);
    symbols->insert(symbols->begin() + static_cast<std::ptrdiff_t>(m->second), pieces.begin(),
                    pieces.end());
  }
}

// The names registered here are the ones name() returns, and for the sub-grapheme rewriter that
// name is also the first half of its cache keys.
REGISTER_REF_COUNTED_CLASS(LabelRewriter, std::string, GraphemeRewriter, "graphemes");
REGISTER_REF_COUNTED_CLASS(LabelRewriter, std::string, SubGraphemeRewriter, "subgraphemes");

}  // namespace research_handwriting
