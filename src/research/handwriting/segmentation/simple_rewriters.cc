#include "research/handwriting/segmentation/simple_rewriters.h"

#include <unicode/uchar.h>
#include <unicode/ushape.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <set>
#include <utility>

#include "util/utf8/internal/unilib.h"

namespace research_handwriting {
namespace {

using label_rewrite_internal::Replacement;

// Each entry swaps one code point for one code point, so the replacement leaves the number of code
// points unchanged.
const Replacement kFullWidth[] = {
    {",", "\uFF0C"}, {"?", "\uFF1F"}, {"(", "\uFF08"},  {")", "\uFF09"}, {"!", "\uFF01"},
    {";", "\uFF1B"}, {":", "\uFF1A"}, {"\"", "\uFF02"}, {"'", "\uFF07"},
};

// The embedding marks and their terminator vanish, but the zero-width non-joiner U+200C becomes a
// space: dropping it would make its two neighbours adjacent, and shaping would then join them.
const Replacement kDirectionality[] = {
    {"\u202A", ""},
    {"\u202B", ""},
    {"\u202C", ""},
    {"\u200C", " "},
};

// Maps the Persian digits onto the Arabic-Indic ones, so labels use a single set. The mapping
// loses which set the text had: U+06F3 and U+0663 both end up as U+0663.
const Replacement kToArabicIndicDigits[] = {
    {"\u06F0", "\u0660"}, {"\u06F1", "\u0661"}, {"\u06F2", "\u0662"}, {"\u06F3", "\u0663"},
    {"\u06F4", "\u0664"}, {"\u06F5", "\u0665"}, {"\u06F6", "\u0666"}, {"\u06F7", "\u0667"},
    {"\u06F8", "\u0668"}, {"\u06F9", "\u0669"},
};

// The inverse table, applied as the last step of the Persian kinds' way out. It turns every
// Arabic-Indic digit into a Persian one, including those that were Arabic-Indic in the original
// text.
const Replacement kToPersianDigits[] = {
    {"\u0660", "\u06F0"}, {"\u0661", "\u06F1"}, {"\u0662", "\u06F2"}, {"\u0663", "\u06F3"},
    {"\u0664", "\u06F4"}, {"\u0665", "\u06F5"}, {"\u0666", "\u06F6"}, {"\u0667", "\u06F7"},
    {"\u0668", "\u06F8"}, {"\u0669", "\u06F9"},
};

// Presentation-form pairs of the traditional font: the first form, then every second form it
// joins with.
const Replacement kLigatures[] = {
    {"\uFE91", "\uFEEC\uFEE2\uFEE4\uFEA0\uFEA4\uFEA8"},
    {"\uFE97", "\uFEEC\uFEE2\uFEE4\uFEA0\uFEA4\uFEA8"},
    {"\uFE9B", "\uFEE2\uFEE4"},
    {"\uFEE7", "\uFEE4\uFEA0\uFEA4\uFEA8"},
    {"\uFEF3", "\uFEE4\uFEA0\uFEA4\uFEA8"},
    {"\uFEE3", "\uFEE4\uFEA0\uFEA4\uFEA8"},
    {"\uFEDF", "\uFEE2\uFEA8\uFEA4\uFEA0\uFEEC"},
    {"\uFEE0", "\uFEE2\uFEA6\uFEA2\uFE9E\uFEF2"},
    {"\uFE9C", "\uFEE2\uFEF2"},
    {"\uFEF4", "\uFEE2\uFEF2"},
    {"\uFE98", "\uFEE2\uFEF2"},
    {"\uFEE8", "\uFEE2\uFEF2"},
    {"\uFE92", "\uFEE2\uFEF2"},
    {"\uFED4", "\uFEF2"},
    {"\uFE9F", "\uFEE4"},
    {"\uFEA3", "\uFEE4"},
    {"\uFEA7", "\uFEE4"},
};

// Serialises every ICU shaping call of the Arabic kinds.
Mutex* ShapingLock() {
  // Created on first use, which C++ makes thread-safe, and never deleted, so it stays usable while
  // other statics are being destroyed.
  static Mutex* mu = new Mutex;
  return mu;
}

std::string Strip(const std::string& text) {
  std::string out = text;
  ApplyReplacements(kDirectionality, &out);
  return out;
}

// Right-to-left when any code point is of bidi class R, AL, RLE or RLO.
bool HasRightToLeft(const std::string& text) {
  // One such code point anywhere is enough, so the answer does not depend on the order of the
  // text. A string and its reordered form therefore get the same base direction, which the way
  // back relies on.
  const char* s = text.data();
  const int32_t n = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < n;) {
    UChar32 c;
    U8_NEXT(s, i, n, c);
    // U8_NEXT yields a negative value for ill-formed bytes but still moves i forward, so the loop
    // skips them and ends.
    if (c < 0) continue;
    switch (u_charDirection(c)) {
      case U_RIGHT_TO_LEFT:
      case U_RIGHT_TO_LEFT_ARABIC:
      case U_RIGHT_TO_LEFT_EMBEDDING:
      case U_RIGHT_TO_LEFT_OVERRIDE:
        return true;
      // Digits fall here too: U+0660 to U+0669 are of class AN and U+06F0 to U+06F9 of class EN,
      // so a label of digits alone counts as left-to-right.
      default:
        break;
    }
  }
  return false;
}

// The ordered pairs (first form, second form) of the traditional font, each form one code
// point's bytes. No second form is a first form, so pairs never chain.
const std::set<std::pair<std::string, std::string>>& LigaturePairs() {
  // Built once on first use and never freed. The plain LabelRewriter does the splitting, so
  // building the set does not go through the traditional font's own SplitIntoSymbols, which needs
  // this set.
  static const auto* pairs = [] {
    auto* set = new std::set<std::pair<std::string, std::string>>;
    for (const Replacement& r : kLigatures) {
      std::vector<std::string> seconds;
      LabelRewriter().SplitIntoSymbols(r.to, &seconds);
      for (const std::string& second : seconds) set->emplace(r.from, second);
    }
    return set;
  }();
  return *pairs;
}

}  // namespace

namespace simple_rewriters_internal {

// Reverses whole code points, not bytes: the bytes 61 C3 A9 become C3 A9 61. Applying it twice
// gives back the input, which lets both directions of the reversed kinds use it. Text that is not
// valid UTF-8 comes back unchanged. A combining mark ends up before its base letter.
std::string ReverseCodePoints(const std::string& text) {
  if (!UniLib::IsStructurallyValid(text.data(), static_cast<int>(text.size()))) return text;
  std::string out;
  out.reserve(text.size());
  size_t end = text.size();
  while (end > 0) {
    // Walks back over trail bytes to the lead byte; the validity check above guarantees that there
    // is one.
    size_t start = end - 1;
    while (start > 0 && UniLib::IsTrailByte(text[start])) --start;
    out.append(text, start, end - start);
    end = start;
  }
  return out;
}

}  // namespace simple_rewriters_internal

using simple_rewriters_internal::ReverseCodePoints;

// Full width.

int32_t FullWidthRewriter::NumSymbols(const std::string& label) const {
  // Counts the label unconverted, since kFullWidth replaces code points one for one.
  return LabelRewriter::NumSymbols(label);
}

void FullWidthRewriter::SplitIntoSymbols(const std::string& label,
                                         std::vector<std::string>* symbols) const {
  std::string internal;
  // Converted first so the symbols match the internal labels: "a," yields "a" and U+FF0C.
  ExternalToInternal(label, &internal);
  LabelRewriter::SplitIntoSymbols(internal, symbols);
}

void FullWidthRewriter::SymbolSubstring(const std::string& label, int32_t start, int32_t end,
                                        std::string* out) const {
  std::string internal;
  ExternalToInternal(label, &internal);
  LabelRewriter::SymbolSubstring(internal, start, end, out);
}

std::string FullWidthRewriter::name() const { return "fullwidth"; }

void FullWidthRewriter::ExternalToInternal(const std::string& text, std::string* labels) const {
  *labels = text;
  ApplyReplacements(kFullWidth, labels);
}

// Directionality controls, and the symbol operations of every kind below it.

int32_t RemoveDirectionalityControlCharsRewriter::NumSymbols(const std::string& label) const {
  // Unlike the full-width kind this must convert before counting, because stripping shortens the
  // text: U+202B, a, b, U+202C counts as the two symbols a and b.
  std::string internal;
  ExternalToInternal(label, &internal);
  return LabelRewriter::NumSymbols(internal);
}

void RemoveDirectionalityControlCharsRewriter::SplitIntoSymbols(
    const std::string& label, std::vector<std::string>* symbols) const {
  std::string internal;
  ExternalToInternal(label, &internal);
  LabelRewriter::SplitIntoSymbols(internal, symbols);
}

void RemoveDirectionalityControlCharsRewriter::SymbolSubstring(const std::string& label,
                                                               int32_t start, int32_t end,
                                                               std::string* out) const {
  // start and end apply to the converted text, so positions taken from the raw label are off once
  // a control has been removed.
  std::string internal;
  ExternalToInternal(label, &internal);
  LabelRewriter::SymbolSubstring(internal, start, end, out);
}

void RemoveDirectionalityControlCharsRewriter::ExternalToInternal(const std::string& text,
                                                                  std::string* labels) const {
  *labels = Strip(text);
}

// Presentation forms.

void ArabicPresentationFormsRewriter::ShapeArabic(const std::string& in, std::string* out,
                                                  int32_t options) const {
  // The buffers cover the worst case. UTF-8 never takes fewer bytes than UTF-16 takes units, and a
  // lam-alef ligature of 3 bytes unshapes into only 2 units. The extra element leaves room for the
  // terminator. This method takes no lock itself; its callers hold ShapingLock.
  const int32_t length = static_cast<int32_t>(in.size());
  std::unique_ptr<UChar[]> utf16(new UChar[length + 1]);
  std::unique_ptr<UChar[]> shaped(new UChar[length + 1]);
  std::unique_ptr<char[]> utf8(new char[4 * static_cast<size_t>(length) + 1]);
  UErrorCode status = U_ZERO_ERROR;
  int32_t units = 0;
  u_strFromUTF8(utf16.get(), length + 1, &units, in.data(), length, &status);
  // Shaping and the conversion back run only while status is good, so a failure at any step
  // reaches the single fallback below, and out is not written before then.
  const int32_t shaped_units = U_SUCCESS(status)
                                   ? u_shapeArabic(utf16.get(), units, shaped.get(), length + 1,
                                                   static_cast<uint32_t>(options), &status)
                                   : 0;
  int32_t bytes = 0;
  if (U_SUCCESS(status)) {
    u_strToUTF8(utf8.get(), 4 * length + 1, &bytes, shaped.get(), shaped_units, &status);
  }
  if (U_FAILURE(status)) {
    // Not UTF-8, or text ICU cannot shape: the text stays as it was.
    *out = in;
    return;
  }
  out->assign(utf8.get(), bytes);
}

// Stripping comes first so that the space standing for U+200C already separates the letters when
// ICU picks their joined forms.
std::string ArabicPresentationFormsRewriter::Shape(const std::string& text) const {
  const std::string stripped = Strip(text);
  std::string shaped;
  {
    // The inner scope limits the lock to the ICU call; the digit replacement runs outside it.
    ScopedMutexLock lock(ShapingLock());
    ShapeArabic(stripped, &shaped, U_SHAPE_LETTERS_SHAPE);
  }
  ApplyReplacements(kToArabicIndicDigits, &shaped);
  return shaped;
}

// Turns presentation forms back into base letters. Digits stay as the labels have them, so the
// Persian kinds convert them afterwards.
std::string ArabicPresentationFormsRewriter::Unshape(const std::string& labels) const {
  std::string text;
  ScopedMutexLock lock(ShapingLock());
  ShapeArabic(labels, &text, U_SHAPE_LETTERS_UNSHAPE);
  return text;
}

void ArabicPresentationFormsRewriter::ExternalToInternal(const std::string& text,
                                                         std::string* labels) const {
  *labels = Shape(text);
}

void ArabicPresentationFormsRewriter::InternalToExternal(const std::string& labels,
                                                         std::string* text) const {
  *text = Unshape(labels);
}

// Traditional font.

int32_t ArabicTraditionalFontRewriter::NumSymbols(const std::string& label) const {
  // Merged pairs count once, so the count has to come from the split itself.
  std::vector<std::string> symbols;
  SplitIntoSymbols(label, &symbols);
  return static_cast<int32_t>(symbols.size());
}

void ArabicTraditionalFontRewriter::SplitIntoSymbols(const std::string& label,
                                                     std::vector<std::string>* symbols) const {
  std::vector<std::string> pieces;
  ArabicPresentationFormsRewriter::SplitIntoSymbols(label, &pieces);
  // Neighbouring forms of a pair become one symbol. Pieces are joined as neighbours, not
  // through a separator in the text, so a label holding a tab keeps its symbols.
  const auto& pairs = LigaturePairs();
  symbols->clear();
  for (std::string& piece : pieces) {
    // The pieces U+FE91, U+FEEC, U+FEE4 give two symbols: the first two merge, and the merged
    // string equals no first form, so U+FEE4 starts a new symbol.
    if (!symbols->empty() && pairs.count({symbols->back(), piece}) > 0) {
      symbols->back() += piece;
    } else {
      symbols->push_back(std::move(piece));
    }
  }
}

// Persian presentation forms.

void PersianPresentationFormsRewriter::InternalToExternal(const std::string& labels,
                                                          std::string* text) const {
  *text = Unshape(labels);
  ApplyReplacements(kToPersianDigits, text);
}

// Reversed display order.

ArabicReverseDisplayOrderPresentationFormsRewriter::Pair::Pair(int reordering_mode)
    : converter(reordering_mode, UBIDI_KEEP_BASE_COMBINING) {}

// Two converters, one per direction: the default mode takes logical order to visual order, the
// inverse mode takes it back. As each has its own mutex, the two directions do not block each
// other.
ArabicReverseDisplayOrderPresentationFormsRewriter::
    ArabicReverseDisplayOrderPresentationFormsRewriter()
    : visual_(new Pair(UBIDI_REORDER_DEFAULT)),
      logical_(new Pair(UBIDI_REORDER_INVERSE_LIKE_DIRECT)) {}

std::string ArabicReverseDisplayOrderPresentationFormsRewriter::Reorder(Pair* pair,
                                                                        const std::string& text) {
  // Worked out before the lock is taken, as it touches no shared state. The result sets the base
  // direction of the whole text.
  const bool rtl = HasRightToLeft(text);
  // The converter writes into this buffer, which is as long as the text in bytes. For empty text
  // &out[0] still points at the string's terminator.
  std::string out(text.size(), '\0');
  ScopedMutexLock lock(&pair->mutex);
  if (!pair->converter.Convert(rtl, text.data(), static_cast<int32_t>(text.size()), &out[0],
                               nullptr)) {
    return text;  // refused (logged by the converter): the order stays as it was
  }
  return out;
}

std::string ArabicReverseDisplayOrderPresentationFormsRewriter::ToVisual(
    const std::string& text) const {
  return Reorder(visual_.get(), text);
}

std::string ArabicReverseDisplayOrderPresentationFormsRewriter::ToLogical(
    const std::string& text) const {
  return Reorder(logical_.get(), text);
}

// Shaping precedes reordering because ICU is asked to join letters in logical order. The final
// reversal makes right-to-left text read forwards again and left-to-right runs backwards: alef,
// bet, space, 1, 2 is displayed as 1, 2, space, bet, alef and becomes alef, bet, space, 2, 1.
void ArabicReverseDisplayOrderPresentationFormsRewriter::ExternalToInternal(
    const std::string& text, std::string* labels) const {
  *labels = ReverseCodePoints(ToVisual(Shape(text)));
}

// Undoes the steps of ExternalToInternal from last to first; unshaping must wait until the letters
// are back in logical order.
void ArabicReverseDisplayOrderPresentationFormsRewriter::InternalToExternal(
    const std::string& labels, std::string* text) const {
  *text = Unshape(ToLogical(ReverseCodePoints(labels)));
}

// Shares the Arabic way back and changes only the digits, once the order is restored.
void PersianReverseDisplayOrderPresentationFormsRewriter::InternalToExternal(
    const std::string& labels, std::string* text) const {
  ArabicReverseDisplayOrderPresentationFormsRewriter::InternalToExternal(labels, text);
  ApplyReplacements(kToPersianDigits, text);
}

void ReverseDisplayOrderRewriter::ExternalToInternal(const std::string& text,
                                                     std::string* labels) const {
  *labels = ReverseCodePoints(ToVisual(Strip(text)));
  // Done after reordering here, so the bidi pass still sees the text's own digits, whose classes
  // differ between the two sets. Swapping them one for one leaves the order alone.
  ApplyReplacements(kToArabicIndicDigits, labels);
}

// No unshaping is needed, since this kind's ExternalToInternal never shapes.
void ReverseDisplayOrderRewriter::InternalToExternal(const std::string& labels,
                                                     std::string* text) const {
  *text = ToLogical(ReverseCodePoints(labels));
}

void PersianReverseDisplayOrderRewriter::InternalToExternal(const std::string& labels,
                                                            std::string* text) const {
  ReverseDisplayOrderRewriter::InternalToExternal(labels, text);
  ApplyReplacements(kToPersianDigits, text);
}

// Scribble.

namespace {
const char kScribble[] = "\u2230";  // ∰
const char kOther[] = "\u222D";     // ∭
// Only an exact match counts as a scribble. Empty text, or U+2230 followed by a space, becomes
// U+222D. Collapsing a result again does not change it.
std::string Collapse(const std::string& text) { return text == kScribble ? kScribble : kOther; }
}  // namespace

// Collapse always yields one code point, so even an empty label has one symbol.
int32_t ScribbleRewriter::NumSymbols(const std::string&) const { return 1; }

void ScribbleRewriter::SplitIntoSymbols(const std::string& label,
                                        std::vector<std::string>* symbols) const {
  symbols->push_back(Collapse(label));
}

std::string ScribbleRewriter::name() const { return "scribble"; }

// One-way: the original text cannot be recovered from the label.
void ScribbleRewriter::ExternalToInternal(const std::string& text, std::string* labels) const {
  *labels = Collapse(text);
}

// The strings "fullwidth" here and "scribble" below repeat what those classes return from name(),
// so a rename has to touch both places to keep them equal.
REGISTER_REF_COUNTED_CLASS(LabelRewriter, std::string, FullWidthRewriter, "fullwidth");
REGISTER_REF_COUNTED_CLASS(LabelRewriter, std::string, RemoveDirectionalityControlCharsRewriter,
                           "directionality");
REGISTER_REF_COUNTED_CLASS(LabelRewriter, std::string, ArabicPresentationFormsRewriter,
                           "presentationforms");
REGISTER_REF_COUNTED_CLASS(LabelRewriter, std::string, ArabicTraditionalFontRewriter,
                           "traditionalarabic");
// The classes registered with an fa_ prefix define only InternalToExternal above: they differ in
// giving Persian digits on the way out.
REGISTER_REF_COUNTED_CLASS(LabelRewriter, std::string, PersianPresentationFormsRewriter,
                           "fa_presentationforms");
REGISTER_REF_COUNTED_CLASS(LabelRewriter, std::string,
                           ArabicReverseDisplayOrderPresentationFormsRewriter, "reverse_pf");
REGISTER_REF_COUNTED_CLASS(LabelRewriter, std::string,
                           PersianReverseDisplayOrderPresentationFormsRewriter, "fa_reverse_pf");
REGISTER_REF_COUNTED_CLASS(LabelRewriter, std::string, ReverseDisplayOrderRewriter, "reverse");
REGISTER_REF_COUNTED_CLASS(LabelRewriter, std::string, PersianReverseDisplayOrderRewriter,
                           "fa_reverse");
REGISTER_REF_COUNTED_CLASS(LabelRewriter, std::string, ScribbleRewriter, "scribble");

}  // namespace research_handwriting
