/*
 * Appends text while recording where each character ends, which keeps the offset list one entry
 * longer than the character count.
 */
#include "i18n/utf8/utf8_indexed_string.h"

#include "base/port/logging.h"
#include "util/utf8/internal/unilib.h"
#include "util/utf8/rune.h"

void UTF8IndexedString::Append(const char* str, int num_bytes) {
  CHECK(UniLib::IsStructurallyValid(str, num_bytes));
  if (num_bytes <= 0) return;
  const char* s = str;
  const char* end = str + num_bytes;
  // Offsets continue from the bytes already stored: after 3 bytes, a three-byte character pushes
  // 6.
  int32_t offset = static_cast<int32_t>(str_.size());
  while (s < end) {
    const int length = Utf8LengthFromLeadByte(static_cast<unsigned char>(*s));
    s += length;
    offset += length;
    char_start_.push_back(offset);
  }
  str_.append(str, num_bytes);
  CHECK(s == str + num_bytes);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
  CHECK(char_start_[char_start_.size() - 1] == str_.size());
#pragma GCC diagnostic pop
}
