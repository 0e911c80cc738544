// UTF-8 runes: decoding one character into a code point, encoding one code point, and the byte
// length of a character from its first byte. A rune is a code point in a signed 32-bit integer.
// Undecodable input yields kRuneError (U+FFFD); so does encoding a value that is not a code point.
//
//   int32_t rune;
//   int used = Utf8DecodeRuneBounded(&rune, text, end - text);
//   if (used == 0) break;  // the buffer ends inside a character
//   text += used;          // used == 1 with kRuneError: one undecodable byte, step over it

#ifndef UTIL_UTF8_RUNE_H_
#define UTIL_UTF8_RUNE_H_

#include <cstdint>

const int32_t kRuneError = 0xFFFD;
// The longest encoding of one character; an encode buffer holds at least this many bytes.
const int kUtf8MaxBytes = 4;

// Decodes the character at `text`, reading at most `length` bytes. Returns the bytes used and
// stores the code point in *rune. Returns 1 with kRuneError for bytes that cannot start or
// continue a character, for overlong forms and for values above U+10FFFF; returns 0 with
// kRuneError when the sequence is correct so far but `length` ends it (or `length` <= 0).
// Encoded surrogates decode to themselves.
int Utf8DecodeRuneBounded(int32_t* rune, const char* text, int length);

// As Utf8DecodeRuneBounded without a length: it reads a further byte only after the bytes before
// it passed, so it never reads past a terminating NUL. Returns 1-4.
int Utf8DecodeRune(int32_t* rune, const char* text);

// Runs the bounded decoder and stores its length in *used. True when a real character was
// decoded: any value but kRuneError, or kRuneError itself spelt out in three bytes.
bool Utf8DecodeRuneChecked(const char* text, int length, int32_t* rune, int* used);

// Writes the UTF-8 form of *rune to `buffer` (kUtf8MaxBytes bytes) and returns its length.
// Surrogates are encoded as they are; negative values and values above U+10FFFF are written as
// U+FFFD.
int Utf8EncodeRune(char* buffer, const int32_t* rune);

// True when the first `length` bytes hold as many bytes as the lead byte announces. Continuation
// bytes are not looked at.
bool Utf8IsFullRune(const char* text, int length);

// Bytes of the character whose first byte is `lead`, from its top four bits: 1 for 0x00-0xBF
// (a stray continuation byte counts as one), 2 for 0xC0-0xDF, 3 for 0xE0-0xEF, 4 for 0xF0-0xFF.
inline int Utf8LengthFromLeadByte(unsigned char lead) {
  static const unsigned char kLength[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 3, 4};
  return kLength[lead >> 4];
}

#endif  // UTIL_UTF8_RUNE_H_
