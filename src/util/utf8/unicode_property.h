// Unicode properties: whether a character (a code point, or the UTF-8 character at a position)
// has a property, and how long runs of characters with or without it are, forward and backward.
// The three letter-case properties are the General Categories Lu, Lt and Ll of Unicode 7.0; each
// is one process-wide instance, built on first use. Every test runs on UTF-8 state tables
// without decoding code points.
//
//   if (IsUpperCaseUtf8Char(label)) ...
//   int32_t lower_run = GetLowerProperty()->Span(text, length);

#ifndef UTIL_UTF8_UNICODE_PROPERTY_H_
#define UTIL_UTF8_UNICODE_PROPERTY_H_

#include <cstdint>

#include "util/utf8/internal/unicodetext.h"

struct Utf8StateTable;

class UnicodeProperty {
 public:
  virtual ~UnicodeProperty() {}

  // Whether the code point has the property; a value that is no code point has none.
  virtual bool Contains(int32_t code_point) const = 0;
  // Whether the character at `character`, which must be complete and well-formed, has it.
  virtual bool ContainsUtf8(const char* character) const = 0;
  // Whether the character at the iterator has it.
  virtual bool ContainsAt(UnicodeText::Iterator it) const = 0;
  // Bytes of the longest prefix of characters with the property; an invalid or truncated
  // sequence ends it.
  virtual int32_t Span(const char* text, int32_t length) const = 0;
  // The first character in [begin, end) without the property, or end.
  virtual UnicodeText::Iterator SpanIterator(UnicodeText::Iterator begin,
                                             UnicodeText::Iterator end) const = 0;
  // Bytes of the longest suffix of characters with the property; an invalid or truncated
  // sequence ends it.
  virtual int32_t SpanBackward(const char* text, int32_t length) const = 0;
  // Bytes of the longest prefix of characters without the property; a sequence cut short by the
  // end of the text ends it, while an undecodable byte counts as a character without it.
  virtual int32_t SpanNot(const char* text, int32_t length) const = 0;
  // The first character in [begin, end) with the property, or end.
  virtual UnicodeText::Iterator SpanNotIterator(UnicodeText::Iterator begin,
                                                UnicodeText::Iterator end) const = 0;
};

// A property given by UTF-8 state tables: a lookup table that answers for one character, a span
// table that passes the characters with the property, and optionally a span table that passes
// those without it.
class UTF8StateTableProperty : public UnicodeProperty {
 public:
  UTF8StateTableProperty(const Utf8StateTable* lookup_table, const Utf8StateTable* span_table,
                         const Utf8StateTable* complement_span_table)
      : lookup_table_(lookup_table),
        span_table_(span_table),
        complement_span_table_(complement_span_table) {}
  UTF8StateTableProperty(const UTF8StateTableProperty&) = delete;
  UTF8StateTableProperty& operator=(const UTF8StateTableProperty&) = delete;

  bool Contains(int32_t code_point) const override;
  bool ContainsUtf8(const char* character) const override;
  bool ContainsAt(UnicodeText::Iterator it) const override;
  int32_t Span(const char* text, int32_t length) const override;
  UnicodeText::Iterator SpanIterator(UnicodeText::Iterator begin,
                                     UnicodeText::Iterator end) const override;
  int32_t SpanBackward(const char* text, int32_t length) const override;
  int32_t SpanNot(const char* text, int32_t length) const override;
  UnicodeText::Iterator SpanNotIterator(UnicodeText::Iterator begin,
                                        UnicodeText::Iterator end) const override;

 private:
  const Utf8StateTable* lookup_table_;
  const Utf8StateTable* span_table_;
  const Utf8StateTable* complement_span_table_;  // null: SpanNot decodes
};

// General Category Lu (1,490 code points).
class UpperProperty : public UTF8StateTableProperty {
 public:
  UpperProperty();
  ~UpperProperty() override {}
};

// General Category Lt (31 code points).
class TitleProperty : public UTF8StateTableProperty {
 public:
  TitleProperty();
  ~TitleProperty() override {}
};

// General Category Ll (1,841 code points).
class LowerProperty : public UTF8StateTableProperty {
 public:
  LowerProperty();
  ~LowerProperty() override {}
};

// The process-wide instances, created on first use from any thread and never destroyed.
const UnicodeProperty* GetUpperProperty();
const UnicodeProperty* GetTitleProperty();
const UnicodeProperty* GetLowerProperty();

// ContainsUtf8 of the instances: `character` must point at a complete UTF-8 character.
bool IsUpperCaseUtf8Char(const char* character);
bool IsTitleCaseUtf8Char(const char* character);
bool IsLowerCaseUtf8Char(const char* character);

#endif  // UTIL_UTF8_UNICODE_PROPERTY_H_
