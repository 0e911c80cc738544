// UnicodeText: UTF-8 text seen as a sequence of code points. It either owns its byte buffer or
// points at a caller's bytes (which must then outlive it unchanged); whatever comes in through
// WrapUtf8 or push_back is made interchange-valid, so the iterators decode without checking.
//
//   UnicodeText text;
//   text.WrapUtf8(word.data(), word.size());  // no copy when the bytes are valid
//   for (UnicodeText::Iterator it = text.begin(); it != text.end(); ++it) Use(*it);

#ifndef UTIL_UTF8_INTERNAL_UNICODETEXT_H_
#define UTIL_UTF8_INTERNAL_UNICODETEXT_H_

#include <cstdint>
#include <memory>

class UnicodeText {
 public:
  // The byte buffer: owned (freed with the text) or borrowed. Every operation that writes makes
  // it owned first.
  class Repr {
   public:
    Repr() = default;
    Repr(const Repr&) = delete;
    Repr& operator=(const Repr&) = delete;
    ~Repr();

    // Owned with room for n bytes. Grows to the larger of n and capacity * 3 / 2 + 20, and
    // always copies a borrowed buffer.
    void reserve(int n);
    // n bytes in use, owned; growth is zero-filled. 0 clears.
    void resize(int n);
    // Empty and owned.
    void clear();
    // An owned copy of the bytes.
    void Copy(const char* data, int n);
    // Borrows the bytes.
    void PointTo(const char* data, int n);
    void Append(const char* data, int n);

    char* data() const { return data_; }
    int32_t size() const { return size_; }
    int32_t capacity() const { return capacity_; }
    bool owns_buffer() const { return owns_buffer_; }

   private:
    friend class UnicodeText;
    // The buffer while owned; data_ points into it then, or at the borrowed bytes.
    std::unique_ptr<char[]> owned_;
    char* data_ = nullptr;
    int32_t size_ = 0;
    int32_t capacity_ = 0;
    bool owns_buffer_ = true;
  };

  // Points at the lead byte of a character. Two iterators compare by address.
  class Iterator {
   public:
    Iterator() = default;
    explicit Iterator(const char* p) : it_(p) {}

    int32_t operator*() const;
    Iterator& operator++();
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    Iterator& operator--();
    bool operator<(const Iterator& other) const { return it_ < other.it_; }
    bool operator==(const Iterator& other) const { return it_ == other.it_; }
    bool operator!=(const Iterator& other) const { return it_ != other.it_; }

    // Copies the character's 1-4 bytes into `buffer` (at least 4 bytes); returns the count.
    int GetUtf8(char* buffer) const;
    const char* utf8_data() const { return it_; }

   private:
    const char* it_ = nullptr;
  };

  UnicodeText() = default;
  UnicodeText(const UnicodeText&) = delete;
  UnicodeText& operator=(const UnicodeText&) = delete;

  // Takes the bytes in: borrowed when they are interchange-valid, else an owned copy in which
  // every character not valid for interchange and every undecodable byte became a space.
  UnicodeText& WrapUtf8(const char* utf8, int length);
  // Appends one character; a value that is not a scalar value or not valid for interchange
  // appends a space instead.
  void push_back(int32_t c);
  void clear() { repr_.clear(); }

  int CodepointCount() const;
  Iterator begin() const { return Iterator(repr_.data_); }
  Iterator end() const { return Iterator(repr_.data_ + repr_.size_); }

  const char* utf8_data() const { return repr_.data_; }
  int utf8_length() const { return repr_.size_; }
  const Repr& repr() const { return repr_; }

 private:
  Repr repr_;
};

#endif  // UTIL_UTF8_INTERNAL_UNICODETEXT_H_
