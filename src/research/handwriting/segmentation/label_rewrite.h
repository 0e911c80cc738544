// LabelRewriter: converts between text as the user reads it (external form, Unicode in logical
// order) and the labels the classifier was trained on (internal form), splits labels into their
// symbols, counts them and cuts runs of them out. The base class is the "codepoints" kind: a
// symbol is one Unicode character. Other kinds are created by name from the registry:
//
//   LabelRewriter* r = LabelRewriterRegistry::Create("graphemes", true);
//   if (r != nullptr) { r->ExternalToInternal(text, &labels); LabelRewriterRegistry::Release(r); }

#ifndef RESEARCH_HANDWRITING_SEGMENTATION_LABEL_REWRITE_H_
#define RESEARCH_HANDWRITING_SEGMENTATION_LABEL_REWRITE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "util/registration/ref_counted_simple_registry.h"

namespace research_handwriting {

class LabelRewriter {
 public:
  LabelRewriter() = default;
  virtual ~LabelRewriter();
  LabelRewriter(const LabelRewriter&) = delete;
  LabelRewriter& operator=(const LabelRewriter&) = delete;

  // Number of symbols of `label`; 0 (and an ERROR line) for invalid UTF-8.
  virtual int32_t NumSymbols(const std::string& label) const;
  // Appends the symbols of `label` to `symbols`, in order. Invalid UTF-8 is logged (by its
  // length) and appends nothing.
  virtual void SplitIntoSymbols(const std::string& label, std::vector<std::string>* symbols) const;
  // Sets `out` to the bytes of symbols [start, end) of `label`. Bounds outside the label are
  // fatal; invalid UTF-8 is logged and leaves `out` untouched.
  virtual void SymbolSubstring(const std::string& label, int32_t start, int32_t end,
                               std::string* out) const;
  // The kind's name.
  virtual std::string name() const;
  // Overwrites `labels` with the internal form of `text`.
  virtual void ExternalToInternal(const std::string& text, std::string* labels) const;
  // Overwrites `text` with the external form of `labels`.
  virtual void InternalToExternal(const std::string& labels, std::string* text) const;
};

typedef util::RefCountedSimpleRegistry<LabelRewriter, std::string> LabelRewriterRegistry;

// Split and conversion by the rewriter registered as `rewriter_name`, created for the call. An
// unknown name is fatal: callers pass built-in names only.
void SplitIntoSymbolsWithRewriter(const std::string& label, std::vector<std::string>* symbols,
                                  const std::string& rewriter_name);
void ExternalToInternalWithRewriter(const std::string& text, std::string* labels,
                                    const std::string& rewriter_name);

namespace label_rewrite_internal {

// Logs that a label is not UTF-8, by its length only (labels are user text).
void LogInvalidUtf8(const std::string& label);

// A row of a replacement table: every non-overlapping `from`, left to right, becomes `to`.
struct Replacement {
  const char* from;
  const char* to;
};

// Applies the rows in order, each to the result of the rows before it.
void ApplyReplacements(const Replacement* table, size_t rows, std::string* s);
template <size_t N>
void ApplyReplacements(const Replacement (&table)[N], std::string* s) {
  ApplyReplacements(table, N, s);
}

}  // namespace label_rewrite_internal

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_SEGMENTATION_LABEL_REWRITE_H_
