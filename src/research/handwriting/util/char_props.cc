/*
 * Reduces a label to its first code point and answers from that number alone, through fixed ranges
 * or ICU property lookups. An empty label travels as -1 through the helpers, which turn it into
 * false or 0 before ICU is asked.
 */
#include "research/handwriting/util/char_props.h"

#include <climits>

#include <unicode/uchar.h>

#include "util/utf8/rune.h"

namespace research_handwriting {
namespace {

// The label's first code point: U+FFFD for an undecodable or cut-off first character, -1 for an
// empty label.
int32_t FirstCodePoint(const std::string& label) {
  if (label.empty()) return -1;
  // The decoder takes an int length, and a size above INT_MAX cast directly could turn negative.
  // The cut loses nothing, as only the first character is read.
  const int length =
      label.size() > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(label.size());
  int32_t rune;
  Utf8DecodeRuneBounded(&rune, label.data(), length);
  return rune;
}

bool InRange(int32_t c, int32_t first, int32_t last) { return c >= first && c <= last; }

bool IsArabicLetter(int32_t c) {
  return InRange(c, 0x0620, 0x064A) || InRange(c, 0x066E, 0x06D3) || InRange(c, 0xFB50, 0xFDCF) ||
         InRange(c, 0xFDF0, 0xFDFF) || InRange(c, 0xFE70, 0xFEFF);
}

bool IsAlphabetic(int32_t c) { return c >= 0 && u_hasBinaryProperty(c, UCHAR_ALPHABETIC); }

// 0 is also ICU's value for non-joining and for no decomposition, so an empty label looks like a
// character that has neither.
int32_t Property(int32_t c, UProperty property) {
  return c < 0 ? 0 : u_getIntPropertyValue(c, property);
}

// An Arabic letter with the Alphabetic property.
bool IsAlphabeticArabicLetter(int32_t c) { return IsArabicLetter(c) && IsAlphabetic(c); }

}  // namespace

bool IsDevanagari(const std::string& label) {
  return InRange(FirstCodePoint(label), 0x0900, 0x097F);
}

bool IsArabicLetterCodepoint(const std::string& label) {
  return IsArabicLetter(FirstCodePoint(label));
}

bool IsAlphabeticCodepoint(const std::string& label) { return IsAlphabetic(FirstCodePoint(label)); }

int32_t GetJoiningType(const std::string& label) {
  return Property(FirstCodePoint(label), UCHAR_JOINING_TYPE);
}

int32_t GetDecompositionType(const std::string& label) {
  return Property(FirstCodePoint(label), UCHAR_DECOMPOSITION_TYPE);
}

bool IsConnectedArabicForm(const std::string& label) {
  const int32_t c = FirstCodePoint(label);
  // The ranges alone are not enough: U+FEFF lies in the last one but is not alphabetic.
  if (!IsAlphabeticArabicLetter(c)) return false;
  const int32_t type = Property(c, UCHAR_DECOMPOSITION_TYPE);
  // Plain letters such as U+0644 have no decomposition and so give false both here and in
  // IsIsolatedArabicForm.
  return type == U_DT_FINAL || type == U_DT_INITIAL || type == U_DT_MEDIAL;
}

bool IsIsolatedArabicForm(const std::string& label) {
  const int32_t c = FirstCodePoint(label);
  return IsAlphabeticArabicLetter(c) && Property(c, UCHAR_DECOMPOSITION_TYPE) == U_DT_ISOLATED;
}

bool IsDualJoiningArabic(const std::string& label) {
  const int32_t c = FirstCodePoint(label);
  return IsAlphabeticArabicLetter(c) && Property(c, UCHAR_JOINING_TYPE) == U_JT_DUAL_JOINING;
}

}  // namespace research_handwriting
