// UTF-8 spellings of code points for tests: the text a test feeds in or expects back.

#ifndef TESTING_UTF8_TESTING_H_
#define TESTING_UTF8_TESTING_H_

#include <unicode/unistr.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "util/utf8/rune.h"

namespace hmm_testing {

// The UTF-8 form of one code point. Surrogates are spelt out in three bytes as they are (the
// tables under test see them so); negative values and values above U+10FFFF become U+FFFD.
inline std::string Utf8(int32_t code_point) {
  char buffer[kUtf8MaxBytes];
  return std::string(buffer, Utf8EncodeRune(buffer, &code_point));
}

// The code points one after another.
inline std::string Utf8(const std::vector<int32_t>& code_points) {
  std::string text;
  for (int32_t c : code_points) text += Utf8(c);
  return text;
}

inline std::string Utf8(std::initializer_list<int32_t> code_points) {
  return Utf8(std::vector<int32_t>(code_points));
}

inline std::string Utf8(const std::u32string& code_points) {
  std::string text;
  for (char32_t c : code_points) text += Utf8(static_cast<int32_t>(c));
  return text;
}

inline std::string Utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace hmm_testing

#endif  // TESTING_UTF8_TESTING_H_
