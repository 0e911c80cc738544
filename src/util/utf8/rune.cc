/*
 * Turns UTF-8 bytes into code points and back, one character at a time, keeping no state between
 * calls. Both decoders share one walk over the bytes that judges late: continuation bytes are
 * tested first, overlong forms and range once the character is complete. The returned length
 * drives the caller's loop, with 0 meaning that the buffer ended too soon. The encoder has no
 * failure result, since it replaces values that are not code points.
 */
#include "util/utf8/rune.h"

namespace {

inline bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Stores kRuneError and returns `result`: 1 for an undecodable byte, 0 for a short buffer.
inline int Fail(int32_t* rune, int result) {
  *rune = kRuneError;
  return result;
}

// The decoding walk shared by the bounded and unbounded decoders. With kBounded false the length
// tests are left out; each byte is then read only after the one before it was a lead or a
// continuation byte, so a NUL stops the walk.
template <bool kBounded>
inline int DecodeRune(int32_t* rune, const char* text, int length) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  if (kBounded && length <= 0) return Fail(rune, 0);
  const unsigned char c0 = p[0];
  if (c0 < 0x80) {
    *rune = c0;
    return 1;
  }
  if (kBounded && length == 1) return Fail(rune, 0);
  const unsigned char c1 = p[1];
  // Runs before any test of the lead, so 80 80 passes here and fails at the c0 < 0xC0 test, while
  // a lone 80 with length 1 has already returned 0.
  if (!IsContinuation(c1)) return Fail(rune, 1);
  if (c0 >= 0xC0 && c0 <= 0xDF) {
    const int32_t value = (c0 & 0x1F) << 6 | (c1 & 0x3F);
    if (value <= 0x7F) return Fail(rune, 1);
    *rune = value;
    return 2;
  }
  if (c0 < 0xC0) return Fail(rune, 1);
  if (kBounded && length == 2) return Fail(rune, 0);
  const unsigned char c2 = p[2];
  if (!IsContinuation(c2)) return Fail(rune, 1);
  if (c0 <= 0xEF) {
    // The mask drops the marker bits of the lead: E2 82 AC gives 0xE20AC, cut to 0x20AC.
    const int32_t value = (c0 << 12 | (c1 & 0x3F) << 6 | (c2 & 0x3F)) & 0xFFFF;
    if (value <= 0x7FF) return Fail(rune, 1);
    *rune = value;
    return 3;
  }
  if (kBounded && length == 3) return Fail(rune, 0);
  const unsigned char c3 = p[3];
  // Leads from 0xF8 up are refused only here, so F8 88 80 gives 0 with length 3, and 1 once a
  // fourth byte is in view.
  if (!IsContinuation(c3) || c0 >= 0xF8) return Fail(rune, 1);
  const int32_t value =
      ((c0 & 0x07) << 18 | (c1 & 0x3F) << 12 | (c2 & 0x3F) << 6 | (c3 & 0x3F)) & 0x1FFFFF;
  if (value < 0x10000 || value > 0x10FFFF) return Fail(rune, 1);
  *rune = value;
  return 4;
}

}  // namespace

int Utf8DecodeRuneBounded(int32_t* rune, const char* text, int length) {
  return DecodeRune<true>(rune, text, length);
}

int Utf8DecodeRune(int32_t* rune, const char* text) { return DecodeRune<false>(rune, text, 0); }

bool Utf8DecodeRuneChecked(const char* text, int length, int32_t* rune, int* used) {
  *used = Utf8DecodeRuneBounded(rune, text, length);
  // A failure uses 0 or 1 bytes, so kRuneError with 3 can only be EF BF BD in the text.
  return *rune != kRuneError || *used == 3;
}

int Utf8EncodeRune(char* buffer, const int32_t* rune) {
  // As unsigned, -1 becomes 0xFFFFFFFF, so the one upper limit below catches negative values too.
  uint32_t v = static_cast<uint32_t>(*rune);
  unsigned char* out = reinterpret_cast<unsigned char*>(buffer);
  if (v <= 0x7F) {
    out[0] = static_cast<unsigned char>(v);
    return 1;
  }
  if (v <= 0x7FF) {
    out[0] = static_cast<unsigned char>(0xC0 | v >> 6);
    out[1] = static_cast<unsigned char>(0x80 | (v & 0x3F));
    return 2;
  }
  // Must stay ahead of the three-byte branch, which then writes the replacement.
  if (v > 0x10FFFF) v = kRuneError;
  if (v <= 0xFFFF) {
    out[0] = static_cast<unsigned char>(0xE0 | v >> 12);
    out[1] = static_cast<unsigned char>(0x80 | (v >> 6 & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | (v & 0x3F));
    return 3;
  }
  out[0] = static_cast<unsigned char>(0xF0 | v >> 18);
  out[1] = static_cast<unsigned char>(0x80 | (v >> 12 & 0x3F));
  out[2] = static_cast<unsigned char>(0x80 | (v >> 6 & 0x3F));
  out[3] = static_cast<unsigned char>(0x80 | (v & 0x3F));
  return 4;
}

bool Utf8IsFullRune(const char* text, int length) {
  if (length <= 0) return false;
  const unsigned char lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return true;
  if (length == 1) return false;
  if (lead < 0xE0) return true;
  if (length == 2) return false;
  return lead < 0xF0 || length >= 4;
}
