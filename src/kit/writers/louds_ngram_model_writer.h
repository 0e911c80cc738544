// LOUDS n-gram model images written from an ARPA-like n-gram list, straight from the byte layout
// (never through the reader), and the essay model of the engine data kit, the benchmark and the
// tests.
//
// Node numbering: the root is 0, then every stored n-gram sorted by length and then by its word
// ids, so the node of one-word n-gram w is w + 1. Back-off links go to the longest stored proper
// suffix. Unless the ModelSpec sets it, max_history_node is the last node shorter than the
// order, so full-order n-grams never stand as histories.

#ifndef KIT_WRITERS_LOUDS_NGRAM_MODEL_WRITER_H_
#define KIT_WRITERS_LOUDS_NGRAM_MODEL_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace i18n_input {
namespace engine {
namespace hmm {
namespace louds_writer {

// An n-gram with its score and back-off as 8-bit codes (level c is c * 20 / 255, subtracted).
struct NGram {
  std::vector<int> words;
  uint8_t score_code = 0;
  uint8_t backoff_code = 0;
};

// The code nearest to -score, clamped to 0 .. 255; 255 for NaN.
uint8_t QuantizeScore(double score);

struct ModelSpec {
  int order = 3;
  // Word id = index.
  std::vector<std::string> vocabulary;
  int sentence_start = 0;
  int sentence_end = 1;
  int unknown = 2;
  int invalid = -1;
  int reserved = -1;
  // Every word of the vocabulary as a unigram, and every stored n-gram's prefix stored too.
  std::vector<NGram> ngrams;
  bool use_unknown_word_penalty = false;
  float unknown_word_penalty = -14.0f;
  // -1: the last node shorter than the order.
  int max_history_node = -1;
};

enum class Labels { k8, k16, k32 };

// The model's nodes in breadth-first order (node 0, the root, has no words).
struct Layout {
  std::vector<const NGram*> nodes;
  std::vector<uint32_t> backoff;
  std::map<std::vector<int>, uint32_t> node_of;
  int max_history_node = 0;
};

// The layout of the n-grams of `spec`; it points into `spec`.
Layout MakeLayout(const ModelSpec& spec);

// The LOUDS bits of the layout: "10", then per node one 1 per child and a 0.
std::vector<bool> LoudsBits(const Layout& layout);

// A 6-word word-id table in mode 1 over a libmarisa trie of the vocabulary.
std::string WordIdTableImage(const ModelSpec& spec);

// The metadata message: order and max_history_node, then the penalty fields when used.
std::string MetadataBytes(const ModelSpec& spec, int max_history_node);

std::string LabelImage(const std::vector<uint32_t>& labels, Labels kind);

// The whole model image.
std::string WriteModel(const ModelSpec& spec, Labels kind);

// The n-grams of `spec`'s vocabulary from counts: unigrams (one count per word) and higher
// orders, each with every prefix counted too; absolute discounting (D = 0.5) with back-off
// weights on the n-grams shorter than the order.
void SetDiscountedNGrams(const std::vector<double>& unigram_counts,
                         const std::map<std::vector<int>, double>& counts, ModelSpec* spec);

// The essay model: the `vocabulary_size` most frequent entries of rime-essay's essay.txt (lines
// "text<TAB>count") and sentence markers as the vocabulary; bigrams and trigrams from splitting
// every entry of 3+ characters into shorter vocabulary words by longest match, weighted by its
// count; absolute discounting (D = 0.5) with back-off weights. Order 3.
bool BuildEssaySpec(const std::string& path, size_t vocabulary_size, ModelSpec* spec);

}  // namespace louds_writer
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // KIT_WRITERS_LOUDS_NGRAM_MODEL_WRITER_H_
