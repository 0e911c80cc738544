// Label rewriters that do not cut text into graphemes: full-width punctuation, removal of
// directionality controls, Arabic and Persian presentation forms (the classifier's labels are
// the contextual glyph forms), the same in reversed display order, a traditional Arabic font
// whose ligature pairs are single symbols, and the scribble convention.

#ifndef RESEARCH_HANDWRITING_SEGMENTATION_SIMPLE_REWRITERS_H_
#define RESEARCH_HANDWRITING_SEGMENTATION_SIMPLE_REWRITERS_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/port/mutex.h"
#include "i18n/bidi/bidiconverter.h"
#include "research/handwriting/segmentation/label_rewrite.h"

namespace research_handwriting {

// Punctuation as its full-width form (",?()!;:\"'"); labels go back unchanged.
class FullWidthRewriter : public LabelRewriter {
 public:
  int32_t NumSymbols(const std::string& label) const override;
  void SplitIntoSymbols(const std::string& label, std::vector<std::string>* symbols) const override;
  void SymbolSubstring(const std::string& label, int32_t start, int32_t end,
                       std::string* out) const override;
  std::string name() const override;
  void ExternalToInternal(const std::string& text, std::string* labels) const override;
};

// Drops the embedding controls U+202A-U+202C and turns U+200C into a space. Symbols are the
// code points of the kind's internal form (for this class and every descendant).
class RemoveDirectionalityControlCharsRewriter : public LabelRewriter {
 public:
  int32_t NumSymbols(const std::string& label) const override;
  void SplitIntoSymbols(const std::string& label, std::vector<std::string>* symbols) const override;
  void SymbolSubstring(const std::string& label, int32_t start, int32_t end,
                       std::string* out) const override;
  void ExternalToInternal(const std::string& text, std::string* labels) const override;
};

// Arabic letters as their presentation forms (ICU's shaping), Persian digits as Arabic-Indic.
class ArabicPresentationFormsRewriter : public RemoveDirectionalityControlCharsRewriter {
 public:
  void ExternalToInternal(const std::string& text, std::string* labels) const override;
  void InternalToExternal(const std::string& labels, std::string* text) const override;
  // `out` := ICU's Arabic shaping of `in` with `options` (u_shapeArabic's), or `in` unchanged
  // when ICU refuses it. Callers hold the process-wide shaping lock.
  virtual void ShapeArabic(const std::string& in, std::string* out, int32_t options) const;

 protected:
  std::string Shape(const std::string& text) const;
  std::string Unshape(const std::string& labels) const;
};

// Presentation forms where the pairs of the traditional font are one symbol each.
class ArabicTraditionalFontRewriter : public ArabicPresentationFormsRewriter {
 public:
  int32_t NumSymbols(const std::string& label) const override;
  // Replaces the content of `symbols` (unlike the other kinds, which append).
  void SplitIntoSymbols(const std::string& label, std::vector<std::string>* symbols) const override;
};

// Presentation forms; labels go back with Persian digits.
class PersianPresentationFormsRewriter : public ArabicPresentationFormsRewriter {
 public:
  void InternalToExternal(const std::string& labels, std::string* text) const override;
};

// Presentation forms in reversed display order: right-to-left text keeps its logical order,
// left-to-right runs inside it (and left-to-right text) come out reversed.
class ArabicReverseDisplayOrderPresentationFormsRewriter : public ArabicPresentationFormsRewriter {
 public:
  ArabicReverseDisplayOrderPresentationFormsRewriter();
  void ExternalToInternal(const std::string& text, std::string* labels) const override;
  void InternalToExternal(const std::string& labels, std::string* text) const override;

 protected:
  std::string ToVisual(const std::string& text) const;
  std::string ToLogical(const std::string& text) const;

 private:
  struct Pair {
    explicit Pair(int reordering_mode);
    Mutex mutex;
    BidiConverter converter GUARDED_BY(mutex);
  };
  static std::string Reorder(Pair* pair, const std::string& text);

  std::unique_ptr<Pair> visual_;   // logical to visual
  std::unique_ptr<Pair> logical_;  // visual to logical
};

class PersianReverseDisplayOrderPresentationFormsRewriter
    : public ArabicReverseDisplayOrderPresentationFormsRewriter {
 public:
  void InternalToExternal(const std::string& labels, std::string* text) const override;
};

// Reversed display order without shaping.
class ReverseDisplayOrderRewriter : public ArabicReverseDisplayOrderPresentationFormsRewriter {
 public:
  void ExternalToInternal(const std::string& text, std::string* labels) const override;
  void InternalToExternal(const std::string& labels, std::string* text) const override;
};

class PersianReverseDisplayOrderRewriter : public ReverseDisplayOrderRewriter {
 public:
  void InternalToExternal(const std::string& labels, std::string* text) const override;
};

// Two classes: the scribble "∰" and everything else "∭". Every label is one symbol.
class ScribbleRewriter : public LabelRewriter {
 public:
  int32_t NumSymbols(const std::string& label) const override;
  void SplitIntoSymbols(const std::string& label, std::vector<std::string>* symbols) const override;
  std::string name() const override;
  void ExternalToInternal(const std::string& text, std::string* labels) const override;
};

namespace simple_rewriters_internal {

// The UTF-8 text with its code points in reverse order; invalid UTF-8 comes back unchanged.
std::string ReverseCodePoints(const std::string& text);

}  // namespace simple_rewriters_internal

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_SEGMENTATION_SIMPLE_REWRITERS_H_
