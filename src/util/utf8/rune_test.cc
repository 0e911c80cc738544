/*
 * Checks the rune functions against three independent sources: hand-written byte cases, a table of
 * verdicts from Python's decoder, and ICU's encoder over the whole code point range. The table is
 * read into cases that hold one verdict for the bare bytes and one for the same bytes before a
 * NUL, which match the bounded and the unbounded decoder. Where Python rejects a sequence sooner
 * than the decoder here, two helpers work out which answer to expect. The encoder test feeds its
 * output back through the decoder and the length functions, so that they are held to agree with
 * each other.
 */
#include "util/utf8/rune.h"

#include <gtest/gtest.h>
#include <unicode/utf8.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Takes ints so that values such as 0xFF need no cast in the tables, and appends byte by byte so
// that a NUL is kept: Bytes({0x00}) has size 1.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

std::string Hex(const std::string& s) {
  std::string out;
  char buf[4];
  // The unsigned loop variable matters: a negative char would be widened with its sign, and E2
  // would print as ffffffe2 and be cut off by the buffer.
  for (unsigned char c : s) {
    snprintf(buf, sizeof(buf), "%02x", c);
    out += buf;
  }
  return out;
}

// Decodes from a heap copy of exactly `bytes`, so that a read past the end trips the sanitizer.
int DecodeBounded(const std::string& bytes, int32_t* rune) {
  std::vector<char> buffer(bytes.begin(), bytes.end());
  // An empty input goes in as a null pointer with length 0; the decoder returns on the length
  // before it touches the pointer.
  return Utf8DecodeRuneBounded(rune, buffer.empty() ? nullptr : buffer.data(),
                               static_cast<int>(buffer.size()));
}

TEST(Utf8DecodeRuneBoundedTest, Cases) {
  struct Case {
    std::string bytes;
    int length;  // bytes the decoder may read
    int32_t rune;
    int used;
  };
  const Case cases[] = {
      {"", 0, kRuneError, 0},
      {"A", 1, 'A', 1},
      {Bytes({0x00}), 1, 0, 1},
      {Bytes({0xC3}), 1, kRuneError, 0},
      {Bytes({0x80}), 1, kRuneError, 0},
      {Bytes({0xFF}), 1, kRuneError, 0},
      {Bytes({0x80, 0x80}), 2, kRuneError, 1},
      {Bytes({0xE2, 0x82}), 2, kRuneError, 0},
      {Bytes({0xE2, 0x41}), 2, kRuneError, 1},
      {Bytes({0xE2, 0x82, 0xAC}), 3, 0x20AC, 3},
      {Bytes({0xC0, 0x80}), 2, kRuneError, 1},
      {Bytes({0xC1, 0xBF}), 2, kRuneError, 1},
      {Bytes({0xC2, 0x80}), 2, 0x80, 2},
      {Bytes({0xE0, 0x80, 0x80}), 3, kRuneError, 1},
      {Bytes({0xE0, 0xA0, 0x80}), 3, 0x800, 3},
      {Bytes({0xF0, 0x80, 0x80, 0x80}), 4, kRuneError, 1},
      {Bytes({0xF0, 0x90, 0x80, 0x80}), 4, 0x10000, 4},
      {Bytes({0xED, 0xA0, 0x80}), 3, 0xD800, 3},
      {Bytes({0xEF, 0xBF, 0xBD}), 3, kRuneError, 3},
      {Bytes({0xF4, 0x8F, 0xBF, 0xBF}), 4, 0x10FFFF, 4},
      {Bytes({0xF4, 0x90, 0x80, 0x80}), 4, kRuneError, 1},
      {Bytes({0xF5, 0x80, 0x80, 0x80}), 4, kRuneError, 1},
      {Bytes({0xF8, 0x88, 0x80, 0x80}), 3, kRuneError, 0},
      {Bytes({0xF8, 0x88, 0x80, 0x80}), 4, kRuneError, 1},
      {Bytes({0xF0, 0x9F, 0x98}), 3, kRuneError, 0},
      {Bytes({0xE2, 0x82, 0xAC}), -1, kRuneError, 0},
  };
  for (const Case& c : cases) {
    // A start value that no case expects, so a decoder that failed without storing kRuneError
    // would be noticed.
    int32_t rune = 12345;
    // The length comes from the case and not from the string, which lets a case offer 3 of its 4
    // bytes, or -1.
    const int used = Utf8DecodeRuneBounded(&rune, c.bytes.data(), c.length);
    EXPECT_EQ(used, c.used) << Hex(c.bytes) << " n=" << c.length;
    EXPECT_EQ(rune, c.rune) << Hex(c.bytes) << " n=" << c.length;
  }
}

// One line of the table written by tools/gen_utf8_decode_cases.py from Python's UTF-8 decoder.
struct PythonVerdict {
  // Has no default value, unlike the other two fields; ParseVerdict sets it on each of its paths.
  enum Kind { kDecoded, kIncomplete, kInvalid } kind;
  int32_t rune = 0;
  int used = 0;
};

PythonVerdict ParseVerdict(const std::string& text) {
  PythonVerdict v;
  if (text == "inc") {
    v.kind = PythonVerdict::kIncomplete;
  } else if (text == "err") {
    v.kind = PythonVerdict::kInvalid;
  } else {
    unsigned rune = 0;
    // The code point is hexadecimal and the length decimal, as in "ok:20ac:3". %x needs an
    // unsigned target, hence the local variable.
    EXPECT_EQ(sscanf(text.c_str(), "ok:%x:%d", &rune, &v.used), 2) << text;
    v.kind = PythonVerdict::kDecoded;
    v.rune = static_cast<int32_t>(rune);
  }
  return v;
}

struct DecodeCase {
  std::string bytes;
  PythonVerdict bounded;     // on exactly these bytes, more may follow
  PythonVerdict terminated;  // on these bytes followed by a NUL
};

std::vector<DecodeCase> ReadDecodeCases() {
  std::ifstream in(std::string(HMM_SOURCE_DIR) + "/src/util/utf8/testdata/utf8_decode_cases.txt");
  std::vector<DecodeCase> cases;
  std::string hex, bounded, terminated;
  // Each case is three fields separated by white space. A file that cannot be opened gives an
  // empty vector, which the size check in the test turns into a failure.
  while (in >> hex >> bounded >> terminated) {
    DecodeCase c;
    // Two hex digits make one byte, so "e282" becomes E2 82.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
      c.bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    c.bounded = ParseVerdict(bounded);
    c.terminated = ParseVerdict(terminated);
    cases.push_back(c);
  }
  return cases;
}

// Bytes the decoder wants before it judges a sequence whose lead is `lead`: it checks overlong
// forms and the code point range only once the character is complete.
int WantedBytes(unsigned char lead) {
  if (lead < 0x80) return 1;
  // Covers stray continuation bytes and C0/C1 as well: the decoder reads a second byte before it
  // refuses any of them.
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

// True for a single byte, which has no tail to object to; that is what lets a lone 80 or FF count
// as short input.
bool TailIsContinuation(const std::string& bytes) {
  for (size_t i = 1; i < bytes.size(); ++i) {
    if ((static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80) return false;
  }
  return true;
}

TEST(Utf8DecodeRuneTest, AgreesWithPythonDecoder) {
  const std::vector<DecodeCase> cases = ReadDecodeCases();
  // Keeps a missing or badly shortened table from passing as a loop over few cases or none.
  ASSERT_GT(cases.size(), 8000u);
  int deferred = 0;
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(Hex(c.bytes));
    // Bounded decoder, reading at most these bytes.
    int32_t rune = 0;
    const int used = DecodeBounded(c.bytes, &rune);
    switch (c.bounded.kind) {
      case PythonVerdict::kDecoded:
        EXPECT_EQ(used, c.bounded.used);
        EXPECT_EQ(rune, c.bounded.rune);
        break;
      case PythonVerdict::kIncomplete:
        EXPECT_EQ(used, 0);
        EXPECT_EQ(rune, kRuneError);
        break;
      case PythonVerdict::kInvalid: {
        // Python rejects lead bytes and second-byte ranges early; the decoder here waits for the
        // whole character unless a byte that is not a continuation byte is already in view.
        const bool short_input = static_cast<int>(c.bytes.size()) < WantedBytes(c.bytes[0]) &&
                                 TailIsContinuation(c.bytes);
        if (short_input) ++deferred;
        // For E0 80 Python reports an error, but 2 of 3 wanted bytes are there and the tail is a
        // continuation byte, so 0 is expected. For E0 41 the second byte already settles it and 1
        // is expected.
        EXPECT_EQ(used, short_input ? 0 : 1);
        EXPECT_EQ(rune, kRuneError);
        break;
      }
    }

    // Checked decoder: true exactly when Python decoded a character.
    int checked_used = -1;
    int32_t checked_rune = 0;
    std::vector<char> copy(c.bytes.begin(), c.bytes.end());
    const bool real = Utf8DecodeRuneChecked(copy.data(), static_cast<int>(copy.size()),
                                            &checked_rune, &checked_used);
    // Also holds for EF BF BD, where the rune equals kRuneError and only the length of 3 tells it
    // from a failure.
    EXPECT_EQ(real, c.bounded.kind == PythonVerdict::kDecoded);
    EXPECT_EQ(checked_used, used);
    EXPECT_EQ(checked_rune, rune);

    // Unbounded decoder over NUL-terminated text agrees with Python's final decoding exactly.
    std::vector<char> terminated(c.bytes.begin(), c.bytes.end());
    // The NUL is no continuation byte, so a sequence that was merely incomplete becomes an error
    // of one byte. That is why the terminated verdict is expected to be decoded or invalid, not
    // incomplete.
    terminated.push_back('\0');
    rune = 0;
    const int unbounded_used = Utf8DecodeRune(&rune, terminated.data());
    if (c.terminated.kind == PythonVerdict::kDecoded) {
      EXPECT_EQ(unbounded_used, c.terminated.used);
      EXPECT_EQ(rune, c.terminated.rune);
    } else {
      EXPECT_EQ(c.terminated.kind, PythonVerdict::kInvalid);
      EXPECT_EQ(unbounded_used, 1);
      EXPECT_EQ(rune, kRuneError);
    }
  }
  // The deferred cases exist (E0 80, F4 90, C0, lone continuation bytes, ...).
  EXPECT_GT(deferred, 100);
}

TEST(Utf8EncodeRuneTest, EveryCodePointMatchesIcuAndDecodesBack) {
  // Surrogates are part of the range: the ICU macro does not check its input and encodes them like
  // other three-byte values, as Utf8EncodeRune does.
  for (int32_t c = 0; c <= 0x10FFFF; ++c) {
    uint8_t expected[4];
    int32_t expected_length = 0;
    // The macro advances expected_length by the bytes it writes, so it must start at 0 for each
    // code point.
    U8_APPEND_UNSAFE(expected, expected_length, c);
    char buffer[kUtf8MaxBytes];
    const int length = Utf8EncodeRune(buffer, &c);
    ASSERT_EQ(length, expected_length) << std::hex << c;
    // Both strings are built with an explicit length, because neither buffer is terminated and
    // code point 0 is itself a NUL byte.
    ASSERT_EQ(std::string(buffer, length),
              std::string(reinterpret_cast<const char*>(expected), expected_length))
        << std::hex << c;
    int32_t decoded = -1;
    ASSERT_EQ(Utf8DecodeRuneBounded(&decoded, buffer, length), length) << std::hex << c;
    ASSERT_EQ(decoded, c);
    ASSERT_TRUE(Utf8IsFullRune(buffer, length));
    // For one-byte characters this asks about length 0, which must be false as well.
    ASSERT_FALSE(Utf8IsFullRune(buffer, length - 1));
    ASSERT_EQ(Utf8LengthFromLeadByte(static_cast<unsigned char>(buffer[0])), length);
  }
}

TEST(Utf8EncodeRuneTest, ValuesOutOfRangeBecomeReplacementCharacter) {
  struct Case {
    int32_t rune;
    std::string bytes;
  };
  const Case cases[] = {
      {0x110000, Bytes({0xEF, 0xBF, 0xBD})},
      {static_cast<int32_t>(0xFFFFFFFFu), Bytes({0xEF, 0xBF, 0xBD})},
      {-1, Bytes({0xEF, 0xBF, 0xBD})},
      {INT32_MIN, Bytes({0xEF, 0xBF, 0xBD})},
      {INT32_MAX, Bytes({0xEF, 0xBF, 0xBD})},
      {0xDC00, Bytes({0xED, 0xB0, 0x80})},
  };
  // The replacement is three bytes long in a four-byte buffer, so only the returned length says
  // how much of it was written. The last case, 0xDC00, is a surrogate and must come out
  // unreplaced.
  for (const Case& c : cases) {
    char buffer[kUtf8MaxBytes];
    const int length = Utf8EncodeRune(buffer, &c.rune);
    EXPECT_EQ(std::string(buffer, length), c.bytes) << c.rune;
  }
}

TEST(Utf8IsFullRuneTest, LooksAtTheLeadByteOnly) {
  struct Case {
    std::string bytes;
    int length;
    bool full;
  };
  const Case cases[] = {
      {"a", 0, false},
      {"a", -3, false},
      {"a", 1, true},
      {Bytes({0x80}), 1, false},
      {Bytes({0x80, 0x41}), 2, true},  // continuation bytes are not checked
      {Bytes({0xC3, 0xA9}), 2, true},
      {Bytes({0xE2, 0x82}), 2, false},
      {Bytes({0xE2, 0x41, 0x41}), 3, true},
      {Bytes({0xF0, 0x9F, 0x98}), 3, false},
      {Bytes({0xF0, 0x9F, 0x98, 0x80}), 4, true},
      {Bytes({0xFF, 0x41, 0x41, 0x41, 0x41}), 5, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8IsFullRune(c.bytes.data(), c.length), c.full) << Hex(c.bytes) << " " << c.length;
  }
}

TEST(Utf8LengthFromLeadByteTest, ByTopFourBits) {
  for (int b = 0; b < 256; ++b) {
    // States the ranges as thresholds rather than repeating the table, so a wrong table entry
    // shows up as a difference.
    const int expected = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    EXPECT_EQ(Utf8LengthFromLeadByte(static_cast<unsigned char>(b)), expected) << b;
  }
}

}  // namespace
