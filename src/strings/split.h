// Splitting text at a literal delimiter or at any byte of a set. Empty pieces are skipped, so an
// empty delimiter (or an empty set) splits a text into single bytes.
//
//   Splitter<LiteralDelimiter> pieces("a,,b,", LiteralDelimiter(","));
//   for (TextSpan piece; pieces.Next(&piece);) ...  // "a", then "b"

#ifndef STRINGS_SPLIT_H_
#define STRINGS_SPLIT_H_

#include <string>
#include <vector>

#include "strings/text_span.h"

// The delimiters answer where the next delimiter at or after pos lies, as a view of the text
// (its start and length); not found is the empty view at the end of the text.
class LiteralDelimiter {
 public:
  explicit LiteralDelimiter(std::string delimiter) : delimiter_(std::move(delimiter)) {}
  TextSpan Find(TextSpan text, int32_t pos) const;

 private:
  std::string delimiter_;
};

class AnyOfDelimiter {
 public:
  explicit AnyOfDelimiter(std::string set) : set_(std::move(set)) {}
  TextSpan Find(TextSpan text, int32_t pos) const;

 private:
  std::string set_;
};

// Walks the non-empty pieces of a text between delimiters. Owns copies of its text and
// delimiter; the pieces it hands out view its own copy and live as long as the splitter.
template <typename Delimiter>
class Splitter {
 public:
  Splitter(std::string text, Delimiter delimiter)
      : text_(std::move(text)), delimiter_(std::move(delimiter)) {}
  Splitter(const Splitter&) = delete;
  Splitter& operator=(const Splitter&) = delete;

  // Stores the next non-empty piece and returns true, or returns false at the end.
  bool Next(TextSpan* piece) {
    const TextSpan text(text_);
    while (!done_) {
      const TextSpan delimiter = delimiter_.Find(text, pos_);
      const int32_t start = pos_;
      const int32_t stop = static_cast<int32_t>(delimiter.data() - text.data());
      pos_ = stop + delimiter.length();
      done_ = pos_ >= text.length();
      if (stop > start) {
        *piece = TextSpan(text.data() + start, stop - start);
        return true;
      }
    }
    return false;
  }

  // Appends every remaining piece to *out.
  void AppendTo(std::vector<std::string>* out) {
    for (TextSpan piece; Next(&piece);) out->push_back(piece.ToString());
  }

 private:
  std::string text_;
  Delimiter delimiter_;
  int32_t pos_ = 0;
  bool done_ = false;
};

// Appends the non-empty pieces of `text` between bytes of `separators` (null: the empty set, one
// piece per byte) to *out.
void SplitStringAtAnyOf(const std::string& text, const char* separators,
                        std::vector<std::string>* out);

#endif  // STRINGS_SPLIT_H_
