// Shared by the character language model's tests and fuzzer seed check: the toy model.

#ifndef RESEARCH_HANDWRITING_LANGUAGE_CHAR_LM_TEST_UTIL_H_
#define RESEARCH_HANDWRITING_LANGUAGE_CHAR_LM_TEST_UTIL_H_

#include <string>
#include <vector>

#include "research/handwriting/language/trie_writer.h"

namespace research_handwriting {

inline std::vector<std::string> ToyCorpus() {
  return {"abc", "abd", "abc", "ba", "cab", "", "\xc3\xa9t\xc3\xa9", "\xe6\x97\xa5\xe6\x9c\xac",
          "a b", "aaaa"};
}

// The toy corpus at order 4, written by the writer.
inline std::string ToyModelFile() {
  std::string bytes, error;
  WriteCharLmFile(CountCharLm(ToyCorpus(), 4), &bytes, &error);
  return bytes;
}

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_LANGUAGE_CHAR_LM_TEST_UTIL_H_
