// Writer of the character language model file read by HwrTrie.

#ifndef RESEARCH_HANDWRITING_LANGUAGE_TRIE_WRITER_H_
#define RESEARCH_HANDWRITING_LANGUAGE_TRIE_WRITER_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace research_handwriting {

// Cost (a negative log-probability, >= 0) of each n-gram, oldest string first and the predicted
// string last; the empty n-gram's cost is the root's, used for strings the model does not know.
using CharLmCosts = std::map<std::vector<std::string>, double>;

// Bit-vector shape the writer uses.
constexpr uint32_t kCharLmOnesPerBlock = 256;
constexpr uint32_t kCharLmOnesPerEntry = 8;
constexpr uint32_t kCharLmSparseSpan = 65536;

// The model file: vocabulary = the distinct strings in byte order (id = position); the tree of
// reversed n-grams breadth first, children by ascending id; per depth k, scale = the largest
// cost of depth k / 254 and value = cost / scale rounded half away from zero (255: no cost);
// depth = the longest n-gram. False with the reason for negative or non-finite costs, more
// than 65,536 strings or nodes past 2^31 - 1.
bool WriteCharLmFile(const CharLmCosts& costs, std::string* bytes, std::string* error);

// Costs of an order-`order` model of `lines` (UTF-8, one text each): every line is read as
// "<S>", its code points, "</S>"; c(h, w) counts w after the history h of up to order - 1
// strings ("<S>" itself is counted as a unigram), and cost(h, w) = -ln(c(h, w) / c(h)) with
// c(h) the count of h followed by anything. The root costs ln(T + 1), T the unigram total.
// Invalid UTF-8 is split by lead bytes.
CharLmCosts CountCharLm(const std::vector<std::string>& lines, int order);

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_LANGUAGE_TRIE_WRITER_H_
