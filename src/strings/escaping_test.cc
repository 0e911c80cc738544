/*
 * Checks the escaping functions against fixed input and output pairs, then by decoding. The tables
 * cover how neighbouring bytes affect each other, the path test covers control bytes and the
 * length cut, and the last test undoes the escapes for all 256 byte values.
 */
#include "strings/escaping.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(EscapeCStyleTest, Cases) {
  struct Case {
    std::string bytes;
    bool use_hex, keep_utf8;
    std::string escaped;
  };
  // Literals are split where the next character would otherwise be taken into the escape by the
  // compiler: "\xff" "B" is two bytes, while "\xffB" is a single escape. Inputs holding a NUL pass
  // an explicit length, because construction from a plain C string would stop there.
  const Case cases[] = {
      {"A\xff"
       "B",
       true, false, "A\\xff\\x42"},
      {"A\xff"
       "Z",
       true, false, "A\\xffZ"},
      {"\xff", false, false, "\\377"},
      {"\xff"
       "B",
       false, false, "\\377B"},
      {"\xc3\xa9", true, true, "\xc3\xa9"},
      {"\xc3\xa9", false, true, "\xc3\xa9"},
      {"\xc3\xa9", true, false, "\\xc3\\xa9"},
      {"\t\n\r\"'\\", true, false, "\\t\\n\\r\\\"\\'\\\\"},
      {std::string("\0"
                   "1",
                   2),
       true, false, "\\x00\\x31"},
      {std::string("\0"
                   "1",
                   2),
       false, false, "\\0001"},
      {"\x01"
       "g",
       true, false, "\\x01g"},  // g is no hex digit
      {"\x01\t"
       "a",
       true, false, "\\x01\\ta"},  // the hex state lasts one byte
      {"\x7f\x20\x7e", false, false, "\\177 ~"},
      {"\x1f"
       "f",
       true, true, "\\x1f\\x66"},
      {"\x01\x80"
       "a",
       true, true,
       "\\x01\x80"
       "a"},  // a kept UTF-8 byte ends the hex state
      {"", true, false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        EscapeCStyle(c.bytes.data(), static_cast<int>(c.bytes.size()), c.use_hex, c.keep_utf8),
        c.escaped)
        << c.escaped;
  }
  EXPECT_EQ(EscapeCStyleHex("A\xff"
                            "B",
                            3),
            "A\\xff\\x42");
}

TEST(PathForLogTest, NoLineBreakReachesTheLog) {
  // An ordinary path comes through unchanged, as slashes, dots and letters need no escape.
  EXPECT_EQ(PathForLog("/data/en/dict.bin"), "/data/en/dict.bin");
  // E is a hex digit but stays plain, since \n is a short escape and does not set the hex state.
  EXPECT_EQ(PathForLog("/d/x\nE/forged: line"), "/d/x\\nE/forged: line");
  // The bracket after \x1b is no hex digit and clears the state, so the 2 behind it stays plain as
  // well.
  EXPECT_EQ(PathForLog("/d/x\r\n\x1b[2J"), "/d/x\\r\\n\\x1b[2J");
  const std::string long_path(5000, 'a');
  // The suffix reports the full input size, not the number of bytes shown.
  EXPECT_EQ(PathForLog(long_path), std::string(4096, 'a') + "... (5000 bytes)");
}

TEST(EscapeForCLiteralTest, OctalOnly) {
  struct Case {
    std::string bytes, escaped;
  };
  const Case cases[] = {
      {"plain text ~", "plain text ~"},
      {"a\tb\n\"q\"\\", "a\\tb\\n\\\"q\\\"\\\\"},
      {"\xc3\xa9"
       "1",
       "\\303\\2511"},
      {std::string("\0\x7f", 2), "\\000\\177"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeForCLiteral(c.bytes.data(), static_cast<int>(c.bytes.size())), c.escaped);
    // Starting from a non-empty string shows that the three-argument form appends, including for
    // inputs that need no escape and for empty input.
    std::string appended = "x=";
    EscapeForCLiteral(c.bytes.data(), static_cast<int>(c.bytes.size()), &appended);
    EXPECT_EQ(appended, "x=" + c.escaped);
  }
}

// The escaped forms are valid C: undoing the escapes gives back every byte value.
TEST(EscapeForCLiteralTest, EveryByteRoundTrips) {
  std::string all;
  for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
  // Form 0 is the literal escaper, 1 is hex and 2 is octal. Forms 0 and 2 should give the same
  // text, though different code produces it.
  for (int form = 0; form < 3; ++form) {
    const std::string escaped =
        form == 0 ? EscapeForCLiteral(all.data(), 256)
                  : EscapeCStyle(all.data(), 256, /*use_hex=*/form == 1, /*keep_utf8=*/false);
    std::string decoded;
    for (size_t i = 0; i < escaped.size(); ++i) {
      if (escaped[i] != '\\') {
        decoded.push_back(escaped[i]);
        continue;
      }
      const char kind = escaped[++i];
      const char* simple = strchr("tnr\"'\\", kind);
      if (simple != nullptr) {
        decoded.push_back("\t\n\r\"'\\"[simple - "tnr\"'\\"]);
      } else if (kind == 'x') {
        // Takes exactly two digits, so this decoder would not notice an escape running on into the
        // next character; the table in the Cases test covers that.
        decoded.push_back(static_cast<char>(std::stoi(escaped.substr(i + 1, 2), nullptr, 16)));
        i += 2;
      } else {
        // Here i is already on the first octal digit, so adding 2 reaches the last one and the
        // loop's own increment moves past it.
        decoded.push_back(static_cast<char>(std::stoi(escaped.substr(i, 3), nullptr, 8)));
        i += 2;
      }
    }
    EXPECT_EQ(decoded, all) << form;
  }
}

}  // namespace
