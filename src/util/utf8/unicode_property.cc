/*
 * Answers whether characters have a property and how far runs of them reach, using state tables
 * for single characters and forward spans. Code points are first encoded and then looked up as
 * bytes, so the different forms of the question share one table. Backward spans, and forward spans
 * of non-members without a complement table, step through the text with the rune decoder instead.
 * The three letter-case instances are built behind once-guards, and the free functions at the end
 * go through those getters.
 */
#include "util/utf8/unicode_property.h"

#include "base/port/once.h"
#include "util/utf8/internal/utf8_tables.h"
#include "util/utf8/internal/utf8statetable.h"
#include "util/utf8/rune.h"

namespace {

inline bool IsTrailByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The lead byte of the character that ends just before `p`: one byte back, then on over trail
// bytes, never before `begin`.
inline const char* PreviousLead(const char* p, const char* begin) {
  // Steps back before testing, so p must be greater than begin. The result can still be a trail
  // byte when begin is reached, which callers have to check.
  do {
    --p;
  } while (p > begin && IsTrailByte(*p));
  return p;
}

}  // namespace

bool UTF8StateTableProperty::Contains(int32_t code_point) const {
  char buffer[kUtf8MaxBytes];
  // A value that is no code point is written as U+FFFD, so the lookup answers for that character;
  // it is a symbol and in none of the letter categories.
  Utf8EncodeRune(buffer, &code_point);
  return ContainsUtf8(buffer);
}

bool UTF8StateTableProperty::ContainsUtf8(const char* character) const {
  return Utf8StateTableLookup(lookup_table_, character);
}

bool UTF8StateTableProperty::ContainsAt(UnicodeText::Iterator it) const {
  return ContainsUtf8(it.utf8_data());
}

int32_t UTF8StateTableProperty::Span(const char* text, int32_t length) const {
  int consumed = 0;
  Utf8StateTableScan(span_table_, text, length, &consumed);
  return consumed;
}

UnicodeText::Iterator UTF8StateTableProperty::SpanIterator(UnicodeText::Iterator begin,
                                                           UnicodeText::Iterator end) const {
  const char* start = begin.utf8_data();
  return UnicodeText::Iterator(start + Span(start, static_cast<int32_t>(end.utf8_data() - start)));
}

int32_t UTF8StateTableProperty::SpanBackward(const char* text, int32_t length) const {
  if (length <= 0) return 0;
  const char* end = text + length;
  const char* kept = end;
  for (const char* next = end; next > text;) {
    const char* lead = PreviousLead(next, text);
    // The lookup reads as many bytes as the lead byte announces, so it is asked only about a
    // well-formed character that ends exactly where the next one starts.
    int32_t rune;
    int used;
    // The order matters, since the lookup may run only after the first two tests. With "A\x80" the
    // lead found is A, which uses 1 byte and does not reach next, so the span ends at 0 bytes.
    if (!Utf8DecodeRuneChecked(lead, static_cast<int>(next - lead), &rune, &used) ||
        lead + used != next || !ContainsUtf8(lead)) {
      break;
    }
    kept = lead;
    next = lead;
  }
  return static_cast<int32_t>(end - kept);
}

int32_t UTF8StateTableProperty::SpanNot(const char* text, int32_t length) const {
  if (complement_span_table_ != nullptr) {
    int consumed = 0;
    Utf8StateTableScan(complement_span_table_, text, length, &consumed);
    return consumed;
  }
  int32_t pos = 0;
  while (pos < length) {
    int32_t rune;
    const int used = Utf8DecodeRuneBounded(&rune, text + pos, length - pos);
    // Undecodable bytes arrive as kRuneError with used 1 and are stepped over. The test for 0 ends
    // the span at a short sequence, and without it pos would stop advancing. For C1 81 the first
    // byte is skipped, the second is short, and the result is 1.
    if (used == 0 || Contains(rune)) break;
    pos += used;
  }
  return pos;
}

UnicodeText::Iterator UTF8StateTableProperty::SpanNotIterator(UnicodeText::Iterator begin,
                                                              UnicodeText::Iterator end) const {
  if (complement_span_table_ != nullptr) {
    const char* start = begin.utf8_data();
    return UnicodeText::Iterator(start +
                                 SpanNot(start, static_cast<int32_t>(end.utf8_data() - start)));
  }
  // Without a complement table the iterator does the stepping and decoding, and only the property
  // test is made here.
  UnicodeText::Iterator it = begin;
  while (it < end && !Contains(*it)) ++it;
  return it;
}

// The null complement table, here and in the two classes below, sends SpanNot and SpanNotIterator
// down their decoding paths.
UpperProperty::UpperProperty()
    : UTF8StateTableProperty(&kUpperLookupTable, &kUpperSpanTable, nullptr) {}
TitleProperty::TitleProperty()
    : UTF8StateTableProperty(&kTitleLookupTable, &kTitleSpanTable, nullptr) {}
LowerProperty::LowerProperty()
    : UTF8StateTableProperty(&kLowerLookupTable, &kLowerSpanTable, nullptr) {}

namespace {

OnceControl upper_once{kOnceInit};
OnceControl title_once{kOnceInit};
OnceControl lower_once{kOnceInit};
// Null until the matching Create function has run, so these are read only after CallOnce in the
// getters.
const UnicodeProperty* upper_property = nullptr;
const UnicodeProperty* title_property = nullptr;
const UnicodeProperty* lower_property = nullptr;

void CreateUpperProperty() { upper_property = new UpperProperty; }
void CreateTitleProperty() { title_property = new TitleProperty; }
void CreateLowerProperty() { lower_property = new LowerProperty; }

}  // namespace

const UnicodeProperty* GetUpperProperty() {
  CallOnce(&upper_once, &CreateUpperProperty);
  return upper_property;
}

const UnicodeProperty* GetTitleProperty() {
  CallOnce(&title_once, &CreateTitleProperty);
  return title_property;
}

const UnicodeProperty* GetLowerProperty() {
  CallOnce(&lower_once, &CreateLowerProperty);
  return lower_property;
}

// Passes through the once-guard on each call; a loop over many characters can keep the pointer
// from GetUpperProperty instead.
bool IsUpperCaseUtf8Char(const char* character) {
  return GetUpperProperty()->ContainsUtf8(character);
}

bool IsTitleCaseUtf8Char(const char* character) {
  return GetTitleProperty()->ContainsUtf8(character);
}

bool IsLowerCaseUtf8Char(const char* character) {
  return GetLowerProperty()->ContainsUtf8(character);
}
