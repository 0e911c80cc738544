// TextSpan: a non-owning view of bytes, a pointer and a 32-bit length passed by value. A null
// pointer is the empty view. The viewed buffer must outlive the view.
//
//   TextSpan line(buffer, length);
//   if (line.ConsumePrefix("key=", 4)) value = line.ToString();

#ifndef STRINGS_TEXT_SPAN_H_
#define STRINGS_TEXT_SPAN_H_

#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <string>

class TextSpan {
 public:
  TextSpan() : data_(nullptr), length_(0) {}
  // A negative length gives the empty view.
  TextSpan(const char* data, int32_t length)
      : data_(data), length_(data != nullptr && length > 0 ? length : 0) {}
  // A NUL-terminated text; null gives the empty view.
  TextSpan(const char* text)  // NOLINT: implicit by design, like a string literal
      : data_(text), length_(text ? static_cast<int32_t>(strlen(text)) : 0) {}
  TextSpan(const std::string& s)  // NOLINT
      : data_(s.data()), length_(static_cast<int32_t>(s.size())) {}

  const char* data() const { return data_; }
  int32_t length() const { return length_; }
  bool empty() const { return length_ == 0; }

  std::string ToString() const;
  // Replaces the target's content with the bytes.
  void CopyToString(std::string* target) const;
  void AppendToString(std::string* target) const;

  // True, with the view advanced past the prefix, when the view starts with it.
  bool ConsumePrefix(const char* prefix, int32_t prefix_length);
  bool ConsumePrefix(TextSpan prefix) { return ConsumePrefix(prefix.data(), prefix.length()); }

  // Drops the first n bytes; n is clamped to [0, length], so the view never leaves its bytes.
  void RemovePrefix(int32_t n);

  // The view from pos of count bytes; pos is clamped to [0, length], count to what remains.
  TextSpan Substr(int32_t pos, int32_t count) const;

  // First position >= pos where the needle starts, or -1 (always for a negative pos). An empty
  // needle matches at pos when pos <= length.
  int32_t Find(const char* needle, int32_t needle_length, int32_t pos) const;
  int32_t Find(TextSpan needle, int32_t pos) const {
    return Find(needle.data(), needle.length(), pos);
  }
  // Position of the byte at or after pos, or -1 (also for pos outside the view).
  int32_t FindChar(char c, int32_t pos) const;
  // Position of the first byte at or after pos that is in the set, or -1 (also for an empty set
  // or pos outside the view).
  int32_t FindFirstOf(const char* set, int32_t set_length, int32_t pos) const;

 private:
  const char* data_;
  int32_t length_;
};

std::ostream& operator<<(std::ostream& out, TextSpan span);

// First occurrence of the needle in the haystack, or null. An empty needle matches at the start
// of the haystack; a needle longer than the haystack never matches.
const char* FindBytes(const char* haystack, int32_t haystack_length, const char* needle,
                      int32_t needle_length);

#endif  // STRINGS_TEXT_SPAN_H_
