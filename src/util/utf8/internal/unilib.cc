/*
 * Tests bytes for UTF-8 validity, repairs them and case-folds them, by walking constant state
 * tables. A scan yields the length of the valid prefix, and a validity test compares that with the
 * full length. Both repairs alternate a scan with a replacement until the input runs out; the
 * structural one keeps the length, the interchange one may shorten the text. Folding needs
 * structurally valid text, so it repairs first where necessary.
 */
#include "util/utf8/internal/unilib.h"

#include <cstring>
#include <memory>

#include "base/port/logging.h"
#include "util/utf8/internal/utf8_tables.h"
#include "util/utf8/internal/utf8statetable.h"
#include "util/utf8/rune.h"

namespace UniLib {

namespace {

int SpanStructurallyValid(const char* src, int byte_length) {
  int consumed;
  Utf8StateTableScanFastAscii(&kUtf8StructurallyValidTable, src, byte_length, &consumed);
  return consumed;
}

}  // namespace

bool IsStructurallyValid(const char* src, int byte_length) {
  return SpanStructurallyValid(src, byte_length) == byte_length;
}

bool IsInterchangeValid(const char* src, int byte_length) {
  return SpanInterchangeValid(src, byte_length) == byte_length;
}

int SpanInterchangeValid(const char* src, int byte_length) {
  int consumed;
  Utf8StateTableScan(&kUtf8InterchangeValidTable, src, byte_length, &consumed);
  return consumed;
}

const char* MakeStructurallyValid(TextSpan src, char* dst, char replace_char) {
  const char* s = src.data();
  const int n = src.length();
  int pos = SpanStructurallyValid(s, n);
  if (pos >= n) return s;
  if (dst != s) memmove(dst, s, pos);
  while (pos < n) {
    dst[pos++] = replace_char;
    int valid = SpanStructurallyValid(s + pos, n - pos);
    if (valid > 0 && dst != s) memmove(dst + pos, s + pos, valid);
    pos += valid;
  }
  return dst;
}

int CopyReplacingInvalid(const char* src, int src_bytes, char replace_char, char* dst,
                         int dst_bytes) {
  CHECK(dst_bytes >= src_bytes);
  CHECK(replace_char >= 0x20 && replace_char <= 0x7E);
  const char* out = MakeStructurallyValid(TextSpan(src, src_bytes), dst, replace_char);
  // Valid input comes back as src with dst untouched, so the copy still has to be made here.
  if (out == src && dst != src && src_bytes > 0) memcpy(dst, src, src_bytes);
  return src_bytes;
}

std::string CopyReplacingInvalid(const char* src, int src_bytes, char replace_char) {
  std::string result(src_bytes > 0 ? src_bytes : 0, '\0');
  CopyReplacingInvalid(src, src_bytes, replace_char, &result[0], src_bytes);
  return result;
}

}  // namespace UniLib

int RepairToInterchangeValid(char* buffer, int length) {
  char* read = buffer;
  char* write = buffer;
  char* const end = buffer + (length > 0 ? length : 0);
  // write never passes read, but the two ranges can overlap, hence memmove. 61 EF BF BE 62 becomes
  // "a b", 3 bytes.
  while (read < end) {
    int valid = UniLib::SpanInterchangeValid(read, static_cast<int>(end - read));
    if (write != read && valid > 0) memmove(write, read, valid);
    write += valid;
    read += valid;
    if (read >= end) break;
    // A real character (control, noncharacter, encoded surrogate) goes whole; an undecodable
    // byte alone.
    int32_t rune;
    int used;
    bool real = Utf8DecodeRuneChecked(read, static_cast<int>(end - read), &rune, &used);
    read += real ? used : 1;
    *write++ = ' ';
  }
  return static_cast<int>(write - buffer);
}

std::string CaseFoldUtf8(const char* text, int length) {
  if (length < 0) length = 0;
  if (!UniLib::IsStructurallyValid(text, length)) {
    // The text may be what the user typed, which never goes into the system log: log its size.
    LOG(ERROR) << "Invalid UTF-8: " << length << " bytes";
    std::string repaired = UniLib::CopyReplacingInvalid(text, length, ' ');
    // Recurses only once: the replacement is a space, so the repaired copy passes the check.
    return CaseFoldUtf8(repaired.data(), static_cast<int>(repaired.size()));
  }
  std::string result;
  // Short texts fold on the stack; the first buffer allows a growth of a sixteenth plus eight.
  char stack_buffer[256];
  // 200 bytes get 200 + 12 + 8 = 220 and stay on the stack; 240 bytes get 263 and go to the heap.
  int size = length + length / 16 + 8;
  const char* src = text;
  int left = length;
  for (;;) {
    std::unique_ptr<char[]> heap;
    char* buffer = stack_buffer;
    if (size > static_cast<int>(sizeof(stack_buffer))) {
      heap.reset(new char[size]);
      buffer = heap.get();
    }
    int consumed, filled, changed;
    int e = CaseFoldReplace(src, left, buffer, size, &consumed, &filled, &changed);
    // Output is kept even from a pass that ran out of room; the next one resumes after the
    // consumed bytes with a buffer half as large again.
    result.append(buffer, filled);
    if (e != kExitDstSpaceFull) break;
    src += consumed;
    left -= consumed;
    size += size / 2;
  }
  return result;
}

std::string CaseFoldUtf8(const std::string& text) {
  return CaseFoldUtf8(text.data(), static_cast<int>(text.size()));
}
