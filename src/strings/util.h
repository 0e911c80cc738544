// Byte-string helpers: concatenation, removal and replacement, ASCII case mapping, and whether
// the process runs under Valgrind. Everything works on bytes and knows nothing of UTF-8.

#ifndef STRINGS_UTIL_H_
#define STRINGS_UTIL_H_

#include <string>

#include "strings/text_span.h"

// The pieces in order, in one allocation.
std::string ConcatPieces(TextSpan a, TextSpan b);
std::string ConcatPieces(TextSpan a, TextSpan b, TextSpan c, TextSpan d);
std::string ConcatPieces(const TextSpan* pieces, int count);

// Appends both pieces to *s, growing it once.
void AppendPieces(std::string* s, TextSpan a, TextSpan b);

// Removes every byte of *s that is in `set`; returns the new length.
int RemoveCharsInPlace(std::string* s, const std::string& set);

// A copy of `text` with the first occurrence of `old_piece` (every non-overlapping one, left to
// right, with `replace_all`) replaced by `new_piece`. An empty `old_piece` replaces nothing.
std::string ReplaceSubstring(TextSpan text, TextSpan old_piece, TextSpan new_piece,
                             bool replace_all);

// Replaces every non-overlapping occurrence of `old_piece` in *s, left to right; returns the
// number of replacements. A null `s` is a fatal check.
int ReplaceAllInPlace(const char* old_piece, int old_length, const char* new_piece, int new_length,
                      std::string* s);

// Maps A-Z to a-z (or a-z to A-Z); every other byte stays.
void AsciiToLowerInPlace(std::string* s);
void AsciiToUpperInPlace(std::string* s);

// 1 when the environment variable RUNNING_ON_VALGRIND is set to anything but "0", else 0. The
// first answer is kept for the life of the process.
int UnderValgrind();

#endif  // STRINGS_UTIL_H_
