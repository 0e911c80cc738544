// SegmentIterator: walks the segments between the boundaries of an ICU break iterator over
// UTF-8 text. NewGraphemeBreakIterator gives a clone of the process-wide grapheme iterator
// (compiled once from the grapheme rules: a virama joins a following letter, marks join their
// base, Hangul syllables and regional-indicator runs hold together).
//
//   SegmentIterator it(NewGraphemeBreakIterator());
//   for (it.Reset(text); !it.Done(); it.Next()) Use(it.Current());
//
// The text must outlive the iterator; offsets are bytes.

#ifndef RESEARCH_OCR_UTIL_SEGMENT_ITERATOR_H_
#define RESEARCH_OCR_UTIL_SEGMENT_ITERATOR_H_

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <cstdint>
#include <memory>

#include "strings/text_span.h"

namespace ocr {

// The grapheme break rules as ICU rule text.
extern const char kGraphemeBreakRules[];

// A new clone of the compiled grapheme break iterator, owned by the caller.
icu::BreakIterator* NewGraphemeBreakIterator();

class SegmentIterator {
 public:
  // Takes ownership of `iterator`.
  explicit SegmentIterator(icu::BreakIterator* iterator);
  ~SegmentIterator();
  SegmentIterator(const SegmentIterator&) = delete;
  SegmentIterator& operator=(const SegmentIterator&) = delete;

  // Points the iterator at `text` and on its first segment.
  void Reset(TextSpan text);
  bool Done() const { return end_ == icu::BreakIterator::DONE; }
  // The bytes of the current segment (clamped to the text).
  TextSpan Current() const;
  void Next();

 private:
  TextSpan text_;
  UText* utext_ = nullptr;
  std::unique_ptr<icu::BreakIterator> iterator_;
  int32_t start_ = -1;
  int32_t end_ = -1;
};

}  // namespace ocr

#endif  // RESEARCH_OCR_UTIL_SEGMENT_ITERATOR_H_
