/*
 * Implements copying, trimming and searching for byte views. A view may have a null pointer with
 * length 0, so the methods test the length or the pointer before handing data_ to a library call.
 * Find relies on FindBytes, and FindFirstOf passes one-byte sets to FindChar.
 */
#include "strings/text_span.h"

#include <ostream>

std::string TextSpan::ToString() const {
  return data_ == nullptr ? std::string() : std::string(data_, length_);
}

void TextSpan::CopyToString(std::string* target) const {
  if (length_ == 0) {
    target->clear();
  } else {
    target->assign(data_, length_);
  }
}

void TextSpan::AppendToString(std::string* target) const {
  if (length_ != 0) target->append(data_, length_);
}

bool TextSpan::ConsumePrefix(const char* prefix, int32_t prefix_length) {
  // A refused prefix leaves the view unchanged.
  if (prefix_length < 0 || prefix_length > length_) return false;
  if (prefix_length > 0 && memcmp(data_, prefix, prefix_length) != 0) return false;
  RemovePrefix(prefix_length);
  return true;
}

void TextSpan::RemovePrefix(int32_t n) {
  if (n <= 0) return;
  if (n > length_) n = length_;
  // The pointer moves even when the view becomes empty, so it then marks the end of the old bytes.
  if (data_ != nullptr) data_ += n;
  length_ -= n;
}

TextSpan TextSpan::Substr(int32_t pos, int32_t count) const {
  if (pos < 0) pos = 0;
  if (pos > length_) pos = length_;
  if (count < 0) count = 0;
  // Comparing with the remainder avoids the sum pos + count, which could overflow. In "abcdef",
  // pos 4 and count 10 give 2 bytes.
  if (count > length_ - pos) count = length_ - pos;
  return TextSpan(data_ == nullptr ? nullptr : data_ + pos, count);
}

int32_t TextSpan::Find(const char* needle, int32_t needle_length, int32_t pos) const {
  if (pos < 0 || pos > length_ || needle_length < 0) return -1;
  if (needle_length == 0) return pos;
  const char* found = FindBytes(data_ + pos, length_ - pos, needle, needle_length);
  return found == nullptr ? -1 : static_cast<int32_t>(found - data_);
}

int32_t TextSpan::FindChar(char c, int32_t pos) const {
  // No byte stands at pos == length_, so that is a miss here, while Find accepts it for an empty
  // needle.
  if (pos < 0 || pos >= length_) return -1;
  const void* found = memchr(data_ + pos, static_cast<unsigned char>(c), length_ - pos);
  return found == nullptr ? -1 : static_cast<int32_t>(static_cast<const char*>(found) - data_);
}

int32_t TextSpan::FindFirstOf(const char* set, int32_t set_length, int32_t pos) const {
  if (pos < 0 || pos >= length_ || set_length <= 0) return -1;
  if (set_length == 1) return FindChar(set[0], pos);
  // The table costs one pass over the set and one over the text, instead of a set scan for each
  // byte.
  bool member[256] = {};
  // Without the cast a byte such as 0xff could be a negative index where char is signed.
  for (int32_t i = 0; i < set_length; ++i) member[static_cast<unsigned char>(set[i])] = true;
  for (int32_t i = pos; i < length_; ++i) {
    if (member[static_cast<unsigned char>(data_[i])]) return i;
  }
  return -1;
}

std::ostream& operator<<(std::ostream& out, TextSpan span) {
  if (span.length() > 0) out.write(span.data(), span.length());
  return out;
}

const char* FindBytes(const char* haystack, int32_t haystack_length, const char* needle,
                      int32_t needle_length) {
  if (needle_length <= 0) return haystack;
  if (needle_length > haystack_length) return nullptr;
  // The last start at which the needle still fits: offset 3 for 3 bytes in 6. Limiting memchr to
  // it keeps memcmp inside the haystack.
  const char* last = haystack + (haystack_length - needle_length);
  const unsigned char first = static_cast<unsigned char>(needle[0]);
  for (const char* p = haystack; p <= last;) {
    p = static_cast<const char*>(memchr(p, first, last - p + 1));
    if (p == nullptr) return nullptr;
    if (memcmp(p + 1, needle + 1, needle_length - 1) == 0) return p;
    // Moves on by one byte only, since a match may overlap the failed try: "aab" in "aaab" fails
    // at 0 and matches at 1.
    ++p;
  }
  return nullptr;
}
