/*
 * Turns raw bytes into printable ASCII escapes, apart from UTF-8 bytes that a caller asks to keep.
 * EscapeCStyle works byte by byte and remembers whether its last output was a hex escape;
 * PathForLog uses its hex form on a bounded prefix. EscapeForCLiteral instead measures the result
 * with a table built at compile time, then fills a string of exactly that size.
 */
#include "strings/escaping.h"

namespace {

// The two-character escape of a byte, or 0 when it has none.
char ShortEscape(unsigned char c) {
  // NUL has no short form here, so 0 can serve as the "none" result.
  switch (c) {
    case '\t':
      return 't';
    case '\n':
      return 'n';
    case '\r':
      return 'r';
    case '"':
      return '"';
    case '\'':
      return '\'';
    case '\\':
      return '\\';
    default:
      return 0;
  }
}

bool IsHexDigit(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Writes the three-digit octal escape of c at out; returns the position after it.
char* WriteOctal(unsigned char c, char* out) {
  *out++ = '\\';
  *out++ = static_cast<char>('0' + (c >> 6));
  *out++ = static_cast<char>('0' + ((c >> 3) & 7));
  *out++ = static_cast<char>('0' + (c & 7));
  return out;
}

// Escaped length of each byte in a C literal: 1, 2 for a two-character escape, 4 for octal.
struct LiteralLengths {
  unsigned char length[256];
  constexpr LiteralLengths() : length() {
    for (int c = 0; c < 256; ++c) {
      // This set must match the cases of ShortEscape. EscapeForCLiteral sizes its output from this
      // table but takes the letter from that function, so a byte listed only here would get a NUL
      // after its backslash.
      const bool two = c == '\t' || c == '\n' || c == '\r' || c == '"' || c == '\'' || c == '\\';
      length[c] = two ? 2 : (c < 0x20 || c > 0x7E) ? 4 : 1;
    }
  }
};
constexpr LiteralLengths kLiteralLengths;

}  // namespace

std::string EscapeCStyle(const char* src, int length, bool use_hex, bool keep_utf8) {
  static const char kHexDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(length > 0 ? length : 0);
  bool after_hex = false;
  for (int i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(src[i]);
    const char short_escape = ShortEscape(c);
    if (short_escape != 0) {
      out.push_back('\\');
      out.push_back(short_escape);
      after_hex = false;
      continue;
    }
    // Short escapes were handled above. After a hex escape, a digit that stayed plain would be
    // read as part of it. The state persists through a run: 0x01 followed by "abz" gives
    // \x01\x61\x62z, where z ends it.
    if ((c < 0x80 || !keep_utf8) && (c < 0x20 || c > 0x7E || (after_hex && IsHexDigit(c)))) {
      if (use_hex) {
        out.push_back('\\');
        out.push_back('x');
        out.push_back(kHexDigits[c >> 4]);
        out.push_back(kHexDigits[c & 0xF]);
        after_hex = true;
      } else {
        char buffer[4];
        // Octal needs no such state, because a C octal escape ends after three digits and
        // WriteOctal always writes three.
        out.append(buffer, WriteOctal(c, buffer) - buffer);
        after_hex = false;
      }
      continue;
    }
    out.push_back(static_cast<char>(c));
    after_hex = false;
  }
  return out;
}

std::string EscapeCStyleHex(const char* src, int length) {
  return EscapeCStyle(src, length, true, false);
}

std::string PathForLog(std::string_view path) {
  constexpr size_t kShown = 4096;
  // Cutting the raw bytes before escaping means no escape is split, and the escaped part is at
  // most 4 * 4096 = 16384 bytes.
  const size_t shown = path.size() < kShown ? path.size() : kShown;
  std::string out = EscapeCStyleHex(path.data(), static_cast<int>(shown));
  if (shown < path.size()) out += "... (" + std::to_string(path.size()) + " bytes)";
  return out;
}

std::string EscapeForCLiteral(const char* src, int length) {
  std::string out;
  EscapeForCLiteral(src, length, &out);
  return out;
}

void EscapeForCLiteral(const char* src, int length, std::string* dest) {
  if (length <= 0) return;
  size_t escaped_length = 0;
  for (int i = 0; i < length; ++i) {
    escaped_length += kLiteralLengths.length[static_cast<unsigned char>(src[i])];
  }
  // Every table entry is at least 1, so equal totals mean that no byte needs escaping and the
  // input can be copied whole.
  if (escaped_length == static_cast<size_t>(length)) {
    dest->append(src, length);
    return;
  }
  const size_t start = dest->size();
  // Grows the string once, keeping what it already held. src must not point into *dest, since the
  // resize may move the buffer.
  dest->resize(start + escaped_length);
  char* out = &(*dest)[start];
  for (int i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(src[i]);
    switch (kLiteralLengths.length[c]) {
      case 1:
        *out++ = static_cast<char>(c);
        break;
      case 2:
        *out++ = '\\';
        *out++ = ShortEscape(c);
        break;
      default:
        out = WriteOctal(c, out);
        break;
    }
  }
}
