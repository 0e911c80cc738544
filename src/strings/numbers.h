// Parsing and formatting of 32-bit integers.

#ifndef STRINGS_NUMBERS_H_
#define STRINGS_NUMBERS_H_

#include <cstdint>

#include "strings/text_span.h"

// Parses the whole view, white space around it allowed, as a signed number in `base` (2-36, or
// 0: "0x" means 16, a leading 0 means 8, else 10; base 16 also skips a "0x"). Returns true when
// every character was used and the value fits. *out is always written: 0 when nothing could be
// read, the clamped limit on overflow, or the value read before a bad character.
bool ParseInt32(TextSpan text, int32_t* out, int base);
// As ParseInt32 for unsigned values; a '-' sign always fails with *out = 0.
bool ParseUInt32(TextSpan text, uint32_t* out, int base);

// The hexadecimal value of the text's leading digits (C library rules: white space, a sign and a
// "0x" may precede them), or `default_value` when there are none.
uint64_t ParseHex64WithDefault(const char* text, uint64_t default_value);

// Write the decimal digits and a NUL to `buffer` (11 bytes for FormatUInt32, 12 for
// FormatInt32); return a pointer to the NUL.
char* FormatUInt32(uint32_t value, char* buffer);
char* FormatInt32(int32_t value, char* buffer);

#endif  // STRINGS_NUMBERS_H_
