// UTF8IndexedString: UTF-8 text with the byte offset of every character, so that characters are
// counted, addressed and cut by index in constant time.
//
//   UTF8IndexedString s;
//   s.Append(label.data(), label.size());
//   for (int i = 0; i < s.num_chars(); ++i) Use(s.str().data() + s.char_start(i),
//   s.char_num_bytes(i));

#ifndef I18N_UTF8_UTF8_INDEXED_STRING_H_
#define I18N_UTF8_UTF8_INDEXED_STRING_H_

#include <cstdint>
#include <string>
#include <vector>

class UTF8IndexedString {
 public:
  UTF8IndexedString() : char_start_(1, 0) {}

  // Appends structurally valid UTF-8; anything else is a fatal check, so callers with text from
  // outside test it with UniLib::IsStructurallyValid first.
  void Append(const char* str, int num_bytes);

  const std::string& str() const { return str_; }
  int num_chars() const { return static_cast<int>(char_start_.size()) - 1; }
  // Byte offset of character i; char_start(num_chars()) is the byte length.
  int32_t char_start(int i) const { return char_start_[i]; }
  int32_t char_num_bytes(int i) const { return char_start_[i + 1] - char_start_[i]; }
  // One offset per character, then the byte length.
  const std::vector<int32_t>& char_starts() const { return char_start_; }

 private:
  std::string str_;
  std::vector<int32_t> char_start_;
};

#endif  // I18N_UTF8_UTF8_INDEXED_STRING_H_
