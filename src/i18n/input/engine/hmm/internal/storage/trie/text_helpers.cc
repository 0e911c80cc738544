/*
 * Reverses, encodes, reads and splits UTF-8 text, and intersects number ranges. The first three go
 * through UnicodeText and so see repaired text, while the splitter works on the raw bytes and
 * checks nothing beyond each lead byte.
 */
#include "i18n/input/engine/hmm/internal/storage/trie/text_helpers.h"

#include <algorithm>
#include <string>
#include <vector>

#include "util/utf8/internal/unicodetext.h"

namespace i18n_input {
namespace engine {
namespace hmm {

std::string ReverseUtf8ByCodepoints(const char* bytes, int length) {
  UnicodeText text;
  text.WrapUtf8(bytes, length);
  std::string reversed;
  reversed.reserve(text.utf8_length());
  const UnicodeText::Iterator begin = text.begin();
  char buffer[4];
  // The end iterator stands past the last character, so it steps back before reading; empty text
  // skips the loop.
  for (UnicodeText::Iterator it = text.end(); it != begin;) {
    --it;
    reversed.append(buffer, it.GetUtf8(buffer));
  }
  return reversed;
}

std::string CodepointToUtf8(int32_t codepoint) {
  UnicodeText text;
  text.push_back(codepoint);
  return std::string(text.utf8_data(), text.utf8_length());
}

int32_t FirstCodepoint(const char* bytes, int length) {
  UnicodeText text;
  text.WrapUtf8(bytes, length);
  return text.begin() == text.end() ? 0 : *text.begin();
}

int SplitUtf8Characters(const char* bytes, int length, std::vector<std::string>* characters) {
  int count = 0;
  for (int i = 0; i < length;) {
    const uint8_t lead = static_cast<uint8_t>(bytes[i]);
    // A stray continuation byte (0x80 to 0xBF) counts as one character, and 0xF0 to 0xFF all claim
    // four bytes.
    const int size = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const int piece = std::min(size, length - i);
    characters->emplace_back(bytes + i, piece);
    i += piece;
    ++count;
  }
  return count;
}

bool IntersectRanges(const std::pair<int32_t, int32_t>& a, const std::pair<int32_t, int32_t>& b,
                     std::pair<int32_t, int32_t>* out) {
  const int32_t start = std::max(a.first, b.first);
  const int32_t end = std::min(a.second, b.second);
  // Touching ranges do not overlap: (0, 5) and (5, 9) give start 5 and end 5.
  if (start >= end) return false;
  if (out != nullptr) *out = {start, end};
  return true;
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
