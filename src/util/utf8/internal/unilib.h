// UTF-8 validity: structural validity (shortest-form encodings of Unicode scalar values) and
// interchange validity (also no control characters other than TAB, LF, FF and CR, no C1
// controls or DEL, no noncharacters), the repair of bytes that are neither, and full case folding.
// Every test runs on the state tables of util/utf8/internal/utf8_tables.h.
//
//   if (!UniLib::IsStructurallyValid(label)) label = UniLib::CopyReplacingInvalid(...);
//   std::string key = CaseFoldUtf8(word);  // "Straße" -> "strasse"

#ifndef UTIL_UTF8_INTERNAL_UNILIB_H_
#define UTIL_UTF8_INTERNAL_UNILIB_H_

#include <string>

#include "strings/text_span.h"

namespace UniLib {

// True when the bytes are structurally valid UTF-8; an empty range is.
bool IsStructurallyValid(const char* src, int byte_length);
inline bool IsStructurallyValid(TextSpan src) {
  return IsStructurallyValid(src.data(), src.length());
}

// True when the bytes are interchange-valid UTF-8.
bool IsInterchangeValid(const char* src, int byte_length);

// Length of the longest interchange-valid prefix; always a character boundary.
int SpanInterchangeValid(const char* src, int byte_length);

// A continuation byte, 0x80-0xBF.
inline bool IsTrailByte(char x) { return (static_cast<unsigned char>(x) & 0xC0) == 0x80; }

// Returns `src`'s bytes themselves when they are structurally valid; otherwise writes them to
// `dst` (at least as long as `src`; it may be `src` itself) with every byte at which validity
// fails replaced by `replace_char`, and returns `dst`. The length never changes.
const char* MakeStructurallyValid(TextSpan src, char* dst, char replace_char);

// Copies `src` to `dst` with every invalid byte replaced by `replace_char`, which must be printable
// ASCII (0x20-0x7E); `dst_bytes` must be at least `src_bytes`. Returns `src_bytes`.
int CopyReplacingInvalid(const char* src, int src_bytes, char replace_char, char* dst,
                         int dst_bytes);
std::string CopyReplacingInvalid(const char* src, int src_bytes, char replace_char);

}  // namespace UniLib

// Makes the `length` bytes of `buffer` interchange-valid in place: each well-formed character
// that is not valid for interchange, and each byte that cannot be decoded, becomes one space.
// Returns the new length.
int RepairToInterchangeValid(char* buffer, int length);

// Full Unicode 7.0 case folding (no Turkic mappings). Structurally invalid text is logged and
// folded with its invalid bytes replaced by spaces.
std::string CaseFoldUtf8(const char* text, int length);
std::string CaseFoldUtf8(const std::string& text);

#endif  // UTIL_UTF8_INTERNAL_UNILIB_H_
