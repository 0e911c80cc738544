/*
 * Finds delimiters as views into the text and collects split pieces as strings. Splitter takes the
 * start of the view as the end of its piece and the end of the view as its next position.
 */
#include "strings/split.h"

namespace {

// The view of `count` bytes at `pos`; pos is a position inside the text or its end, so only the
// count needs clamping.
TextSpan ViewAt(TextSpan text, int32_t pos, int32_t count) {
  const int32_t remaining = text.length() - pos;
  return TextSpan(text.data() + pos, count < remaining ? count : remaining);
}

TextSpan NotFound(TextSpan text) { return TextSpan(text.data() + text.length(), 0); }

}  // namespace

TextSpan LiteralDelimiter::Find(TextSpan text, int32_t pos) const {
  const int32_t length = static_cast<int32_t>(delimiter_.size());
  int32_t found;
  if (length == 1) {
    found = text.FindChar(delimiter_[0], pos);
  } else if (length == 0 && !text.empty()) {
    // An empty view one byte on makes Splitter cut single bytes: in "abc" from 0 it lies at 1,
    // which ends the piece "a".
    return ViewAt(text, pos + 1, 0);
  } else {
    found = text.Find(delimiter_.data(), length, pos);
  }
  return found < 0 ? NotFound(text) : ViewAt(text, found, length);
}

TextSpan AnyOfDelimiter::Find(TextSpan text, int32_t pos) const {
  if (set_.empty() && !text.empty()) return ViewAt(text, pos + 1, 0);
  const int32_t found = text.FindFirstOf(set_.data(), static_cast<int32_t>(set_.size()), pos);
  return found < 0 ? NotFound(text) : ViewAt(text, found, 1);
}

void SplitStringAtAnyOf(const std::string& text, const char* separators,
                        std::vector<std::string>* out) {
  // A std::string must not be built from a null pointer.
  Splitter<AnyOfDelimiter> splitter(text, AnyOfDelimiter(separators ? separators : ""));
  // A non-empty vector gets its pieces by way of a second one, whose size allows a single reserve
  // before the strings are moved over.
  if (out->empty()) {
    splitter.AppendTo(out);
    return;
  }
  std::vector<std::string> pieces;
  splitter.AppendTo(&pieces);
  out->reserve(out->size() + pieces.size());
  for (std::string& piece : pieces) out->push_back(std::move(piece));
}
