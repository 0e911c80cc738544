/*
 * Implements the rewriter whose symbols are single code points and whose two conversions are plain
 * copies, and registers it as "codepoints". Its symbol operations first check that the label is
 * well-formed UTF-8, so the byte scans that follow can take every non-trail byte as the start of a
 * symbol. The two free helpers instead fetch a rewriter by name from the registry, forward one
 * call and release it.
 */
#include "research/handwriting/segmentation/label_rewrite.h"

#include <cstring>
#include <memory>

#include "base/port/logging.h"
#include "i18n/utf8/utf8_indexed_string.h"
#include "strings/util.h"
#include "util/utf8/internal/unilib.h"

namespace research_handwriting {
namespace label_rewrite_internal {

void LogInvalidUtf8(const std::string& label) {
  LOG(ERROR) << "Invalid UTF8 string: " << label.size() << " bytes";
}

void ApplyReplacements(const Replacement* table, size_t rows, std::string* s) {
  for (size_t i = 0; i < rows; ++i) {
    ReplaceAllInPlace(table[i].from, static_cast<int>(strlen(table[i].from)), table[i].to,
                      static_cast<int>(strlen(table[i].to)), s);
  }
}

}  // namespace label_rewrite_internal

namespace {

using label_rewrite_internal::LogInvalidUtf8;

bool IsValid(const std::string& label) {
  return UniLib::IsStructurallyValid(label.data(), static_cast<int>(label.size()));
}

// Gives the pointer back to the registry instead of deleting it, so that each successful Create is
// paired with one Release.
struct ReleaseRewriter {
  void operator()(LabelRewriter* r) const { LabelRewriterRegistry::Release(r); }
};
typedef std::unique_ptr<LabelRewriter, ReleaseRewriter> RewriterPtr;

RewriterPtr CreateBuiltIn(const std::string& rewriter_name) {
  RewriterPtr rewriter(LabelRewriterRegistry::Create(rewriter_name, true));
  // Create returns null for an unregistered name; stopping here keeps the helpers from calling
  // through a null pointer.
  CHECK(rewriter.get());
  return rewriter;
}

}  // namespace

LabelRewriter::~LabelRewriter() {}

int32_t LabelRewriter::NumSymbols(const std::string& label) const {
  if (!IsValid(label)) {
    LogInvalidUtf8(label);
    return 0;
  }
  int32_t count = 0;
  for (char c : label) count += UniLib::IsTrailByte(c) ? 0 : 1;
  return count;
}

void LabelRewriter::SplitIntoSymbols(const std::string& label,
                                     std::vector<std::string>* symbols) const {
  if (!IsValid(label)) {
    LogInvalidUtf8(label);
    return;
  }
  size_t start = 0;
  // Runs one step past the last byte so that the final symbol is pushed too; the size test comes
  // first, so label[i] is not read there. An empty label never enters the loop.
  for (size_t i = 1; i <= label.size(); ++i) {
    if (i == label.size() || !UniLib::IsTrailByte(label[i])) {
      symbols->push_back(label.substr(start, i - start));
      start = i;
    }
  }
}

void LabelRewriter::SymbolSubstring(const std::string& label, int32_t start, int32_t end,
                                    std::string* out) const {
  if (!IsValid(label)) {
    LogInvalidUtf8(label);
    return;
  }
  UTF8IndexedString utf8;
  utf8.Append(label.data(), static_cast<int>(label.size()));
  CHECK(start >= 0);
  CHECK(end <= utf8.num_chars());
  CHECK(start <= end);
  // Symbol positions become byte offsets: for "a\xc3\xb1" "b" and [1, 3) they are 1 and 4, so
  // three bytes are copied.
  out->assign(label, utf8.char_start(start), utf8.char_start(end) - utf8.char_start(start));
}

std::string LabelRewriter::name() const { return "codepoints"; }

void LabelRewriter::ExternalToInternal(const std::string& text, std::string* labels) const {
  *labels = text;
}

void LabelRewriter::InternalToExternal(const std::string& labels, std::string* text) const {
  *text = labels;
}

void SplitIntoSymbolsWithRewriter(const std::string& label, std::vector<std::string>* symbols,
                                  const std::string& rewriter_name) {
  // The temporary lives until the end of the statement, so the release follows the call.
  CreateBuiltIn(rewriter_name)->SplitIntoSymbols(label, symbols);
}

void ExternalToInternalWithRewriter(const std::string& text, std::string* labels,
                                    const std::string& rewriter_name) {
  CreateBuiltIn(rewriter_name)->ExternalToInternal(text, labels);
}

REGISTER_REF_COUNTED_CLASS(LabelRewriter, std::string, LabelRewriter, "codepoints");

}  // namespace research_handwriting
