/*
 * Implements UTF-8 text over a buffer that is either owned or borrowed. Input is checked once on
 * entry, by WrapUtf8 or push_back, and the iterators then decode from lead bytes without further
 * checks. Writing operations go through reserve or resize first, which replace a borrowed buffer
 * by an owned copy.
 */
#include "util/utf8/internal/unicodetext.h"

#include <cstring>
#include <memory>
#include <utility>

#include "base/port/logging.h"
#include "util/utf8/internal/unilib.h"
#include "util/utf8/rune.h"

UnicodeText::Repr::~Repr() = default;

void UnicodeText::Repr::reserve(int n) {
  if (owns_buffer_ && capacity_ >= n) return;
  int new_capacity = capacity_ * 3 / 2 + 20;
  if (n > new_capacity) new_capacity = n;
  std::unique_ptr<char[]> bigger(new char[new_capacity]);
  if (size_ > 0) memcpy(bigger.get(), data_, size_);
  // The old buffer is freed here, so the bytes must have been copied out of it already.
  owned_ = std::move(bigger);
  data_ = owned_.get();
  capacity_ = new_capacity;
  owns_buffer_ = true;
}

void UnicodeText::Repr::resize(int n) {
  if (n <= 0) {
    clear();
    return;
  }
  if (!owns_buffer_ || capacity_ < n) reserve(n);
  if (n > size_) memset(data_ + size_, 0, n - size_);
  size_ = n;
  owns_buffer_ = true;
}

void UnicodeText::Repr::clear() {
  owned_.reset();
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
  owns_buffer_ = true;
}

void UnicodeText::Repr::Copy(const char* data, int n) {
  resize(n);
  if (n > 0) memmove(data_, data, n);
}

void UnicodeText::Repr::PointTo(const char* data, int n) {
  owned_.reset();
  // The const is cast away only to share one pointer field; borrowed bytes are never written
  // through it.
  data_ = const_cast<char*>(data);
  size_ = n;
  capacity_ = n;
  owns_buffer_ = false;
}

void UnicodeText::Repr::Append(const char* data, int n) {
  if (n <= 0) return;
  reserve(size_ + n);
  memcpy(data_ + size_, data, n);
  size_ += n;
}

int32_t UnicodeText::Iterator::operator*() const {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(it_);
  const unsigned char lead = p[0];
  if (lead < 0x80) return lead;
  if (lead < 0xE0) return (lead & 0x1F) << 6 | (p[1] & 0x3F);
  // The mask removes the marker bits of the lead byte. For E2 82 AC, E2000 is cut to 2000, and
  // adding 80 and 2C gives 20AC.
  if (lead < 0xF0) return ((lead << 12) | (p[1] & 0x3F) << 6 | (p[2] & 0x3F)) & 0xFFFF;
  return (lead & 0x07) << 18 | (p[1] & 0x3F) << 12 | (p[2] & 0x3F) << 6 | (p[3] & 0x3F);
}

UnicodeText::Iterator& UnicodeText::Iterator::operator++() {
  it_ += Utf8LengthFromLeadByte(static_cast<unsigned char>(*it_));
  return *this;
}

UnicodeText::Iterator& UnicodeText::Iterator::operator--() {
  // Must not be called at the beginning of the text, since the loop steps back before it looks.
  do {
    --it_;
  } while (UniLib::IsTrailByte(*it_));
  return *this;
}

int UnicodeText::Iterator::GetUtf8(char* buffer) const {
  const unsigned char lead = static_cast<unsigned char>(*it_);
  const int n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  memcpy(buffer, it_, n);
  return n;
}

UnicodeText& UnicodeText::WrapUtf8(const char* utf8, int length) {
  if (UniLib::IsInterchangeValid(utf8, length)) {
    repr_.PointTo(utf8, length);
  } else {
    LOG(WARNING) << "UTF-8 buffer is not interchange-valid.";
    repr_.Copy(utf8, length);
    // The repair works in place, hence the copy first, and may shorten the text: a three-byte
    // surrogate between two letters turns 5 bytes into 3.
    repr_.size_ = RepairToInterchangeValid(repr_.data_, length);
  }
  return *this;
}

void UnicodeText::push_back(int32_t c) {
  if ((c >= 0 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0x10FFFF)) {
    char buffer[kUtf8MaxBytes];
    int n = Utf8EncodeRune(buffer, &c);
    if (UniLib::IsInterchangeValid(buffer, n)) {
      repr_.Append(buffer, n);
      return;
    }
    LOG(WARNING) << "Unicode value 0x" << std::hex << c << " is not valid for interchange";
  } else {
    LOG(WARNING) << "Illegal Unicode value: 0x" << std::hex << c;
  }
  repr_.Append(" ", 1);
}

int UnicodeText::CodepointCount() const {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(repr_.data_);
  int left = repr_.size_;
  int count = 0;
  // Continuation bytes have bit 7 set and bit 6 clear; everything else starts a character.
  while (left >= 16) {
    uint64_t w0, w1;
    // memcpy because the text may start at any address.
    memcpy(&w0, p, 8);
    memcpy(&w1, p + 8, 8);
    const uint64_t kTop = 0x8080808080808080ull;
    // Shifting left by one puts bit 6 under bit 7, so only continuation bytes keep their top bit.
    // Moving the second word's marks down to bit 0 lets one popcount cover 16 bytes.
    uint64_t trails = (w0 & ~(w0 << 1) & kTop) | ((w1 & ~(w1 << 1) & kTop) >> 7);
    count += 16 - __builtin_popcountll(trails);
    p += 16;
    left -= 16;
  }
  for (; left > 0; --left, ++p) count += (*p & 0xC0) != 0x80;
  return count;
}
