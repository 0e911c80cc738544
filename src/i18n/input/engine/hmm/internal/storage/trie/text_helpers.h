// Small UTF-8 and range helpers shared by the token dictionaries and the decoders.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_TEXT_HELPERS_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_TEXT_HELPERS_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace i18n_input {
namespace engine {
namespace hmm {

// The same characters in reverse order, each character's bytes kept in order. Invalid UTF-8 is
// reversed in its repaired form.
std::string ReverseUtf8ByCodepoints(const char* bytes, int length);

// The UTF-8 form of one code point; a value that is no scalar value becomes what UnicodeText
// appends for it.
std::string CodepointToUtf8(int32_t codepoint);

// The first code point of the (repaired) text, or 0 when it has none.
int32_t FirstCodepoint(const char* bytes, int length);

// Appends one string per character, each character's length taken from its first byte alone
// (the last piece is cut at the end of the buffer). Returns the number appended.
int SplitUtf8Characters(const char* bytes, int length, std::vector<std::string>* characters);

// The intersection of two half-open ranges (start, end). False when it is empty; otherwise it is
// written to `out` when given.
bool IntersectRanges(const std::pair<int32_t, int32_t>& a, const std::pair<int32_t, int32_t>& b,
                     std::pair<int32_t, int32_t>* out);

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TRIE_TEXT_HELPERS_H_
