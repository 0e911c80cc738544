/*
 * Converts between text and integers without allocating. Both 32-bit parsers let Prepare trim the
 * text and settle sign, base and digit range, then accumulate digits, checking against per-base
 * limits before each multiplication so that nothing overflows. The formatters split a number into
 * two-digit groups and copy each from a table. Both sets of tables are constexpr and so need no
 * set-up at run time.
 */
#include "strings/numbers.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

const unsigned char kWhiteSpace = 0x08;
const unsigned char kHexDigit = 0x80;
// Equal to the largest base, so the single test digit >= base rejects non-digits as well as digits
// too large for the base.
const unsigned char kNotADigit = 36;

struct CharTables {
  unsigned char char_class[256];   // kWhiteSpace and kHexDigit bits
  unsigned char digit_value[256];  // 0-35, or kNotADigit
  // Indexed directly by base. Entries 0 and 1 stay zero and are not consulted, because Prepare
  // lets only bases 2 to 36 through.
  uint32_t unsigned_max_by_base[37];
  int32_t signed_min_by_base[37];
  int32_t signed_max_by_base[37];
  constexpr CharTables()
      : char_class(),
        digit_value(),
        unsigned_max_by_base(),
        signed_min_by_base(),
        signed_max_by_base() {
    for (int c = 0; c < 256; ++c) {
      const bool space = c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ';
      const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
      char_class[c] = static_cast<unsigned char>((space ? kWhiteSpace : 0) | (hex ? kHexDigit : 0));
      digit_value[c] = c >= '0' && c <= '9'   ? static_cast<unsigned char>(c - '0')
                       : c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 10)
                       : c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 10)
                                              : kNotADigit;
    }
    for (int base = 2; base <= 36; ++base) {
      unsigned_max_by_base[base] = std::numeric_limits<uint32_t>::max() / base;
      // Division truncates toward zero: for base 10 this is -214748364, the lowest value that can
      // still be multiplied by 10.
      signed_min_by_base[base] = std::numeric_limits<int32_t>::min() / base;
      signed_max_by_base[base] = std::numeric_limits<int32_t>::max() / base;
    }
  }
};
constexpr CharTables kTables;

bool IsWhiteSpace(char c) {
  // The cast matters where char is signed: a byte from 0x80 up would otherwise become a negative
  // index.
  return (kTables.char_class[static_cast<unsigned char>(c)] & kWhiteSpace) != 0;
}

int DigitValue(char c) { return kTables.digit_value[static_cast<unsigned char>(c)]; }

// The text between the sign (or the start) and the end, after trimming, with the sign and base
// settled. Fails on empty text, a lone sign, a bad base or a "0x" with nothing after it.
struct Prepared {
  const char* start;
  const char* end;
  bool negative;
  int base;
};

bool Prepare(TextSpan text, int base, Prepared* p) {
  const char* start = text.data();
  const char* end = start + text.length();
  while (start < end && IsWhiteSpace(*start)) ++start;
  while (end > start && IsWhiteSpace(end[-1])) --end;
  if (start == end) return false;
  p->negative = false;
  if (*start == '+' || *start == '-') {
    p->negative = *start == '-';
    if (++start == end) return false;
  }
  // Tested after the sign is skipped, so "-0x1F" counts as prefixed too.
  const bool hex_prefix =
      end - start >= 2 && start[0] == '0' && (start[1] == 'x' || start[1] == 'X');
  if (base == 16) {
    if (hex_prefix) start += 2;
  } else if (base == 0) {
    // A lone "0" is consumed as the octal prefix and leaves an empty range, which the parsers read
    // as zero. Longer text such as "017" becomes "17" in base 8, which is 15.
    if (end - start == 1) {
      base = 10;
      if (*start == '0') {
        base = 8;
        ++start;
      }
    } else if (hex_prefix) {
      base = 16;
      start += 2;
    } else if (*start == '0') {
      base = 8;
      ++start;
    } else {
      base = 10;
    }
  } else if (base < 2 || base > 36) {
    return false;
  }
  // Without this check a bare "0x" would also leave an empty range and pass as zero.
  if (base == 16 && hex_prefix && start == end) return false;
  p->start = start;
  p->end = end;
  p->base = base;
  return true;
}

}  // namespace

bool ParseInt32(TextSpan text, int32_t* out, int base) {
  *out = 0;
  Prepared p;
  if (!Prepare(text, base, &p)) return false;
  // Only a lone "0" in base 0, signed or not, gets here with no digits left; *out is already 0.
  if (p.start == p.end) return true;
  if (DigitValue(*p.start) >= p.base) return false;
  int32_t value = 0;
  const int32_t b = p.base;
  for (const char* c = p.start; c < p.end; ++c) {
    const int digit = DigitValue(*c);
    if (digit >= b) {
      *out = value;
      return false;
    }
    if (!p.negative) {
      const int32_t max = std::numeric_limits<int32_t>::max();
      // The first test guarantees that value * b fits, the second that adding the digit does. In
      // base 10 with value 214748364, the product is 2147483640: digit 7 is accepted, digit 8 is
      // clamped.
      if (value > kTables.signed_max_by_base[b] || value * b > max - digit) {
        *out = max;
        return false;
      }
      value = value * b + digit;
    } else {
      const int32_t min = std::numeric_limits<int32_t>::min();
      // Negative numbers are built downward because the minimum has no positive counterpart. For
      // "-2147483648" the last step compares -2147483640 with min + 8, which is equal, so the
      // digit is accepted; a 9 would be clamped.
      if (value < kTables.signed_min_by_base[b] || value * b < min + digit) {
        *out = min;
        return false;
      }
      value = value * b - digit;
    }
  }
  *out = value;
  return true;
}

bool ParseUInt32(TextSpan text, uint32_t* out, int base) {
  *out = 0;
  Prepared p;
  // The sign alone decides, so even "-0" fails.
  if (!Prepare(text, base, &p) || p.negative) return false;
  if (p.start == p.end) return true;
  if (DigitValue(*p.start) >= p.base) return false;
  uint32_t value = 0;
  const uint32_t b = static_cast<uint32_t>(p.base);
  const uint32_t max = std::numeric_limits<uint32_t>::max();
  for (const char* c = p.start; c < p.end; ++c) {
    const uint32_t digit = static_cast<uint32_t>(DigitValue(*c));
    if (digit >= b) {
      *out = value;
      return false;
    }
    // Same two-step check as for signed values: 429496729 may still take a 5 in base 10, giving
    // 4294967295, but not a 6.
    if (value > kTables.unsigned_max_by_base[b] || value * b > max - digit) {
      *out = max;
      return false;
    }
    value = value * b + digit;
  }
  *out = value;
  return true;
}

uint64_t ParseHex64WithDefault(const char* text, uint64_t default_value) {
  if (text == nullptr) return default_value;
  char* end = nullptr;
  const unsigned long long value = strtoull(text, &end, 16);
  // strtoull leaves end at text when it converts nothing, which tells "no digits" from a real
  // zero. Text after the digits is ignored, and a value too large for the type comes back as its
  // maximum, not as the default.
  return end == text ? default_value : static_cast<uint64_t>(value);
}

namespace {

// "00" to "99" back to back.
struct TwoDigits {
  char pairs[200];
  constexpr TwoDigits() : pairs() {
    for (int i = 0; i < 100; ++i) {
      pairs[2 * i] = static_cast<char>('0' + i / 10);
      pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
  }
};
constexpr TwoDigits kTwoDigits;

inline char* PutTwoDigits(uint32_t pair, char* out) {
  // The pair for n starts at offset 2 * n: 42 is copied from positions 84 and 85. No NUL is
  // written here.
  memcpy(out, &kTwoDigits.pairs[2 * pair], 2);
  return out + 2;
}

// Writes `value` (< 100) as one digit when below 10, else two.
inline char* PutLeadingDigits(uint32_t value, char* out) {
  if (value < 10) {
    *out = static_cast<char>('0' + value);
    return out + 1;
  }
  return PutTwoDigits(value, out);
}

// Writes exactly 2·pairs digits of `value` (< 100^pairs), leading zeros included.
inline char* PutPairs(uint32_t value, int pairs, char* out) {
  static const uint32_t kPowers[] = {1, 100, 10000, 1000000};
  for (int i = pairs - 1; i >= 0; --i) {
    // Dividing by the power drops the lower pairs and % 100 drops the higher ones: 234567 with
    // three pairs gives 23, 45, 67, and 5 gives 00, 00, 05.
    out = PutTwoDigits(value / kPowers[i] % 100, out);
  }
  return out;
}

}  // namespace

char* FormatUInt32(uint32_t value, char* buffer) {
  char* out = buffer;
  // Each branch covers two digit counts: one or two leading digits without padding, then full
  // pairs that keep inner zeros. 1000005 becomes 1 and 000005. In the last branch the lead is at
  // most 42, since the largest value is 4294967295.
  if (value < 100) {
    out = PutLeadingDigits(value, out);
  } else if (value < 10000) {
    out = PutLeadingDigits(value / 100, out);
    out = PutPairs(value % 100, 1, out);
  } else if (value < 1000000) {
    out = PutLeadingDigits(value / 10000, out);
    out = PutPairs(value % 10000, 2, out);
  } else if (value < 100000000) {
    out = PutLeadingDigits(value / 1000000, out);
    out = PutPairs(value % 1000000, 3, out);
  } else {
    out = PutLeadingDigits(value / 100000000, out);
    out = PutPairs(value % 100000000, 4, out);
  }
  *out = '\0';
  return out;
}

char* FormatInt32(int32_t value, char* buffer) {
  uint32_t magnitude = static_cast<uint32_t>(value);
  if (value < 0) {
    *buffer++ = '-';
    // Negating in unsigned arithmetic also works for the minimum, whose magnitude 2147483648 does
    // not fit in int32_t.
    magnitude = 0u - magnitude;
  }
  return FormatUInt32(magnitude, buffer);
}
