/*
 * Loads a back-off n-gram model from a chunk and scores words by walking its trie. HistoryWordCost
 * looks for the word below the history's node, follows back-off links toward the root while it is
 * missing, and gives both the score and the next history; NGramCost first builds the context node
 * with Extend. The walks index the score arrays without a range check of their own, relying on the
 * table sizes and link directions that LoadFromChunk has checked. LoadFromChunk reads all parts
 * into locals and changes members only after the last check, so a refused load keeps the earlier
 * model.
 */
#include "i18n/input/engine/hmm/internal/storage/lm/louds_ngram_model_reader.h"

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/internal/storage/trie/load_padded_object.h"
#include "i18n/input/engine/storage/chunk_io.h"
#include "i18n/input/engine/storage/coding.h"

namespace i18n_input {
namespace engine {
namespace hmm {

namespace {

template <class Trie>
struct LoudsModelName;
template <>
struct LoudsModelName<LoudsTrie<SimpleArray<uint8_t>>> {
  static constexpr const char* kName = "Louds8NgramModel";
};
template <>
struct LoudsModelName<LoudsTrie<SimpleArray<uint16_t>>> {
  static constexpr const char* kName = "Louds16NgramModel";
};
template <>
struct LoudsModelName<LoudsTrie<FlatVector<32>>> {
  static constexpr const char* kName = "CompactLoudsNgramModel";
};

// A sized chunk of one score code per node.
bool ReadScoreCodes(const MemoryChunk& chunk, uint32_t* offset, MemoryChunk* codes) {
  return ReadAlignedSizedChunk(chunk, 8, offset, codes);
}

const uint8_t* CodesOf(const MemoryChunk& codes) {
  return reinterpret_cast<const uint8_t*>(codes.data());
}

}  // namespace

// levels_ is taken from score_quantizer_, which the class declares before it and which is
// therefore already built.
template <class Trie, typename Word>
LoudsNgramModelReader<Trie, Word>::LoudsNgramModelReader()
    : levels_(score_quantizer_.levels().data()) {}

template <class Trie, typename Word>
LoudsNgramModelReader<Trie, Word>::~LoudsNgramModelReader() {}

template <class Trie, typename Word>
std::string LoudsNgramModelReader<Trie, Word>::GetName() const {
  return LoudsModelName<Trie>::kName;
}

template <class Trie, typename Word>
std::string LoudsNgramModelReader<Trie, Word>::GetWord(int id) const {
  std::string word;
  if (word_id_table_ == nullptr || !word_id_table_->GetWord(id, &word)) return "";
  return word;
}

template <class Trie, typename Word>
int LoudsNgramModelReader<Trie, Word>::GetSentenceStartWordId() const {
  return word_id_table_ == nullptr ? -1 : word_id_table_->GetSentenceStartWordId();
}

template <class Trie, typename Word>
int LoudsNgramModelReader<Trie, Word>::GetSentenceEndWordId() const {
  return word_id_table_ == nullptr ? -1 : word_id_table_->GetSentenceEndWordId();
}

template <class Trie, typename Word>
int LoudsNgramModelReader<Trie, Word>::GetReservedWordId() const {
  return word_id_table_ == nullptr ? -1 : word_id_table_->GetReservedWordId();
}

template <class Trie, typename Word>
int LoudsNgramModelReader<Trie, Word>::GetWordIdFromChars(const char* chars, int length) const {
  return word_id_table_ == nullptr ? -1 : word_id_table_->GetWordId(chars, length);
}

// Takes the same path as HistoryWordCost without the scores, ending at the word's node under the
// longest context that has it. A known word ends at worst at its unigram node, 8 for word 7; one
// outside the vocabulary ends at the root, 0.
template <class Trie, typename Word>
uint32_t LoudsNgramModelReader<Trie, Word>::Extend(uint32_t history, int word) const {
  const bool known = InVocabulary(word);
  for (;;) {
    if (history == 0) return known ? static_cast<uint32_t>(word) + 1 : 0;
    if (known) {
      const int child = louds_trie_->FindChild(static_cast<int>(history), static_cast<Word>(word));
      if (child != -1) return static_cast<uint32_t>(child);
    }
    history = backoff_nodes_->Get(history);
  }
}

template <class Trie, typename Word>
float LoudsNgramModelReader<Trie, Word>::HistoryWordCost(const uint64_t* old_history, int word,
                                                         uint64_t* new_history, int*) const {
  if (louds_trie_ == nullptr) {  // not loaded
    if (new_history != nullptr) *new_history = 0;
    return kOutOfVocabularyPenalty;
  }
  float score = 0.0f;
  // Taken before new_history is written, so both pointers may name the same variable.
  uint32_t node = static_cast<uint32_t>(*old_history);
  const bool known = InVocabulary(word);
  int child = -1;
  while (node != 0) {
    if (known) {
      child = louds_trie_->FindChild(static_cast<int>(node), static_cast<Word>(word));
      if (child != -1) break;
    }
    // Get checks the node against the table, which the score arrays are at least as long as.
    const uint32_t next = backoff_nodes_->Get(node);
    // Each context given up costs its back-off score, read before node moves on. If nodes 40 and
    // 12 both lack word 7 and 12 links to the root, the result is minus the back-off levels of 40
    // and 12, minus the n-gram level of node 8.
    score -= Level(backoff_scores_[node]);
    node = next;
  }
  // The walk reached the root or began there. A known word then uses its unigram node; one outside
  // the vocabulary resets the history to 0 but keeps the back-offs already collected.
  if (child == -1) {
    if (!known) {
      if (new_history != nullptr) *new_history = 0;
      return score + kOutOfVocabularyPenalty;
    }
    child = word + 1;
  }
  // With a limit of 100, a child 130 whose back-off link is 45 yields the history 45, while child
  // 100 stays as it is. The score below still uses the child itself.
  if (new_history != nullptr) {
    *new_history = child > max_history_node_ ? backoff_nodes_->Get(static_cast<uint32_t>(child))
                                             : static_cast<uint32_t>(child);
  }
  float result = score - Level(ngram_scores_[child]);
  // Applies to the unknown id as a word of the vocabulary; ids outside the vocabulary have
  // returned already.
  if (use_unknown_word_penalty_ && word == unknown_word_id_) result += unknown_word_penalty_;
  return result;
}

template <class Trie, typename Word>
float LoudsNgramModelReader<Trie, Word>::NGramCost(const int* words, int nwords,
                                                   uint64_t* new_history, int* nwords_found) const {
  if (nwords <= 0) return 0.0f;
  uint32_t history = 0;
  // Keeps the last order - 1 words before the scored one: for order 3 and 5 words, first is 2, so
  // words 2 and 3 are the context of word 4. Before a load the order is 0 and the loop does not
  // run, so Extend does not meet the null trie.
  const int first = nwords - GetOrder() > 0 ? nwords - GetOrder() : 0;
  for (int i = first; i <= nwords - 2; ++i) history = Extend(history, words[i]);
  const uint64_t context = history;
  return HistoryWordCost(&context, words[nwords - 1], new_history, nwords_found);
}

template <class Trie, typename Word>
bool LoudsNgramModelReader<Trie, Word>::FindHistory(const uint64_t*, int*, int*) const {
  LOG(ERROR) << "FindHistory is not implemented.";
  return false;
}

template <class Trie, typename Word>
uint64_t LoudsNgramModelReader<Trie, Word>::GetHistoryFromNGram(const int*, int) const {
  LOG(ERROR) << "GetHistoryFromNGram is not implemented.";
  return 0;
}

template <class Trie, typename Word>
void LoudsNgramModelReader<Trie, Word>::SetMaxOrder(int) {
  LOG(ERROR) << "SetMaxOrder is not implemented.";
}

template <class Trie, typename Word>
void LoudsNgramModelReader<Trie, Word>::LookupNGramNextWordsContinuedBackoff(
    const int*, int, int, int*, std::vector<int>*, std::vector<float>*, std::vector<int>*) const {
  LOG(ERROR) << "LookupNGramNextWordsContinuedBackoff is not implemented.";
}

template <class Trie, typename Word>
bool LoudsNgramModelReader<Trie, Word>::LoadModelFromFile(const std::string& path) {
  MemoryChunk chunk;
  if (!LoadMemoryChunkFromFile(path, &chunk)) return false;
  return LoadFromChunk(chunk) != 0;
}

template <class Trie, typename Word>
int LoudsNgramModelReader<Trie, Word>::LoadFromChunk(const MemoryChunk& chunk, Status* cause) {
  uint32_t offset = 0;
  std::string serialized;
  if (!ReadAlignedLengthPrefixedString(chunk.data(), chunk.size(), 8, &offset, &serialized)) {
    LOG_LOAD_ERROR(cause) << "Can't read meta data string";
    return 0;
  }
  proto::LoudsNGramModelMetadata metadata;
  if (!metadata.ParseFromString(serialized)) {
    LOG_LOAD_ERROR(cause) << "Can't parse meta data";
    return 0;
  }
  MemoryChunk ngram_scores, backoff_scores;
  if (!ReadScoreCodes(chunk, &offset, &ngram_scores)) {
    LOG_LOAD_ERROR(cause) << "Failed to read ngram score chunk.";
    return 0;
  }
  if (!ReadScoreCodes(chunk, &offset, &backoff_scores)) {
    LOG_LOAD_ERROR(cause) << "Failed to read backoff score chunk.";
    return 0;
  }
  std::unique_ptr<Trie> trie(new Trie());
  if (LoadPaddedObject(chunk, 8, &offset, trie.get()) == 0) {
    LOG_LOAD_ERROR(cause) << "Failed to read louds trie.";
    return 0;
  }
  std::unique_ptr<FlatVector<32>> backoff_nodes(new FlatVector<32>());
  if (LoadPaddedObject(chunk, 8, &offset, backoff_nodes.get()) == 0) {
    LOG_LOAD_ERROR(cause) << "Failed to read backoff node table.";
    return 0;
  }
  std::unique_ptr<WordIDTable> word_id_table(new WordIDTable());
  if (LoadPaddedObject(chunk, 8, &offset, word_id_table.get()) == 0) {
    LOG_LOAD_ERROR(cause) << "Failed to read word id table.";
    return 0;
  }

  const uint32_t nodes = trie->node_count();
  const uint32_t links = backoff_nodes->size();
  // The score arrays must match the link table, not just the tree, so that a node within the table
  // can index them: with 10 nodes and 12 links, each array needs 12 codes.
  if (links < nodes || ngram_scores.size() < links || backoff_scores.size() < links) {
    LOG_LOAD_ERROR(cause) << "LOUDS model tables are shorter than its " << nodes << " nodes.";
    return 0;
  }
  // Strictly lower links make every back-off walk end, after at most k steps from node k. Node 0
  // is left out, as walks stop there and no number is below it.
  for (uint32_t k = 1; k < links; ++k) {
    if (backoff_nodes->Get(k) >= k) {
      LOG_LOAD_ERROR(cause) << "LOUDS model back-off link of node " << k
                            << " does not lead toward the root.";
      return 0;
    }
  }
  // For a largest id of 9 the root needs at least 10 children and the tree at least 11 nodes. The
  // test for a negative id is needed because -1 would become 0 after the cast and the addition,
  // and could pass the other two.
  const int32_t max_word_id = word_id_table->GetMaxWordId();
  // Word w is node w + 1: it must be a child of the root and a node of the tree.
  if (max_word_id < 0 || trie->root_child_count() < static_cast<uint32_t>(max_word_id) + 1 ||
      static_cast<uint32_t>(max_word_id) + 1 >= nodes) {
    LOG_LOAD_ERROR(cause) << "LOUDS model root has " << trie->root_child_count()
                          << " children for a largest word id of " << max_word_id << ".";
    return 0;
  }

  metadata_.Swap(&metadata);
  ngram_score_chunk_ = ngram_scores;
  // The pointer is taken from the member chunk, which stays with the reader, not from the local
  // one that ends with this call.
  ngram_scores_ = CodesOf(ngram_score_chunk_);
  backoff_score_chunk_ = backoff_scores;
  backoff_scores_ = CodesOf(backoff_score_chunk_);
  louds_trie_ = std::move(trie);
  backoff_nodes_ = std::move(backoff_nodes);
  word_id_table_ = std::move(word_id_table);
  max_word_id_ = max_word_id;
  unknown_word_id_ = word_id_table_->GetUnknownWordId();
  invalid_word_id_ = word_id_table_->GetInvalidWordId();
  order_ = metadata_.ngram_order();
  max_history_node_ = metadata_.direct_history_limit();
  use_unknown_word_penalty_ = metadata_.adjust_unknown_word_cost();
  unknown_word_penalty_ = metadata_.unknown_word_cost_adjustment();
  // Needs max_word_id_ in place, since Extend tests the word against it. A start id of 4 gives
  // node 5; -1 gives the null history 0.
  sentence_start_history_ = Extend(0, GetSentenceStartWordId());
  return static_cast<int>(offset);
}

// The member templates are defined in this file, so other users link against these three
// instances, which the header declares extern.
template class LoudsNgramModelReader<LoudsTrie<SimpleArray<uint8_t>>, uint8_t>;
template class LoudsNgramModelReader<LoudsTrie<SimpleArray<uint16_t>>, uint16_t>;
template class LoudsNgramModelReader<LoudsTrie<FlatVector<32>>, uint32_t>;

namespace {

template <class Reader>
LanguageModelReaderBase* CreateLoudsModel(const MemoryChunk& chunk, int* consumed) {
  std::unique_ptr<Reader> reader(new Reader());
  const int size = reader->LoadFromChunk(chunk);
  // On failure the reader is freed here and *consumed keeps its old value.
  if (size == 0) return nullptr;
  if (consumed != nullptr) *consumed = size;
  return reader.release();
}

}  // namespace

LanguageModelReaderBase* CreateLouds8NgramModel(const MemoryChunk& chunk, int* consumed) {
  return CreateLoudsModel<Louds8NgramModelReader>(chunk, consumed);
}

LanguageModelReaderBase* CreateLouds16NgramModel(const MemoryChunk& chunk, int* consumed) {
  return CreateLoudsModel<Louds16NgramModelReader>(chunk, consumed);
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
