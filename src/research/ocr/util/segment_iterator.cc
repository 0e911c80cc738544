/*
 * Splits UTF-8 text into grapheme segments with an ICU break iterator. The rules are compiled into
 * a prototype through a once guard, and later requests clone it. A SegmentIterator owns its clone,
 * while the text bytes stay with the caller. Reset must come first: it binds the text and finds
 * the first segment, after which Next slides a pair of byte offsets along until ICU reports DONE.
 */
#include "research/ocr/util/segment_iterator.h"

#include <unicode/parseerr.h>
#include <unicode/rbbi.h>
#include <unicode/unistr.h>

#include <algorithm>

#include "base/port/logging.h"
#include "base/port/once.h"

namespace ocr {

// Written for Unicode 8 and kept meaning the same on later ICU: "!!chain" comes first, so that
// the virama rule is chained into like the others, and ZWJ, which left Extend in Unicode 9, is
// added back to $Extend. The reverse and safe sections are accepted and ignored by ICU.
const char kGraphemeBreakRules[] = R"rules(
!!chain;
$VIRAMA = [\u094D \u09CD \u0A4D \u0ACD \u0B4D \u0BCD \u0C4D \u0CCD \u0D4D \u0DCA \u0E3A \u0F84
           \u1039 \u103A \u1714 \u1734 \u17D2 \u1A60 \u1BAB \u2D7F \uA806 \uA8C4 \uAAF6 \uABED
           \U00010A3F \U00011046 \U000110B9 \U00011133 \U00011134];
$BASE = [[\p{gc = Letter}] & [\p{Bidi_Class = L}]];
$CR = [\p{Grapheme_Cluster_Break = CR}];
$LF = [\p{Grapheme_Cluster_Break = LF}];
$Control = [\p{Grapheme_Cluster_Break = Control}];
$Extend = [[\p{Grapheme_Cluster_Break = Extend}] \u200D];
$SpacingMark = [\p{Grapheme_Cluster_Break = SpacingMark}];
$Regional_Indicator = [\p{Grapheme_Cluster_Break = Regional_Indicator}];
$L = [\p{Grapheme_Cluster_Break = L}];
$V = [\p{Grapheme_Cluster_Break = V}];
$T = [\p{Grapheme_Cluster_Break = T}];
$LV = [\p{Grapheme_Cluster_Break = LV}];
$LVT = [\p{Grapheme_Cluster_Break = LVT}];
$VIRAMA $BASE;
!!forward;
$CR $LF;
$L ($L | $V | $LV | $LVT);
($LV | $V) ($V | $T);
($LVT | $T) $T;
$Regional_Indicator $Regional_Indicator;
[^$Control $CR $LF] $Extend;
[^$Control $CR $LF] $SpacingMark;
!!reverse;
$LF $CR;
($L | $V | $LV | $LVT) $L;
($V | $T) ($LV | $V);
$T ($LVT | $T);
$Regional_Indicator $Regional_Indicator;
$Extend [^$Control $CR $LF];
$SpacingMark [^$Control $CR $LF];
$BASE $VIRAMA;
!!safe_reverse;
$LF $CR;
!!safe_forward;
$CR $LF;
)rules";

namespace {

OnceControl compile_once;
icu::RuleBasedBreakIterator* compiled = nullptr;

void CompileRules() {
  UParseError parse_error;
  UErrorCode status = U_ZERO_ERROR;
  // The prototype is not deleted, so it stays available for cloning for the life of the process.
  compiled = new icu::RuleBasedBreakIterator(icu::UnicodeString::fromUTF8(kGraphemeBreakRules),
                                             parse_error, status);
  CHECK(U_SUCCESS(status)) << "grapheme rules refused at line " << parse_error.line;
}

}  // namespace

icu::BreakIterator* NewGraphemeBreakIterator() {
  CallOnce(&compile_once, &CompileRules);
  // A break iterator holds a text and a position, so callers cannot share one. Cloning gives each
  // its own without parsing the rules again.
  return compiled->clone();
}

SegmentIterator::SegmentIterator(icu::BreakIterator* iterator) : iterator_(iterator) {}

SegmentIterator::~SegmentIterator() {
  if (utext_ != nullptr) utext_close(utext_);
}

// May be called repeatedly: the UText from the last call is passed back to ICU for reuse. On empty
// text next() gives DONE at once, so Done() holds without any segment being shown.
void SegmentIterator::Reset(TextSpan text) {
  text_ = text;
  UErrorCode status = U_ZERO_ERROR;
  utext_ = utext_openUTF8(utext_, text.data(), text.length(), &status);
  CHECK(U_SUCCESS(status));
  UErrorCode set_status = U_ZERO_ERROR;
  iterator_->setText(utext_, set_status);
  start_ = end_ = iterator_->first();
  end_ = iterator_->next();
}

TextSpan SegmentIterator::Current() const {
  // Before Reset both offsets are -1, and past the last segment end_ is DONE, which is negative.
  // Clamping turns both cases into an empty span.
  const int32_t length = text_.length();
  const int32_t start = std::min(std::max(start_, 0), length);
  const int32_t end = std::min(std::max(end_, start), length);
  return TextSpan(text_.data() + start, end - start);
}

void SegmentIterator::Next() {
  // Segments touch, so the old end is the new start. For "e", U+0301, "a" (4 bytes) the pairs are
  // 0-3, 3-4, then 4-DONE.
  start_ = end_;
  end_ = iterator_->next();
}

}  // namespace ocr
