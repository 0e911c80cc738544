/*
 * Checks the integer parsers and formatters in two ways: with tables of hand-picked edge cases,
 * and with random inputs compared against the C library. ExpectAgreesWithStrtol narrows a 64-bit
 * strtoll or strtoull result to the answer a 32-bit parser must give, and both random parsing
 * tests go through it. The generators have fixed seeds, so a failing input comes back on the next
 * run.
 */
#include "strings/numbers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

namespace {

TEST(ParseInt32Test, Cases) {
  struct Case {
    const char* text;
    int base;
    bool ok;
    int32_t value;
  };
  // A failed parse still stores a value: the number read before the bad character ("12a" gives
  // 12), the nearer limit on overflow, or 0 when no digit was read. Base 0 takes the base from the
  // prefix, so "017" is 15 and "08" fails because 8 is not an octal digit.
  const Case cases[] = {
      {"  42  ", 0, true, 42},
      {"0x1F", 0, true, 31},
      {"0X1f", 0, true, 31},
      {"017", 0, true, 15},
      {"08", 0, false, 0},
      {"0", 0, true, 0},
      {"-0", 0, true, 0},
      {"-", 0, false, 0},
      {"+", 0, false, 0},
      {"0x", 0, false, 0},
      {"12a", 0, false, 12},
      {"2147483647", 0, true, 2147483647},
      {"2147483648", 0, false, 2147483647},
      {"-2147483648", 0, true, INT32_MIN},
      {"-2147483649", 0, false, INT32_MIN},
      {"0x7fffffff", 0, true, 2147483647},
      {"0x80000000", 0, false, 2147483647},
      {"-0x80000000", 0, true, INT32_MIN},
      {"0xff", 16, true, 255},
      {"ff", 16, true, 255},
      {"-0xff", 16, true, -255},
      {"0x", 16, false, 0},
      {"0xg", 16, false, 0},
      {"ff", 37, false, 0},
      {"1", 1, false, 0},
      {"z", 36, true, 35},
      {"101", 2, true, 5},
      {"102", 2, false, 2},
      {"", 10, false, 0},
      {" \t\n\v\f\r", 10, false, 0},
      {"\t-17\n", 10, true, -17},
      {"- 5", 10, false, 0},
      {"1 2", 10, false, 1},
      {"0x10", 10, false, 0},
      {"010", 10, true, 10},
      {"+7", 8, true, 7},
      {"99999999999999999999", 10, false, 2147483647},
  };
  for (const Case& c : cases) {
    // No row expects 99, so a parser that leaves its output unwritten fails the second check.
    int32_t value = 99;
    EXPECT_EQ(ParseInt32(c.text, &value, c.base), c.ok) << "'" << c.text << "' base " << c.base;
    EXPECT_EQ(value, c.value) << "'" << c.text << "' base " << c.base;
  }
}

TEST(ParseUInt32Test, Cases) {
  struct Case {
    const char* text;
    int base;
    bool ok;
    uint32_t value;
  };
  // A minus sign is refused even before zero: "-0" fails here, while ParseInt32 accepts it.
  const Case cases[] = {
      {"4294967295", 10, true, 4294967295u},
      {"4294967296", 10, false, 4294967295u},
      {"-1", 10, false, 0},
      {"-0", 0, false, 0},
      {"+7", 10, true, 7},
      {"+0xff", 16, true, 255},
      {"+0xFFFFFFFF", 0, true, 4294967295u},
      {"0x100000000", 0, false, 4294967295u},
      {"037777777777", 0, true, 4294967295u},
      {" 12x ", 10, false, 12},
      {"", 0, false, 0},
      {"0", 0, true, 0},
  };
  for (const Case& c : cases) {
    uint32_t value = 99;
    EXPECT_EQ(ParseUInt32(c.text, &value, c.base), c.ok) << "'" << c.text << "' base " << c.base;
    EXPECT_EQ(value, c.value) << "'" << c.text << "' base " << c.base;
  }
}

// An empty rest counts as white space, which lets a fully consumed text pass. The loop must stop
// at the NUL itself, because strchr would find it as the set's own terminator.
bool OnlyWhiteSpace(const char* p) {
  for (; *p != '\0'; ++p) {
    if (strchr(" \t\n\v\f\r", *p) == nullptr) return false;
  }
  return true;
}

// Needed because strtoull accepts a minus sign and negates in unsigned arithmetic: it reads "-0"
// as a plain 0 and "-1" as the largest 64-bit value.
bool HasMinusSign(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\n\v\f\r");
  return first != std::string::npos && text[first] == '-';
}

// What the parsers must answer, from the C library's 64-bit conversions: the text must be used
// up but for trailing white space, and the value must fit; otherwise the value is the one read
// (0 when nothing was), clamped to the type's range.
template <typename T>
void ExpectAgreesWithStrtol(const std::string& text, int base) {
  constexpr bool kSigned = std::is_same_v<T, int32_t>;
  char* end = nullptr;
  // The conversions set errno on failure but do not reset it on success, so an old ERANGE would
  // look like an overflow.
  errno = 0;
  long long expected;
  bool overflow;
  if (kSigned) {
    const long long wide = strtoll(text.c_str(), &end, base);
    overflow = errno == ERANGE || wide < INT32_MIN || wide > INT32_MAX;
    // On ERANGE strtoll returns its own minimum or maximum, so the sign of wide still picks the
    // right limit.
    expected = overflow ? (wide < 0 ? INT32_MIN : INT32_MAX) : wide;
  } else {
    const unsigned long long wide = strtoull(text.c_str(), &end, base);
    overflow = errno == ERANGE || wide > UINT32_MAX;
    expected = overflow ? UINT32_MAX : static_cast<long long>(wide);
  }
  bool expected_ok = !overflow && end != text.c_str() && OnlyWhiteSpace(end);
  if (end == text.c_str() || (!kSigned && HasMinusSign(text))) {
    expected_ok = false;  // nothing read; and the unsigned parser refuses every minus sign
    expected = 0;
  }
  T value = 99;
  bool ok;
  // This must be decided at compile time: &value is a T*, and the call for the other type would
  // not compile.
  if constexpr (kSigned) {
    ok = ParseInt32(text, &value, base);
  } else {
    ok = ParseUInt32(text, &value, base);
  }
  // A failed ASSERT leaves only this helper; the calling loop goes on to its next input.
  ASSERT_EQ(ok, expected_ok) << "'" << text << "' base " << base;
  ASSERT_EQ(static_cast<long long>(value), expected) << "'" << text << "' base " << base;
}

TEST(ParseInt32Test, AgreesWithStrtolOnFormattedValues) {
  std::mt19937 random(5);
  const int bases[] = {0, 8, 10, 16};
  for (int i = 0; i < 20000; ++i) {
    // The shift by 0 to 31 bits spreads the values over all lengths; without it nearly all would
    // have nine or ten digits.
    const int64_t wide = static_cast<int64_t>(static_cast<int32_t>(random())) >> (random() % 32);
    // Every 50th value lies just outside the int32_t range. The positive one falls on multiples of
    // 100 and so gets base 0; the negative one falls on 50, 150 and so on, where i % 4 is 2, and
    // gets base 10.
    const int64_t value =
        i % 50 == 0 ? (i % 100 == 0 ? INT64_C(2147483648) : -INT64_C(2147483649)) : wide;
    const int base = bases[i % 4];
    // Negating after the cast avoids signed overflow: -5 becomes 2^64 - 5, whose unsigned negation
    // is 5.
    const uint64_t magnitude = value < 0 ? -static_cast<uint64_t>(value) : value;
    char digits[40];
    const int style = base == 0 ? random() % 3 : base == 8 ? 1 : base == 16 ? 2 : 0;
    // Hex digits may come without "0x". In base 0 a text such as "1f" is then read as decimal 1
    // with a rest, which adds failing inputs.
    const char* prefix = style == 1 ? "0" : style == 2 ? (random() % 2 ? "0x" : "") : "";
    snprintf(digits, sizeof(digits),
             style == 1   ? "%s%llo"
             : style == 2 ? "%s%llx"
                          : "%s%llu",
             prefix, static_cast<unsigned long long>(magnitude));
    std::string text = std::string(random() % 2 ? " " : "") +
                       (value < 0      ? "-"
                        : random() % 4 ? ""
                                       : "+") +
                       digits + (random() % 2 ? "\t" : "");
    ExpectAgreesWithStrtol<int32_t>(text, base);
    // Negative texts fail in the unsigned parser on the sign alone, so one in eight is enough.
    if (value >= 0 || random() % 8 == 0) ExpectAgreesWithStrtol<uint32_t>(text, base);
  }
}

TEST(ParseInt32Test, AgreesWithStrtolOnRandomText) {
  std::mt19937 random(9);
  const int bases[] = {0, 8, 10, 16};
  const char alphabet[] = "0123456789abcdefxXzZ+- \t";
  for (int i = 0; i < 50000; ++i) {
    std::string text(random() % 14, ' ');
    // The - 1 leaves out the literal's NUL, which would end the text early for strtoll.
    for (char& c : text) c = alphabet[random() % (sizeof(alphabet) - 1)];
    const int base = bases[random() % 4];
    ExpectAgreesWithStrtol<int32_t>(text, base);
    ExpectAgreesWithStrtol<uint32_t>(text, base);
  }
}

TEST(ParseHex64WithDefaultTest, Cases) {
  // Unlike the 32-bit parsers, this one ignores what follows the digits; the default comes back
  // only when there is no digit to read.
  EXPECT_EQ(ParseHex64WithDefault("ff", 7), 255u);
  EXPECT_EQ(ParseHex64WithDefault("0x10zz", 7), 16u);
  EXPECT_EQ(ParseHex64WithDefault("  FFFFFFFFFFFFFFFF", 7), UINT64_MAX);
  EXPECT_EQ(ParseHex64WithDefault("zz", 7), 7u);
  EXPECT_EQ(ParseHex64WithDefault("", 7), 7u);
  EXPECT_EQ(ParseHex64WithDefault(nullptr, 7), 7u);
}

TEST(FormatInt32Test, AgreesWithPrintf) {
  std::mt19937 random(3);
  // The powers of ten and their predecessors are where the digit count changes. The element type
  // is int64_t so that one list can hold both the int32_t and the uint32_t limits.
  std::vector<int64_t> values = {0,          1,          9,         10,        99,       100,
                                 999,        1000,       9999,      10000,     99999,    100000,
                                 999999,     1000000,    9999999,   10000000,  99999999, 100000000,
                                 999999999,  1000000000, INT32_MAX, INT32_MIN, -1,       -10,
                                 UINT32_MAX, 4294967294};
  for (int i = 0; i < 5000; ++i)
    values.push_back(static_cast<int32_t>(random()) >> (random() % 32));
  for (int64_t v : values) {
    char expected[24];
    // The longest output, "-2147483648", takes 11 characters and the NUL.
    char buffer[12];
    if (v >= INT32_MIN && v <= INT32_MAX) {
      snprintf(expected, sizeof(expected), "%d", static_cast<int32_t>(v));
      char* end = FormatInt32(static_cast<int32_t>(v), buffer);
      EXPECT_STREQ(buffer, expected);
      // The returned pointer must be the address of the NUL, so callers can get the length by
      // subtraction.
      EXPECT_EQ(end, buffer + strlen(expected));
    }
    if (v >= 0 && v <= UINT32_MAX) {
      snprintf(expected, sizeof(expected), "%u", static_cast<uint32_t>(v));
      char* end = FormatUInt32(static_cast<uint32_t>(v), buffer);
      EXPECT_STREQ(buffer, expected);
      EXPECT_EQ(end, buffer + strlen(expected));
    }
  }
  char buffer[12];
  EXPECT_EQ(FormatInt32(INT32_MIN, buffer) - buffer, 11);
}

}  // namespace
